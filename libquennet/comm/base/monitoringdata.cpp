/*
 * Parses a monitoring message once, in the constructor, into offsets, and reads levels and status
 * records from the kept bytes on demand. The constructor adds up the option sizes to find where
 * the levels start, then works out where the status records start and how long the message must
 * be. The readers rely on that check: without a valid message they return an empty list or the
 * neutral record.
 */
#include "monitoringdata.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr int headSize = 4;
constexpr int levelSize = 4;

int byteAt(const QByteArray &bytes, int offset)
{
    return static_cast<unsigned char>(bytes.at(offset));
}

} // namespace

tOutputStatus tOutputStatus::neutral()
{
    tOutputStatus status;
    std::memset(&status, 0, sizeof status);
    status.peakLimiterGain = 1.0f;
    status.rmsLimiterGain = 1.0f;
    return status;
}

MonitoringData::MonitoringData(const QByteArray &message)
    : m_message(message)
{
    // With no full head the object stays invalid and both counts read as 0.
    if (message.size() < headSize)
        return;
    const int optionCount = byteAt(message, 3);
    const int optionTableEnd = headSize + 2 * optionCount;
    m_optionDataOffset = optionTableEnd;
    m_levelOffset = optionTableEnd;
    if (byteAt(message, 0) == 0 || message.size() < optionTableEnd)
        return;

    for (int i = 0; i < optionCount; ++i) {
        const int id = byteAt(message, headSize + 2 * i);
        const int size = byteAt(message, headSize + 2 * i + 1);
        // A repeated id keeps the later option's data.
        m_optionOffsets.insert(id, m_levelOffset);
        // Serves as a running end of the option data and so ends at the first level. Two options
        // of 4 and 2 bytes: the table ends at 8, their data lies at 8 and 12, and the levels start
        // at 14. With 2 inputs and 1 output, the status records start at 26, and option 4 raises
        // the required size to 38.
        m_levelOffset += size;
    }
    m_statusOffset = m_levelOffset + levelSize * (inputCount() + outputCount());
    const int required = m_statusOffset
                         + (m_optionOffsets.contains(statusOptionId) ? tOutputStatus::size * outputCount() : 0);
    m_valid = message.size() >= required;
}

int MonitoringData::inputCount() const
{
    return m_message.size() >= headSize ? byteAt(m_message, 1) : 0;
}

int MonitoringData::outputCount() const
{
    return m_message.size() >= headSize ? byteAt(m_message, 2) : 0;
}

QVector<float> MonitoringData::readFloats(int offset, int count) const
{
    QVector<float> values;
    // The counts of an invalid message can still be above 0, so its levels are refused here.
    if (!m_valid || offset < 0 || offset + levelSize * count > m_message.size())
        return values;
    values.resize(count);
    const auto *bytes = reinterpret_cast<const uchar *>(m_message.constData()) + offset;
    for (int i = 0; i < count; ++i)
        values[i] = qFromLittleEndian<float>(bytes + levelSize * i);
    return values;
}

QVector<float> MonitoringData::inputLevels() const
{
    return readFloats(m_levelOffset, inputCount());
}

QVector<float> MonitoringData::outputLevels() const
{
    return readFloats(m_levelOffset + levelSize * inputCount(), outputCount());
}

tOutputStatus MonitoringData::outputStatus(int i) const
{
    tOutputStatus status = tOutputStatus::neutral();
    if (!hasOutputStatus() || i < 0 || i >= outputCount())
        return status;
    std::memcpy(&status, m_message.constData() + m_statusOffset + tOutputStatus::size * i,
                tOutputStatus::size);
    return status;
}
