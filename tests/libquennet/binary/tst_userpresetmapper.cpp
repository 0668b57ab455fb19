/*
 * Checks how BinaryConverter turns a user preset into a binary image and back. The fixture builds
 * presets from a UserShape, and the resulting images are checked by reading them back, by looking
 * at bytes at known offsets, or by running a Python decoder on them. Several tests attach a base
 * preset through a BasePresetContext, which decides which filter sections follow the user's EQs in
 * an output's 32 records. The failure tests alter a header field of a valid image and expect a
 * particular TreeImportFailure message. One repository and one converter, made at the start, serve
 * the whole run.
 */
#include "binaryconverter.h"
#include "builtinresources.h"
#include "userpresetfixture.h"
#include "zevexception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace Fixture;

Q_DECLARE_METATYPE(Fixture::UserShape)

namespace {

const QString S(const char *text)
{
    return QString::fromLatin1(text);
}

// Header fields and record positions of the ORV layout.
constexpr int FormatCodeAt = 8;
constexpr int PresetTypeAt = 28;
constexpr int BasePresetIndexAt = 47;
constexpr int LimiterCountAt = 55;
constexpr int DeviceAt = 60;
// Unlike the header positions above, this offset is relative to the device record and the next one
// to an output record. Both fields hold a four-byte position counted from the start of the image.
constexpr int OutputsOffsetInDevice = 8;
constexpr int EqOffsetInOutput = 4;
constexpr int EqSize = 12;

// Reads byte by byte order of the image, not of the host, and works at unaligned positions. The
// caller must keep pos + 4 within the image, as nothing is checked here.
quint32 u32At(const QByteArray &image, qint64 pos)
{
    return qFromLittleEndian<quint32>(image.constData() + pos);
}

quint16 u16At(const QByteArray &image, qint64 pos)
{
    return qFromLittleEndian<quint16>(image.constData() + pos);
}

// Position of EQ record k of output n.
qint64 outputEqAt(const QByteArray &image, int n, int k)
{
    // Follows two stored positions: the device record gives the start of the 60-byte output
    // records, and the output record gives the start of its EQ records. For n = 1 and k = 5 the
    // second position is read at outputs + 64, and 60 is added to it.
    const quint32 outputs = u32At(image, DeviceAt + OutputsOffsetInDevice);
    return qint64(u32At(image, outputs + 60 * n + EqOffsetInOutput)) + EqSize * k;
}

// The flags sit at byte 4 of a record, behind the four-byte quality. In the tests below 0xC000
// marks a user's EQ, 0x8000 without 0x4000 a filter section, and 0 a free record.
quint16 eqFlags(const QByteArray &image, int output, int k)
{
    return u16At(image, outputEqAt(image, output, k) + 4);
}

TreeItem *child(TreeItem *item, const char *tag, int n = 0)
{
    return item->child(S(tag), n);
}

} // namespace

class TestUserPresetMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void header();
    void baseFiltersFollowTheUserEqs();
    void withoutBasePresetOnlyUserEqs();
    void missingUserFilterIsSkipped();
    void tooManyEqRecordsNameTheOutput();
    void limiterCounts_data();
    void limiterCounts();
    void readFailures_data();
    void readFailures();
    void decoderAccepts_data();
    void decoderAccepts();

private:
    QByteArray imageOf(const DevicePreset &preset) const { return m_converter->toBinary(preset); }
    std::unique_ptr<DevicePreset> userPreset(const UserShape &shape, quint32 seed = 1) const
    {
        return makeUserPreset(*m_repo, shape, seed);
    }
    QJsonObject decode(const QByteArray &image, QString *errors = nullptr);

    // The converter gets a raw pointer to the repository, so m_repo is declared first and thereby
    // destroyed after m_converter.
    std::unique_ptr<UserRepo> m_repo;
    std::unique_ptr<BinaryConverter> m_converter;
    // Holds the image file that decode() hands to Python; the directory is removed together with
    // the test object.
    QTemporaryDir m_dir;
};

void TestUserPresetMapper::initTestCase()
{
    initBuiltinDescriptions();
    m_repo = std::make_unique<UserRepo>();
    m_converter = std::make_unique<BinaryConverter>(m_repo.get());
    QVERIFY(m_dir.isValid());
}

void TestUserPresetMapper::roundTrip_data()
{
    QTest::addColumn<UserShape>("shape");
    QTest::addColumn<quint32>("seed");

    UserShape minimal;
    QTest::newRow("one input, one output") << minimal << 1u;

    // Four inputs and six outputs are the limits that readFailures() exceeds by one.
    UserShape full;
    full.inputs = 4;
    full.outputs = 6;
    full.stereoLinks = 3;
    full.inputEqs = 20;
    full.outputEqs = 20;
    full.filters = 3;
    full.presetIndex = 7;
    QTest::newRow("every maximum, base preset 7") << full << 2u;

    UserShape mixed;
    mixed.inputs = 3;
    mixed.outputs = 4;
    mixed.stereoLinks = 2;
    mixed.inputEqs = 2;
    mixed.outputEqs = 5;
    mixed.filters = 1;
    // Outputs 0 and 1 have limiters, outputs 2 and 3 do not.
    mixed.firstWithoutLimiters = 2;
    // The largest index that fits the single header byte.
    mixed.presetIndex = 255;
    QTest::newRow("outputs without limiters, base preset 255") << mixed << 3u;
}

void TestUserPresetMapper::roundTrip()
{
    QFETCH(UserShape, shape);
    QFETCH(quint32, seed);

    std::unique_ptr<DevicePreset> preset = userPreset(shape, seed);
    const std::unique_ptr<DevicePreset> back = m_converter->toPreset(imageOf(*preset));
    QCOMPARE(back->presetTypeId(), UserType);
    // The image carries the index of the base preset, not the preset, so no context can be
    // expected after reading.
    QVERIFY(!back->context());

    // The image does not tell which outputs have limiters and amplifier
    // values: every output comes back with exactly one of each.
    for (int j = shape.firstWithoutLimiters; j < shape.outputs; ++j) {
        TreeItem *output = preset->output(j);
        for (const char *tag : {"peaklimiter", "rmslimiter", "impedance", "maxw", "extgain"}) {
            QCOMPARE(back->output(j)->childCount(S(tag)), 1);
            // Takes the added children off again, so that the output has the same set as the
            // written one before the values are compared.
            back->output(j)->removeChildren(S(tag));
            QCOMPARE(output->childCount(S(tag)), 0);
        }
    }
    // firstWithoutLimiters may lie beyond the last output, which means that none lacks limiters;
    // qMin() keeps the index in range then.
    for (int j = 0; j < qMin(shape.outputs, shape.firstWithoutLimiters); ++j)
        QCOMPARE(back->output(j)->childCount(S("extgain")), 1);

    const QMap<QString, QVariant> expected = userCarriedValues(*preset);
    const QMap<QString, QVariant> actual = userCarriedValues(*back);
    // The key lists are compared first, because value() returns an invalid QVariant for a missing
    // key and the loop below would not notice extra keys in the copy. QMap returns its keys
    // sorted, so the order is stable.
    QCOMPARE(actual.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(actual.value(it.key()) == it.value(),
                 qPrintable(it.key() + S(": ") + actual.value(it.key()).toString() + S(" != ") + it.value().toString()));
}

void TestUserPresetMapper::header()
{
    UserShape shape;
    shape.inputs = 2;
    shape.outputs = 3;
    shape.presetIndex = 7;
    const QByteArray image = imageOf(*userPreset(shape));
    QCOMPARE(u32At(image, FormatCodeAt), 0u);
    QCOMPARE(u32At(image, PresetTypeAt), quint32(UserType));
    QCOMPARE(quint8(image.at(BasePresetIndexAt)), quint8(7));
    // Counts both kinds together: one peak limiter and one RMS limiter.
    QCOMPARE(quint8(image.at(LimiterCountAt)), quint8(2));
    QCOMPARE(u16At(image, 50), quint16(0x8000));
    // Layout with I = 2, O = 3, H = 0, E_in = 20, F = 3, P = R = 1 and no
    // taps: the image ends with the name block.
    const int size = 112 + 28 * 2 + 60 * 3 + 8 + 12 * 20 * 2 + 384 * 3 + 8 * 3 * 3 + 16 * 3 + 4 * 12 * 3 + 24;
    // The sum is 2276 bytes. Space is reserved for the maximum number of records, whatever the
    // preset uses: 20 EQs of 12 bytes per input, 32 per output (384 bytes) and 3 filters of 8
    // bytes per output. A change to any of these limits moves the end of the image.
    QCOMPARE(image.size(), size);
}

void TestUserPresetMapper::baseFiltersFollowTheUserEqs()
{
    std::unique_ptr<DevicePreset> base = makeBasePreset(*m_repo, 1, 2);
    // Output 1: a non-special filter between special ones of max-order 4 and 2.
    setBaseFilters(*base, 1, {{true, 4}, {false, 8}, {true, 2}});
    // The context refers to base, and the user preset refers to the context. Declaring them in the
    // order base, context, user makes each outlive what points to it.
    BasePresetContext context(base.get());

    UserShape shape;
    shape.outputs = 2;
    shape.outputEqs = 3;
    shape.filters = 2;
    std::unique_ptr<DevicePreset> user = userPreset(shape);
    user->setContext(&context);
    TreeItem *first = child(user->output(1), "filter", 0);
    // User filters pair up with the special base filters in order and the non-special one is
    // passed over. Filter 0 belongs to max-order 4 and gets two records, filter 1 belongs to
    // max-order 2 and gets one.
    TreeItem *second = child(user->output(1), "filter", 1);
    first->setChildValue(S("active"), false);
    // A second-order Butterworth low pass is one section at the cut-off
    // frequency with Q = 1/sqrt(2).
    second->setChildValue(S("active"), true);
    second->setChildValue(S("filtertype"), S("Low Pass"));
    second->setChildValue(S("characteristic"), S("Butterworth"));
    second->setChildValue(S("order"), 2);
    second->setChildValue(S("frequency"), 1000.0);

    const QByteArray image = imageOf(*user);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(eqFlags(image, 1, k) & 0xC000, 0xC000); // the user's EQs
    // The inactive filter keeps the two records of its base filter.
    QCOMPARE(eqFlags(image, 1, 3), quint16(0x8000));
    QCOMPARE(eqFlags(image, 1, 4), quint16(0x8000));
    // Low Pass 12 (type 1), active, in use, not special.
    QCOMPARE(eqFlags(image, 1, 5), quint16(0x9100));
    QCOMPARE(u16At(image, outputEqAt(image, 1, 5) + 8), quint16(2000));
    // Quality is stored in steps of 1/400, so 400 / sqrt(2) = 282.8 becomes 283.
    QCOMPARE(u32At(image, outputEqAt(image, 1, 5)), quint32(qRound(400 / std::sqrt(2.0))));
    // 3 EQs + 2 + 1 sections fill records 0 to 5, so record 6 is the first free one. A section for
    // the non-special filter would show up here.
    QCOMPARE(eqFlags(image, 1, 6), quint16(0));
    // Output 0's base output has no filters: nothing beyond the user EQs.
    QCOMPARE(eqFlags(image, 0, 3), quint16(0));

    // Reading back keeps the filters, not their sections.
    const std::unique_ptr<DevicePreset> back = m_converter->toPreset(image);
    // Six records are in use, but the three sections do not come back as "eq" items; the filters
    // are restored from filter records of their own.
    QCOMPARE(back->output(1)->childCount(S("eq")), 3);
    QCOMPARE(back->output(1)->childCount(S("filter")), 2);
    QCOMPARE(child(back->output(1), "filter", 1)->childValue(S("frequency")).toDouble(), 1000.0);
}

// No context is set here, so the converter has no base filters to take sections from, and even
// active user filters leave the EQ records behind the user's two empty.
void TestUserPresetMapper::withoutBasePresetOnlyUserEqs()
{
    UserShape shape;
    shape.outputEqs = 2;
    shape.filters = 2;
    std::unique_ptr<DevicePreset> user = userPreset(shape);
    for (TreeItem *filter : user->output(0)->children(S("filter")))
        filter->setChildValue(S("active"), true);
    const QByteArray image = imageOf(*user);
    QCOMPARE(eqFlags(image, 0, 1) & 0xC000, 0xC000);
    for (int k = 2; k < 32; ++k)
        QCOMPARE(eqFlags(image, 0, k), quint16(0));
    // The filters themselves are still in their records.
    const quint32 outputs = u32At(image, DeviceAt + OutputsOffsetInDevice);
    // Byte 8 of an output record holds the position of its filter records. These are 8 bytes long
    // with the flags in byte 7, where 0x02 means in use.
    const quint32 filters = u32At(image, outputs + 8);
    QCOMPARE(quint8(image.at(int(filters + 7))) & 0x02, 0x02);
    QCOMPARE(quint8(image.at(int(filters + 8 + 7))) & 0x02, 0x02);
}

// The base output has two special filters and the user output one. The second base filter has no
// partner, so its two sections are left out instead of being written as inactive.
void TestUserPresetMapper::missingUserFilterIsSkipped()
{
    std::unique_ptr<DevicePreset> base = makeBasePreset(*m_repo, 1, 1);
    setBaseFilters(*base, 0, {{true, 2}, {true, 4}});
    BasePresetContext context(base.get());
    UserShape shape;
    shape.filters = 1;
    std::unique_ptr<DevicePreset> user = userPreset(shape);
    user->setContext(&context);
    child(user->output(0), "filter")->setChildValue(S("active"), false);
    const QByteArray image = imageOf(*user);
    // With no user EQs in front, record 0 is the single section of the max-order 2 filter: in use,
    // but not active.
    QCOMPARE(eqFlags(image, 0, 0), quint16(0x8000));
    QCOMPARE(eqFlags(image, 0, 1), quint16(0));
}

void TestUserPresetMapper::tooManyEqRecordsNameTheOutput()
{
    std::unique_ptr<DevicePreset> base = makeBasePreset(*m_repo, 1, 2);
    setBaseFilters(*base, 1, {{true, 10}, {true, 10}});
    BasePresetContext context(base.get());
    UserShape shape;
    shape.outputs = 2;
    shape.outputEqs = 20;
    shape.filters = 2;
    std::unique_ptr<DevicePreset> user = userPreset(shape);
    user->setContext(&context);
    QVERIFY(!imageOf(*user).isEmpty()); // 20 EQs + 2 x 5 sections fit

    // The third filter adds three sections: 20 + 5 + 5 + 3 = 33, one more than the 32 records of
    // an output. The context was made before this change and still has to reflect it.
    setBaseFilters(*base, 1, {{true, 10}, {true, 10}, {true, 6}});
    // The user output needs a third filter too, or the new base filter would be skipped as in
    // missingUserFilterIsSkipped() and the records would still fit.
    user->output(1)->setChildCount(S("filter"), 3);
    try {
        imageOf(*user);
        QFAIL("33 EQ records were written");
    } catch (const TreeImportFailure &e) {
        // The message counts outputs from one, so index 1 appears as "Output 2".
        QVERIFY2(e.message().contains(S("Output 2")) && e.message().contains(S("33")), qPrintable(e.message()));
    }
}

void TestUserPresetMapper::limiterCounts_data()
{
    QTest::addColumn<int>("limiterCount");
    QTest::addColumn<QString>("error");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one of each") << 2 << QString();
    QTest::newRow("a device preset's four") << 4 << S("Unsupported number of limiters in User Preset: 4");
    QTest::newRow("one") << 1 << S("Unsupported number of limiters in User Preset: 1");
}

void TestUserPresetMapper::limiterCounts()
{
    QFETCH(int, limiterCount);
    QFETCH(QString, error);

    UserShape shape;
    shape.outputs = 2;
    QByteArray image = imageOf(*userPreset(shape));
    // Changes the count alone and leaves the rest of the image as written. Half of the count goes
    // to each limiter kind, so 2 gives one peak and one RMS limiter per output, while 1 and 4 are
    // refused.
    image[LimiterCountAt] = char(limiterCount);
    try {
        const std::unique_ptr<DevicePreset> back = m_converter->toPreset(image);
        QVERIFY2(error.isEmpty(), "the image was read");
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(back->output(j)->childCount(S("peaklimiter")), limiterCount / 2);
            QCOMPARE(back->output(j)->childCount(S("rmslimiter")), limiterCount / 2);
            QCOMPARE(back->output(j)->childCount(S("maxw")), 1);
        }
    } catch (const TreeImportFailure &e) {
        // For the rows that should be read, error is empty, so an unexpected exception fails here
        // with its message.
        QCOMPARE(e.message(), error);
    }
}

// Position 56 holds the number of inputs and 57 the number of outputs. Position 24 is the start of
// a four-byte offset, which readFailures() replaces as a whole.
void TestUserPresetMapper::readFailures_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("error");
    QTest::newRow("no inputs") << 56 << 0 << S("The image has no inputs");
    QTest::newRow("more inputs than a user preset has")
        << 56 << 5 << S("The image has 5 inputs, the preset description allows at most 4");
    QTest::newRow("more outputs than a user preset has")
        << 57 << 7 << S("The image has 7 outputs, the preset description allows at most 6");
    QTest::newRow("short device block offset") << 24 << 250 << S("Pointer out of bounds");
}

void TestUserPresetMapper::readFailures()
{
    QFETCH(int, position);
    QFETCH(int, byte);
    QFETCH(QString, error);

    UserShape shape;
    QByteArray image = imageOf(*userPreset(shape));
    if (position == 24) { // the device block offset, moved past the image end
        // The new offset itself still lies inside the image, ten bytes before its end, but the
        // device block does not fit there: its outputs field alone reaches to byte 12.
        const quint32 offset = qToLittleEndian<quint32>(quint32(image.size() - 10));
        image.replace(24, 4, reinterpret_cast<const char *>(&offset), 4);
    }
    else {
        image[position] = char(byte);
    }
    try {
        m_converter->toPreset(image);
        QFAIL("the image was read");
    } catch (const TreeImportFailure &e) {
        QCOMPARE(e.message(), error);
    }
}

// Returns an empty object if the file cannot be written, if Python does not start or finish within
// 60 seconds, if it exits with an error, or if its output is not a JSON object. *errors is set
// once the process has finished, so after the earlier failures it keeps its old value.
QJsonObject TestUserPresetMapper::decode(const QByteArray &image, QString *errors)
{
    const QString path = m_dir.filePath(S("user.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return {};
    // Flushes the buffered bytes before the other process opens the file.
    file.close();
    QProcess python;
    python.start(S(SORVANE_PYTHON3), {S(SORVANE_TEST_DATA_DIR "/orvimage.py"), S("decode"), path});
    if (!python.waitForFinished(60000))
        return {};
    const QString stderrText = QString::fromUtf8(python.readAllStandardError());
    if (errors)
        *errors = stderrText;
    if (python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

void TestUserPresetMapper::decoderAccepts_data()
{
    QTest::addColumn<UserShape>("shape");
    QTest::addColumn<bool>("withBase");

    UserShape small;
    small.outputEqs = 1;
    small.filters = 1;
    QTest::newRow("without base preset") << small << false;

    UserShape full;
    full.inputs = 4;
    full.outputs = 6;
    full.stereoLinks = 3;
    full.inputEqs = 20;
    full.outputEqs = 12;
    full.filters = 3;
    // Outputs 4 and 5 go without limiters, which makes decoderAccepts() expect a "maxw" of 0 for
    // them.
    full.firstWithoutLimiters = 4;
    full.presetIndex = 7;
    QTest::newRow("every output with base filters") << full << true;
}

// Compares the image with the preset through a separate decoder, which can reveal a mistake that
// the converter's writing and reading share and that a round trip would hide.
void TestUserPresetMapper::decoderAccepts()
{
    QFETCH(UserShape, shape);
    QFETCH(bool, withBase);
    if (!QFile::exists(S(SORVANE_PYTHON3)))
        QSKIP("No Python interpreter at " SORVANE_PYTHON3);

    std::unique_ptr<DevicePreset> base = makeBasePreset(*m_repo, shape.inputs, shape.outputs);
    BasePresetContext context(base.get());
    std::unique_ptr<DevicePreset> user = userPreset(shape, 5);
    QVector<int> sections(shape.outputs, 0);
    if (withBase) {
        for (int j = 0; j < shape.outputs; ++j) {
            // Special filters of max-order 2, 4 and 6 (1 + 2 + 3 records).
            const QVector<QPair<bool, int>> filters = {{true, 2}, {true, 4}, {true, 6}};
            setBaseFilters(*base, j, filters.mid(0, shape.filters));
            sections[j] = 0;
            // A filter takes max-order / 2 records, so filter f with max-order 2 * (f + 1) adds f
            // + 1, and three filters add 6. The sum does not depend on which user filters are
            // active, because an inactive one keeps its records.
            for (int f = 0; f < shape.filters; ++f)
                sections[j] += f + 1;
        }
        user->setContext(&context);
    }

    QString errors;
    const QJsonObject doc = decode(imageOf(*user), &errors);
    // decode() reports failure by an empty object, so this must come before any field is looked
    // up.
    QVERIFY2(!doc.isEmpty(), qPrintable(errors));
    const QJsonObject header = doc.value(S("header")).toObject();
    QCOMPARE(header.value(S("formatCode")).toInt(), 0);
    QCOMPARE(header.value(S("presetTypeId")).toInt(), UserType);
    QCOMPARE(header.value(S("basePresetIndex")).toInt(), shape.presetIndex);
    QCOMPARE(header.value(S("inputCount")).toInt(), shape.inputs);
    QCOMPARE(header.value(S("outputCount")).toInt(), shape.outputs);
    QCOMPARE(doc.value(S("name")).toObject().value(S("text")).toString(), user->name());

    const QJsonArray inputs = doc.value(S("inputs")).toArray();
    for (int i = 0; i < shape.inputs; ++i) {
        const QJsonObject input = inputs.at(i).toObject();
        const TreeItem *item = child(user->deviceItem(), "input", i);
        // The decoder prints the stored integers, so they are compared with binaryValue() and not
        // with values in physical units.
        QCOMPARE(input.value(S("gain")).toInt(), item->child(S("gain"))->binaryValue());
        QCOMPARE(input.value(S("delay")).toInt(), item->child(S("delay"))->binaryValue());
        QCOMPARE(input.value(S("mute")).toBool(), item->childValue(S("mute")).toBool());
        // Counts the entries of kind "eq" alone, since the array can also list records of other
        // kinds.
        int eqs = 0;
        for (const QJsonValue &eq : input.value(S("eqs")).toArray())
            eqs += eq.toObject().value(S("kind")).toString() == S("eq");
        QCOMPARE(eqs, shape.inputEqs);
    }
    const QJsonArray outputs = doc.value(S("outputs")).toArray();
    for (int j = 0; j < shape.outputs; ++j) {
        const QJsonObject output = outputs.at(j).toObject();
        const TreeItem *item = user->output(j);
        QCOMPARE(output.value(S("gain")).toInt(), item->child(S("gain"))->binaryValue());
        QCOMPARE(output.value(S("post-fir-delay")).toInt(), item->child(S("post-fir-delay"))->binaryValue());
        // Outputs from firstWithoutLimiters on have no "maxw" child to ask, and their field is
        // expected to be 0.
        const int maxw = j < shape.firstWithoutLimiters ? item->child(S("maxw"))->binaryValue() : 0;
        QCOMPARE(output.value(S("maxw")).toInt(), maxw);
        int eqs = 0;
        int used = 0;
        for (const QJsonValue &eq : output.value(S("eqs")).toArray()) {
            const QString kind = eq.toObject().value(S("kind")).toString();
            eqs += kind == S("eq");
            used += kind == S("section");
        }
        QCOMPARE(eqs, shape.outputEqs);
        // Sections are counted apart from EQs, so a section written with the flags of a user's EQ
        // would make both counts wrong.
        QCOMPARE(used, sections.at(j));
        const QJsonObject peak = output.value(S("bandPeaklimiters")).toArray().at(0).toObject();
        // Only outputs with limiters have a value to compare. The const_cast is needed because the
        // child() helper takes a non-const item; nothing is modified through it.
        if (j < shape.firstWithoutLimiters)
            QCOMPARE(peak.value(S("powerthreshold")).toInt(),
                     child(const_cast<TreeItem *>(item), "peaklimiter")->child(S("powerthreshold"))->binaryValue());
    }
}

QTEST_GUILESS_MAIN(TestUserPresetMapper)
#include "tst_userpresetmapper.moc"
