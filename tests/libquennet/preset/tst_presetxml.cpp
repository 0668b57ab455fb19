/*
 * Checks that presets survive being written as XML and read again, and that unreadable documents
 * are refused without leaving objects behind. PresetXmlWriter output is compared with stored
 * golden documents, and PresetXmlReader::loadPreset() turns XML back into a DevicePreset, using
 * the description that m_repo has for the type id in the document. load() reads from a memory
 * buffer, and compareBufferAndFile() reads the same bytes from a file as well, because the reader
 * takes a different route for each. initTestCase() has to fill the repository before any of this
 * works.
 */
#include "aescrypt.h"
#include "builtinresources.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "maximalpreset.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "presetfixtures.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "routingmatrix.h"
#include "treeitem.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>
#include <cstring>

namespace {

// An unreadable file gives an empty array, so a missing golden document shows up as a failed
// comparison with the written text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The document with every white space run between tags removed and every
// value text trimmed: one line, no indentation.
QByteArray compact(const QByteArray &document)
{
    // Decoded first so that the patterns work on characters, and encoded back at the end. A gain
    // of 2 on a line of its own ends up directly between its tags. The line break after the XML
    // declaration goes as well, since the declaration also ends in a closing angle bracket.
    QString text = QString::fromUtf8(document);
    text.replace(QRegularExpression(QStringLiteral(">\\s+")), QStringLiteral(">"));
    text.replace(QRegularExpression(QStringLiteral("\\s+<")), QStringLiteral("<"));
    return text.toUtf8();
}

// The line break at the end belongs to it: the writer puts one there, and the expected text in
// writesSubtreeDocument() would not match without it.
const QByteArray declaration("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

} // namespace

// Members are destroyed in reverse order of declaration, so m_repo, which is given plain pointers,
// goes before the descriptions they point to. Presets are local to the test that makes them and
// are gone by then. New descriptions belong above m_repo for the same reason.
class TestPresetXml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void writesGoldenDocument();
    void writesGoldenRoutingConnections();
    void writeFileMatchesArrayAndIsWellFormed();
    void writesSubtreeDocument();

    void readsGoldenDocumentBack();
    void readsCompactDocumentLikeIndented();
    void roundTripKeepsEveryValue();

    void loadFailures_data();
    void loadFailures();
    void tolerantReading_data();
    void tolerantReading();
    void firNumbersReadCorrectlyRounded();
    void namesReadBackAsTextAsRead_data();
    void namesReadBackAsTextAsRead();
    void valuesThatDoNotParseKeepTheItemValue_data();
    void valuesThatDoNotParseKeepTheItemValue();
    void routingConnections_data();
    void routingConnections();

    void buffersAndFilesReadAlike_data();
    void buffersAndFilesReadAlike();
    void damagedDocumentsReadAlike();

    void deviceThatCannotBeOpened();
    void loadsIntoParent();

    void builtinMaximalOrvPresetRoundTrip();
    void builtinOrvRefusesNineInputs();
    void builtinVt3VoidInputLeaf();

private:
    // Loads a document body (inside "configuration" of type 42, or the given type).
    DevicePreset *load(const QByteArray &document, QObject *parent = nullptr);
    // The written document of what a buffer and a file of the document read
    // (empty for no preset); they must be equal.
    void compareBufferAndFile(const QByteArray &document);
    // Returns a new preset without a parent. The caller has to delete it, which the tests do by
    // wrapping it in a unique_ptr.
    DevicePreset *editedPreset();

    std::unique_ptr<PresetDescription> m_noMatrix;
    std::unique_ptr<PresetDescription> m_matrix;
    std::unique_ptr<PresetDescription> m_orv;
    std::unique_ptr<PresetDescription> m_vt3;
    TestRepo m_repo;
};

// Fixes the type ids the documents below rely on: 42 for the fixture without a matrix, 7 for the
// one used with routing connections, 6500 and 2000 for the two built-in descriptions. 43 has to
// stay free, as rows below use it as the unknown id.
void TestPresetXml::initTestCase()
{
    m_noMatrix = std::make_unique<PresetDescription>(fixturePath("preset-fixture-nomatrix.xml"));
    m_matrix = std::make_unique<PresetDescription>(fixturePath("preset-fixture.xml"));
    m_repo.add(42, m_noMatrix.get());
    m_repo.add(7, m_matrix.get());
    // Has to stay ahead of the two resource paths opened right after it.
    initBuiltinDescriptions();
    m_orv = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
    m_vt3 = std::make_unique<PresetDescription>(QStringLiteral(":/vt3config"));
    m_repo.add(6500, m_orv.get());
    m_repo.add(2000, m_vt3.get());
}

// Passes the document on whole, so the caller supplies the configuration element and the type id.
// The result is null on failure. Otherwise it belongs to the parent or, with no parent given, to
// the caller.
DevicePreset *TestPresetXml::load(const QByteArray &document, QObject *parent)
{
    // QBuffer wants a pointer to an array it may change, hence the copy. Copy and buffer live
    // until loadPreset() has returned, and the buffer is handed over unopened.
    QByteArray copy = document;
    QBuffer buffer(&copy);
    return PresetXmlReader::loadPreset(&buffer, &m_repo, parent);
}

// The preset of golden-edited.xml, built through the preset's own interface.
DevicePreset *TestPresetXml::editedPreset()
{
    // The order of the calls matters: the eq item is created by setChildCount() before its values
    // are set, and the second output by setOutputCount() before it is muted. An address without an
    // index means the first item, so fir and delay go to output 0 and mute to output 1.
    auto *preset = new DevicePreset(m_noMatrix.get());
    preset->setPresetTypeId(42);
    preset->setName(QStringLiteral("Main Hall"));
    preset->setValue(addr({"device", "input", "gain"}), -3.5);
    preset->setValue(addr({"device", "input", "inputtype"}), 1);
    preset->setChildCount(addr({"device", "input"}), QStringLiteral("eq"), 1);
    preset->setValue(addr({"device", "input", "eq", "eqtype"}), 0);
    preset->setValue(addr({"device", "input", "eq", "frequency"}), 120.0);
    preset->setValue(addr({"device", "input", "eq", "gain"}), 0.0);
    preset->setValue(addr({"device", "input", "eq", "active"}), true);
    preset->setValue(addr({"device", "output", "fir"}), floatVectorToVariant({0.5f, -0.25f, 0.0f, 3.0f}));
    preset->setValue(addr({"device", "output", "delay"}), 48);
    preset->setValue(addr({"device", "gain"}), 0.7);
    preset->setOutputCount(2);
    preset->setValue(addr({"device", "output", 1, "mute"}), true);
    return preset;
}

// The golden file has to match down to the indentation and the last line break. Comparing as
// QString makes a failure print readable text.
void TestPresetXml::writesGoldenDocument()
{
    std::unique_ptr<DevicePreset> preset(editedPreset());
    const QByteArray written = PresetXmlWriter::writeToArray(*preset);
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(readAll(fixturePath("golden-edited.xml"))));
}

void TestPresetXml::writesGoldenRoutingConnections()
{
    DevicePreset preset(m_matrix.get());
    preset.setPresetTypeId(7);
    preset.setOutputCount(2);
    // Matrix positions count from 0, those in the document from 1. The second entry also covers
    // the shortening of numbers: its gain of 0.1234567 is what loadsIntoParent() reads as 0.123457
    // from the same golden file.
    preset.routingMatrix()->setEntry(0, 0, 0.0, 0.0, true, false);
    preset.routingMatrix()->setEntry(0, 1, 0.1234567, 2.5e-5, false, true);
    const QByteArray written = PresetXmlWriter::writeToArray(preset);
    QCOMPARE(QString::fromUtf8(written), QString::fromUtf8(readAll(fixturePath("golden-routing.xml"))));
}

// Shows that save() puts the same bytes into a file as writeToArray() returns, so results of the
// tests that work on arrays hold for saved files too.
void TestPresetXml::writeFileMatchesArrayAndIsWellFormed()
{
    std::unique_ptr<DevicePreset> preset(editedPreset());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.xml"));
    preset->save(path);
    QCOMPARE(readAll(path), PresetXmlWriter::writeToArray(*preset));

    // An independent parser agrees that the document is well-formed and
    // finds its structure where we put it.
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
                                              QStringLiteral("string(/configuration/@preset-type-id)"), path});
    // The byte comparison above has already run at this point, so it counts even on machines
    // without the tool.
    if (!xmllint.waitForStarted())
        QSKIP("xmllint is not installed");
    QVERIFY(xmllint.waitForFinished());
    QCOMPARE(xmllint.exitCode(), 0);
    QCOMPARE(xmllint.readAllStandardOutput().trimmed(), QByteArray("42"));
    // The process object can be started again because waitForFinished() has returned for the first
    // run. The expected 2 comes from setOutputCount(2) in editedPreset().
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--xpath"), QStringLiteral("count(/configuration/device/output)"), path});
    QVERIFY(xmllint.waitForFinished());
    QCOMPARE(xmllint.readAllStandardOutput().trimmed(), QByteArray("2"));
}

// An item passed to writeFile() becomes the child of a subtree element, which carries no type id.
// The eq type was set as index 0 and is written as its text, Low Pass, and the frequency 120.0 is
// written as 120.
void TestPresetXml::writesSubtreeDocument()
{
    std::unique_ptr<DevicePreset> preset(editedPreset());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("eq.xml"));
    PresetXmlWriter writer(*preset);
    QVERIFY(writer.writeFile(path, preset->item(addr({"device", "input", "eq"}))));
    const QByteArray expected = declaration
        + "<subtree>\n"
          "    <eq>\n"
          "        <eqtype>\n"
          "            Low Pass\n"
          "        </eqtype>\n"
          "        <frequency>\n"
          "            120\n"
          "        </frequency>\n"
          "        <gain>\n"
          "            0\n"
          "        </gain>\n"
          "        <active>\n"
          "            true\n"
          "        </active>\n"
          "    </eq>\n"
          "</subtree>\n";
    QCOMPARE(QString::fromUtf8(readAll(path)), QString::fromUtf8(expected));

    // Without a type id no description applies: no preset.
    QFile file(path);
    // The reader and loadPreset() share one file object, which is handed over unopened. The -1
    // stands for a document without a type id, in contrast to the -3 for a device that cannot be
    // opened.
    PresetXmlReader reader(&file);
    QCOMPARE(reader.presetTypeId(), -1);
    QVERIFY(!PresetXmlReader::loadPreset(&file, &m_repo));
}

// Closes the circle with writesGoldenDocument(): the golden file must give a tree that dumps like
// the preset it is the text of. The matrix is expected to be 1 by 2, as the device has one input
// and two outputs.
void TestPresetXml::readsGoldenDocumentBack()
{
    QFile file(fixturePath("golden-edited.xml"));
    std::unique_ptr<DevicePreset> preset(PresetXmlReader::loadPreset(&file, &m_repo));
    QVERIFY(preset);
    std::unique_ptr<DevicePreset> expected(editedPreset());
    QCOMPARE(preset->presetTypeId(), 42);
    QCOMPARE(preset->description(), m_noMatrix.get());
    QCOMPARE(dumpTree(preset->rootItem()), dumpTree(expected->rootItem()));
    QCOMPARE(preset->routingMatrix()->inputCount(), 1);
    QCOMPARE(preset->routingMatrix()->outputCount(), 2);
    QCOMPARE(variantToFloatVector(preset->value(addr({"device", "output", "fir"}))),
             FloatVector({0.5f, -0.25f, 0.0f, 3.0f}));
    QCOMPARE(preset->value(addr({"device", "input", "inputtype"})).toInt(), 1);
}

// Layout must carry no meaning for the reader. Writing the preset read from the single line has to
// bring back the indented golden text exactly, so nothing but the layout may have been lost.
void TestPresetXml::readsCompactDocumentLikeIndented()
{
    const QByteArray indented = readAll(fixturePath("golden-edited.xml"));
    const QByteArray oneLine = compact(indented);
    QVERIFY(!oneLine.contains('\n'));
    std::unique_ptr<DevicePreset> fromIndented(load(indented));
    std::unique_ptr<DevicePreset> fromCompact(load(oneLine));
    QVERIFY(fromIndented && fromCompact);
    QCOMPARE(dumpTree(fromCompact->rootItem()), dumpTree(fromIndented->rootItem()));
    QCOMPARE(PresetXmlWriter::writeToArray(*fromCompact), indented);
}

void TestPresetXml::roundTripKeepsEveryValue()
{
    DevicePreset preset(m_matrix.get());
    preset.setPresetTypeId(7);
    preset.setOutputCount(4);
    preset.setChildCount(addr({"device"}), QStringLiteral("input"), 2);
    // Entry (1, 3), set further down, is the last one of 2 inputs by 4 outputs, so the matrix
    // needs this size first.
    preset.routingMatrix()->setDimensions(2, 4);
    FloatVector taps;
    // The exponent runs from 0 to -39 and starts over after 40 values. The taps thus reach from
    // about 1 to below 1.2e-38, where floats become denormal and hold fewer digits.
    for (int i = 0; i < 300; ++i)
        taps.append(float(std::sin(i * 0.37) * std::pow(10.0, -(i % 40))));
    taps.append(-7.791519212e-20f);
    preset.setValue(addr({"device", "output", 3, "fir"}), floatVectorToVariant(taps));
    preset.setValue(addr({"device", "gain"}), 0.69999999999999996);
    preset.setValue(addr({"device", "output", 1, "gain"}), -12.345678901234);
    preset.setValue(addr({"device", "input", 1, "inputtype"}), 2);
    preset.setChildCount(addr({"device", "output", 2}), QStringLiteral("eq"), 3);
    preset.setValue(addr({"device", "output", 2, "eq", 2, "frequency"}), 1e-7);
    preset.setName(QStringLiteral("Größe (2)"));
    // A gain and a delay with few digits can come back exactly equal, which the comparison of
    // entries below needs. A gain such as 0.1234567 would not, as loadsIntoParent() shows.
    preset.routingMatrix()->setEntry(1, 3, -6.5, 12.0, true, true);

    const QByteArray document = PresetXmlWriter::writeToArray(preset);
    std::unique_ptr<DevicePreset> read(load(document));
    QVERIFY(read);
    QCOMPARE(dumpTree(read->rootItem()), dumpTree(preset.rootItem()));
    QCOMPARE(variantToFloatVector(read->value(addr({"device", "output", 3, "fir"}))), taps);
    QCOMPARE(read->routingMatrix()->entry(1, 3), preset.routingMatrix()->entry(1, 3));
    // Writing what was read must give the same bytes, so loading and saving without an edit leaves
    // a document of this writer unchanged.
    QCOMPARE(PresetXmlWriter::writeToArray(*read), document);
}

// An empty warning column means that no message is demanded. Otherwise the column holds the
// beginning of the expected warning, and what follows it is left open.
void TestPresetXml::loadFailures_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("warning");

    // A valid device, so that the rows using it fail through what surrounds it and not through the
    // device itself.
    const QByteArray device = "<device><name>x</name></device>";
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("no document element") << QByteArray("<?xml version=\"1.0\"?><other/>") << QString();
    QTest::newRow("no type id") << "<configuration>" + device + "</configuration>" << QString();
    QTest::newRow("type id not a number") << "<configuration preset-type-id=\"x7\">" + device + "</configuration>" << QString();
    // Plain documents are read by the quick path, which must not count past
    // what an int holds.
    QTest::newRow("type id too long for a number")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration preset-type-id=\"6666666666666666\">" + device
               + "</configuration>"
        << QString();
    QTest::newRow("unknown type id") << "<configuration preset-type-id=\"43\">" + device + "</configuration>" << QString();
    QTest::newRow("top-level element without description")
        << QByteArray("<configuration preset-type-id=\"42\"><bogus/>") + device + "</configuration>" << QString();
    QTest::newRow("two devices")
        << "<configuration preset-type-id=\"42\">" + device + device + "</configuration>"
        << "There seems to be more than one device defined in the file. Cannot parse.";
    // Anything else under the document element would sit beside the device
    // the preset adds, and the preset, once saved, would not load again.
    const QString notDevice = QStringLiteral("The preset file holds");
    QTest::newRow("output where the device belongs")
        << QByteArray("<configuration preset-type-id=\"42\"><output/></configuration>") << notDevice;
    QTest::newRow("nested configuration")
        << QByteArray("<configuration preset-type-id=\"42\"><configuration/></configuration>") << notDevice;
    QTest::newRow("name where the device belongs")
        << QByteArray("<configuration preset-type-id=\"42\"><name>x</name></configuration>") << notDevice;
    QTest::newRow("output before the device")
        << "<configuration preset-type-id=\"42\"><output/>" + device + "</configuration>" << notDevice;
    // The tree errors share a prefix: an input too many, a described tag under the wrong parent,
    // and a text that is not in the value list. They make the whole load fail, unlike a number
    // that does not parse, for which the item keeps its value.
    QTest::newRow("more inputs than allowed")
        << QByteArray("<configuration preset-type-id=\"42\"><device><input/><input/><input/></device></configuration>")
        << "Failed to readSubTree (TreeItemError):";
    QTest::newRow("described tag in the wrong place")
        << QByteArray("<configuration preset-type-id=\"42\"><device><output><inputtype>Off</inputtype></output></device></configuration>")
        << "Failed to readSubTree (TreeItemError):";
    QTest::newRow("value the description rejects")
        << QByteArray("<configuration preset-type-id=\"42\"><device><input><inputtype>Bogus</inputtype></input></device></configuration>")
        << "Failed to readSubTree (TreeItemError):";
    // XML errors met while the tree is being built have a prefix without "(TreeItemError)". Part
    // of the tree may exist by then, and loadFailures() checks that nothing of it stays behind.
    QTest::newRow("truncated")
        << QByteArray("<configuration preset-type-id=\"42\"><device><name>x</name><output><gain>1")
        << "Failed to readSubTree:";
    QTest::newRow("mismatched tag")
        << QByteArray("<configuration preset-type-id=\"42\"><device><name>x</nam></device></configuration>")
        << "Failed to readSubTree:";
    // A bad number in a routing connection rejects the document, whereas
    // valuesThatDoNotParseKeepTheItemValue() expects a bad gain in the device tree to be passed
    // over with a warning.
    QTest::newRow("routing number that does not parse")
        << "<configuration preset-type-id=\"7\">" + device
               + "<routing-connection><routing-input>1</routing-input><routing-output>1</routing-output>"
                 "<routing-gain>loud</routing-gain></routing-connection></configuration>"
        << "Failed to readSubTree:";
}

void TestPresetXml::loadFailures()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, warning);
    // The text is escaped because it can hold characters with a meaning in patterns, such as the
    // brackets in "(TreeItemError)".
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(warning)));
    QObject parent;
    QVERIFY(!load(document, &parent));
    // Objects given up with deleteLater() go when their event is delivered, and no event loop runs
    // here. Without this call such a preset would still be a child of parent and fail the next
    // check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(parent.children().isEmpty());
}

// Rows give a body for type 42, an address and the value expected there. A bool is true for the
// exact text true once the blanks around it are cut; capitals and an empty element give a plain
// false, not an error.
void TestPresetXml::tolerantReading_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("bool with blanks around")
        << QByteArray("<device><output><mute>  true  </mute></output></device>")
        << addr({"device", "output", "mute"}) << QVariant(true);
    QTest::newRow("empty bool")
        << QByteArray("<device><output><mute/></output></device>")
        << addr({"device", "output", "mute"}) << QVariant(false);
    QTest::newRow("bool in capitals")
        << QByteArray("<device><output><mute>TRUE</mute></output></device>")
        << addr({"device", "output", "mute"}) << QVariant(false);
    QTest::newRow("text with trailing blanks")
        << QByteArray("<device><name>\n   Hall 2   \n</name></device>")
        << addr({"device", "name"}) << QVariant(QStringLiteral("Hall 2"));
    QTest::newRow("missing element gets its default")
        << QByteArray("<device><name>n</name></device>")
        << addr({"device", "output", "delay"}) << QVariant(0);
    // The gain of 5 belongs to the unknown element. If just the tag were skipped and not its
    // content, that gain could be taken for one of the device.
    QTest::newRow("unknown element skipped with its content")
        << QByteArray("<device><legacy><gain>5</gain></legacy><gain>4</gain></device>")
        << addr({"device", "gain"}) << QVariant(4.0);
    QTest::newRow("elements in another order")
        << QByteArray("<device><gain>2</gain><output><delay>7</delay></output><name>n</name></device>")
        << addr({"device", "output", "delay"}) << QVariant(7);
    // Repeated elements fill items in document order, so index 1 is the second input with its gain
    // of -2, and the item for it has to be added during the read.
    QTest::newRow("second input created")
        << QByteArray("<device><input><gain>1</gain></input><input><gain>-2</gain></input></device>")
        << addr({"device", "input", 1, "gain"}) << QVariant(-2.0);
    QTest::newRow("second eq created")
        << QByteArray("<device><output><eq><gain>1</gain></eq><eq><frequency>50</frequency></eq></output></device>")
        << addr({"device", "output", "eq", 1, "frequency"}) << QVariant(50.0);
    QTest::newRow("int with blanks")
        << QByteArray("<device><output><delay>\n  12 \n</delay></output></device>")
        << addr({"device", "output", "delay"}) << QVariant(12);
    QTest::newRow("empty FIR")
        << QByteArray("<device><output><fir/></output></device>")
        << addr({"device", "output", "fir"}) << floatVectorToVariant({});
    // Tabs, both kinds of line break and a leading plus sign are accepted. The three texts give
    // 0.001, -2.5 and 4.
    QTest::newRow("FIR with tabs and line breaks")
        << QByteArray("<device><output><fir>\t1e-3\n -2.5e+00\r\n+4 </fir></output></device>")
        << addr({"device", "output", "fir"}) << floatVectorToVariant({1e-3f, -2.5f, 4.0f});
    // A void item carries no value, so an invalid QVariant is expected. The empty fir above is
    // different: it has a value, namely a vector with no elements.
    QTest::newRow("void leaf")
        << QByteArray("<device><output><marker/></output></device>")
        << addr({"device", "output", "marker"}) << QVariant();
    QTest::newRow("comment and processing instruction")
        << QByteArray("<device><!-- note --><?pi x?><gain>3</gain></device>")
        << addr({"device", "gain"}) << QVariant(3.0);
}

void TestPresetXml::tolerantReading()
{
    QFETCH(QByteArray, body);
    QFETCH(TreeItemAddress, address);
    QFETCH(QVariant, expected);
    std::unique_ptr<DevicePreset> preset(load("<configuration preset-type-id=\"42\">" + body + "</configuration>"));
    QVERIFY(preset);
    QVERIFY(preset->hasItem(address));
    const QVariant actual = preset->item(address)->value();
    // Float vectors are unpacked so that their elements are compared, however QVariant treats a
    // custom type.
    if (expected.userType() == floatVectorMetaTypeId())
        QCOMPARE(variantToFloatVector(actual), variantToFloatVector(expected));
    else
        QCOMPARE(actual, expected);
    // Whatever the document left out, the tree meets every minimum.
    QVERIFY(preset->hasItem(addr({"device", "name"})));
    QVERIFY(preset->hasItem(addr({"device", "output", "mute"})));
}

// The writer puts a value on a line of its own with indentation around it, so blanks at the end of
// a name run into the layout and cannot be told from it. The rows with such blanks therefore
// expect the name without them.
void TestPresetXml::namesReadBackAsTextAsRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("read");
    QTest::newRow("plain") << "Stage Base" << "Stage Base";
    QTest::newRow("ending in a blank") << "Stage Base " << "Stage Base";
    QTest::newRow("ending in blanks") << "Stage Base   " << "Stage Base";
    QTest::newRow("Latin-1, ending in a blank") << QStringLiteral("\u00dcbung ") << QStringLiteral("\u00dcbung");
    QTest::newRow("beyond Latin-1, ending in a blank") << QStringLiteral("\u0417\u0430\u043b ")
                                                       << QStringLiteral("\u0417\u0430\u043b");
}

// Names are compared with names read from a file through
// PresetXmlReader::textAsRead(): it must give what a written document reads
// back, from a buffer (the reader's own pass) and from a file alike.
void TestPresetXml::namesReadBackAsTextAsRead()
{
    QFETCH(QString, name);
    QFETCH(QString, read);
    // Blanks at the end do not make a name invalid, so such a name can be in a preset and differ
    // from the one its saved file gives.
    QVERIFY(DevicePreset::isValidName(name));
    std::unique_ptr<DevicePreset> preset(load("<configuration preset-type-id=\"42\"><device/></configuration>"));
    QVERIFY(preset);
    preset->setName(name);
    const QByteArray document = PresetXmlWriter::writeToArray(*preset);
    QCOMPARE(PresetXmlReader::textAsRead(name), read);

    std::unique_ptr<DevicePreset> fromBuffer(load(document));
    QVERIFY(fromBuffer);
    QCOMPARE(fromBuffer->name(), read);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("preset.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    // Closing flushes the data and ends the write-only mode, so loadPreset() can open the file
    // itself.
    file.close();
    std::unique_ptr<DevicePreset> fromFile(PresetXmlReader::loadPreset(&file, &m_repo));
    QVERIFY(fromFile);
    QCOMPARE(fromFile->name(), read);
}

void TestPresetXml::firNumbersReadCorrectlyRounded()
{
    // Decimal texts of every length and exponent, each read as the float
    // nearest to it (std::from_chars is the reference).
    QRandomGenerator random(1234);
    QByteArray text;
    FloatVector expected;
    // Loops until 20000 numbers are kept, not made, as the ones from_chars() refuses are left out.
    // The fixed seed gives the same numbers on each run, so a reported tap can be found again.
    while (expected.size() < 20000) {
        QByteArray number;
        if (random.bounded(2))
            number += '-';
        // From 1 to 18 digits. In two of three cases a point goes behind the first digit, so -123
        // becomes -1.23, and three of four numbers get an exponent from -48 to 39, the upper bound
        // 40 being excluded.
        const int digits = 1 + random.bounded(18);
        for (int i = 0; i < digits; ++i)
            number += char('0' + random.bounded(10));
        if (random.bounded(3))
            number.insert(number.startsWith('-') ? 2 : 1, '.');
        if (random.bounded(4))
            number += 'e' + QByteArray::number(random.bounded(-48, 40));
        float value = 0.0f;
        const auto result = std::from_chars(number.constData(), number.constData() + number.size(), value);
        // Numbers beyond the float range must not get into the text: one of them would make the
        // reader drop the whole vector, as the row with 1e60 below expects.
        if (result.ec != std::errc())
            continue;
        expected.append(value);
        text += number + (random.bounded(2) ? " " : "\n\t");
    }
    // Float midpoints and their neighbours in the form the writer uses.
    for (const char *number : {"1.000000060e+00", "1.000000059604644775390625", "1.00000005960464477539",
                               "3.402823466e+38", "1.401298464e-45", "7.006492322e-46", "1.175494351e-38"}) {
        // 1.000000059604644775390625 lies exactly halfway between 1 and the next float, about
        // 1.00000012, and goes to the even neighbour, 1. The text cut off after 77539 lies just
        // below and gives 1 too, while 1.000000060 lies above and gives the next float. The others
        // are the largest float, the smallest denormal, slightly more than half of that, and the
        // smallest normal float.
        float value = 0.0f;
        std::from_chars(number, number + qstrlen(number), value);
        expected.append(value);
        text += QByteArray(" ") + number;
    }
    std::unique_ptr<DevicePreset> preset(
        load("<configuration preset-type-id=\"42\"><device><output><fir>" + text + "</fir></output></device></configuration>"));
    QVERIFY(preset);
    const FloatVector read = variantToFloatVector(preset->value(addr({"device", "output", "fir"})));
    QCOMPARE(read.size(), expected.size());
    for (int i = 0; i < read.size(); ++i) {
        // Compares bytes because == takes 0 and -0 for equal, and the loop above can produce a
        // text such as -0.
        if (std::memcmp(&read[i], &expected[i], sizeof(float)) != 0)
            QFAIL(qPrintable(QStringLiteral("tap %1: read %2, expected %3")
                                 .arg(i)
                                 .arg(double(read[i]), 0, 'g', 12)
                                 .arg(double(expected[i]), 0, 'g', 12)));
    }
}

void TestPresetXml::valuesThatDoNotParseKeepTheItemValue_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("FIR with a word")
        << QByteArray("<fir>1.0 2.0 three</fir>") << addr({"device", "output", "fir"}) << floatVectorToVariant({});
    QTest::newRow("FIR out of float range")
        << QByteArray("<fir>1.0 1e60</fir>") << addr({"device", "output", "fir"}) << floatVectorToVariant({});
    QTest::newRow("int with letters")
        << QByteArray("<delay>12abc</delay>") << addr({"device", "output", "delay"}) << QVariant(0);
    QTest::newRow("double with comma")
        << QByteArray("<gain>1,5</gain>") << addr({"device", "output", "gain"}) << QVariant(0.0);
}

void TestPresetXml::valuesThatDoNotParseKeepTheItemValue()
{
    QFETCH(QByteArray, element);
    QFETCH(TreeItemAddress, address);
    QFETCH(QVariant, expected);
    // The warning is demanded in all rows although the preset loads, so a value that was passed
    // over does not go unnoticed.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error while parsing item:")));
    std::unique_ptr<DevicePreset> preset(
        load("<configuration preset-type-id=\"42\"><device><output>" + element + "</output></device></configuration>"));
    QVERIFY(preset);
    const QVariant actual = preset->item(address)->value();
    if (expected.userType() == floatVectorMetaTypeId())
        QCOMPARE(variantToFloatVector(actual), variantToFloatVector(expected));
    else
        QCOMPARE(actual, expected);
}

void TestPresetXml::routingConnections_data()
{
    QTest::addColumn<QByteArray>("connections");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("entrySet");

    // Input 1 and output 2 of the document are entry (0, 1) of the matrix. Blanks around a number
    // are allowed, and an exclude of 7 counts as set just as 1 does.
    const QByteArray full = "<routing-connection><routing-input>1</routing-input><routing-output>2</routing-output>"
                            "<routing-gain>-6.5</routing-gain><routing-delay> 1.25 </routing-delay>"
                            "<routing-active>1</routing-active><routing-exclude>7</routing-exclude></routing-connection>";
    QTest::newRow("after the device") << full << QString() << true;
    // The comment doubles as a marker: routingConnections() looks for it to place the connection
    // ahead of the device, and the reader passes over it.
    QTest::newRow("before the device") << "<!--before-->" + full << QString() << true;
    QTest::newRow("unknown element inside")
        << QByteArray("<routing-connection><routing-input>1</routing-input><routing-colour>red</routing-colour>"
                      "<routing-output>2</routing-output><routing-gain>-6.5</routing-gain>"
                      "<routing-delay>1.25</routing-delay><routing-active>1</routing-active>"
                      "<routing-exclude>1</routing-exclude></routing-connection>")
        << "Skipping unknown element in routing matrix" << true;
    QTest::newRow("input without output")
        << QByteArray("<routing-connection><routing-input>1</routing-input></routing-connection>")
        << "Failed to write data to RoutingModel." << false;
    QTest::newRow("outside the matrix")
        << QByteArray("<routing-connection><routing-input>5</routing-input><routing-output>1</routing-output>"
                      "</routing-connection>")
        << "Failed to write data to RoutingModel." << false;
    // Positions are shifted from counting at 1 to counting at 0, and the lowest int has no int
    // below it. It must not wrap round to some large index but be refused like other positions
    // outside the matrix.
    QTest::newRow("input at the int minimum")
        << QByteArray("<routing-connection><routing-input>-2147483648</routing-input>"
                      "<routing-output>2</routing-output></routing-connection>")
        << "Failed to write data to RoutingModel." << false;
    // Without both positions there is no entry to address, and no message is demanded. One
    // position without the other, as in an earlier row, is reported.
    QTest::newRow("neither input nor output")
        << QByteArray("<routing-connection><routing-gain>1</routing-gain></routing-connection>") << QString() << false;
    QTest::newRow("no child elements") << QByteArray("<routing-connection>1 2</routing-connection>") << QString() << false;
}

void TestPresetXml::routingConnections()
{
    QFETCH(QByteArray, connections);
    QFETCH(QString, message);
    QFETCH(bool, entrySet);
    const bool before = connections.startsWith("<!--before-->");
    const QByteArray device = "<device><output/><output/></device>";
    const QByteArray document = "<configuration preset-type-id=\"7\">" + (before ? connections + device : device + connections)
        + "</configuration>";
    // Messages beginning with "Failed" are critical and matched as a whole. The remaining kind is
    // a warning matched by its beginning.
    if (message.startsWith(QLatin1String("Failed")))
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
    else if (!message.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + message));
    std::unique_ptr<DevicePreset> preset(load(document));
    QVERIFY(preset);
    // Both outputs have to be there even if the connection stood before the device in the
    // document, since output 2 would otherwise lie outside the matrix.
    QCOMPARE(preset->routingMatrix()->outputCount(), 2);
    const RoutingItem entry = preset->routingMatrix()->entry(0, 1);
    if (entrySet) {
        QCOMPARE(entry.gain(), -6.5);
        QCOMPARE(entry.delay(), 1.25);
        QVERIFY(entry.isActive());
        QVERIFY(entry.isExcluded());
    } else {
        // A refused connection leaves the entry at its default values, and the preset is loaded
        // all the same.
        QCOMPARE(entry, RoutingItem());
    }
}

// A failed comparison is recorded but returns just from this helper, so the caller goes on with
// its next document.
void TestPresetXml::compareBufferAndFile(const QByteArray &document)
{
    // Buffers of plain documents are split by the reader's own pass; files
    // go through QXmlStreamReader.
    const auto written = [](DevicePreset *preset) {
        // Takes over the preset, which may be null. The text of a loaded preset starts with its
        // type id, so it cannot be mistaken for the empty array of a failed load.
        const std::unique_ptr<DevicePreset> owned(preset);
        return owned ? QByteArray::number(owned->presetTypeId()) + PresetXmlWriter::writeToArray(*owned)
                     : QByteArray();
    };
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("preset.xml")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(document);
    file.close();
    const QByteArray fromFile = written(PresetXmlReader::loadPreset(&file, &m_repo));
    QCOMPARE(written(load(document)), fromFile);
}

void TestPresetXml::buffersAndFilesReadAlike_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("readable");

    const QByteArray start = declaration + "<configuration preset-type-id=\"42\">\n";
    const QByteArray end = "\n</configuration>\n";
    // Puts a body into a document of type 42 with the writer's own declaration. The readable
    // column is needed beside the comparison of the two routes, which would also pass if both
    // refused a good document.
    const auto row = [&](const char *name, const QByteArray &body, bool readable) {
        QTest::newRow(name) << start + body + end << readable;
    };
    row("plain", "<device><name>  Hall  </name><gain>\n 2 \n</gain><output><mute>true</mute></output></device>", true);
    row("empty elements and blanks in tags", "<device ><output><mute /><fir/></output></device >", true);
    row("predefined entities", "<device><name>a&amp;b&lt;&gt;&quot;&apos;</name></device>", true);
    row("character reference", "<device><name>&#65;</name></device>", true);
    row("unknown entity", "<device><name>&nbsp;</name></device>", false);
    row("carriage returns", "<device>\r\n<name>\r\nx\r\n</name></device>", true);
    row("non-ASCII text", "<device><name>Sa\xc3\xa4l</name></device>", true);
    // The byte e4 is no valid UTF-8 when a plain letter follows. The row above has the same letter
    // in its two-byte form, c3 a4.
    row("invalid UTF-8", "<device><name>Sa\xe4l</name></device>", false);
    row("control character", "<device><name>a\x01</name></device>", false);
    row("CDATA", "<device><name><![CDATA[x<y]]></name></device>", true);
    row("comment", "<device><!-- c --><gain>3</gain></device>", true);
    row("attribute", "<device><gain unit=\"dB\">3</gain></device>", true);
    // The prefix is not declared anywhere, which QXmlStreamReader reports as an error while
    // namespace processing is on, its default.
    row("namespace prefix", "<device><a:gain>3</a:gain></device>", false);
    row("end of CDATA in text", "<device><name>a]]>b</name></device>", false);
    // A child element inside a leaf does not make the document unreadable. What counts is that
    // both routes make the same value out of the pieces of text around it.
    row("leaf with a child element", "<device><gain>1<x>2</x>3</gain></device>", true);
    row("leaf with text around child elements", "<device><name>a\n <x>b</x>\n <y/>\n c\n</name></device>", true);
    row("unknown element with children", "<device><legacy><gain>5</gain><x/></legacy><gain>4</gain></device>", true);
    row("text beside elements", "<device>loose<gain>4</gain>text</device>", true);
    row("mismatched end tag", "<device><name>x</nam></device>", false);
    row("unclosed element", "<device><name>x</device>", false);
    row("bad name", "<device><1gain>3</1gain></device>", false);
    row("two devices", "<device/><device/>", false);
    row("value the description rejects", "<device><input><inputtype>Bogus</inputtype></input></device>", false);
    row("int that does not parse", "<device><output><delay>x</delay></output></device>", true);
    QTest::newRow("routing connections")
        << declaration + "<configuration preset-type-id=\"7\"><device><output/><output/></device>"
               "<routing-connection><routing-input>1</routing-input><routing-output>2</routing-output>"
               "<routing-gain>0.5</routing-gain><routing-delay>1e-3</routing-delay>"
               "<routing-active>1</routing-active><routing-exclude>0</routing-exclude><extra/></routing-connection>"
               "</configuration>"
        << true;
    QTest::newRow("routing number that does not parse")
        << declaration + "<configuration preset-type-id=\"7\"><device/><routing-connection><routing-input>one"
               "</routing-input></routing-connection></configuration>"
        << false;
    // Markup after the end of the document element is not looked at, so broken tags there do no
    // harm. Bytes that are not UTF-8 do, even in that place, as the next row expects.
    QTest::newRow("text after the document element")
        << start + "<device/>" + end + "trailing <garbage" << true;
    QTest::newRow("invalid UTF-8 after the document element")
        << start + "<device/>" + end + "\xc0\xc0<garbage" << false;
    QTest::newRow("type id with leading zeros")
        << declaration + "<configuration preset-type-id=\"0042\"><device/></configuration>" << true;
    QTest::newRow("empty document element")
        << declaration + "<configuration preset-type-id=\"42\"/>" << false;
    QTest::newRow("second attribute")
        << declaration + "<configuration preset-type-id=\"42\" x=\"1\"><device/></configuration>" << true;
    QTest::newRow("unknown type id")
        << declaration + "<configuration preset-type-id=\"43\"><device/></configuration>" << false;
    // The temporary unique_ptr lives to the end of the full expression, long enough for
    // writeToArray(), and then deletes the preset. m_orv is set by now because initTestCase() runs
    // before the data slots.
    QTest::newRow("maximal ORV preset")
        << PresetXmlWriter::writeToArray(*std::unique_ptr<DevicePreset>(makeMaximalPreset(m_orv.get(), 6500)))
        << true;
}

void TestPresetXml::buffersAndFilesReadAlike()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, readable);
    compareBufferAndFile(document);
    QCOMPARE(std::unique_ptr<DevicePreset>(load(document)) != nullptr, readable);
}

void TestPresetXml::damagedDocumentsReadAlike()
{
    // Cut short and with single bytes changed, a written document reads
    // from a buffer as from a file: plain or not, broken or not.
    std::unique_ptr<DevicePreset> preset(editedPreset());
    const QByteArray document = PresetXmlWriter::writeToArray(*preset);
    // Begins with the empty document and cuts after each fifth byte, which lands in the
    // declaration, in tags, in indentation and in values.
    for (int length = 0; length < document.size(); length += 5)
        compareBufferAndFile(document.left(length));
    QRandomGenerator random(34);
    // Markup characters, quotes, blanks, line breaks, plain characters and 0x80, which is not
    // valid UTF-8 by itself. Some hits leave the document readable and others do not. No
    // particular outcome is demanded, just the same one on both routes.
    const QByteArray replacements("<>/&;\"' \n\rax1\x80");
    for (int i = 0; i < 300; ++i) {
        // Starts from the intact document again, so that one byte at most differs and damage does
        // not add up.
        QByteArray damaged = document;
        damaged[random.bounded(damaged.size())] = replacements.at(random.bounded(replacements.size()));
        compareBufferAndFile(damaged);
    }
}

void TestPresetXml::deviceThatCannotBeOpened()
{
    QFile missing(QStringLiteral("/nonexistent-folder/preset.xml"));
    // One registration covers one message, so it is repeated before the second attempt. The -3
    // sets a device that cannot be opened apart from a document without a type id, which gives -1.
    QTest::ignoreMessage(QtWarningMsg, "Failed to open inputStream for reading");
    PresetXmlReader reader(&missing);
    QCOMPARE(reader.presetTypeId(), -3);
    QTest::ignoreMessage(QtWarningMsg, "Failed to open inputStream for reading");
    QVERIFY(!PresetXmlReader::loadPreset(&missing, &m_repo));
}

void TestPresetXml::loadsIntoParent()
{
    QObject parent;
    // No unique_ptr here: the preset belongs to parent, which deletes it at the end of the test.
    DevicePreset *preset = load(readAll(fixturePath("golden-routing.xml")), &parent);
    QVERIFY(preset);
    QCOMPARE(preset->parent(), &parent);
    QCOMPARE(preset->presetTypeId(), 7);
    // The matching entry in writesGoldenRoutingConnections() is 0.1234567, of which the document
    // keeps six significant digits.
    QCOMPARE(preset->routingMatrix()->entry(0, 1).gain(), 0.123457);
    QVERIFY(preset->routingMatrix()->entry(0, 0).isActive());
    // Reading an opened device works as well, from its start.
    QFile file(fixturePath("golden-routing.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Leaves the position inside the XML declaration. Reading on from there would meet a broken
    // document, so the load succeeds just if the reader goes back to the start.
    file.read(10);
    std::unique_ptr<DevicePreset> again(PresetXmlReader::loadPreset(&file, &m_repo));
    QVERIFY(again);
    QCOMPARE(PresetXmlWriter::writeToArray(*again), readAll(fixturePath("golden-routing.xml")));
}

void TestPresetXml::builtinMaximalOrvPresetRoundTrip()
{
    std::unique_ptr<DevicePreset> preset(makeMaximalPreset(m_orv.get(), 6500));
    // An index of -1 stands for all items at that level, so the counts multiply: 6 outputs with 20
    // filters give 120, and 6 with 10 filters under crossover-fir give 60.
    QCOMPARE(preset->findItems({addr({"device", "input", -1})}).size(), 8);
    QCOMPARE(preset->findItems({addr({"device", "output", -1, "eq", -1})}).size(), 6 * 20);
    QCOMPARE(preset->findItems({addr({"device", "output", -1, "crossover-fir", "eq", -1})}).size(), 6 * 10);
    const QByteArray document = PresetXmlWriter::writeToArray(*preset);
    // The description comes without a routing matrix, so no connection may appear in the document.
    QVERIFY(!document.contains("routing-connection"));

    // As the project database keeps it: enciphered, then deciphered and read.
    const QByteArray key(defaultCipherKeyText);
    const QByteArray stored = AesCrypt::encrypt(document, key);
    // The deciphered bytes go straight to the reader, so anything the two cipher steps changed in
    // the document would have to get past the load and the comparisons below.
    std::unique_ptr<DevicePreset> read(load(AesCrypt::decrypt(stored, key)));
    QVERIFY(read);
    QCOMPARE(read->presetTypeId(), 6500);
    QCOMPARE(dumpTree(read->rootItem()), dumpTree(preset->rootItem()));
    QCOMPARE(variantToFloatVector(read->value(addr({"device", "output", 5, "fir"}))).size(), 2048);
    QCOMPARE(PresetXmlWriter::writeToArray(*read), document);
    QVERIFY(read->findIssues().isEmpty());
}

void TestPresetXml::builtinOrvRefusesNineInputs()
{
    QByteArray document = "<configuration preset-type-id=\"6500\"><device>";
    // The gains 0 to 8 number the inputs. This lets the ninth be cut out by its text further down,
    // and input 7 be recognised by its gain of 7.
    for (int i = 0; i < 9; ++i)
        document += "<input><gain>" + QByteArray::number(i) + "</gain></input>";
    document += "</device></configuration>";
    // The refusal is expected to log twice, once about the item and once about the failed load,
    // and both messages have to be registered before load() runs.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Item xmlTag:")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to readSubTree \\(TreeItemError\\):")));
    QVERIFY(!load(document));
    document.replace("<input><gain>8</gain></input>", "");
    std::unique_ptr<DevicePreset> eight(load(document));
    QVERIFY(eight);
    QCOMPARE(eight->value(addr({"device", "input", 7, "gain"})).toDouble(), 7.0);
    // The document holds no output at all, yet one is expected, because the tree is filled up to
    // the minimum the description asks for.
    QCOMPARE(eight->outputCount(), 1);
}

void TestPresetXml::builtinVt3VoidInputLeaf()
{
    DevicePreset preset(m_vt3.get());
    preset.setPresetTypeId(2000);
    const QByteArray document = PresetXmlWriter::writeToArray(preset);
    // The input is a void leaf in this description, so it is written as an empty element on one
    // line, where an item with a value takes three. The eight blanks are two levels of four:
    // configuration, then device.
    QVERIFY(document.contains("\n        <input/>\n"));
    std::unique_ptr<DevicePreset> read(load(document));
    QVERIFY(read);
    QCOMPARE(dumpTree(read->rootItem()), dumpTree(preset.rootItem()));
}

// Runs the tests with a QCoreApplication and no GUI, which is enough for the QProcess and the
// posted events used above.
QTEST_GUILESS_MAIN(TestPresetXml)
#include "tst_presetxml.moc"
