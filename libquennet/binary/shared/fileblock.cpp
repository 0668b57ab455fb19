#include "fileblock.h"

#include "abstractaddressschemer.h"
#include "zevexception.h"

#include <QByteArray>

namespace {

// The header's offset base decides the bounds of every other record, so it is
// read only once the array is known to hold a whole header.
ImageBounds headerBounds(QByteArray &image)
{
    if (image.size() < tFile::Size)
        throw TreeImportFailure(QStringLiteral("Image of %1 bytes is shorter than its %2-byte header")
                                    .arg(image.size())
                                    .arg(tFile::Size));
    auto *start = reinterpret_cast<uchar *>(image.data());
    return ImageBounds(start, image.size(), reinterpret_cast<const tFile *>(start)->offsetBase());
}

} // namespace

FileBlock::FileBlock(QByteArray &image)
    : StructWrapperBase<tFile>()
{
    m_bounds = headerBounds(image);
    // The header itself sits at image position 0 whatever the offset base says.
    m_record = reinterpret_cast<tFile *>(m_bounds.start());
}

void FileBlock::fill(const AbstractAddressSchemer &schemer)
{
    tFile &h = *m_record;
    h.setFormatCode(1);
    h.setInputCount(schemer.inputCount());
    h.setOutputCount(schemer.outputCount());
    h.setInputEqCount(schemer.inputEqCount());
    h.setOutputEqCount(schemer.outputEqCount());
    h.setSpareCount2(schemer.spareCount2());
    h.setLimiterCount(schemer.limiterCount());
    h.setLayoutMarker(1);
    h.setHardwareOutputCount(schemer.hardwareOutputCount());
    h.setSpareCount1(schemer.spareCount1());
    h.setDataSize(schemer.imageSize - tFile::Size);
    h.setOffsetBase(0);
    m_bounds = ImageBounds(m_bounds.start(), m_bounds.size(), 0);
    h.setDeviceOffset(schemer.deviceOffset());
    h.setSpareOffset(schemer.spareOffset());
    h.setNameOffset(schemer.nameOffset());
}
