/*
 * Tests the byte layout of ORV images without any preset. An AddressSchemer turns record and tap
 * counts into offsets, FileBlock and DeviceBlock store these in a zeroed buffer, and the same
 * blocks then follow them back to the records. preparedImage runs the writing half, and
 * workedExample supplies the counts that the fixed positions in the tests rely on. walkImage plays
 * the reader, which has to throw TreeImportFailure when a record leaves the image. Separate tests
 * cover the XOR scrambling of the taps and the reading of its seed from a settings file.
 */
#include "addressschemer.h"
#include "deviceblock.h"
#include "fileblock.h"
#include "tapscrambler.h"
#include "zevexception.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <cstring>

using namespace OrvBin;

namespace {

// The counts of the built-in ORV description: 20 input EQs, 3 filters and two
// band peak and two band RMS limiters per output.
const LayoutCounts orvCounts = [] {
    // Only the sum of the two limiter counts shows up in the header, 2 + 2 = 4 in byte 55, so the
    // split has to be known here and again in each call of walkImage.
    LayoutCounts c;
    c.inputEqs = 20;
    c.filters = 3;
    c.peakLimiters = 2;
    c.rmsLimiters = 2;
    return c;
}();

// Reads four bytes, low byte first. The position need not be aligned: the worked example reads at
// 224 + 54 = 278. The range is not checked, so pos + 4 must not exceed the image size.
quint32 u32At(const QByteArray &image, int pos)
{
    return qFromLittleEndian<quint32>(image.constData() + pos);
}

quint16 u16At(const QByteArray &image, int pos)
{
    return qFromLittleEndian<quint16>(image.constData() + pos);
}

// data() detaches a buffer shared with another QByteArray, so a copy taken earlier keeps its old
// bytes. As with u32At, the caller has to keep pos in range.
void putU32(QByteArray &image, int pos, quint32 v)
{
    qToLittleEndian<quint32>(v, image.data() + pos);
}

// Tap counts are two bytes wide with another field right behind them, which a four-byte write
// would overwrite.
void putU16(QByteArray &image, int pos, quint16 v)
{
    qToLittleEndian<quint16>(v, image.data() + pos);
}

// A zeroed image with its header filled and every offset stored, as the
// writer prepares it before the mapper fills in values.
QByteArray preparedImage(const AddressSchemer &schemer)
{
    // The zero fill matters because the layout code stores only offsets and counts;
    // workedExampleImage checks that the value fields still read 0.
    QByteArray image(int(schemer.imageSize), '\0');
    FileBlock header(image);
    // The header has to come first: deviceBlock() finds the device record through the offset that
    // fill() stores at byte 24.
    header.fill(schemer);
    header.deviceBlock<DeviceBlock>().writeDeviceBlock(schemer);
    return image;
}

AddressSchemer workedExample()
{
    // After the counts come inputs, outputs, hardware outputs and one tap count per output. The
    // taps add up to 512 + 512 + 256 + 0 = 1280. The last output has none, so its tap offset, 3552
    // + 4 x 1280 = 8672, equals the image size.
    return AddressSchemer(orvCounts, 4, 4, 4, {512, 512, 256, 0});
}

// Follows every stored offset of an ORV image the way a reader does, so that
// any record outside the image throws.
void walkImage(QByteArray image, int filters, int peaks, int rmss)
{
    FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    // The results here and below are dropped; the calls are made for the bounds checks they run on
    // the way.
    device.name();
    // The loop bounds come from the header, so a crafted count is followed as far as it leads. The
    // limiter counts are arguments because the header holds only their sum.
    for (int n = 0; n < header.inputCount(); ++n) {
        const InputBlock input = device.input(n);
        for (int k = 0; k < header.inputEqCount(); ++k)
            input.eq(k);
    }
    for (int n = 0; n < header.outputCount(); ++n) {
        const OutputBlock output = device.output(n);
        output.firTaps();
        for (int k = 0; k < header.outputEqCount(); ++k)
            output.eq(k);
        for (int j = 0; j < filters; ++j)
            output.filter(j);
        output.crossoverFir();
        for (int b = 0; b < peaks; ++b)
            output.bandPeaklimiter(b).biquad();
        // As with the peak limiters above, biquad() follows a second stored offset, from the
        // limiter record to its EQ record, so both steps are checked.
        for (int c = 0; c < rmss; ++c)
            output.bandRmslimiter(c).biquad();
    }
    for (int n = 0; n < header.hardwareOutputCount(); ++n)
        device.hardwareOutput(n);
}

// Image positions of records of the worked example.
constexpr int DevicePos = 60;
// 60 bytes of header + 52 bytes of device record.
constexpr int InputPos = 112;
// 112 + 4 input records of 28 bytes.
constexpr int OutputPos = 224;

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table of rows for
// the slot it is named after. The class has no data members, so no test depends on another having
// run.
class TestOrvLayout : public QObject
{
    Q_OBJECT

private slots:
    void workedExampleRegions();
    void workedExampleImage();
    void noHardwareOutputs();
    void outputWithoutTaps();
    void limiterEqIndex();
    void tooManyTaps();
    void offsetBaseShiftsOffsets();
    void craftedImages_data();
    void craftedImages();
    void names_data();
    void names();
    void scrambleKeystream();
    void scrambleTwiceIsIdentity();
    void seedSetting_data();
    void seedSetting();
};

void TestOrvLayout::workedExampleRegions()
{
    // Each region starts where the one before it ends, so a changed record size moves all later
    // numbers. Inputs end at 112 + 4 x 28 = 224, outputs at 224 + 4 x 60 = 464, input EQs at 488 +
    // 4 x 20 x 12 = 1448, output EQs at 1448 + 4 x 32 x 12 = 2984.
    const AddressSchemer s = workedExample();
    QCOMPARE(s.deviceOffset(), 60u);
    QCOMPARE(s.inputsOffset(), 112u);
    QCOMPARE(s.outputsOffset(), 224u);
    QCOMPARE(s.spareBlockOffset(), 464u);
    QCOMPARE(s.hardwareOutputsOffset(), 472u);
    QCOMPARE(s.inputEqBase(), 488u);
    QCOMPARE(s.outputEqBase(), 1448u);
    QCOMPARE(s.filterBase(), 2984u);
    QCOMPARE(s.crossoverFirBase(), 3080u);
    QCOMPARE(s.peakBase(), 3144u);
    QCOMPARE(s.rmsBase(), 3240u);
    QCOMPARE(s.peakEqBase(), 3336u);
    QCOMPARE(s.rmsEqBase(), 3432u);
    QCOMPARE(s.nameOffset(), 3528u);
    QCOMPARE(s.firBlockOffset(), 3552u);
    QCOMPARE(s.imageSize, 8672u);
    QCOMPARE(s.totalTapCount(), quint16(1280));
    QCOMPARE(s.limiterCount(), quint8(4));
    QCOMPARE(s.outputEqCount(), quint8(32));
    QCOMPARE(s.inputEqOffset(3), 488u + 3 * 240);
    // Outputs 0 and 1 put 512 + 512 taps of four bytes before those of output 2.
    QCOMPARE(s.firTapsOffset(2), 3552u + 4 * 1024);
}

void TestOrvLayout::workedExampleImage()
{
    const QByteArray image = preparedImage(workedExample());
    QCOMPARE(image.size(), 8672);

    // Header.
    QCOMPARE(u32At(image, 0), 0u); // offset base
    // The number of bytes behind the 60-byte header.
    QCOMPARE(u32At(image, 4), 8672u - 60);
    QCOMPARE(u32At(image, 8), 1u); // format code of the fill
    QCOMPARE(u32At(image, 16), 3528u);
    QCOMPARE(u32At(image, 20), 0u);
    QCOMPARE(u32At(image, 24), 60u);
    QCOMPARE(u16At(image, 48), quint16(0));
    QCOMPARE(quint8(image.at(52)), quint8(20));
    QCOMPARE(quint8(image.at(53)), quint8(32));
    QCOMPARE(quint8(image.at(54)), quint8(0));
    QCOMPARE(quint8(image.at(55)), quint8(4));
    QCOMPARE(quint8(image.at(56)), quint8(4));
    QCOMPARE(quint8(image.at(57)), quint8(4));
    QCOMPARE(quint8(image.at(58)), quint8(1));
    QCOMPARE(quint8(image.at(59)), quint8(4));

    // Device record.
    QCOMPARE(u32At(image, DevicePos + 0), 3528u);
    QCOMPARE(u32At(image, DevicePos + 4), 112u);
    QCOMPARE(u32At(image, DevicePos + 8), 224u);
    QCOMPARE(u32At(image, DevicePos + 12), 464u);
    QCOMPARE(u32At(image, DevicePos + 16), 3552u);
    QCOMPARE(u32At(image, DevicePos + 20), 472u);
    QCOMPARE(u16At(image, DevicePos + 44), quint16(1280));

    // Input records point at their 20 EQ records each.
    for (int n = 0; n < 4; ++n)
        QCOMPARE(u32At(image, InputPos + 28 * n), 488u + 240u * n);

    // tapsBefore sums the taps of the earlier outputs, which gives the expected tap offsets 3552,
    // 5600, 7648 and 8672.
    const quint32 taps[] = {512, 512, 256, 0};
    quint32 tapsBefore = 0;
    for (int n = 0; n < 4; ++n) {
        const int o = OutputPos + 60 * n;
        QCOMPARE(u32At(image, o + 0), 3552u + 4 * tapsBefore);
        QCOMPARE(u32At(image, o + 4), 1448u + 384u * n);
        QCOMPARE(u32At(image, o + 8), 2984u + 24u * n);
        QCOMPARE(u32At(image, o + 12), 3080u + 16u * n);
        QCOMPARE(u32At(image, o + 16), 3144u + 24u * n);
        QCOMPARE(u32At(image, o + 20), 3240u + 24u * n);
        // The tap count is 16 bits wide; the mask drops the two bytes of the field behind it.
        QCOMPARE(u32At(image, o + 54) & 0xFFFF, taps[n]);
        // Each band limiter record points at its own EQ record.
        for (int b = 0; b < 2; ++b) {
            // Limiter EQ records are numbered across the outputs, two for each. Limiter 1 of
            // output 1 has index 3, so its peak EQ record is at 3336 + 36 = 3372.
            QCOMPARE(u32At(image, int(3144 + 24 * n + 12 * b)), 3336u + 12u * (2 * n + b));
            QCOMPARE(u32At(image, int(3240 + 24 * n + 12 * b)), 3432u + 12u * (2 * n + b));
        }
        tapsBefore += taps[n];
    }

    // Nothing but offsets and counts was written: every value field is 0.
    for (int n = 0; n < 4; ++n)
        for (int pos = OutputPos + 60 * n + 24; pos < OutputPos + 60 * n + 54; ++pos)
            QCOMPARE(int(image.at(pos)), 0);
    for (int pos = 464; pos < 472; ++pos)
        QCOMPARE(int(image.at(pos)), 0); // spare block
    // The tap offset of the last output is the exact end of the image, which the walk has to
    // accept for a count of 0.
    walkImage(image, 3, 2, 2);
}

void TestOrvLayout::noHardwareOutputs()
{
    // Inputs end at 112 + 2 x 28 = 168 and outputs at 168 + 3 x 60 = 348. The spare block takes 8
    // bytes even here, and the empty hardware region shares offset 356 with the input EQs.
    const AddressSchemer s(orvCounts, 2, 3, 0, {0, 0, 0});
    QCOMPARE(s.hardwareOutputCount(), quint8(0));
    QCOMPARE(s.inputEqBase(), s.spareBlockOffset() + 8);
    QCOMPARE(s.hardwareOutputsOffset(), s.inputEqBase());
    // Without taps the image ends with the name block.
    QCOMPARE(s.imageSize, s.nameOffset() + 24);
    walkImage(preparedImage(s), 3, 2, 2);
}

void TestOrvLayout::outputWithoutTaps()
{
    const AddressSchemer s(orvCounts, 1, 3, 1, {16, 0, 8});
    // An output without taps takes no space, so outputs 1 and 2 get the same offset, 16 x 4 = 64
    // bytes into the block. Only the stored count tells them apart.
    QCOMPARE(s.firTapsOffset(1), s.firTapsOffset(2));
    QCOMPARE(s.firTapsOffset(2), s.firBlockOffset() + 64);
    QByteArray image = preparedImage(s);
    FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    QVERIFY(device.output(1).firTaps().isEmpty());
    QCOMPARE(device.output(0).firTaps().size(), 16);
    QCOMPARE(device.output(2).firTaps().size(), 8);
    QCOMPARE(s.imageSize, s.firBlockOffset() + 4 * 24);
}

void TestOrvLayout::limiterEqIndex()
{
    const AddressSchemer s = workedExample();
    // Index 7 times 12 bytes per EQ record is 84.
    QCOMPARE(s.peakLimiterEqOffset(2 * 3 + 1), s.peakEqBase() + 84);
    QByteArray image = preparedImage(s);
    FileBlock header(image);
    const BandPeaklimiterBlock last = header.deviceBlock<DeviceBlock>().output(3).bandPeaklimiter(1);
    // The distance from the image start shows that the stored offset leads to the record the
    // schemer computed, at byte 3420.
    QCOMPARE(reinterpret_cast<const char *>(last.biquad()) - image.constData(), qint64(3336 + 84));
}

void TestOrvLayout::tooManyTaps()
{
    try {
        // The total is kept in 16 bits, where 70000 would turn into 4464, so the constructor has
        // to refuse it. The message must give the full sum.
        AddressSchemer(orvCounts, 1, 2, 0, {40000, 30000});
        QFAIL("a total of 70000 taps was accepted");
    } catch (const TreeImportFailure &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("70000")), e.what());
    }
    // The largest total still fits.
    QCOMPARE(AddressSchemer(orvCounts, 1, 2, 0, {40000, 25535}).totalTapCount(), quint16(65535));
}

void TestOrvLayout::offsetBaseShiftsOffsets()
{
    QByteArray image = preparedImage(workedExample());
    // Every stored offset counts from 1000: the device offset 1060 names byte 60.
    putU32(image, 0, 1000);
    putU32(image, 24, 1060);
    FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    QCOMPARE(reinterpret_cast<const char *>(device.record()) - image.constData(), qint64(60));
    // The device record's own offsets are not shifted, so they now point 1000
    // bytes before the positions they name: before the image start.
    QVERIFY_EXCEPTION_THROWN(device.input(0), TreeImportFailure);
}

void TestOrvLayout::craftedImages_data()
{
    // Position, width and value describe one little-endian overwrite of the prepared image, and
    // message is the exact text of the expected failure.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("truncateTo");
    QTest::addColumn<QString>("message");

    const QString oob = QStringLiteral("Pointer out of bounds");
    const quint32 size = workedExample().imageSize;
    const int out0 = OutputPos;
    const int out3 = OutputPos + 3 * 60;

    // Rows of width 0 write nothing and cut the image to truncateTo bytes. In the other rows a
    // truncateTo of 0 leaves the length alone.
    QTest::newRow("empty image") << 0 << 0 << 0u << 0 << QStringLiteral("Image of 0 bytes is shorter than its 60-byte header");
    QTest::newRow("shorter than the header") << 0 << 0 << 0u << 59 << QStringLiteral("Image of 59 bytes is shorter than its 60-byte header");
    QTest::newRow("only the header") << 0 << 0 << 0u << 60 << oob;
    QTest::newRow("cut inside the taps") << 0 << 0 << 0u << int(size - 4) << oob;
    QTest::newRow("device offset at the end") << 24 << 4 << size << 0 << oob;
    // Leaves 51 bytes for a record of 52.
    QTest::newRow("device block partly outside") << 24 << 4 << size - 51 << 0 << oob;
    // 60 - 100 is negative, which unsigned arithmetic would turn into a huge offset.
    QTest::newRow("offset base after the device offset") << 0 << 4 << 100u << 0 << oob;
    QTest::newRow("offset base 2^32-1") << 0 << 4 << 0xFFFFFFFFu << 0 << oob;
    // In 32 bits, 0xFFFFFFF0 + 28 wraps to 12, which looks like a position inside the image. This
    // row and the others near 2^32 need a check that does not trust a wrapped end.
    QTest::newRow("inputs offset near 2^32") << DevicePos + 4 << 4 << 0xFFFFFFF0u << 0 << oob;
    QTest::newRow("outputs offset past the end") << DevicePos + 8 << 4 << size << 0 << oob;
    QTest::newRow("input EQ offset near 2^32") << InputPos << 4 << 0xFFFFFFFCu << 0 << oob;
    // There is room for 19 of the 20 records, so checking only the start of the array would not be
    // enough.
    QTest::newRow("input EQ array runs past the end") << InputPos + 28 << 4 << size - 12 * 19 << 0 << oob;
    QTest::newRow("output EQ array runs past the end") << out0 + 4 << 4 << size - 12 * 31 << 0 << oob;
    // The first 8-byte filter record just fits, the second does not.
    QTest::newRow("filter offset past the end") << out0 + 8 << 4 << size - 8 << 0 << oob;
    QTest::newRow("crossover-FIR record partly outside") << out0 + 12 << 4 << size - 15 << 0 << oob;
    QTest::newRow("peak limiter offset near 2^32") << out0 + 16 << 4 << 0xFFFFFFFFu << 0 << oob;
    QTest::newRow("RMS limiter offset past the end") << out3 + 20 << 4 << size << 0 << oob;
    QTest::newRow("peak limiter EQ offset past the end") << 3144 << 4 << size - 11 << 0 << oob;
    QTest::newRow("RMS limiter EQ offset near 2^32") << 3240 + 12 << 4 << 0xFFFFFFF8u << 0 << oob;
    // The taps of this output start at the end of the image, which works for a count of 0 but not
    // for 65535.
    QTest::newRow("tap count past the end") << out3 + 54 << 2 << 0xFFFFu << 0 << oob;
    QTest::newRow("taps offset past the end") << out0 << 4 << size - 4 << 0 << oob;
    QTest::newRow("taps offset near 2^32") << out0 << 4 << 0xFFFFFFFFu << 0 << oob;
    QTest::newRow("name offset past the end") << DevicePos << 4 << size - 23 << 0 << oob;
    QTest::newRow("hardware outputs partly outside") << DevicePos + 20 << 4 << size - 3 << 0 << oob;
    // Byte 57 is the output count. The record with index 140 would end at 224 + 141 x 60 = 8684,
    // past the 8672 bytes, so the walk cannot get through 200 outputs.
    QTest::newRow("more outputs than records") << 57 << 1 << 200u << 0 << oob;
}

void TestOrvLayout::craftedImages()
{
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(quint32, value);
    QFETCH(int, truncateTo);
    QFETCH(QString, message);

    QByteArray image = preparedImage(workedExample());
    {
        // The inner scope ends these blocks before the bytes they describe are changed.
        FileBlock header(image);
        header.deviceBlock<DeviceBlock>().setName(QStringLiteral("Crafted"));
    }
    walkImage(image, 3, 2, 2); // the unmodified image is sound
    if (width == 4)
        putU32(image, position, value);
    else if (width == 2)
        putU16(image, position, quint16(value));
    else if (width == 1)
        image[position] = char(value);
    if (truncateTo || width == 0)
        image.truncate(truncateTo);

    try {
        walkImage(image, 3, 2, 2);
        QFAIL("the crafted image was accepted");
    } catch (const TreeImportFailure &e) {
        // Comparing the whole message makes a row fail when its image is refused for a different
        // reason than the intended one.
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TestOrvLayout::names_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("short") << QStringLiteral("Main PA") << QStringLiteral("Main PA");
    QTest::newRow("empty") << QString() << QString();
    // 23 characters and the terminator fill the 24 bytes exactly.
    QTest::newRow("23 characters") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW");
    QTest::newRow("24 characters keep the terminator") << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX")
                                                       << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW");
    QTest::newRow("Latin-1") << QStringLiteral("B\u00fchne S\u00fcd") << QStringLiteral("B\u00fchne S\u00fcd");
}

void TestOrvLayout::names()
{
    QFETCH(QString, written);
    QFETCH(QString, readBack);

    QByteArray image = preparedImage(workedExample());
    FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    std::memset(image.data() + 3528, 'x', 24); // old contents are cleared
    device.setName(written);
    QCOMPARE(device.name(), readBack);
    // This byte held an x before. A 0 here proves the padding for short names and the cut for the
    // one with 24 characters.
    QCOMPARE(int(image.at(3528 + 23)), 0);
}

void TestOrvLayout::scrambleKeystream()
{
    // ranqd1 from idum = 0 yields 3C6EF35F, 47502932, D1CCF6E9, AAF95334 (the
    // sequence published with the generator); the keystream begins with the
    // seed itself.
    QVector<quint32> words(5, 0);
    // XOR with zero words leaves the keystream itself, one generator state per word.
    scrambleTaps(words, 0);
    QCOMPARE(words, (QVector<quint32>{0u, 0x3C6EF35Fu, 0x47502932u, 0xD1CCF6E9u, 0xAAF95334u}));

    // All-one words tell XOR from addition: XOR gives the complement of the keystream word, adding
    // would give that word minus 1.
    QVector<quint32> ones(2, 0xFFFFFFFFu);
    scrambleTaps(ones, 0x3C6EF35Fu);
    QCOMPARE(ones, (QVector<quint32>{~0x3C6EF35Fu, ~0x47502932u}));
}

void TestOrvLayout::scrambleTwiceIsIdentity()
{
    QVector<quint32> words;
    // The multiplier is odd, so the 2048 products all differ modulo 2^32.
    for (quint32 i = 0; i < 2048; ++i)
        words.append(i * 2654435761u);
    const QVector<quint32> original = words;
    scrambleTaps(words, defaultTapScramblingSeed);
    // Without this check a function that changes nothing would pass.
    QVERIFY(words != original);
    scrambleTaps(words, defaultTapScramblingSeed);
    QCOMPARE(words, original);
}

void TestOrvLayout::seedSetting_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<quint32>("seed");

    // An invalid QVariant stands for a settings file without the key.
    QTest::newRow("none") << QVariant() << defaultTapScramblingSeed;
    QTest::newRow("hexadecimal") << QVariant(QStringLiteral("0x1234ABCD")) << 0x1234ABCDu;
    QTest::newRow("decimal") << QVariant(QStringLiteral("305419896")) << 305419896u;
    QTest::newRow("largest") << QVariant(QStringLiteral("0xFFFFFFFF")) << 0xFFFFFFFFu;
    // 0 is a seed like the others and must not be taken for a missing value.
    QTest::newRow("zero") << QVariant(QStringLiteral("0")) << 0u;
    // 2^32, one more than the largest 32-bit number.
    QTest::newRow("too large") << QVariant(QStringLiteral("0x100000000")) << defaultTapScramblingSeed;
    QTest::newRow("not a number") << QVariant(QStringLiteral("seed")) << defaultTapScramblingSeed;
    QTest::newRow("negative") << QVariant(QStringLiteral("-1")) << defaultTapScramblingSeed;
}

void TestOrvLayout::seedSetting()
{
    QFETCH(QVariant, stored);
    QFETCH(quint32, seed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings settings(dir.filePath(QStringLiteral("Sorvane.ini")), QSettings::IniFormat);
    if (stored.isValid())
        settings.setValue(QLatin1String(tapSeedSettingsKey), stored);
    // Writes the value to the file before the second QSettings object reads it.
    settings.sync();
    const QSettings reread(dir.filePath(QStringLiteral("Sorvane.ini")), QSettings::IniFormat);
    // The warning is due only when a stored value is refused, which is inferred from the expected
    // seed; a row storing the default seed as a valid number would not fit this condition.
    // ignoreMessage has to come before the call, and the test fails if the message never appears.
    if (stored.isValid() && seed == defaultTapScramblingSeed)
        QTest::ignoreMessage(QtWarningMsg, "Ignoring the FIR tap scrambling seed of the settings: not a 32-bit number");
    QCOMPARE(readTapScramblingSeed(reread), seed);
}

// Builds a main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOrvLayout)
#include "tst_orvlayout.moc"
