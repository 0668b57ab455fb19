/*
 * Tests the conversion of whole presets to binary images and back. makePreset builds a preset tree
 * from a Shape, a test may then set single nodes to known values, toBinary writes the image and
 * toPreset reads it again. Positions behind the header and device record mostly come from an
 * AddressSchemer given the counts that the image should have, which need not be those of the
 * preset. The repository and converter are created once in initTestCase and shared, while presets
 * and images are built anew in each test. Refused input shows as TreeImportFailure, a value too
 * large for its field as a logged warning.
 */
#include "binaryconverter.h"
#include "binarypresetexporter.h"
#include "builtinresources.h"
#include "deviceblock.h"
#include "fileblock.h"
#include "presetfixture.h"
#include "zevexception.h"

#include <QtEndian>
#include <QtTest>

using namespace Fixture;

namespace {

// Reads little-endian at any alignment and without a range check; pos + 4 must not exceed the
// image size.
quint32 u32At(const QByteArray &image, qint64 pos)
{
    return qFromLittleEndian<quint32>(image.constData() + pos);
}

quint16 u16At(const QByteArray &image, qint64 pos)
{
    return qFromLittleEndian<quint16>(image.constData() + pos);
}

// Changes only this QByteArray: data() detaches it from copies that share the buffer.
void putU32(QByteArray &image, qint64 pos, quint32 v)
{
    qToLittleEndian<quint32>(v, image.data() + pos);
}

// Covers the bytes from pos up to, but not including, pos + size. A size of 0 gives true, so a
// wrong size can hide a failure.
bool allZero(const QByteArray &image, qint64 pos, qint64 size)
{
    for (qint64 i = pos; i < pos + size; ++i)
        if (image.at(int(i)) != 0)
            return false;
    return true;
}

// Picks the child with number n, counted from 0 among the children with this tag. The tree keeps
// the ownership, so the pointer is good only while the preset lives.
TreeItem *child(TreeItem *item, const char *tag, int n = 0)
{
    return item->child(QString::fromLatin1(tag), n);
}

} // namespace

// Lets Shape travel in a QVariant, which addColumn and QFETCH need. The macro has to stand outside
// all namespaces and before the first use.
Q_DECLARE_METATYPE(Fixture::Shape)

class TestOrvPresetMapper : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this slot once before the tests, which use the two members without checking
    // them.
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void headerAndCounts();
    void virtualOutputHasNoRecord();
    void silentOutput();
    void specialEqsComeFirst();
    void filterSections();
    void tooManyEqRecordsNameTheOutput();
    void crossoverFirAndLimiters();
    void targetSplInWholeDecibels_data();
    void targetSplInWholeDecibels();
    void narrowFieldsKeepTheirBytes_data();
    void narrowFieldsKeepTheirBytes();
    void oversizedTapVector();
    void stereoLinksUpToTheMaximum();
    void readFailures_data();
    void readFailures();
    void unsupportedType();
    void exporterWritesTheImage();

private:
    std::unique_ptr<DevicePreset> orvPreset(const Shape &shape, quint32 seed = 1) const
    {
        // The caller owns the preset. Tests that check exact values set those nodes themselves and
        // do not rely on what the seed produced.
        return makePreset(*m_repo, OrvType, shape, seed);
    }
    QByteArray imageOf(const DevicePreset &preset) const { return m_converter->toBinary(preset); }

    // The converter is given a plain pointer to the repository. Members are destroyed in reverse
    // order of declaration, so the repository has to stay declared first to outlive it.
    std::unique_ptr<AmplifierRepo> m_repo;
    std::unique_ptr<BinaryConverter> m_converter;
};

void TestOrvPresetMapper::initTestCase()
{
    // Sends QStandardPaths lookups to test directories. It comes first so that it covers the setup
    // steps below as well.
    QStandardPaths::setTestModeEnabled(true);
    initBuiltinDescriptions();
    m_repo = std::make_unique<AmplifierRepo>();
    m_converter = std::make_unique<BinaryConverter>(m_repo.get());
}

void TestOrvPresetMapper::roundTrip_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<quint32>("seed");

    // The row name tells what the defaults of Shape give: one of everything. The ORV and T-Row
    // shapes set hardwareOutputs themselves, the WMBR shapes leave it at its default.
    Shape minimal;
    minimal.hardwareOutputs = 1;
    QTest::newRow("ORV, one of everything") << OrvType << minimal << 1u;

    Shape four;
    four.inputs = 4;
    four.outputs = 4;
    four.hardwareOutputs = 4;
    four.stereoLinks = 3;
    four.inputEqs = 5;
    four.outputEqs = 7;
    four.filters = 2;
    four.taps = 512;
    QTest::newRow("ORV 4 x 4") << OrvType << four << 7u;
    QTest::newRow("T-Row 4 x 4") << TRowType << four << 8u;

    // 8 inputs, 6 outputs, 6 hardware outputs and 20 input EQs are the limits that the messages in
    // readFailures_data name. The 6 x 2048 = 12288 taps stay well below the 65535 that an image
    // can count.
    Shape maximal;
    maximal.inputs = 8;
    maximal.outputs = 6;
    maximal.hardwareOutputs = 6;
    maximal.stereoLinks = 3;
    maximal.inputEqs = 20;
    maximal.outputEqs = 20;
    maximal.filters = 3;
    maximal.taps = 2048;
    QTest::newRow("ORV at every maximum") << OrvType << maximal << 42u;

    Shape wmbr;
    wmbr.inputs = 6;
    wmbr.outputs = 6;
    wmbr.inputEqs = 3;
    wmbr.outputEqs = 11;
    wmbr.filters = 3;
    wmbr.taps = 100;
    QTest::newRow("WMBR") << WmbrType << wmbr << 3u;
    wmbr.inputs = 1;
    wmbr.taps = 0;
    QTest::newRow("WMBR, one input, no taps") << WmbrType << wmbr << 4u;
}

void TestOrvPresetMapper::roundTrip()
{
    QFETCH(int, type);
    QFETCH(Shape, shape);
    QFETCH(quint32, seed);

    const std::unique_ptr<DevicePreset> written = makePreset(*m_repo, type, shape, seed);
    const QByteArray image = imageOf(*written);
    const std::unique_ptr<DevicePreset> read = m_converter->toPreset(image);

    QCOMPARE(read->presetTypeId(), type);
    QCOMPARE(read->description(), written->description());
    // carriedValues reduces each preset to a map of the values that take part in the comparison,
    // so the trees need not be equal as a whole.
    const QMap<QString, QVariant> expected = carriedValues(*written);
    const QMap<QString, QVariant> actual = carriedValues(*read);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(QStringLiteral("%1: wrote %2, read %3")
                                .arg(it.key(), it.value().toString(), actual.value(it.key()).toString())));
    // The loop above starts from the written values and would miss entries that only the read
    // preset has. Comparing the keys catches those.
    QCOMPARE(actual.keys(), expected.keys());

    // What the image does not carry: the crossover type reads as "Custom",
    // the device gain as binary 0.
    const TreeItem *d = read->deviceItem();
    QCOMPARE(d->childValue(QStringLiteral("xover-type")).toString(), QStringLiteral("Custom"));
    if (d->hasChild(QStringLiteral("gain")))
        QCOMPARE(d->child(QStringLiteral("gain"))->binaryValue(), 0);

    // The image of the read preset differs only in the crossover type bits.
    QByteArray again = imageOf(*read);
    QCOMPARE(again.size(), image.size());
    // The status word is at byte 46 of the device record, which follows the 60-byte header.
    const qint64 status = 60 + 46;
    // The mask leaves out bits 1 to 4, which hold the crossover type. The word is then replaced by
    // the original one, so that the last comparison can demand equality in all other bytes.
    QCOMPARE(u16At(again, status) & ~0x1E, u16At(image, status) & ~0x1E);
    again.replace(int(status), 2, image.mid(int(status), 2));
    QCOMPARE(again, image);
}

void TestOrvPresetMapper::headerAndCounts()
{
    Shape shape;
    shape.inputs = 3;
    shape.outputs = 2;
    shape.hardwareOutputs = 2;
    shape.taps = 10;
    const auto preset = orvPreset(shape);
    const QByteArray image = imageOf(*preset);
    // Built from the same description and counts as the preset; equal sizes mean that the writer
    // laid out the same regions.
    const OrvBin::AddressSchemer layout(*preset->description(), 3, 2, 2, {10, 10});
    QCOMPARE(quint32(image.size()), layout.imageSize);
    QCOMPARE(u32At(image, 8), 3u);       // format code of an ORV image
    QCOMPARE(u32At(image, 28), 6500u);   // preset type id
    QCOMPARE(u16At(image, 50), quint16(0x8000));
    QCOMPARE(quint8(image.at(55)), quint8(4)); // two band peak and two band RMS limiters
    QCOMPARE(u32At(image, 16), layout.nameOffset());
    // The name is padded with zeros to its full 24 bytes.
    QCOMPARE(image.mid(int(layout.nameOffset()), 24), QByteArray("Preset 1").leftJustified(24, '\0'));
    // The device gain is never written.
    QCOMPARE(u16At(image, 60 + 36), quint16(0));
}

void TestOrvPresetMapper::virtualOutputHasNoRecord()
{
    Shape shape;
    shape.outputs = 3;
    shape.hardwareOutputs = 1;
    shape.taps = 64;
    auto preset = orvPreset(shape);
    child(preset->deviceItem(), "output", 1)->setChildValue(QStringLiteral("virtual"), true);
    const QByteArray image = imageOf(*preset);
    // The output count in the header is 2, although the preset has three outputs.
    QCOMPARE(quint8(image.at(57)), quint8(2));
    // 64 + 64 = 128; with the virtual output it would be 192.
    QCOMPARE(u16At(image, 60 + 44), quint16(128)); // the virtual output's taps are not stored
    // The layout is built for two outputs, which shows that the virtual one takes no space
    // anywhere in the image.
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 2, 1, {64, 64});
    QCOMPARE(quint32(image.size()), layout.imageSize);

    const auto read = m_converter->toPreset(image);
    QCOMPARE(read->outputCount(), 2);
    // The third output of the preset is the second of the image.
    QCOMPARE(child(read->deviceItem(), "output", 1)->child(QStringLiteral("gain"))->binaryValue(),
             child(preset->deviceItem(), "output", 2)->child(QStringLiteral("gain"))->binaryValue());
}

void TestOrvPresetMapper::silentOutput()
{
    Shape shape;
    shape.outputs = 2;
    shape.hardwareOutputs = 1;
    shape.outputEqs = 4;
    shape.filters = 2;
    shape.taps = 32;
    auto preset = orvPreset(shape);
    TreeItem *off = child(preset->deviceItem(), "output", 1);
    off->setChildValue(QStringLiteral("inputtype"), QStringLiteral("Off"));
    // Sets mute to a known value, since the status word below is compared bit for bit.
    off->setChildValue(QStringLiteral("mute"), false);
    const QByteArray image = imageOf(*preset);

    const OrvBin::AddressSchemer layout(*preset->description(), 1, 2, 1, {32, 32});
    // The record of output 1 follows the 60 bytes of output 0: 112 + 28 + 60 = 200 with one input.
    const qint64 record = layout.outputsOffset() + 60;
    QCOMPARE(u16At(image, record + 56), quint16(0x0002));
    QCOMPARE(quint8(image.at(int(record + 58))), quint8(16));
    QVERIFY(allZero(image, record + 24, 30)); // value fields
    QCOMPARE(u16At(image, record + 54), quint16(32)); // its tap count stays stored
    // 32 EQ records of 12 bytes. The region is still reserved for the silent output, so the
    // offsets of all records stay as the schemer computes them.
    QVERIFY(allZero(image, layout.outputEqOffset(1), 384));
    QVERIFY(allZero(image, layout.outputFilterOffset(1), 8 * 3));
    QVERIFY(allZero(image, layout.crossoverFirOffset(1), 16));
    QVERIFY(allZero(image, layout.firTapsOffset(1), 4 * 32));
    // Its limiter records keep only the offsets of their EQ records.
    for (int b = 0; b < 2; ++b) {
        // The first 4 of the 12 bytes are the EQ offset, so the check begins behind them.
        QVERIFY(allZero(image, layout.peakLimiterOffset(1) + 12 * b + 4, 8));
        // Output 1 owns the limiter EQ records 2 and 3, as each output has two.
        QVERIFY(allZero(image, layout.peakLimiterEqOffset(2 + b), 12));
    }
    // The first output is written in full.
    QVERIFY(!allZero(image, layout.outputEqOffset(0), 384));
}

void TestOrvPresetMapper::specialEqsComeFirst()
{
    Shape shape;
    shape.hardwareOutputs = 1;
    shape.inputEqs = 5;
    auto preset = orvPreset(shape);
    TreeItem *input = child(preset->deviceItem(), "input");
    // Special and user EQs alternate, so that any reordering shows. The frequencies of 100 to 500
    // Hz then identify each EQ in the image.
    const bool special[] = {false, true, false, true, false};
    for (int k = 0; k < 5; ++k) {
        child(input, "eq", k)->setChildValue(QStringLiteral("is-special"), special[k]);
        child(input, "eq", k)->setChildValue(QStringLiteral("frequency"), 100.0 * (k + 1));
    }
    const QByteArray image = imageOf(*preset);
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 1, 1, {0});
    // The EQs in the order of their records: the special ones 1 and 3 first, then 0, 2 and 4.
    // Within each group the order of the preset is kept.
    const int order[] = {1, 3, 0, 2, 4};
    for (int r = 0; r < 5; ++r) {
        const qint64 eq = layout.inputEqOffset(0) + 12 * r;
        // Frequencies are stored in half hertz: record 0 holds EQ 1 with 200 Hz, so 400.
        QCOMPARE(u16At(image, eq + 8), quint16(200 * (order[r] + 1)));
        // Bit 0 of the word at byte 4 marks a special EQ, which only the first two records have.
        QCOMPARE(bool(u16At(image, eq + 4) & 1), r < 2);
    }
    // Five records take 60 bytes; the other 15 of the 20 stay zero.
    QVERIFY(allZero(image, layout.inputEqOffset(0) + 60, 12 * 15));

    const auto read = m_converter->toPreset(image);
    TreeItem *readInput = child(read->deviceItem(), "input");
    // The image has room for 20 EQs per input, but the unused records must not come back as EQs.
    QCOMPARE(readInput->childCount(QStringLiteral("eq")), 5);
    for (int k = 0; k < 5; ++k) {
        // The preset read back has the order of the image. The original positions are lost, so
        // frequencies are compared through order[].
        QCOMPARE(child(readInput, "eq", k)->childValue(QStringLiteral("frequency")).toDouble(),
                 100.0 * (order[k] + 1));
        QCOMPARE(child(readInput, "eq", k)->childValue(QStringLiteral("is-special")).toBool(), k < 2);
    }
}

void TestOrvPresetMapper::filterSections()
{
    Shape shape;
    shape.hardwareOutputs = 1;
    shape.outputEqs = 1;
    shape.filters = 3;
    auto preset = orvPreset(shape);
    TreeItem *output = child(preset->deviceItem(), "output");
    child(output, "eq")->setChildValue(QStringLiteral("is-special"), false);
    // Filter 0: user, active, LR4 low pass at 1000 Hz: two sections.
    // Filter 1: special, inactive, max-order 6: three reserved records.
    // Filter 2: user, inactive: no records.
    const struct
    {
        // For the first filter the order counts, for the special one max-order: its records are
        // reserved for the largest order it may take. The orders of the inactive filters differ
        // from what is stored, so using the wrong field would change the count.
        bool special;
        bool active;
        int order;
        int maxOrder;
    } filters[] = {{false, true, 4, 4}, {true, false, 2, 6}, {false, false, 8, 8}};
    for (int j = 0; j < 3; ++j) {
        TreeItem *filter = child(output, "filter", j);
        filter->setChildValue(QStringLiteral("is-special"), filters[j].special);
        filter->setChildValue(QStringLiteral("active"), filters[j].active);
        filter->setChildValue(QStringLiteral("order"), filters[j].order);
        filter->setChildValue(QStringLiteral("max-order"), filters[j].maxOrder);
        filter->setChildValue(QStringLiteral("filtertype"), QStringLiteral("Low Pass"));
        filter->setChildValue(QStringLiteral("characteristic"), QStringLiteral("Linkwitz-Riley"));
        filter->setChildValue(QStringLiteral("frequency"), 1000.0);
    }
    // One record for the EQ, 4 / 2 = 2 for the low pass and 6 / 2 = 3 for the special filter. The
    // inactive user filter adds none.
    QCOMPARE(OrvBin::PresetBinaryFileMapper::eqRecordsNeeded(output), 1 + 2 + 3);
    const QByteArray image = imageOf(*preset);
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 1, 1, {0});
    const qint64 eqs = layout.outputEqOffset(0);

    // Records: the special filter's three (reserved, inactive), the user EQ,
    // the user filter's two sections.
    for (int r = 0; r < 3; ++r)
        QCOMPARE(u16At(image, eqs + 12 * r + 4), quint16(0x8001));
    // Record 3 is the user EQ, behind the special filter's records, although the filters come from
    // a separate list.
    QCOMPARE(u16At(image, eqs + 12 * 3 + 4) & 0xC000, 0xC000);
    // An LR4 low pass is two Butterworth low-pass sections (Q = 1/sqrt 2) at
    // the cut-off: type "Low Pass 12", 2000 = 1000 Hz, 283 = 0.7071 x 400.
    for (int r = 4; r < 6; ++r) {
        QCOMPARE(u16At(image, eqs + 12 * r + 4), quint16(0x8000 | 0x1000 | (1 << 8)));
        QCOMPARE(u16At(image, eqs + 12 * r + 8), quint16(2000));
        QCOMPARE(u32At(image, eqs + 12 * r), 283u);
        QCOMPARE(u16At(image, eqs + 12 * r + 6), quint16(0));
    }
    // Six of the 32 records are in use, which leaves 26.
    QVERIFY(allZero(image, eqs + 12 * 6, 12 * 26));

    // Sections are not read back; the filters are.
    const auto read = m_converter->toPreset(image);
    TreeItem *readOutput = child(read->deviceItem(), "output");
    // One EQ and not six: records that came from filters must not turn into EQs, or each round
    // trip would add more.
    QCOMPARE(readOutput->childCount(QStringLiteral("eq")), 1);
    QCOMPARE(readOutput->childCount(QStringLiteral("filter")), 3);
    QCOMPARE(child(readOutput, "filter", 1)->childValue(QStringLiteral("is-special")).toBool(), true);
}

void TestOrvPresetMapper::tooManyEqRecordsNameTheOutput()
{
    Shape shape;
    shape.outputs = 2;
    shape.hardwareOutputs = 1;
    shape.outputEqs = 20;
    shape.filters = 3;
    auto preset = orvPreset(shape);
    // 20 EQs and three special filters of order 10 (5 records each): 35.
    for (TreeItem *filter : child(preset->deviceItem(), "output", 1)->children(QStringLiteral("filter"))) {
        filter->setChildValue(QStringLiteral("is-special"), true);
        filter->setChildValue(QStringLiteral("max-order"), 10);
    }
    try {
        imageOf(*preset);
        QFAIL("an output with 35 EQ records was written");
    } catch (const TreeImportFailure &e) {
        // Outputs are counted from 1 in the message. Only the output with index 1 was changed, so
        // the text also proves that the right one is named.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Output 2 needs 35 EQ records for its EQs and crossover filters, "
                                "the image holds 32 per output"));
    }
}

void TestOrvPresetMapper::crossoverFirAndLimiters()
{
    Shape shape;
    shape.hardwareOutputs = 1;
    auto preset = orvPreset(shape);
    TreeItem *output = child(preset->deviceItem(), "output");
    TreeItem *fir = child(output, "crossover-fir");
    fir->setChildValue(QStringLiteral("active"), true);
    fir->setChildValue(QStringLiteral("low-pass-only"), true);
    fir->setChildValue(QStringLiteral("equalize-measurement"), false);
    fir->setChildValue(QStringLiteral("use-optimizer"), false);
    fir->setChildValue(QStringLiteral("ir-windowing"), true);
    // Every node that goes into the 16 bytes compared below is set here, so the result does not
    // depend on the seed.
    child(fir, "frequency", 0)->setValue(80.0);
    child(fir, "frequency", 1)->setValue(2500.0);
    child(fir, "characteristic", 0)->setValue(QStringLiteral("Bessel"));
    child(fir, "characteristic", 1)->setValue(QStringLiteral("Linkwitz-Riley"));
    child(fir, "order", 0)->setValue(2);
    child(fir, "order", 1)->setValue(8);
    fir->setChildValue(QStringLiteral("target-delay"), 12.5);
    fir->setChildValue(QStringLiteral("target-spl"), 20.0);
    fir->setChildValue(QStringLiteral("smoothing-oct-fraction"), 6);
    fir->setChildValue(QStringLiteral("algorithm-id"), 2);
    // The second limiter is used so that a mix-up of the records of one output would show.
    TreeItem *peak = child(output, "band-peaklimiter", 1);
    peak->setChildValue(QStringLiteral("attack-rate"), 1500.0);
    peak->setChildValue(QStringLiteral("release-rate"), 3.25);
    peak->setChildValue(QStringLiteral("powerthreshold"), 800.0);
    peak->setChildValue(QStringLiteral("active"), true);
    peak->setChildValue(QStringLiteral("lookahead"), false);

    const QByteArray image = imageOf(*preset);
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 1, 1, {0});
    const qint64 x = layout.crossoverFirOffset(0);
    // 80 Hz is stored as 160 (A000) and 2500 Hz as 5000 (8813), low byte first. The delay of 12.5
    // is stored in tenths as 125 (7D00), and 20 dB, the smoothing fraction 6 and the algorithm 2
    // are plain bytes. 19 has three bits set for the three options that are on, and the last two
    // bytes are zero.
    QCOMPARE(image.mid(int(x), 16), QByteArray::fromHex("A000" "8813" "01030107" "7D00" "14" "06" "02" "19" "0000"));
    const qint64 p = layout.peakLimiterOffset(0) + 12;
    QCOMPARE(u32At(image, p), layout.peakLimiterEqOffset(1));
    // The attack rate and power threshold are stored as they are, the release rate in hundredths:
    // 3.25 becomes 325.
    QCOMPARE(u16At(image, p + 4), quint16(1500));
    QCOMPARE(u16At(image, p + 6), quint16(325));
    QCOMPARE(u16At(image, p + 8), quint16(800));
    // Active without lookahead leaves only bit 0 set.
    QCOMPARE(quint8(image.at(int(p + 10))), quint8(0x01));
    QCOMPARE(u16At(image, layout.peakLimiterEqOffset(1) + 4) & 0xC000, 0xC000);
}

void TestOrvPresetMapper::targetSplInWholeDecibels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("byte");
    QTest::addColumn<bool>("reported");

    // The default of every description; tenths of a decibel would need 1000.
    QTest::newRow("default 100 dB") << 100.0 << 100 << false;
    QTest::newRow("lowest") << 0.0 << 0 << false;
    QTest::newRow("highest") << 200.0 << 200 << false;
    QTest::newRow("tenths round down") << 90.4 << 90 << false;
    // Halves round up. Rounding loses the fraction without a warning; only values outside the
    // range of the byte are reported.
    QTest::newRow("tenths round up") << 90.5 << 91 << false;
    // Outside the description's range (a hand-edited preset file): clamped
    // to the byte's range and reported.
    QTest::newRow("above a byte") << 300.0 << 255 << true;
    // Negative values end at 0, the lower end of the byte, and do not wrap around to 253.
    QTest::newRow("negative") << -3.0 << 0 << true;
}

void TestOrvPresetMapper::targetSplInWholeDecibels()
{
    QFETCH(double, value);
    QFETCH(int, byte);
    QFETCH(bool, reported);

    Shape shape;
    shape.hardwareOutputs = 1;
    auto preset = orvPreset(shape);
    child(child(preset->deviceItem(), "output"), "crossover-fir")->setChildValue(QStringLiteral("target-spl"), value);
    if (reported) {
        // Registered before the conversion that logs it; the test fails if the message does not
        // come. The $ keeps a longer number from matching.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("\"target-spl\" does not fit the image's 8-bit field; stored as %1$")
                                                    .arg(byte)));
    }
    const QByteArray image = imageOf(*preset);
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 1, 1, {0});
    QCOMPARE(int(quint8(image.at(int(layout.crossoverFirOffset(0) + 10)))), byte);
    const auto read = m_converter->toPreset(image);
    // The value read back is the stored byte, so 90.4 returns as 90 and 300 as 255.
    QCOMPARE(child(child(read->deviceItem(), "output"), "crossover-fir")->childValue(QStringLiteral("target-spl")).toDouble(),
             double(byte));
}

void TestOrvPresetMapper::narrowFieldsKeepTheirBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("readBack");

    // Unlike the target SPL, which is clamped, this 16-bit field keeps the low bits of a value
    // that is too large: 70000 - 65536 = 4464.
    QTest::newRow("attack rate") << "band-peaklimiter" << "attack-rate" << 70000.0 << double(70000 - 65536);
}

void TestOrvPresetMapper::narrowFieldsKeepTheirBytes()
{
    QFETCH(QString, path);
    QFETCH(QString, tag);
    QFETCH(double, value);
    QFETCH(double, readBack);

    Shape shape;
    shape.hardwareOutputs = 1;
    auto preset = orvPreset(shape);
    TreeItem *item = child(preset->deviceItem(), "output")->child(path);
    item->setChildValue(tag, value);
    // Checks only the start of the message, because the field width and stored value that follow
    // depend on the row.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"%1\" does not fit the image's").arg(tag)));
    const auto read = m_converter->toPreset(imageOf(*preset));
    QCOMPARE(child(read->deviceItem(), "output")->child(path)->childValue(tag).toDouble(), readBack);
}

void TestOrvPresetMapper::oversizedTapVector()
{
    // 65546 taps do not fit the 16-bit tap count: the count keeps its low
    // bits (10) and only that many taps are stored.
    Shape shape;
    shape.hardwareOutputs = 1;
    auto preset = orvPreset(shape);
    FloatVector taps(65536 + 10);
    for (int i = 0; i < taps.size(); ++i)
        taps[i] = float(i);
    // The taps count up from 0, so the first ten can be told from any other ten.
    child(preset->deviceItem(), "output")->setChildValue(QStringLiteral("fir"), floatVectorToVariant(taps));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("\"fir\" does not fit the image.s 16-bit field; stored as 10$")));
    const QByteArray image = imageOf(*preset);
    // A layout for ten taps has to match the size: the image must not keep room for taps that its
    // count does not cover.
    const OrvBin::AddressSchemer layout(*preset->description(), 1, 1, 1, {10});
    QCOMPARE(quint32(image.size()), layout.imageSize);
    const auto read = m_converter->toPreset(image);
    QCOMPARE(variantToFloatVector(child(read->deviceItem(), "output")->childValue(QStringLiteral("fir"))),
             taps.mid(0, 10));
}

void TestOrvPresetMapper::stereoLinksUpToTheMaximum()
{
    Shape shape;
    shape.inputs = 8;
    shape.hardwareOutputs = 1;
    shape.stereoLinks = 3;
    auto preset = orvPreset(shape);
    const bool links[] = {true, false, true};
    for (int n = 0; n < 3; ++n)
        child(preset->deviceItem(), "stereo-link", n)->setValue(links[n]);
    const QByteArray image = imageOf(*preset);
    // Link n is bit n of byte 49 in the device record: links 0 and 2 give 1 + 4 = 5.
    QCOMPARE(quint8(image.at(60 + 49)), quint8(0x05));
    // Eight inputs would make seven links; the description allows three.
    const auto read = m_converter->toPreset(image);
    QCOMPARE(read->deviceItem()->childCount(QStringLiteral("stereo-link")), 3);
    for (int n = 0; n < 3; ++n)
        QCOMPARE(child(read->deviceItem(), "stereo-link", n)->value().toBool(), links[n]);
}

void TestOrvPresetMapper::readFailures_data()
{
    // Position -1 stands for filling the name block. A truncateTo of 0 or more cuts the image to
    // that length, -1 leaves it alone, and a value below -1 removes that many bytes from the end.
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("width");
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("truncateTo");
    QTest::addColumn<QString>("message");

    const QString oob = QStringLiteral("Pointer out of bounds");
    QTest::newRow("shorter than the header") << 0 << 0 << 0u << 30
                                             << QStringLiteral("Image of 30 bytes is shorter than its 60-byte header");
    QTest::newRow("header only") << 0 << 0 << 0u << 60 << oob;
    // Bytes 52, 53, 56, 57 and 59 are counts, which have to be refused by their limits in the
    // description; each row goes just over its limit, apart from the 0 inputs and 255 outputs.
    QTest::newRow("no inputs") << 56 << 1 << 0u << -1 << QStringLiteral("The image has no inputs");
    QTest::newRow("nine inputs") << 56 << 1 << 9u << -1
                                 << QStringLiteral("The image has 9 inputs, the preset description allows at most 8");
    QTest::newRow("255 outputs") << 57 << 1 << 255u << -1
                                 << QStringLiteral("The image has 255 outputs, the preset description allows at most 6");
    QTest::newRow("seven hardware outputs")
        << 59 << 1 << 7u << -1 << QStringLiteral("The image has 7 hardware outputs, the preset description allows at most 6");
    QTest::newRow("21 EQs per input")
        << 52 << 1 << 21u << -1 << QStringLiteral("The image has 21 EQ records per input, the preset description allows at most 20");
    QTest::newRow("33 EQs per output")
        << 53 << 1 << 33u << -1 << QStringLiteral("The image has 33 EQ records per output, the preset description allows at most 32");
    QTest::newRow("unsupported type") << 28 << 4 << 2000u << -1 << QStringLiteral("Preset has unsupported type id: 2000");
    // The device offset is 60, so a base of 61 puts the record before the start of the image.
    QTest::newRow("offset base past the device offset") << 0 << 4 << 61u << -1 << oob;
    QTest::newRow("device offset near 2^32") << 24 << 4 << 0xFFFFFFF0u << -1 << oob;
    // Byte 64 is the inputs offset, 4 bytes into the device record. The value is the largest that
    // a signed 32-bit number holds, so adding a record size must not overflow.
    QTest::newRow("inputs offset past the end") << 64 << 4 << 0x7FFFFFFFu << -1 << oob;
    QTest::newRow("name without terminator") << -1 << 0 << 0u << -1 << QStringLiteral("Name misses 0 termination");
    // Removes the last tap, four bytes, while the stored tap count stays as it was.
    QTest::newRow("taps cut off") << 0 << 0 << 0u << -4 << oob;
}

void TestOrvPresetMapper::readFailures()
{
    QFETCH(int, position);
    QFETCH(int, width);
    QFETCH(quint32, value);
    QFETCH(int, truncateTo);
    QFETCH(QString, message);

    Shape shape;
    shape.inputs = 2;
    shape.outputs = 2;
    shape.hardwareOutputs = 2;
    shape.taps = 16;
    QByteArray image = imageOf(*orvPreset(shape));
    // Makes sure that a failure below comes from the change and not from the image itself.
    QVERIFY(m_converter->toPreset(image)); // the unmodified image reads
    if (position == -1) // fill the name block
        image.replace(int(u32At(image, 16)), 24, QByteArray(24, 'N'));
    else if (width == 4)
        putU32(image, position, value);
    else if (width == 1)
        image[position] = char(value);
    if (truncateTo >= 0)
        image.truncate(truncateTo);
    else if (truncateTo < -1)
        image.chop(-truncateTo);

    try {
        m_converter->toPreset(image);
        QFAIL("the image was read");
    } catch (const TreeImportFailure &e) {
        // The whole text is compared, as many of the rows would fail somewhere with any exception.
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
}

void TestOrvPresetMapper::unsupportedType()
{
    Shape shape;
    shape.hardwareOutputs = 1;
    auto preset = orvPreset(shape);
    // Only the id changes; the description stays that of an ORV preset. The writer therefore has
    // to check the id itself and cannot rely on the description being valid.
    preset->setPresetTypeId(6502);
    QVERIFY_EXCEPTION_THROWN(imageOf(*preset), TreeImportFailure);
}

void TestOrvPresetMapper::exporterWritesTheImage()
{
    Shape shape;
    shape.inputs = 2;
    shape.hardwareOutputs = 1;
    shape.taps = 8;
    const auto preset = orvPreset(shape);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BinaryPresetExporter exporter(m_repo.get());
    const QString path = dir.filePath(QStringLiteral("preset.bin"));
    QVERIFY(exporter.exportBinary(*preset, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The preset is converted a second time for the comparison, so the test also needs equal
    // presets to give equal bytes.
    QCOMPARE(file.readAll(), imageOf(*preset));
    QVERIFY(exporter.exportCArray(*preset, path + QStringLiteral(".c"), true));
    QFile cFile(path + QStringLiteral(".c"));
    QVERIFY(cFile.open(QIODevice::ReadOnly));
    // The flag has to be the same in both calls for the two texts to agree.
    QCOMPARE(cFile.readAll(), BinaryPresetExporter::cArrayText(imageOf(*preset), true));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Cannot open")));
    // The directory "none" does not exist. A file that cannot be opened is reported by a warning
    // and a false result, not by an exception.
    QVERIFY(!exporter.exportBinary(*preset, dir.filePath(QStringLiteral("none/preset.bin"))));
}

// Needs no GUI application. The .moc file has to be included here because the test class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestOrvPresetMapper)
#include "tst_orvpresetmapper.moc"
