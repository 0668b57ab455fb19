/*
 * Reads and writes the device record's name and stereo links, and fills in the offsets that lead
 * from it to the other records. An AddressSchemer supplies these offsets, and input(), output()
 * and name() later resolve them, so writeDeviceBlock() must run on a new image before those are
 * used.
 */
#include "deviceblock.h"

#include "addressschemer.h"
#include "zevexception.h"

#include <cstring>

namespace OrvBin {

QString DeviceBlock::name() const
{
    const uchar *block = m_bounds.resolve(m_record->nameOffset(), NameBlockSize);
    // The search stops at the block's end, so a name without a zero byte cannot run into the bytes
    // behind it.
    const void *zero = std::memchr(block, 0, NameBlockSize);
    if (!zero)
        throw TreeImportFailure(QStringLiteral("Name misses 0 termination"));
    return QString::fromLatin1(reinterpret_cast<const char *>(block),
                               int(static_cast<const uchar *>(zero) - block));
}

void DeviceBlock::setName(const QString &text) const
{
    uchar *block = m_bounds.resolve(m_record->nameOffset(), NameBlockSize);
    const QByteArray latin1 = text.toLatin1().left(NameBlockSize - 1);
    std::memset(block, 0, NameBlockSize);
    std::memcpy(block, latin1.constData(), size_t(latin1.size()));
}

void DeviceBlock::setStereoLink(int n, bool on) const
{
    if (n < 0 || n >= 8)
        return;
    // Link 3, for example, is bit 0x08; the other seven links keep their state.
    const quint8 bit = quint8(1u << n);
    m_record->setStereoLinks(on ? quint8(m_record->stereoLinks() | bit) : quint8(m_record->stereoLinks() & ~bit));
}

void DeviceBlock::writeDeviceBlock(const AddressSchemer &schemer) const
{
    // The offset must be stored first, because input(n) locates its record through it; the outputs
    // below follow the same rule.
    m_record->setInputsOffset(schemer.inputsOffset());
    for (int n = 0; n < schemer.inputCount(); ++n)
        input(n).setEqOffset(schemer, n);
    m_record->setOutputsOffset(schemer.outputsOffset());
    for (int n = 0; n < schemer.outputCount(); ++n)
        output(n).setup(schemer, n);
    m_record->setSpareBlockOffset(schemer.spareBlockOffset());
    m_record->setHardwareOutputsOffset(schemer.hardwareOutputsOffset());
    m_record->setNameOffset(schemer.nameOffset());
    m_record->setFirBlockOffset(schemer.firBlockOffset());
    m_record->setTotalTapCount(schemer.totalTapCount());
}

} // namespace OrvBin
