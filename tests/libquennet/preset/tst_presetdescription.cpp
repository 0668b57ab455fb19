/*
 * Exercises PresetDescription and the free functions that search a TreeItem tree, using Qt Test.
 * Loading is checked from XML files under the test data directory, both through the constructor,
 * which ends the program on failure, and through readFile, which returns false. Rules and
 * addresses are checked on descriptions built by hand or by makeTestDescription. The tree tests
 * build a root TreeItem from the "configuration" description and then change it step by step, so
 * the order of their statements matters.
 */
#include "fatalcase.h"
#include "presetdescription.h"
#include "testdescriptions.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "treeitemsearch.h"

#include <QtTest>

#include <limits>
#include <memory>

namespace {

const QString basicPath = QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-basic.xml");

// Maps a case name to code expected to end the process. The names are the link to
// unloadableFileEndsProgram_data: a row there must spell the same name, or runFatalCase is asked
// for a case that isn't in this table.
FatalCases fatalCases()
{
    return {
        {QStringLiteral("missing-file"), [] { PresetDescription pd(QStringLiteral(SORVANE_TEST_DATA_DIR "/absent.xml")); }},
        {QStringLiteral("empty-root"), [] { PresetDescription pd(QStringLiteral(SORVANE_TEST_DATA_DIR "/description-no-root.xml")); }},
        {QStringLiteral("malformed"), [] { PresetDescription pd(QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-malformed.xml")); }},
    };
}

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of the
// matching _data slot, if there is one.
class TestPresetDescription : public QObject
{
    Q_OBJECT

private slots:
    void constructFromFile();
    void unloadableFileEndsProgram_data();
    void unloadableFileEndsProgram();
    void readFileReportsFailure_data();
    void readFileReportsFailure();
    void addItemDescriptionKeepsFirst();
    void addChildRule();
    void maxChildren_data();
    void maxChildren();
    void isValidAddress_data();
    void isValidAddress();
    void recommendedRange();
    void findItemsIfPreOrder();
    void activeFirTapCount();
    void noItemActive();
};

void TestPresetDescription::constructFromFile()
{
    const PresetDescription pd(basicPath);
    QCOMPARE(pd.rootItemTag(), QStringLiteral("configuration"));
    QCOMPARE(pd.name(), QStringLiteral("Test generic"));
    QVERIFY(!pd.hasRoutingMatrix());
    QCOMPARE(pd.itemDescriptions().size(), 9);

    // A default-constructed description has no name but does have a routing matrix, so the false
    // value above comes from loading the file and not from the default.
    const PresetDescription empty;
    QVERIFY(empty.name().isEmpty());
    QVERIFY(empty.hasRoutingMatrix());
}

void TestPresetDescription::unloadableFileEndsProgram_data()
{
    QTest::addColumn<QString>("fatalCase");
    QTest::newRow("no file") << "missing-file";
    QTest::newRow("empty root item") << "empty-root";
    QTest::newRow("malformed") << "malformed";
}

void TestPresetDescription::unloadableFileEndsProgram()
{
    QFETCH(QString, fatalCase);
    const FatalCaseResult result = runFatalCase(fatalCase);
    QVERIFY2(result.crashed, qPrintable(result.output));
    // A crash alone could have another cause, so the message is matched too, which ties the exit
    // to the failed load.
    QVERIFY2(result.output.contains(QStringLiteral("Failed to load device configuration (fax) file.")),
             qPrintable(result.output));
}

void TestPresetDescription::readFileReportsFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no file") << QStringLiteral(SORVANE_TEST_DATA_DIR "/absent.xml");
    QTest::newRow("empty root item") << QStringLiteral(SORVANE_TEST_DATA_DIR "/description-no-root.xml");
    QTest::newRow("malformed") << QStringLiteral(SORVANE_TEST_DATA_DIR "/reader-malformed.xml");
}

void TestPresetDescription::readFileReportsFailure()
{
    QFETCH(QString, path);
    PresetDescription pd;
    QString error;
    // These are the same three files as in the fatal cases, but here the caller gets false and an
    // error text that contains the path, and the process carries on.
    QVERIFY(!pd.readFile(path, &error));
    QVERIFY(error.contains(path));
}

void TestPresetDescription::addItemDescriptionKeepsFirst()
{
    PresetDescription pd;
    TreeItemDescription *first = pd.addItemDescription(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
    // The tag "gain" is already taken, so the call returns the existing description and drops the
    // new name and type: it stays "Gain" and Double, and the list keeps one entry.
    TreeItemDescription *second = pd.addItemDescription(QStringLiteral("Other"), QStringLiteral("gain"), QMetaType::Int);
    QCOMPARE(second, first);
    QCOMPARE(first->name(), QStringLiteral("Gain"));
    QCOMPARE(first->type(), int(QMetaType::Double));
    QCOMPARE(pd.itemDescriptions().size(), 1);
}

void TestPresetDescription::addChildRule()
{
    PresetDescription pd;
    pd.addItemDescription(QStringLiteral("A"), QStringLiteral("a"), QMetaType::Void);
    pd.addItemDescription(QStringLiteral("B"), QStringLiteral("b"), QMetaType::Void);
    // A rule is refused when parent and child are the same tag, or when either tag has no
    // description ("c" here). A refused call must leave "a" without child rules; the accepted one
    // also registers a parent on "b".
    QVERIFY(!pd.addChildRule(QStringLiteral("a"), QStringLiteral("a"), 0, 1));
    QVERIFY(!pd.addChildRule(QStringLiteral("a"), QStringLiteral("c"), 0, 1));
    QVERIFY(!pd.addChildRule(QStringLiteral("c"), QStringLiteral("a"), 0, 1));
    QVERIFY(pd.itemDescription(QStringLiteral("a"))->childRules().isEmpty());
    QVERIFY(pd.addChildRule(QStringLiteral("a"), QStringLiteral("b"), 0, 3));
    QCOMPARE(pd.itemDescription(QStringLiteral("b"))->parents().size(), 1);
}

void TestPresetDescription::maxChildren_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("child");
    QTest::addColumn<int>("max");
    QTest::newRow("allowed") << "device" << "output" << 4;
    QTest::newRow("not allowed") << "device" << "eq" << 0;
    // An unknown parent tag gives 0, the same answer as a known pair without a rule, so callers
    // can't tell the two apart by this value.
    QTest::newRow("unknown parent") << "speaker" << "eq" << 0;
}

void TestPresetDescription::maxChildren()
{
    QFETCH(QString, parent);
    QFETCH(QString, child);
    QTEST(makeTestDescription()->maxChildren(parent, child), "max");
}

void TestPresetDescription::isValidAddress_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<bool>("valid");
    // An address is a run of tags, each optionally followed by an index. With a maximum of 4
    // outputs, indexes 0 to 3 are valid and 4 is not; -1 is accepted as a pattern index. The empty
    // address is valid.
    QTest::newRow("empty") << TreeItemAddress() << true;
    QTest::newRow("device") << deviceAddress() << true;
    QTest::newRow("second device") << TreeItemAddress{"device", 1} << false;
    QTest::newRow("output pattern") << TreeItemAddress{"device", "output", -1} << true;
    QTest::newRow("last output") << TreeItemAddress{"device", "output", 3, "eq", 2, "gain"} << true;
    QTest::newRow("output beyond max") << TreeItemAddress{"device", "output", 4} << false;
    QTest::newRow("tag not allowed here") << TreeItemAddress{"device", "eq"} << false;
    QTest::newRow("unknown tag") << TreeItemAddress{"speaker"} << false;
}

void TestPresetDescription::isValidAddress()
{
    QFETCH(TreeItemAddress, address);
    QTEST(makeTestDescription()->isValidAddress(address), "valid");
}

void TestPresetDescription::recommendedRange()
{
    const auto pd = makeTestDescription();
    QCOMPARE(pd->recommendedRange(nullptr, TreeItemAddress{"device", "output", 0, "gain"}), qMakePair(-80.0, 20.0));
    // No "speaker" is described under "device", so the range falls back to the whole span of
    // double. lowest() is needed for the lower end because min() is the smallest positive normal
    // value.
    QCOMPARE(pd->recommendedRange(nullptr, TreeItemAddress{"device", "speaker"}),
             qMakePair(std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()));
    QVERIFY(pd->dependentAddresses(deviceAddress()).isEmpty());
}

void TestPresetDescription::findItemsIfPreOrder()
{
    const auto pd = makeTestDescription();
    // Declared after pd, so it is destroyed first, before the description it was built from. The
    // same order is used in the tests below.
    TreeItem root(pd->itemDescription(QStringLiteral("configuration")), true);
    TreeItem *dev = root.child(QStringLiteral("device"));
    TreeItem *input = dev->child(QStringLiteral("input"), 0);
    TreeItem *eq = input->createChildWithTag(QStringLiteral("eq"));
    TreeItem *output = dev->child(QStringLiteral("output"));

    const auto gains = findItemsIf(&root, [](const TreeItem *item) { return item->xmlTag() == QLatin1String("gain"); });
    // Pre-order means a parent's subtree is finished before its next sibling: the first input's
    // own gain, then the gain inside its eq, and only then the second input's.
    QCOMPARE(gains, (QList<TreeItem *>{input->child(QStringLiteral("gain")), eq->child(QStringLiteral("gain")),
                                       dev->child(QStringLiteral("input"), 1)->child(QStringLiteral("gain")),
                                       output->child(QStringLiteral("gain"))}));
    const auto all = findItemsIf(dev, [](const TreeItem *) { return true; });
    QCOMPARE(all.first(), dev);
    // The start item itself is part of the result. Two items below input come before eq, so if
    // input is at index 1, eq is at 4.
    QCOMPARE(all.indexOf(eq), all.indexOf(input) + 3);
    QVERIFY(findItemsIf(&root, [](const TreeItem *) { return false; }).isEmpty());
}

void TestPresetDescription::activeFirTapCount()
{
    const auto pd = makeTestDescription();
    TreeItem root(pd->itemDescription(QStringLiteral("configuration")), true);
    TreeItem *output = root.child(QStringLiteral("device"))->child(QStringLiteral("output"));
    // The leading :: is required, since the test slot of the same name hides the free function
    // inside the class.
    QCOMPARE(::activeFirTapCount(output), 0);

    TreeItem *first = output->createChildWithTag(QStringLiteral("crossover-fir"));
    first->setChildValue(QStringLiteral("active"), true);
    first->createChildWithTag(QStringLiteral("taps"))->setValue(512);
    TreeItem *second = output->createChildWithTag(QStringLiteral("crossover-fir"));
    second->createChildWithTag(QStringLiteral("taps"))->setValue(256);
    // The second filter has 256 taps but was never set active, so only the first one's 512 count.
    QCOMPARE(::activeFirTapCount(output), 512);

    second->setChildValue(QStringLiteral("active"), true);
    // An active filter without a taps child adds nothing, so the total stays at 512.
    second->removeChildren(QStringLiteral("taps"));
    QCOMPARE(::activeFirTapCount(output), 512);
    // Delivers pending deferred deletions for all objects now, while root and pd still exist,
    // instead of leaving them for a later event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPresetDescription::noItemActive()
{
    const auto pd = makeTestDescription();
    TreeItem root(pd->itemDescription(QStringLiteral("configuration")), true);
    TreeItem *dev = root.child(QStringLiteral("device"));
    dev->setChildCount(QStringLiteral("output"), 3);
    const QList<TreeItem *> outputs = dev->children(QStringLiteral("output"));
    QVERIFY(::noItemActive({}));
    QVERIFY(::noItemActive(outputs));
    outputs.at(1)->createChildWithTag(QStringLiteral("active"));
    // An "active" child that merely exists doesn't count as active; the result changes only once
    // its value is true. An empty list also counts as having no active item.
    QVERIFY(::noItemActive(outputs));
    outputs.at(1)->setChildValue(QStringLiteral("active"), true);
    QVERIFY(!::noItemActive(outputs));
    QVERIFY(::noItemActive({outputs.at(0), outputs.at(2)}));
}

// runFatalCase receives only a name, so the table is handed over here. The moc include has to
// follow because a Q_OBJECT class is defined in this source file.
SORVANE_TEST_MAIN_WITH_FATAL_CASES(TestPresetDescription, fatalCases)
#include "tst_presetdescription.moc"
