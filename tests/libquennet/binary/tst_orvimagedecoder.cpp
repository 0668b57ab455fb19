// Runs the independent Python decoder (data/orvimage.py) on images that our
// writer makes and compares what it decodes with the presets' values.

#include "binaryconverter.h"
#include "builtinresources.h"
#include "presetfixture.h"
#include "tapscrambler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace Fixture;

// Lets a Shape travel through a test data column and QFETCH. The macro specialises a Qt template
// and therefore stands at global scope, outside any namespace.
Q_DECLARE_METATYPE(Fixture::Shape)

namespace {

// Converts at run time, because the tags below come from loops over const char pointers, where
// QStringLiteral can't be used.
const QString S(const char *text)
{
    return QString::fromLatin1(text);
}

// Gives the value as the integer on the item's binary grid, which is the form the decoder reports.
// The child must exist, so optional tags are tested with hasChild first.
qint64 binary(const TreeItem *item, const char *tag)
{
    return item->child(S(tag))->binaryValue();
}

bool flag(const TreeItem *item, const char *tag)
{
    return item->childValue(S(tag)).toBool();
}

// A missing or non-numeric entry gives -1, so a key the decoder leaves out can't pass for a 0. A
// JSON double holds every 32-bit integer exactly.
qint64 number(const QJsonObject &object, const char *key)
{
    return qint64(object.value(S(key)).toDouble(-1));
}

// Unlike number(), this reads a missing key as false.
bool jsonFlag(const QJsonObject &object, const char *key)
{
    return object.value(S(key)).toBool();
}

// The image's EQ order: special EQs first, then the user's.
QList<TreeItem *> eqsInImageOrder(const TreeItem *item)
{
    // Two lists keep the preset's order within each group: user A, special B, user C becomes B, A,
    // C.
    QList<TreeItem *> special;
    QList<TreeItem *> user;
    for (TreeItem *eq : item->children(S("eq")))
        (eq->childValue(S("is-special")).toBool() ? special : user).append(eq);
    return special + user;
}

// The decoder's EQ list of an output mixes the preset's own EQs with filter sections. Picking one
// kind keeps the order, so the k-th "eq" record can be compared with the k-th EQ of
// eqsInImageOrder().
QList<QJsonObject> recordsOfKind(const QJsonArray &records, const char *kind)
{
    QList<QJsonObject> result;
    for (const QJsonValue &value : records)
        if (value.toObject().value(S("kind")).toString() == S(kind))
            result.append(value.toObject());
    return result;
}

} // namespace

// The repo, the converter and the folder are shared by all rows, while each row builds its own
// preset and overwrites the same image file.
class TestOrvImageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void decoderAgrees_data();
    void decoderAgrees();

private:
    QJsonObject decode(const QByteArray &image);
    void compareEq(const TreeItem *eq, const QJsonObject &record, const QString &where);

    // Declared before the converter, which is given a plain pointer to it: members are destroyed
    // in reverse order, so the converter goes first.
    std::unique_ptr<AmplifierRepo> m_repo;
    std::unique_ptr<BinaryConverter> m_converter;
    QTemporaryDir m_dir;
};

void TestOrvImageDecoder::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Comes before the repo is made, since the repo's constructor creates the preset descriptions.
    initBuiltinDescriptions();
    m_repo = std::make_unique<AmplifierRepo>();
    m_converter = std::make_unique<BinaryConverter>(m_repo.get());
    QVERIFY(m_dir.isValid());
    // The interpreter's path is fixed when the test is built. A skip in initTestCase() skips the
    // test functions as well, so a machine without Python reports no failures.
    if (!QFile::exists(QStringLiteral(SORVANE_PYTHON3)))
        QSKIP("No Python interpreter at " SORVANE_PYTHON3);
}

// Returns an empty object for every kind of failure: a short write, a timeout, a non-zero exit
// code or output that isn't a JSON object. The caller therefore needs just one isEmpty() test.
QJsonObject TestOrvImageDecoder::decode(const QByteArray &image)
{
    const QString path = m_dir.filePath(QStringLiteral("image.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return {};
    // Flushes the buffered bytes to disk before the other process reads the file.
    file.close();
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral(SORVANE_TEST_DATA_DIR "/orvimage.py"), QStringLiteral("decode"), path});
    // False also when the interpreter doesn't start; otherwise the decoder has 60 seconds. Its
    // error text goes to the test log, as the returned object doesn't carry it.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << "orvimage.py:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Compares one EQ record, whether it belongs to an input, an output or a limiter. A failed check
// leaves only this helper, not the calling loop, but still marks the test as failed.
void TestOrvImageDecoder::compareEq(const TreeItem *eq, const QJsonObject &record, const QString &where)
{
    // Flags are held as 0 or 1 beside the numbers, so one loop handles both. An EQ without an
    // is-special element is expected to decode as not special.
    const struct
    {
        const char *tag;
        qint64 expected;
    } fields[] = {{"eqtype", binary(eq, "eqtype")},
                  {"gain", binary(eq, "gain")},
                  {"frequency", binary(eq, "frequency")},
                  {"quality", binary(eq, "quality")},
                  {"active", flag(eq, "active")},
                  {"is-special", eq->hasChild(S("is-special")) && flag(eq, "is-special")}};
    for (const auto &field : fields) {
        const QJsonValue value = record.value(S(field.tag));
        // JSON booleans become 0 or 1. A missing key becomes -1, which matches neither.
        const qint64 actual = value.isBool() ? qint64(value.toBool()) : qint64(value.toDouble(-1));
        QVERIFY2(actual == field.expected,
                 qPrintable(QStringLiteral("%1 %2: preset %3, decoder %4").arg(where, S(field.tag)).arg(field.expected).arg(actual)));
    }
}

void TestOrvImageDecoder::decoderAgrees_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<quint32>("seed");
    // Both columns hold the index of an output in the preset, or -1 for none.
    QTest::addColumn<int>("virtualOutput");
    QTest::addColumn<int>("silentOutput");

    // One input without EQs and one output without taps: the case of empty lists. Counts not set
    // here keep the defaults of Shape.
    Shape small;
    small.hardwareOutputs = 1;
    small.outputEqs = 2;
    small.filters = 1;
    QTest::newRow("ORV, one input and output") << OrvType << small << 11u << -1 << -1;

    // The fixture marks the first third of the EQs as special, here 2 of 6 per input and 3 of 9
    // per output, so both kinds occur.
    Shape four;
    four.inputs = 4;
    four.outputs = 4;
    four.hardwareOutputs = 4;
    four.stereoLinks = 3;
    four.inputEqs = 6;
    four.outputEqs = 9;
    four.filters = 3;
    four.taps = 300;
    QTest::newRow("ORV 4 x 4") << OrvType << four << 12u << -1 << -1;
    QTest::newRow("ORV 4 x 4, a virtual output") << OrvType << four << 13u << 2 << -1;
    QTest::newRow("ORV 4 x 4, an output on Off") << OrvType << four << 14u << -1 << 1;
    // The repo gives this type the same description and mapper as ORV; the row shows that the
    // header still carries the preset's own type id.
    QTest::newRow("T-Row 4 x 4") << TRowType << four << 15u << -1 << -1;

    // Fills the EQ records as far as the fixture allows: 20 EQs leave 32 - 20 = 12 records, or 4
    // for each of the 3 filters, which limits their order to 8.
    Shape maximal;
    maximal.inputs = 8;
    maximal.outputs = 6;
    maximal.hardwareOutputs = 6;
    maximal.stereoLinks = 3;
    maximal.inputEqs = 20;
    maximal.outputEqs = 20;
    maximal.filters = 3;
    maximal.taps = 2048;
    QTest::newRow("ORV at every maximum") << OrvType << maximal << 16u << -1 << -1;

    Shape wmbr;
    wmbr.inputs = 3;
    wmbr.outputs = 6;
    wmbr.inputEqs = 4;
    wmbr.outputEqs = 5;
    wmbr.filters = 2;
    wmbr.taps = 64;
    QTest::newRow("WMBR") << WmbrType << wmbr << 17u << -1 << -1;
}

void TestOrvImageDecoder::decoderAgrees()
{
    QFETCH(int, type);
    QFETCH(Shape, shape);
    QFETCH(quint32, seed);
    QFETCH(int, virtualOutput);
    QFETCH(int, silentOutput);

    std::unique_ptr<DevicePreset> preset = makePreset(*m_repo, type, shape, seed);
    TreeItem *d = preset->deviceItem();
    // Has to follow makePreset(), which sets every virtual flag to false.
    if (virtualOutput >= 0)
        d->child(S("output"), virtualOutput)->setChildValue(S("virtual"), true);
    // The fixture never picks "Off" by itself, so this is the one way an output becomes silent.
    if (silentOutput >= 0)
        d->child(S("output"), silentOutput)->setChildValue(S("inputtype"), S("Off"));

    const QJsonObject doc = decode(m_converter->toBinary(*preset));
    QVERIFY2(!doc.isEmpty(), "the decoder rejected the image");

    const QJsonObject header = doc.value(S("header")).toObject();
    // Virtual outputs are not in the image, so later ones move up: with output 2 of 4 virtual, the
    // header must count 3, and image output 2 is output 3 of the preset.
    QList<TreeItem *> outputs;
    for (TreeItem *output : d->children(S("output")))
        if (!flag(output, "virtual"))
            outputs.append(output);
    const QList<TreeItem *> inputs = d->children(S("input"));
    const QList<TreeItem *> hardware = d->children(S("hardwareoutput"));
    QCOMPARE(number(header, "presetTypeId"), qint64(type));
    QCOMPARE(number(header, "formatCode"), qint64(3));
    QCOMPARE(number(header, "inputCount"), qint64(inputs.size()));
    QCOMPARE(number(header, "outputCount"), qint64(outputs.size()));
    QCOMPARE(number(header, "hardwareOutputCount"), qint64(hardware.size()));
    // This count and the next two don't follow the shape: a preset without input EQs must show 20
    // here too.
    QCOMPARE(number(header, "inputEqCount"), qint64(20));
    QCOMPARE(number(header, "limiterCount"), qint64(4));
    const QJsonObject layout = doc.value(S("layout")).toObject();
    QCOMPARE(number(layout, "filtersPerOutput"), qint64(3));

    const QJsonObject device = doc.value(S("device")).toObject();
    QCOMPARE(doc.value(S("name")).toObject().value(S("text")).toString(), preset->name());
    // The tag is passed as the message, because the line number alone wouldn't tell which pass of
    // the loop failed.
    for (const char *tag : {"samplerate", "analog-gain", "aes-gain", "ultimo-gain", "xover-type"})
        QVERIFY2(number(device, tag) == binary(d, tag), tag);
    for (const char *tag : {"auto-pre-delay", "fallback-to-analog", "fallback-to-aes"})
        QVERIFY2(jsonFlag(device, tag) == flag(d, tag), tag);
    // The preset's own device gain is not carried, so the expected value is 0 and not the gain in
    // the preset.
    QCOMPARE(number(device, "gain"), qint64(0));
    const QJsonArray links = device.value(S("stereo-link")).toArray();
    const QList<TreeItem *> linkItems = d->children(S("stereo-link"));
    // Checks eight flags whatever the number of links: with three links, flags 3 to 7 must be
    // false. The size test comes first and keeps at() within the list.
    for (int n = 0; n < 8; ++n)
        QCOMPARE(links.at(n).toBool(), n < linkItems.size() && linkItems.at(n)->value().toBool());

    const QJsonArray jsonInputs = doc.value(S("inputs")).toArray();
    for (int n = 0; n < inputs.size(); ++n) {
        const TreeItem *input = inputs.at(n);
        const QJsonObject in = jsonInputs.at(n).toObject();
        for (const char *tag : {"gain", "delay", "inputtype"})
            QVERIFY2(number(in, tag) == binary(input, tag), tag);
        QCOMPARE(jsonFlag(in, "mute"), flag(input, "mute"));
        QCOMPARE(jsonFlag(in, "phase-inversion"), flag(input, "phase-inversion"));
        const QList<TreeItem *> eqs = eqsInImageOrder(input);
        const QList<QJsonObject> records = recordsOfKind(in.value(S("eqs")).toArray(), "eq");
        // Stops the test when the counts differ, so the loop below can't index past the end of the
        // records.
        QCOMPARE(records.size(), eqs.size());
        for (int k = 0; k < eqs.size(); ++k)
            compareEq(eqs.at(k), records.at(k), QStringLiteral("input %1 EQ %2").arg(n).arg(k));
    }

    const QJsonArray jsonOutputs = doc.value(S("outputs")).toArray();
    // The keystream starts again from this seed for each output.
    const quint32 seedOfTaps = OrvBin::tapScramblingSeed();
    for (int n = 0; n < outputs.size(); ++n) {
        const TreeItem *output = outputs.at(n);
        const QJsonObject out = jsonOutputs.at(n).toObject();
        const QString where = QStringLiteral("output %1").arg(n);
        QCOMPARE(number(out, "inputtype"), binary(output, "inputtype"));
        const QJsonArray taps = out.value(S("firTaps")).toArray();
        const FloatVector fir = variantToFloatVector(output->childValue(S("fir")));
        QCOMPARE(number(out, "tapCount"), qint64(fir.size()));
        // The index counts outputs of the image, while the preset was changed by its own index.
        // The two agree as long as no row sets both a virtual and a silent output. Input type and
        // tap count are compared before this branch, so they hold for a silent output too; mute
        // must be set whatever the preset says.
        if (n == silentOutput) {
            QVERIFY(jsonFlag(out, "mute"));
            continue; // the decoder checks that everything else is 0
        }
        for (const char *tag : {"gain", "delay", "post-fir-delay", "measurement-id", "impedance", "maxv", "maxw",
                                "extgain", "limiter-type"})
            QVERIFY2(number(out, tag) == binary(output, tag), qPrintable(where + S(" ") + S(tag)));
        // Not every device type has all of these elements; a missing one must decode as false.
        for (const char *tag : {"mute", "phase-inversion", "ignoredbypowerlimiter", "is-special",
                                "limiter-configurable"})
            QVERIFY2(jsonFlag(out, tag) == (output->hasChild(S(tag)) && flag(output, tag)),
                     qPrintable(where + S(" ") + S(tag)));

        // The taps, unscrambled with the keystream s' = 1664525 s + 1013904223.
        quint32 key = seedOfTaps;
        // The decoder's numbers are still scrambled, so the preset's bits are XORed with the key
        // before comparing. Tap 0 uses the seed itself, tap 1 uses 1664525 x seed + 1013904223,
        // and so on, with unsigned arithmetic wrapping at 32 bits. The key has to advance once per
        // tap, after its use.
        for (int i = 0; i < fir.size(); ++i) {
            quint32 bits;
            // Copies the bit pattern, since the XOR works on the float's bits and not on its
            // numeric value.
            std::memcpy(&bits, &fir.at(i), 4);
            QVERIFY2(quint32(taps.at(i).toDouble()) == (bits ^ key), qPrintable(where + QStringLiteral(" tap %1").arg(i)));
            key = 1664525u * key + 1013904223u;
        }

        const QJsonArray eqRecords = out.value(S("eqs")).toArray();
        const QList<TreeItem *> eqs = eqsInImageOrder(output);
        const QList<QJsonObject> records = recordsOfKind(eqRecords, "eq");
        QCOMPARE(records.size(), eqs.size());
        for (int k = 0; k < eqs.size(); ++k)
            compareEq(eqs.at(k), records.at(k), where + QStringLiteral(" EQ %1").arg(k));
        // eqRecordsNeeded() counts the EQs together with the filter sections, so the EQs are taken
        // off: 24 records with 20 EQs mean 4 sections.
        QCOMPARE(recordsOfKind(eqRecords, "section").size(),
                 OrvBin::PresetBinaryFileMapper::eqRecordsNeeded(output) - eqs.size());

        const QList<TreeItem *> filters = output->children(S("filter"));
        const QJsonArray filterRecords = out.value(S("filters")).toArray();
        // Each output has three filter slots in the image. With one filter, slot 0 must be in use
        // and slots 1 and 2 not; the other fields of an unused slot are not compared.
        for (int j = 0; j < 3; ++j) {
            const QJsonObject record = filterRecords.at(j).toObject();
            QCOMPARE(jsonFlag(record, "inUse"), j < filters.size());
            if (j >= filters.size())
                continue;
            const TreeItem *filter = filters.at(j);
            for (const char *tag : {"frequency", "filtertype", "characteristic", "order"})
                QVERIFY2(number(record, tag) == binary(filter, tag), tag);
            // A filter without a max-order element must decode as 0.
            QCOMPARE(number(record, "max-order"), filter->hasChild(S("max-order")) ? binary(filter, "max-order") : 0);
            QCOMPARE(jsonFlag(record, "active"), flag(filter, "active"));
            QCOMPARE(jsonFlag(record, "is-special"), flag(filter, "is-special"));
        }

        const TreeItem *crossover = output->child(S("crossover-fir"));
        const QJsonObject x = out.value(S("crossoverFir")).toObject();
        // The crossover has two of each of these elements, and the decoder lists them as an array
        // in the same order.
        for (int e = 0; e < 2; ++e) {
            for (const char *tag : {"frequency", "characteristic", "order"})
                QCOMPARE(qint64(x.value(S(tag)).toArray().at(e).toDouble()),
                         qint64(crossover->child(S(tag), e)->binaryValue()));
        }
        for (const char *tag : {"target-delay", "smoothing-oct-fraction", "algorithm-id"})
            QVERIFY2(number(x, tag) == binary(crossover, tag), tag);
        // Compared with the plain value instead of binaryValue(): the byte holds whole decibels,
        // and the fixture sets only whole numbers, so the comparison can be exact.
        QCOMPARE(double(number(x, "target-spl")), crossover->childValue(S("target-spl")).toDouble());
        for (const char *tag : {"active", "equalize-measurement", "use-optimizer", "low-pass-only", "ir-windowing"})
            QVERIFY2(jsonFlag(x, tag) == flag(crossover, tag), tag);

        const QJsonArray peaks = out.value(S("bandPeaklimiters")).toArray();
        const QList<TreeItem *> peakItems = output->children(S("band-peaklimiter"));
        QCOMPARE(peaks.size(), peakItems.size());
        for (int b = 0; b < peakItems.size(); ++b) {
            const QJsonObject limiter = peaks.at(b).toObject();
            for (const char *tag : {"attack-rate", "release-rate", "powerthreshold"})
                QVERIFY2(number(limiter, tag) == binary(peakItems.at(b), tag), tag);
            QCOMPARE(jsonFlag(limiter, "active"), flag(peakItems.at(b), "active"));
            QCOMPARE(jsonFlag(limiter, "lookahead"), flag(peakItems.at(b), "lookahead"));
            // The limiter's own EQ goes through the same comparison as the others, including the
            // rule for a missing is-special element.
            compareEq(peakItems.at(b)->child(S("eq")), limiter.value(S("eq")).toObject(), where + S(" peak limiter"));
        }
        const QJsonArray rmss = out.value(S("bandRmslimiters")).toArray();
        const QList<TreeItem *> rmsItems = output->children(S("band-rmslimiter"));
        QCOMPARE(rmss.size(), rmsItems.size());
        for (int c = 0; c < rmsItems.size(); ++c) {
            const QJsonObject limiter = rmss.at(c).toObject();
            // RMS limiters have a time constant where the peak limiters have an attack rate, and
            // no lookahead flag is compared for them.
            for (const char *tag : {"timeconstant", "release-rate", "powerthreshold"})
                QVERIFY2(number(limiter, tag) == binary(rmsItems.at(c), tag), tag);
            QCOMPARE(jsonFlag(limiter, "active"), flag(rmsItems.at(c), "active"));
            compareEq(rmsItems.at(c)->child(S("eq")), limiter.value(S("eq")).toObject(), where + S(" RMS limiter"));
        }
    }

    const QJsonArray jsonHardware = doc.value(S("hardwareOutputs")).toArray();
    QCOMPARE(jsonHardware.size(), hardware.size());
    for (int n = 0; n < hardware.size(); ++n) {
        const QJsonObject hw = jsonHardware.at(n).toObject();
        // Uses the plain value because the fixture sets the first map to -1: the decoder must give
        // back -1, not the stored 255.
        QCOMPARE(number(hw, "outputMap"), qint64(hardware.at(n)->childValue(S("output-map")).toInt()));
        QCOMPARE(jsonFlag(hw, "phase-inversion"), flag(hardware.at(n), "phase-inversion"));
    }
}

QTEST_GUILESS_MAIN(TestOrvImageDecoder)
#include "tst_orvimagedecoder.moc"
