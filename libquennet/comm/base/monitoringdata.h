#pragma once

#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QVector>

// Limiter state of one output in a monitoring message (12 bytes, little-endian).
#pragma pack(push, 1)
struct tOutputStatus
{
    static constexpr int size = 12;

    float peakLimiterGain;  // 0: gain factor, 1.0 = no reduction
    float rmsLimiterGain;   // 4: gain factor, 1.0 = no reduction
    quint8 tempValue;       // 8: 0..255
    quint8 reserved[3];     // 9

    // The record that stands for an output without status: both factors 1.0.
    static tOutputStatus neutral();
};
#pragma pack(pop)

static_assert(sizeof(tOutputStatus) == tOutputStatus::size, "tOutputStatus is a 12-byte wire record");

// A monitoring message that a device sends unasked while it is in connection
// mode: format byte, input count I, output count O, option count N, an option
// table of N (id, size) byte pairs, the option data, I and O float32 levels,
// and, when option 4 is present, O output status records.
class MonitoringData
{
public:
    static constexpr int statusOptionId = 4;

    // An invalid message.
    MonitoringData() = default;
    explicit MonitoringData(const QByteArray &message);

    // True when the format byte is not 0 and the message holds every part that
    // its counts announce.
    bool isValid() const { return m_valid; }
    const QByteArray &message() const { return m_message; }

    int inputCount() const;
    int outputCount() const;
    // Whether the message carries output status records (option 4).
    bool hasOutputStatus() const { return m_valid && m_optionOffsets.contains(statusOptionId); }
    bool hasOption(int id) const { return m_optionOffsets.contains(id); }

    // Linear levels, one per input or output; empty for an invalid message.
    QVector<float> inputLevels() const;
    QVector<float> outputLevels() const;
    // The status record of output i, copied raw; the neutral record when the
    // message carries no status records or i is not below outputCount().
    tOutputStatus outputStatus(int i) const;

private:
    QVector<float> readFloats(int offset, int count) const;

    QByteArray m_message;
    int m_optionDataOffset = -1;
    int m_levelOffset = -1;
    int m_statusOffset = -1;
    QHash<int, int> m_optionOffsets; // option id -> offset of its data
    bool m_valid = false;
};

Q_DECLARE_METATYPE(MonitoringData)
