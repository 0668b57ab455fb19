/*
 * Checks PresetXmlWriter by writing a preset with it and with ReferencePresetXmlWriter, comparing
 * the bytes, and loading whole-preset documents again with PresetXmlReader. initTestCase() has to
 * fill m_set first, because the data functions draw their presets from it. A data function builds
 * all the rows of its test before the test function runs once per row. Two of the tests receive
 * their presets as plain pointers in those rows, so the presets must stay alive after the data
 * function returns. FIR number texts are checked apart from the document, against std::to_chars.
 */
#include "builtinresources.h"
#include "describedpresets.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "maximalpreset.h"
#include "presetdescription.h"
#include "presetfixtures.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "tst_presetxmlwriter_reference.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// The direct writer against the QXmlStreamWriter it replaced: every preset
// the tests build, and texts and numbers chosen to hit each escaping and
// formatting rule, must come out byte for byte as before, and read back.
class TestPresetXmlWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void writesLikeStreamWriter_data();
    void writesLikeStreamWriter();
    void subtreeFilesLikeStreamWriter_data();
    void subtreeFilesLikeStreamWriter();
    void loneSurrogatesStayWellFormed_data();
    void loneSurrogatesStayWellFormed();
    void firTextsLikeToChars_data();
    void firTextsLikeToChars();

private:
    // Goes by the described type, not by the value held, so string items that are still empty get
    // the text too.
    static void setTexts(DevicePreset *preset, const QString &text)
    {
        for (TreeItem *item : allItems(preset->rootItem())) {
            if (item->description()->type() == QMetaType::QString)
                item->setValue(text);
        }
    }
    // Lists the item itself first, then the subtree of each child in turn. The order is the same
    // on each call for an unchanged tree, so the edge doubles row hands its numbers out
    // repeatably.
    static QList<TreeItem *> allItems(TreeItem *item)
    {
        QList<TreeItem *> items{item};
        for (TreeItem *child : item->allChildren())
            items += allItems(child);
        return items;
    }

    // Shared by all the tests: it supplies the presets to write, the type names for the row titles
    // and the repository the reader needs to load a document.
    DescribedPresets m_set;
};

// Qt Test calls this before any data function. A failure here stops the run, so no row is built
// from a half-filled m_set.
void TestPresetXmlWriter::initTestCase()
{
    initBuiltinDescriptions();
    // load() reports problems as text, and an empty string means that the sources were taken. The
    // text becomes the failure message.
    const QString unread = m_set.load({
        {{6500}, QStringLiteral(":/config"), true},
        {{2000}, QStringLiteral(":/vt3config"), true},
        {{3000}, QStringLiteral(":/userconfig"), true},
        {{4000}, QStringLiteral(":/wmbrconfig"), true},
        {{5000}, QStringLiteral(":/vmconfig"), false},
        {{7}, fixturePath("preset-fixture.xml"), true},
        {{42}, fixturePath("preset-fixture-nomatrix.xml"), true},
    });
    QVERIFY2(unread.isEmpty(), qPrintable(unread));
}

// All rows exist before the first one is tested. A preset changed for one row must therefore not
// be the one an earlier row points to, or that row would be tested with the later values.
void TestPresetXmlWriter::writesLikeStreamWriter_data()
{
    QTest::addColumn<DevicePreset *>("preset");
    // False where the reader cannot give back the same preset: dropped
    // characters, replaced surrogates, line ends the XML reader normalises.
    QTest::addColumn<bool>("rewritesAlike");

    for (int type : m_set.typeNames.keys()) {
        const QByteArray name = m_set.typeNames.value(type).toUtf8();
        QTest::addRow("default %s", name.constData()) << m_set.fresh(type) << true;
        // Types outside boundedTypes get the default row alone.
        if (m_set.boundedTypes.contains(type))
            QTest::addRow("maximal %s", name.constData()) << m_set.maximal(type) << true;
    }
    QTest::newRow("maximal config, 2048 taps") << m_set.maximal(6500, 2048) << true;

    // The flag says whether the text survives a round trip. Blanks do not, since the writer
    // surrounds a value with a line break and indentation, which are white space as well. The
    // control character literal is split into pieces because a hex escape takes in every hex digit
    // that follows: "\x01b" would be the one character 0x1b instead of 0x01 and a b.
    const struct
    {
        const char *row;
        QString text;
        bool rewritesAlike;
    } texts[] = {
        {"markup", QStringLiteral("<a href=\"x\"> & 'b' ]]> &amp;"), true},
        {"non-ascii", QStringLiteral("Größe Ünïcødé € 日本"), true},
        {"surrogate pair", QString::fromUtf8("Mix \xF0\x9F\x8E\x9B x"), true},
        {"tab and line ends", QStringLiteral("a\tb\r\nc\rd\ne"), false},
        {"control characters", QStringLiteral("a\x01" "b\x0b" "c\x0c" "d\x1f" "e\x7f" "f"), false},
        {"only dropped characters", QStringLiteral("\x01\x02"), false},
        {"non-characters", QStringLiteral("a") + QChar(0xfffe) + QChar(0xffff) + QChar(0xfffd) + QStringLiteral("b"),
         false},
        {"empty", QString(), true},
        {"blanks", QStringLiteral("   "), false},
    };
    for (const auto &text : texts) {
        // Pairs each text with two kinds of preset, a maximal one and a default one read from a
        // fixture, so the same escaping runs over different trees.
        for (int type : {6500, 42}) {
            DevicePreset *preset = type == 6500 ? m_set.maximal(type) : m_set.fresh(type);
            setTexts(preset, text.text);
            QTest::addRow("%s, %s", text.row, qPrintable(m_set.typeNames.value(type))) << preset << text.rewritesAlike;
        }
    }

    // Numbers at the edges of the shortest and the %g forms.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Tree values are written in the shortest form that reads back, routing numbers with six
    // significant digits. So 0.1 + 0.2 gives 0.30000000000000004 in the tree but 0.3 in the
    // matrix, and 123456 keeps its plain form there while 1234567 turns into 1.23457e+06.
    const QList<double> doubles{0.1 + 0.2, 1e-7,    1e-5,       1e21,     1e16,  123456.0, 1234567.0,
                                -0.0,      5e-324,  1.7976931348623157e308, -12.345678901234, 0.69999999999999996,
                                100.0,     nan,     inf,        -inf};
    {
        // Deals the sixteen numbers out in tree order and starts over when they run out. The row
        // is marked false, so after the byte comparison it needs just a document that loads with
        // the same type id.
        DevicePreset *preset = m_set.maximal(6500);
        int n = 0;
        for (TreeItem *item : allItems(preset->rootItem())) {
            if (item->description()->type() == QMetaType::Double)
                item->setValue(doubles.at(n++ % doubles.size()));
        }
        QTest::newRow("edge doubles") << preset << false;
    }
    {
        DevicePreset *preset = m_set.maximal(7);
        RoutingMatrix *matrix = preset->routingMatrix();
        int n = 0;
        for (int i = 0; i < matrix->inputCount(); ++i) {
            // The second number runs five places ahead of the first, so entry 0 gets 0.1 + 0.2 and
            // 123456. The flags come from n % 2 and n % 3 == 0: entries 0 to 3 give 0 and 1, 1 and
            // 0, 0 and 0, 1 and 1, which covers the four combinations.
            for (int j = 0; j < matrix->outputCount(); ++j, ++n)
                matrix->setEntry(i, j, doubles.at(n % doubles.size()), doubles.at((n + 5) % doubles.size()),
                                 n % 2, n % 3 == 0);
        }
        QTest::newRow("edge routing numbers") << preset << false;
    }
    {
        DevicePreset *preset = m_set.maximal(6500, 8);
        const float fnan = std::numeric_limits<float>::quiet_NaN();
        const float finf = std::numeric_limits<float>::infinity();
        // first() needs a non-empty list, so the address must exist in the maximal preset. Eight
        // values replace the eight taps asked for above.
        preset->findItems({TreeItemAddress{"device", "output", 0, "fir"}}).first()->setValue(floatVectorToVariant(
            {fnan, finf, -finf, -0.0f, 1e-45f, std::numeric_limits<float>::max(), 1.0f, -1e-20f}));
        // An empty vector yields an empty text, the case in which the reference writes the element
        // with no text lines at all.
        preset->findItems({TreeItemAddress{"device", "output", 1, "fir"}}).first()->setValue(
            floatVectorToVariant(FloatVector()));
        QTest::newRow("edge FIR taps, one empty") << preset << false;
    }
}

// Compares in three steps: the array against the reference, the file against the same bytes, then
// the preset loaded from the array against the one written.
void TestPresetXmlWriter::writesLikeStreamWriter()
{
    QFETCH(DevicePreset *, preset);
    QFETCH(bool, rewritesAlike);

    const QByteArray expected = ReferencePresetXmlWriter::document(*preset);
    const QByteArray written = PresetXmlWriter::writeToArray(*preset);
    // Finds the first differing byte and shows 120 bytes from 60 before it, instead of two whole
    // documents. With at = 200 that is bytes 140 to 259; near the start the window begins at 0. If
    // one document is a prefix of the other, at stops at the shorter size and the windows still
    // differ in length.
    if (written != expected) {
        int at = 0;
        while (at < written.size() && at < expected.size() && written.at(at) == expected.at(at))
            ++at;
        QCOMPARE(written.mid(qMax(0, at - 60), 120), expected.mid(qMax(0, at - 60), 120));
    }
    QCOMPARE(written.size(), expected.size());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preset.xml"));
    QVERIFY(PresetXmlWriter(*preset).writeFile(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == expected);
    file.close();

    // QBuffer needs a pointer to an array it may change, and written is const and still needed
    // below.
    QByteArray copy = written;
    QBuffer buffer(&copy);
    std::unique_ptr<DevicePreset> read(PresetXmlReader::loadPreset(&buffer, &m_set.repo));
    QVERIFY(read);
    QCOMPARE(read->presetTypeId(), preset->presetTypeId());
    // The tree dump does not take in the routing matrix, which hangs on the preset and not on the
    // root item. Writing the loaded preset again and comparing the document covers the routing
    // connections too.
    if (rewritesAlike) {
        QCOMPARE(dumpTree(read->rootItem()), dumpTree(preset->rootItem()));
        QVERIFY(PresetXmlWriter::writeToArray(*read) == written);
    }
}

void TestPresetXmlWriter::subtreeFilesLikeStreamWriter_data()
{
    QTest::addColumn<DevicePreset *>("preset");
    QTest::addColumn<TreeItemAddress>("address");

    // The first five rows share this preset, which is possible because the test function sets no
    // values. Its text joins markup, non-ASCII letters and a control character.
    DevicePreset *orv = m_set.maximal(6500);
    setTexts(orv, QStringLiteral("<Größe & \"x\">\x01"));
    // Must come before the rows run: the row for output 1 relies on this FIR being empty.
    orv->findItems({TreeItemAddress{"device", "output", 1, "fir"}}).first()->setValue(floatVectorToVariant(FloatVector()));
    QTest::newRow("device") << orv << addr({"device"});
    QTest::newRow("leaf with special text") << orv << addr({"device", "name"});
    QTest::newRow("output with FIR") << orv << addr({"device", "output", 0});
    QTest::newRow("empty FIR") << orv << addr({"device", "output", 1, "fir"});
    QTest::newRow("input eq") << orv << addr({"device", "input", 2, "eq", 3});
    QTest::newRow("fixture device") << m_set.fresh(42) << addr({"device"});
}

// Writes a single item with its descendants to a file and compares that with the reference's
// subtree document.
void TestPresetXmlWriter::subtreeFilesLikeStreamWriter()
{
    QFETCH(DevicePreset *, preset);
    QFETCH(TreeItemAddress, address);

    const TreeItem *item = preset->item(address);
    QVERIFY(item);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("subtree.xml"));
    QVERIFY(PresetXmlWriter(*preset).writeFile(path, item));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Comparing decoded strings gives a readable message on failure. Decoding can map different
    // invalid bytes to the same replacement character, so the raw bytes are compared afterwards.
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QString::fromUtf8(ReferencePresetXmlWriter::subtreeDocument(*preset, item)));
    // The first readAll() left the position at the end, and a second one would return nothing
    // without this.
    file.seek(0);
    QVERIFY(file.readAll() == ReferencePresetXmlWriter::subtreeDocument(*preset, item));
}

// Text the preset accepts never holds half a surrogate pair (StorableText
// refuses it), but the tree takes any QString. The stream writer's encoder
// then failed for the rest of the document and left every later tag name
// and text out, an unreadable document; the direct writer writes a '?' for
// the half pair, as QString::toUtf8() does, and the document stays readable.
void TestPresetXmlWriter::loneSurrogatesStayWellFormed_data()
{
    // The rows put the half pair before an ordinary letter, at the end of the text and between two
    // characters that need escaping. readBack is the text after the reader has resolved the
    // escapes.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");

    QTest::newRow("high") << QStringLiteral("a") + QChar(0xd83c) + QStringLiteral("b") << QStringLiteral("a?b");
    QTest::newRow("low") << QStringLiteral("a") + QChar(0xdf9b) + QStringLiteral("b") << QStringLiteral("a?b");
    QTest::newRow("high last") << QStringLiteral("ab") + QChar(0xd83c) << QStringLiteral("ab?");
    QTest::newRow("escaped around") << QStringLiteral("<") + QChar(0xdf9b) + QStringLiteral("&")
                                    << QStringLiteral("<?&");
}

void TestPresetXmlWriter::loneSurrogatesStayWellFormed()
{
    QFETCH(QString, text);
    QFETCH(QString, readBack);

    DevicePreset *preset = m_set.maximal(6500, 4);
    preset->deviceItem()->child(QStringLiteral("name"))->setValue(text);
    QByteArray written = PresetXmlWriter::writeToArray(*preset);
    QBuffer buffer(&written);
    std::unique_ptr<DevicePreset> read(PresetXmlReader::loadPreset(&buffer, &m_set.repo));
    QVERIFY(read);
    QCOMPARE(read->deviceItem()->child(QStringLiteral("name"))->value().toString(), readBack);
    // The reference cannot be given the half pair, so the original preset takes the replaced text
    // first. After that both the trees and the documents must agree: a text of a, half pair, b has
    // to be written exactly as a?b would be.
    preset->deviceItem()->child(QStringLiteral("name"))->setValue(readBack);
    QCOMPARE(dumpTree(read->rootItem()), dumpTree(preset->rootItem()));
    QVERIFY(ReferencePresetXmlWriter::document(*preset) == written);
}

// FIR taps are written in printf's %.9e form; the writer's own formatting
// must give what std::to_chars gives for every float: bit patterns at random
// (NaN, infinities, subnormals), every power of two and its neighbours, the
// neighbours of every power of ten, the edges of the formatted range, and
// values whose eleventh digit is an exact 5 (rounded to even).
void TestPresetXmlWriter::firTextsLikeToChars_data()
{
    QTest::addColumn<FloatVector>("taps");

    // Copies the bytes, since reading an integer through a float pointer would be undefined
    // behaviour.
    const auto fromBits = [](quint32 bits) {
        float value = 0.0f;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    // Adds six taps per value: the next float towards zero, the value and the next one up, each
    // with both signs. For the largest float the upper neighbour is infinity, and for zero the
    // lower one is zero again.
    const auto withNeighbours = [](FloatVector &taps, float value) {
        for (float v : {std::nextafter(value, 0.0f), value, std::nextafter(value, std::numeric_limits<float>::infinity())})
            taps << v << -v;
    };

    FloatVector random;
    // A fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    QRandomGenerator generator(49);
    for (int i = 0; i < 200000; ++i)
        random << fromBits(generator.generate());
    QTest::newRow("random bit patterns") << random;

    FloatVector powersOfTwo;
    // Runs from the smallest subnormal float, 2^-149, to the largest power of two a float holds,
    // 2^127.
    for (int e = -149; e <= 127; ++e)
        withNeighbours(powersOfTwo, std::ldexp(1.0f, e));
    QTest::newRow("powers of two") << powersOfTwo;

    FloatVector powersOfTen;
    for (int e = -45; e <= 38; ++e) {
        const float value = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        // Drops powers that a float cannot hold, which strtof turns into zero or infinity.
        if (value != 0.0f && std::isfinite(value))
            withNeighbours(powersOfTen, value);
    }
    QTest::newRow("powers of ten") << powersOfTen;

    FloatVector edges;
    for (float value : {1e-30f, 1e10f, 9.999999999e9f, 1.0f, 0.0f, std::numeric_limits<float>::min(),
                        std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()})
        withNeighbours(edges, value);
    edges << std::numeric_limits<float>::infinity() << -std::numeric_limits<float>::infinity()
          << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("edges") << edges;

    // m * 2^-n has n digits after the point: eleven significant ones are a tie.
    FloatVector ties;
    // Odd m below 4096 fits a float exactly, and an even m would repeat a value with a smaller n.
    // With n = 10, 1025/1024 is 1.0009765625 and rounds down to 1.000976562, while 1027/1024 is
    // 1.0029296875 and rounds up to 1.002929688.
    for (int n = 1; n <= 40; ++n) {
        for (int m = 1; m < 4096; m += 2)
            ties << std::ldexp(float(m), -n);
    }
    QTest::newRow("ties and near ties") << ties;

    FloatVector sinc;
    // The centre tap is set by hand because the formula would divide zero by zero there.
    for (int i = 0; i < 4096; ++i)
        sinc << (i == 2048 ? 1.0f : std::sin(0.3f * float(i - 2048)) / (0.3f * float(i - 2048)) * 0.42f);
    QTest::newRow("sinc taps") << sinc;
}

void TestPresetXmlWriter::firTextsLikeToChars()
{
    QFETCH(FloatVector, taps);

    DevicePreset *preset = m_set.fresh(42);
    TreeItem *fir = preset->findItems({TreeItemAddress{"device", "output", 0, "fir"}}).first();
    fir->setValue(floatVectorToVariant(taps));
    QByteArray expected;
    char text[32];
    for (float tap : taps) {
        // Formats with nine digits after the point and puts a space after each tap, the last one
        // included. The longest finite text, such as -3.402823466e+38, takes 16 of the 32
        // characters.
        expected.append(text, int(std::to_chars(text, text + sizeof text, double(tap), std::chars_format::scientific, 9).ptr - text));
        expected.append(' ');
    }
    const QByteArray written = PresetXmlWriter::valueText(fir).toLatin1();
    if (written != expected) {
        // Looks for the first tap whose text differs and adds its bit pattern in hex, such as
        // 3f800000 for 1.0, which names the float exactly. If the taps present in both lists
        // agree, the size check below reports the difference.
        const QList<QByteArray> writtenTaps = written.split(' ');
        const QList<QByteArray> expectedTaps = expected.split(' ');
        for (int i = 0; i < qMin(writtenTaps.size(), expectedTaps.size()); ++i) {
            if (writtenTaps.at(i) != expectedTaps.at(i)) {
                quint32 bits = 0;
                std::memcpy(&bits, &taps.at(i), sizeof bits);
                QCOMPARE(writtenTaps.at(i) + " (" + QByteArray::number(bits, 16) + ")",
                         expectedTaps.at(i) + " (" + QByteArray::number(bits, 16) + ")");
            }
        }
    }
    QCOMPARE(written.size(), expected.size());
    QVERIFY(written == expected);
}

QTEST_GUILESS_MAIN(TestPresetXmlWriter)
#include "tst_presetxmlwriter.moc"
