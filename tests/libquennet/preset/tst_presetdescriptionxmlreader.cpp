/*
 * Feeds small XML documents, a fixture file and five resource documents to
 * PresetDescriptionXmlReader and checks the PresetDescription that results. Tests with their own
 * XML build a body with properties() and pass it through readBody() to readDocument(), then look
 * at the returned ReadResult. That struct keeps the description together with the root tag and
 * matrix flag, which the reader holds itself. Documents that must end in a crash are kept apart as
 * named fatal cases for runFatalCase(). Expected log output is registered ahead of the read, since
 * QtTest fails a test whose registered message does not arrive.
 */
#include "builtinresources.h"
#include "descriptiondump.h"
#include "fatalcase.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "presetdescriptionxmlreader.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QXmlStreamWriter>
#include <QtTest>

#include <memory>

namespace {

// Owns the description, so it can be checked after the reader that filled it is gone. The
// description also counts when ok is false: failures() looks up an item read before the document
// broke off.
struct ReadResult
{
    bool ok = false;
    std::unique_ptr<PresetDescription> description;
    QString rootItemTag;
    bool routingMatrix = true;
};

// Does not judge the outcome: the caller has to check ok before relying on the items. Root tag and
// flag are fetched here because the reader does not outlive the call.
ReadResult readDocument(const QByteArray &document)
{
    ReadResult result;
    // The reader gets a raw pointer, so the description sits on the heap, where its address stays
    // the same when the result is handed to the caller.
    result.description = std::make_unique<PresetDescription>();
    QBuffer buffer;
    buffer.setData(document);
    buffer.open(QIODevice::ReadOnly);
    PresetDescriptionXmlReader reader(result.description.get());
    result.ok = reader.read(&buffer);
    result.rootItemTag = reader.rootItemTag();
    result.routingMatrix = reader.hasRoutingMatrix();
    return result;
}

ReadResult readBody(const QByteArray &body)
{
    return readDocument("<configuration>" + body + "</configuration>");
}

// Wraps the properties of one item. Their order counts, as propertyOrder() shows, so callers put
// name and tag before the type and the other properties after it.
QByteArray properties(const QByteArray &inner)
{
    return "<tree-item-properties>" + inner + "</tree-item-properties>";
}

// The document without white space between elements, comments, attributes and
// the meaningless "step" and "exportable" properties.
QByteArray stripped(const QByteArray &document)
{
    // Rebuilds the document token by token. Attributes and comments vanish because just element
    // names and text are written, and the writer adds no line breaks, as its automatic formatting
    // is off by default.
    QXmlStreamReader in(document);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    // Counts the open elements inside a dropped property, its own included. For a step element
    // with one child it runs 1, 2, 1, 0. The end tag that brings it to 0 is dropped as well, which
    // keeps the output balanced.
    int skipDepth = 0;
    while (!in.atEnd()) {
        in.readNext();
        if (skipDepth > 0) {
            if (in.isStartElement())
                ++skipDepth;
            else if (in.isEndElement())
                --skipDepth;
            continue;
        }
        if (in.isStartElement()) {
            if (in.name() == QLatin1String("step") || in.name() == QLatin1String("exportable")) {
                skipDepth = 1;
                continue;
            }
            writer.writeStartElement(in.name().toString());
        } else if (in.isEndElement()) {
            writer.writeEndElement();
        } else if (in.isCharacters() && !in.isWhitespace()) {
            writer.writeCharacters(in.text().toString());
        }
    }
    // atEnd() also turns true on a parse error, so a broken input would end the loop early and
    // look like a short document. The assertion tells the two apart in builds that keep it.
    Q_ASSERT(!in.hasError());
    return out;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Shared by the layout test, the built-in document test and the speed test. The list is static, so
// the reference stays valid while callers loop over it. The speed test's message states its length
// in words and has to change with it.
const QStringList &builtinPaths()
{
    static const QStringList paths{QStringLiteral(":/config"), QStringLiteral(":/vmconfig"),
                                   QStringLiteral(":/userconfig"), QStringLiteral(":/wmbrconfig"),
                                   QStringLiteral(":/vt3config")};
    return paths;
}

// Documents whose family element is wrong in a way that ends the process. The first has a child
// with no parent before it, the second a child with a count but no tag, the third a child b for
// which no properties block exists. The names are repeated in fatalFamilyErrors_data() and must be
// spelled alike there.
FatalCases fatalCases()
{
    return {
        {QStringLiteral("child-before-parent"),
         [] { readBody(properties("<name>A</name><xml-tag>a</xml-tag><type>void</type>")
                       + "<family><child><xml-tag>a</xml-tag></child></family>"); }},
        {QStringLiteral("child-without-tag"),
         [] { readBody(properties("<name>A</name><xml-tag>a</xml-tag><type>void</type>")
                       + "<family><parent>a</parent><child><min-elements>0</min-elements></child></family>"); }},
        {QStringLiteral("rule-refused"),
         [] { readBody(properties("<name>A</name><xml-tag>a</xml-tag><type>void</type>")
                       + "<family><parent>a</parent><child><xml-tag>b</xml-tag></child></family>"); }},
    };
}

} // namespace

// QtTest runs the private slots in the order declared here and calls a slot ending in _data ahead
// of the test of the same name to get its rows. A failed QVERIFY or QCOMPARE returns from the
// slot, so later lines may build on earlier checks.
class TestPresetDescriptionXmlReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void basicDocument();
    void layoutAndMeaninglessPartsChangeNothing_data();
    void layoutAndMeaninglessPartsChangeNothing();
    void propertyOrder();
    void routingMatrixFlag_data();
    void routingMatrixFlag();
    void childCounts();
    void valueLists();
    void defaults_data();
    void defaults();
    void numbers();
    void typeNames();
    void familyTolerance();
    void failures();
    void fatalFamilyErrors_data();
    void fatalFamilyErrors();
    void builtinDocuments_data();
    void builtinDocuments();
    void builtinReadingIsFast();
};

// Comes before the other slots, the _data ones included, as the tests below open resource paths.
void TestPresetDescriptionXmlReader::initTestCase()
{
    initBuiltinDescriptions();
}

// Compares the fixture file property by property, so a change to that file has to be carried over
// here. The items land in the description, while root tag and matrix flag are asked from the
// reader.
void TestPresetDescriptionXmlReader::basicDocument()
{
    PresetDescription pd;
    PresetDescriptionXmlReader reader(&pd);
    QVERIFY(reader.readFile(QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-basic.xml")));
    QCOMPARE(reader.rootItemTag(), QStringLiteral("configuration"));
    QVERIFY(!reader.hasRoutingMatrix());
    // The list comparison depends on the order: the expected tags stand alphabetically.
    QCOMPARE(pd.itemDescriptions().keys(),
             (QStringList{"active", "configuration", "device", "fir", "gain", "mode", "name", "output", "taps"}));

    const TreeItemDescription *gain = pd.itemDescription(QStringLiteral("gain"));
    QCOMPARE(gain->name(), QStringLiteral("Gain"));
    QCOMPARE(gain->type(), int(QMetaType::Double));
    QCOMPARE(gain->unit(), QStringLiteral("dB"));
    QCOMPARE(gain->min(), -80.0);
    QCOMPARE(gain->max(), 20.0);
    QCOMPARE(gain->defaultValue(), QVariant(-3.5));
    QCOMPARE(gain->transformFactor(), 10.0);
    QCOMPARE(gain->transformOffset(), 800.0);

    const TreeItemDescription *mode = pd.itemDescription(QStringLiteral("mode"));
    QCOMPARE(mode->type(), int(TreeItemDescription::EnumType));
    QCOMPARE(mode->valueList(), (QStringList{"Off", "On", "Auto"}));
    // Alternative texts map to an index in the value list: on-old gives 1, the place of On in Off,
    // On, Auto. The default, in contrast, is kept as the text On.
    QCOMPARE(mode->alternativeValues(), (QMap<QString, int>{{"on-old", 1}}));
    QCOMPARE(mode->defaultValue(), QVariant(QStringLiteral("On")));

    QCOMPARE(pd.itemDescription(QStringLiteral("name"))->defaultValue(), QVariant(QStringLiteral("Unnamed device")));
    QCOMPARE(pd.itemDescription(QStringLiteral("taps"))->defaultValue(), QVariant(512));
    QCOMPARE(pd.itemDescription(QStringLiteral("active"))->defaultValue(), QVariant(true));
    const TreeItemDescription *fir = pd.itemDescription(QStringLiteral("fir"));
    QCOMPARE(fir->type(), QMetaType::type("FloatVector"));
    QCOMPARE(fir->defaultValue().userType(), floatVectorMetaTypeId());

    const TreeItemDescription *output = pd.itemDescription(QStringLiteral("output"));
    QStringList order;
    // Turns a rule into text such as "active 0..1", so that one list comparison covers the
    // children, their order and both limits.
    for (const ChildRule &rule : output->childRules())
        order << QStringLiteral("%1 %2..%3").arg(rule.child->xmlTag()).arg(rule.minElements).arg(rule.maxElements);
    QCOMPARE(order, (QStringList{"gain 1..1", "mode 1..1", "active 0..1", "fir 0..1", "taps 1..1"}));
    QCOMPARE(pd.maxChildren(QStringLiteral("device"), QStringLiteral("output")), 6);
    // A tag without a description is expected to give a null pointer.
    QVERIFY(!pd.itemDescription(QStringLiteral("hidden")));
}

void TestPresetDescriptionXmlReader::layoutAndMeaninglessPartsChangeNothing_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("fixture") << QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-basic.xml");
    for (const QString &path : builtinPaths())
        QTest::newRow(qPrintable(path)) << path;
}

void TestPresetDescriptionXmlReader::layoutAndMeaninglessPartsChangeNothing()
{
    QFETCH(QString, path);
    const QByteArray original = fileContents(path);
    QVERIFY(!original.isEmpty());
    const QByteArray compact = stripped(original);
    // stripped() does not trim texts, so a line break inside a value would survive it. This check
    // therefore also requires the values themselves to stand on one line.
    QVERIFY(!compact.contains("\n"));
    const ReadResult a = readDocument(original);
    const ReadResult b = readDocument(compact);
    QVERIFY(a.ok);
    QVERIFY(b.ok);
    // readDocument() leaves these two in the result and does not set them in the description, so
    // both sides get them before the dumps are taken.
    a.description->setRootItemTag(a.rootItemTag);
    a.description->setHasRoutingMatrix(a.routingMatrix);
    b.description->setRootItemTag(b.rootItemTag);
    b.description->setHasRoutingMatrix(b.routingMatrix);
    QCOMPARE(dumpDescription(*b.description), dumpDescription(*a.description));
}

// The expectations describe a reader that creates a description at the type, from the name and tag
// seen so far. notype has no type and nameless no name, so neither exists, and the unit of early
// comes too soon and is lost. In late, a name, tag or type repeated after the first type changes
// nothing, while the second min replaces the first: 2, not 1.
void TestPresetDescriptionXmlReader::propertyOrder()
{
    const ReadResult r = readBody(
        properties("<name>No type</name><xml-tag>notype</xml-tag><default-value>5</default-value>")
        + properties("<name>Early</name><xml-tag>early</xml-tag><unit>dB</unit><type>double</type>")
        + properties("<name>Late</name><xml-tag>late</xml-tag><type>double</type><unit>dB</unit>"
                     "<xml-tag>renamed</xml-tag><name>Renamed</name><type>int</type><min>1</min><min>2</min>")
        + properties("<xml-tag>nameless</xml-tag><type>int</type>")
        + properties("<name>Duplicate</name><xml-tag>late</xml-tag><type>bool</type><max>9</max>"));
    QVERIFY(r.ok);
    QVERIFY(!r.description->itemDescription(QStringLiteral("notype")));
    QVERIFY(!r.description->itemDescription(QStringLiteral("nameless")));
    QVERIFY(r.description->itemDescription(QStringLiteral("early"))->unit().isEmpty());
    const TreeItemDescription *late = r.description->itemDescription(QStringLiteral("late"));
    QCOMPARE(late->unit(), QStringLiteral("dB"));
    QCOMPARE(late->name(), QStringLiteral("Late"));
    QCOMPARE(late->type(), int(QMetaType::Double));
    QCOMPARE(late->min(), 2.0);
    // A second block for a known tag fills the first description.
    QCOMPARE(late->max(), 9.0);
    QVERIFY(!r.description->itemDescription(QStringLiteral("renamed")));
    // Five blocks leave two descriptions, early and late, because the last block went into late.
    QCOMPARE(r.description->itemDescriptions().size(), 2);
}

// The beginning of the text decides, without trimming or ignoring case: trueish counts as true,
// while a leading blank or a capital T gives false. With no element at all the flag stays true.
void TestPresetDescriptionXmlReader::routingMatrixFlag_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("flag");
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("false") << QByteArray("<routing-matrix>false</routing-matrix>") << false;
    QTest::newRow("true") << QByteArray("<routing-matrix>true</routing-matrix>") << true;
    QTest::newRow("begins with true") << QByteArray("<routing-matrix>trueish</routing-matrix>") << true;
    QTest::newRow("blank before true") << QByteArray("<routing-matrix> true</routing-matrix>") << false;
    QTest::newRow("capital") << QByteArray("<routing-matrix>True</routing-matrix>") << false;
}

void TestPresetDescriptionXmlReader::routingMatrixFlag()
{
    QFETCH(QByteArray, body);
    // The root item follows the flag element, so the last check also shows that reading went on
    // after it.
    const ReadResult r = readBody(body + "<root-item>configuration</root-item>");
    QVERIFY(r.ok);
    QTEST(r.routingMatrix, "flag");
    QCOMPARE(r.rootItemTag, QStringLiteral("configuration"));
}

// A limit that is not given counts as 1: a gets 1..1, and b with a minimum of 0 gets 0..1. For c
// the maximum x is no number and becomes 0, not the default, which gives 1..0. Limits may stand
// before or after the tag of the child.
void TestPresetDescriptionXmlReader::childCounts()
{
    const ReadResult r = readBody(
        properties("<name>P</name><xml-tag>p</xml-tag><type>void</type>")
        + properties("<name>A</name><xml-tag>a</xml-tag><type>bool</type>")
        + properties("<name>B</name><xml-tag>b</xml-tag><type>int</type>")
        + properties("<name>C</name><xml-tag>c</xml-tag><type>int</type>")
        + "<family><parent>p</parent>"
          "<child><xml-tag>a</xml-tag></child>"
          "<child><min-elements>0</min-elements><xml-tag>b</xml-tag></child>"
          "<child><bits>3</bits><xml-tag>c</xml-tag><max-elements>x</max-elements></child>"
          "</family>");
    QVERIFY(r.ok);
    const QList<ChildRule> rules = r.description->itemDescription(QStringLiteral("p"))->childRules();
    QCOMPARE(rules.size(), 3);
    QCOMPARE(rules.at(0).minElements, 1);
    QCOMPARE(rules.at(0).maxElements, 1);
    QCOMPARE(rules.at(1).minElements, 0);
    QCOMPARE(rules.at(1).maxElements, 1);
    QCOMPARE(rules.at(2).child->xmlTag(), QStringLiteral("c"));
    QCOMPARE(rules.at(2).minElements, 1);
    QCOMPARE(rules.at(2).maxElements, 0);
}

void TestPresetDescriptionXmlReader::valueLists()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("alt-value.*early.*before any value.*Ignoring")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("alt-value.*lonely.*before any value.*Ignoring")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unknown element in value list: \"item\" \"X\" Ignoring.")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unknown element in value list: \"Value9\"")));
    // In e, early has no value before it and is dropped. A takes index 0 and a1 maps to 0, item is
    // refused, B takes index 1, b1 maps to 1, and the second a1 moves that text from 0 to 1.
    // Value9 with its capital V is refused, while valueB shows that the ending need not be a
    // number.
    const ReadResult r = readBody(
        properties("<name>E</name><xml-tag>e</xml-tag><type>enum</type><value-list>"
                   "<alt-value>early</alt-value><value0> A </value0><alt-value>a1</alt-value>"
                   "<item>X</item><valueB>B</valueB><alt-value>b1</alt-value><alt-value>a1</alt-value>"
                   "<Value9>no</Value9></value-list>")
        + properties("<name>O</name><xml-tag>o</xml-tag><type>enum</type><value-list>"
                     "<alt-value>lonely</alt-value></value-list>"));
    QVERIFY(r.ok);
    const TreeItemDescription *e = r.description->itemDescription(QStringLiteral("e"));
    QCOMPARE(e->valueList(), (QStringList{"A", "B"}));
    QCOMPARE(e->alternativeValues(), (QMap<QString, int>{{"a1", 1}, {"b1", 1}}));
    // An alternative text by itself does not make a value list.
    const TreeItemDescription *o = r.description->itemDescription(QStringLiteral("o"));
    QVERIFY(!o->hasValueList());
    QVERIFY(o->alternativeValues().isEmpty());
}

// An invalid QVariant stands for "no default". Numbers that do not parse give that, whereas a bool
// becomes a valid false for True and for a true with a blank in front. Numbers accept blanks
// around them, and text and enum values are trimmed.
void TestPresetDescriptionXmlReader::defaults_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("int") << QByteArray("int") << QByteArray(" 42 ") << QVariant(42);
    QTest::newRow("int with letters") << QByteArray("int") << QByteArray("12abc") << QVariant();
    QTest::newRow("double") << QByteArray("double") << QByteArray(" -0.25\n") << QVariant(-0.25);
    QTest::newRow("double no number") << QByteArray("double") << QByteArray("x") << QVariant();
    QTest::newRow("bool true") << QByteArray("bool") << QByteArray("true") << QVariant(true);
    QTest::newRow("bool capital") << QByteArray("bool") << QByteArray("True") << QVariant(false);
    QTest::newRow("bool blank first") << QByteArray("bool") << QByteArray(" true") << QVariant(false);
    QTest::newRow("text trimmed") << QByteArray("QString") << QByteArray("  a b ") << QVariant(QStringLiteral("a b"));
    QTest::newRow("enum trimmed") << QByteArray("enum") << QByteArray(" Off ") << QVariant(QStringLiteral("Off"));
    QTest::newRow("void unsupported") << QByteArray("void") << QByteArray("x") << QVariant();
}

void TestPresetDescriptionXmlReader::defaults()
{
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, text);
    QFETCH(QVariant, value);
    // Just the void row may register the message, since the other rows would fail waiting for it.
    // The 43 is the numeric id of the void type as the message prints it.
    if (type == "void")
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^readData called for unsupported type 43 : \"default-value\" \"x\"")));
    const ReadResult r = readBody(properties("<name>X</name><xml-tag>x</xml-tag><type>" + type
                                             + "</type><default-value>" + text + "</default-value>"));
    QVERIFY(r.ok);
    const QVariant def = r.description->itemDescription(QStringLiteral("x"))->defaultValue();
    // Validity and type are compared first because QVariant equality may convert: the text 42
    // could pass for the int 42.
    QCOMPARE(def.isValid(), value.isValid());
    QCOMPARE(def.userType(), value.userType());
    QCOMPARE(def, value);
}

// Text that is no number is read as 0, as with abc and none, and 1e3 between blanks as 1000. The
// offset behaves differently from the factor and the limits: 0.5 is expected to come out as 0,
// while -1200 is kept.
void TestPresetDescriptionXmlReader::numbers()
{
    const ReadResult r = readBody(properties(
        "<name>X</name><xml-tag>x</xml-tag><type>double</type><min>abc</min><max> 1e3 </max>"
        "<transform-factor>none</transform-factor><transform-offset>0.5</transform-offset>")
        + properties("<name>Y</name><xml-tag>y</xml-tag><type>double</type><transform-offset>-1200</transform-offset>"));
    QVERIFY(r.ok);
    const TreeItemDescription *x = r.description->itemDescription(QStringLiteral("x"));
    QCOMPARE(x->min(), 0.0);
    QCOMPARE(x->max(), 1000.0);
    QCOMPARE(x->transformFactor(), 0.0);
    QCOMPARE(x->transformOffset(), 0.0);
    QCOMPARE(r.description->itemDescription(QStringLiteral("y"))->transformOffset(), -1200.0);
}

// An unknown type name is logged, yet the item still gets a description, with UnknownType as its
// type, and the read succeeds.
void TestPresetDescriptionXmlReader::typeNames()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Unknown type in Config file: \"Complex\"")));
    const ReadResult r = readBody(properties("<name>U</name><xml-tag>u</xml-tag><type>Complex</type>")
                                  + properties("<name>P</name><xml-tag>p</xml-tag><type>QPointF</type>"));
    QVERIFY(r.ok);
    QCOMPARE(r.description->itemDescription(QStringLiteral("u"))->type(), int(QMetaType::UnknownType));
    QCOMPARE(r.description->itemDescription(QStringLiteral("p"))->type(), int(QMetaType::QPointF));
}

// helper and sibling are passed over with all they contain, so the nested child x must not reach
// the rules of p, which end up with a alone. A family with a parent and no child is accepted and
// adds nothing.
void TestPresetDescriptionXmlReader::familyTolerance()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Unknown element tag in family: \"sibling\"")));
    const ReadResult r = readBody(
        properties("<name>P</name><xml-tag>p</xml-tag><type>void</type>")
        + properties("<name>A</name><xml-tag>a</xml-tag><type>int</type>")
        + "<family><helper><reference>p</reference><bytes>2</bytes></helper>"
          "<parent>p</parent><sibling><child><xml-tag>x</xml-tag></child></sibling>"
          "<child><xml-tag>a</xml-tag></child></family>"
          "<family><parent>a</parent></family>");
    QVERIFY(r.ok);
    QCOMPARE(r.description->itemDescription(QStringLiteral("p"))->childRules().size(), 1);
}

void TestPresetDescriptionXmlReader::failures()
{
    // Malformed XML: false, and what was read before the error stays.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to read config:")));
    // The family's end tag arrives while the parent element is still open, after the block for a
    // is complete.
    const ReadResult broken = readBody(properties("<name>A</name><xml-tag>a</xml-tag><type>int</type>")
                                       + "<family><parent>a</family>");
    QVERIFY(!broken.ok);
    QVERIFY(broken.description->itemDescription(QStringLiteral("a")));

    // Well-formed XML without a configuration element fails too. The next case has that element
    // one level further down and is read.
    const ReadResult noConfiguration = readDocument("<other><root-item>x</root-item></other>");
    QVERIFY(!noConfiguration.ok);

    const ReadResult nested = readDocument("<outer><configuration><root-item>x</root-item></configuration></outer>");
    QVERIFY(nested.ok);
    QCOMPARE(nested.rootItemTag, QStringLiteral("x"));

    PresetDescription pd;
    PresetDescriptionXmlReader reader(&pd);
    QTest::ignoreMessage(QtCriticalMsg, "Could not open configXml file for reading.");
    QVERIFY(!reader.readFile(QStringLiteral(SORVANE_TEST_DATA_DIR "/no-such-file.xml")));

    // One call is expected to log two messages: the parse error and the report that the file could
    // not be read.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to read config:")));
    QTest::ignoreMessage(QtWarningMsg, "Reader could not read file.");
    QVERIFY(!reader.readFile(QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-malformed.xml")));
}

void TestPresetDescriptionXmlReader::fatalFamilyErrors_data()
{
    QTest::addColumn<QString>("fatalCase");
    QTest::addColumn<QString>("message");
    QTest::newRow("child before parent") << "child-before-parent"
                                         << "Error in config file: <child> in <family> defined before <parent>.";
    QTest::newRow("child without tag") << "child-without-tag" << "Error in config file: <child> of a has no <xml-tag>.";
    QTest::newRow("rule refused") << "rule-refused" << "Error in config file: Can't add <child> b to <parent> a.";
}

// The message is checked as well as the crash, because a crash for another reason would pass the
// first check alone.
void TestPresetDescriptionXmlReader::fatalFamilyErrors()
{
    QFETCH(QString, fatalCase);
    QFETCH(QString, message);
    const FatalCaseResult result = runFatalCase(fatalCase);
    QVERIFY2(result.crashed, qPrintable(result.output));
    QVERIFY2(result.output.contains(message), qPrintable(result.output));
}

void TestPresetDescriptionXmlReader::builtinDocuments_data()
{
    QTest::addColumn<QString>("path");
    for (const QString &path : builtinPaths())
        QTest::newRow(qPrintable(path)) << path;
}

// Goes through PresetDescription::readFile(), after which root tag and matrix flag are asked from
// the description and not from a reader.
void TestPresetDescriptionXmlReader::builtinDocuments()
{
    QFETCH(QString, path);
    PresetDescription pd;
    QString error;
    QVERIFY2(pd.readFile(path, &error), qPrintable(error));
    QCOMPARE(pd.rootItemTag(), QStringLiteral("configuration"));
    QVERIFY(!pd.hasRoutingMatrix());
    QVERIFY(!pd.name().isEmpty());
    QVERIFY(pd.itemDescription(QStringLiteral("device")));
    QVERIFY(pd.isValidAddress(deviceAddress()));
    // Every default the description gives is accepted by its own cleaning.
    for (const TreeItemDescription *d : pd.itemDescriptions()) {
        // Items without a default or without a value list are left out, as there is no text to
        // look up or no list to look in.
        if (d->defaultValue().isValid() && d->hasValueList())
            QVERIFY2(d->valueList().contains(d->cleanData(d->defaultValue()).toString()), qPrintable(d->xmlTag()));
    }
    // The family's minimal tree can be built from it.
    const TreeItem root(pd.itemDescription(pd.rootItemTag()), true);
    QCOMPARE(root.childCount(QStringLiteral("device")), 1);
}

// Measures wall-clock time for creating, reading and destroying the descriptions. The limit of 500
// ms holds for the sum, about 100 ms for one document. The figure is logged too, so the margin can
// be seen when the test passes.
void TestPresetDescriptionXmlReader::builtinReadingIsFast()
{
    // Every start reads all five documents.
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : builtinPaths()) {
        PresetDescription pd;
        QVERIFY(pd.readFile(path));
    }
    const qint64 ms = timer.elapsed();
    qInfo() << "five built-in descriptions read in" << ms << "ms";
    QVERIFY2(ms < 500, qPrintable(QString::number(ms)));
}

SORVANE_TEST_MAIN_WITH_FATAL_CASES(TestPresetDescriptionXmlReader, fatalCases)
#include "tst_presetdescriptionxmlreader.moc"
