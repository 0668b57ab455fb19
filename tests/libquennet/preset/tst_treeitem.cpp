/*
 * Exercises a tree of items whose permitted children, minimum and maximum counts and default
 * values come from a set of descriptions. Before each test init() builds a fresh default tree, a
 * configuration holding one device, and the tests change that tree or a small one of their own.
 * Spies usually sit on the root, where changes further down are reported. Descriptions have to
 * outlive the items made from them, since items keep pointers to them. Removed children live on
 * until deferred deletions are delivered, which the tests do by hand as no event loop runs.
 */
#include "testdescriptions.h"
#include "treeitem.h"
#include "zevexception.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <memory>

using TreeOperation = std::function<void(TreeItem *root)>;
// Lets a QVariant hold the function, which addColumn() and QFETCH need to carry it from a table
// row to the test.
Q_DECLARE_METATYPE(TreeOperation)

class TestTreeItem : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each row of a table, too, so a row never sees the
    // changes of the one before.
    void init();
    void cleanup();

    void defaultTree();
    void childLookup();
    void missingChildren();
    void setValueReportsChange();
    void setValueBelowBinaryStep();
    void setValueRefusedByCleaning();
    void setValueIndex_data();
    void setValueIndex();
    void setChildValueIndexRefusesOutOfList();
    void binaryComparison_data();
    void binaryComparison();
    void structureReports_data();
    void structureReports();
    void setChildCount();
    void setChildCountBeyondMax();
    void createChildBeyondMax();
    void createChildWithUnknownTag();
    void impossibleRuleFailsDefaultTree();
    void defaultTreeHoldsARuleToItsFirstStatement_data();
    void defaultTreeHoldsARuleToItsFirstStatement();
    void defaultValueAsCleaned_data();
    void defaultValueAsCleaned();
    void correctStructure();
    void correctStructureCountsByTag_data();
    void correctStructureCountsByTag();
    void insertChildPositions();
    void siblingIndexSkipsOtherTags();
    void canAddAndRemove();
    void removedChildDeletedLater();
    void destructorDetaches();
    void cloneIsDetachedDeepCopy();
    void metaTypes();

private:
    // The pointer belongs to the tree and is valid only until cleanup(). The lookup throws if the
    // device is missing.
    TreeItem *device() const { return m_root->child(QStringLiteral("device")); }

    // Declared before the tree so that it is destroyed after it, also when cleanup() does not get
    // to run.
    std::unique_ptr<PresetDescription> m_description;
    std::unique_ptr<TreeItem> m_root;
};

void TestTreeItem::init()
{
    m_description = makeTestDescription();
    // The second argument asks for the default tree: the children that the rules require are
    // created along with the item.
    m_root = std::make_unique<TreeItem>(m_description->itemDescription(QStringLiteral("configuration")), true);
}

void TestTreeItem::cleanup()
{
    // The tree goes before the descriptions that its items point to. Children removed during a
    // test are no longer part of that tree and wait for deferred deletion, so the last call is
    // what frees them.
    m_root.reset();
    m_description.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestTreeItem::defaultTree()
{
    QCOMPARE(m_root->allChildren().size(), 1);
    TreeItem *dev = device();
    QCOMPARE(dev->parentItem(), m_root.get());
    QCOMPARE(dev->childCount(QStringLiteral("input")), 2);
    QCOMPARE(dev->childCount(QStringLiteral("output")), 1);
    // One name, two inputs and one output: the minimum of each rule and nothing more.
    QCOMPARE(dev->allChildren().size(), 4);
    // A structural item such as the device carries no value, which shows as an invalid QVariant.
    QVERIFY(!dev->value().isValid());
    // Leaves hold their cleaned defaults.
    QCOMPARE(dev->childValue(QStringLiteral("name")), QVariant(QStringLiteral("Dev?ice")));
    TreeItem *input = dev->child(QStringLiteral("input"), 1);
    QCOMPARE(input->childValue(QStringLiteral("mode")), QVariant(QStringLiteral("Off")));
    QCOMPARE(input->childValue(QStringLiteral("gain")), QVariant(1.0));
    // The rules for eq and active have a minimum of 0, so the default tree leaves both out.
    QCOMPARE(input->childCount(QStringLiteral("eq")), 0);
    QVERIFY(!dev->child(QStringLiteral("output"))->hasChild(QStringLiteral("active")));
}

void TestTreeItem::childLookup()
{
    TreeItem *dev = device();
    QCOMPARE(dev->children(QStringLiteral("input")).size(), 2);
    // The index counts only the children with the given tag, whatever stands between them.
    QCOMPARE(dev->child(QStringLiteral("input"), 1), dev->children(QStringLiteral("input")).at(1));
    QCOMPARE(dev->countChildrenOf(m_description->itemDescription(QStringLiteral("input"))), 2);
    QCOMPARE(dev->child(QStringLiteral("input"), 1)->siblingIndex(), 1);
    // Without a parent there are no siblings to count, hence -1 and not 0.
    QCOMPARE(m_root->siblingIndex(), -1);
    QCOMPARE(dev->xmlTag(), QStringLiteral("device"));
    QCOMPARE(dev->name(), QStringLiteral("Device"));
}

void TestTreeItem::missingChildren()
{
    TreeItem *dev = device();
    // The device has inputs 0 and 1, so 2 is the first index past the end.
    for (int n : {2, -1, 5}) {
        try {
            // A plain try block instead of QVERIFY_EXCEPTION_THROWN, because the text of the error
            // is checked as well and not just its type.
            dev->child(QStringLiteral("input"), n);
            QFAIL(qPrintable(QStringLiteral("no error for index %1").arg(n)));
        } catch (const ChildNotFoundError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("ChildNotFoundError: Device has not enough children named input"));
        }
    }
    // Reading and writing differ: a missing child reads as an invalid value, while both ways of
    // setting it throw.
    QVERIFY(!dev->childValue(QStringLiteral("nothing")).isValid());
    QVERIFY_EXCEPTION_THROWN(dev->setChildValue(QStringLiteral("nothing"), 1), ChildNotFoundError);
    QVERIFY_EXCEPTION_THROWN(dev->setChildValueIndex(QStringLiteral("nothing"), 1), ChildNotFoundError);
}

void TestTreeItem::setValueReportsChange()
{
    QSignalSpy changes(m_root.get(), &TreeItem::itemChanged);
    TreeItem *input = device()->child(QStringLiteral("input"), 1);
    TreeItem *gain = input->child(QStringLiteral("gain"));

    // 1.0 is the default that the item already holds, so nothing changes and nothing is emitted.
    QVERIFY(!gain->setValue(1.0));
    QCOMPARE(changes.count(), 0);

    QVERIFY(gain->setValue(-3.5));
    QCOMPARE(gain->value(), QVariant(-3.5));
    QCOMPARE(changes.count(), 1);
    // The signal carries the path from the changed item up to the root, the changed item first. A
    // receiver finds out from it where in the tree the change happened.
    const auto line = changes.at(0).at(0).value<QList<TreeItem *>>();
    QCOMPARE(line, (QList<TreeItem *>{gain, input, device(), m_root.get()}));

    // Only the root emits.
    QSignalSpy inputChanges(input, &TreeItem::itemChanged);
    // Setting through the parent takes the same route: the spy on the input stays empty and the
    // root reports the second change.
    QVERIFY(input->setChildValue(QStringLiteral("gain"), 2.0));
    QCOMPARE(inputChanges.count(), 0);
    QCOMPARE(changes.count(), 2);
}

void TestTreeItem::setValueBelowBinaryStep()
{
    QSignalSpy changes(m_root.get(), &TreeItem::itemChanged);
    TreeItem *gain = device()->child(QStringLiteral("output"))->child(QStringLiteral("gain"));
    // Gain is compared by its binary value, a whole number of tenths as the rows of
    // setValueIndex_data() show. 1.04 and 1.0 both give 10, so the call reports no change and
    // emits nothing, yet the exact 1.04 is stored.
    QVERIFY(!gain->setValue(1.04));
    QCOMPARE(gain->value(), QVariant(1.04));
    QCOMPARE(changes.count(), 0);
    QVERIFY(gain->valueEquals(1.0));
}

void TestTreeItem::setValueRefusedByCleaning()
{
    QSignalSpy changes(m_root.get(), &TreeItem::itemChanged);
    TreeItem *mode = device()->child(QStringLiteral("input"))->child(QStringLiteral("mode"));
    QVERIFY(mode->setValue(QStringLiteral("On")));
    // The exception comes before anything is stored or emitted: the value stays On and the count
    // stays at the one change made above.
    QVERIFY_EXCEPTION_THROWN(mode->setValue(QStringLiteral("Sideways")), IllegalItemData);
    QCOMPARE(mode->value(), QVariant(QStringLiteral("On")));
    QCOMPARE(changes.count(), 1);
}

void TestTreeItem::setValueIndex_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QVariant>("stored");

    // For an enum, n is the position in the value list Off, On, Auto. Valid positions are 0 to 2,
    // so 3, the size of the list, is the first one refused.
    QTest::newRow("enum current position") << "mode" << 0 << false << QVariant(QStringLiteral("Off"));
    QTest::newRow("enum other position") << "mode" << 2 << true << QVariant(QStringLiteral("Auto"));
    QTest::newRow("enum list size refused") << "mode" << 3 << false << QVariant(QStringLiteral("Off"));
    QTest::newRow("enum negative refused") << "mode" << -1 << false << QVariant(QStringLiteral("Off"));
    // For a number without a list, n is the binary value, ten times the gain: 10 stands for the
    // present 1.0 and -35 for -3.5. A negative n is therefore valid here.
    QTest::newRow("double same binary") << "gain" << 10 << false << QVariant(1.0);
    QTest::newRow("double scaled") << "gain" << -35 << true << QVariant(-3.5);
}

void TestTreeItem::setValueIndex()
{
    QFETCH(QString, tag);
    QFETCH(int, n);
    QFETCH(bool, changed);
    QFETCH(QVariant, stored);
    TreeItem *item = device()->child(QStringLiteral("input"))->child(tag);
    // The list check comes first, since a negative n is an error only for items with a value list.
    const bool outsideList = item->description()->hasValueList()
        && (n < 0 || n >= item->description()->valueList().size());
    if (outsideList) {
        // Announced before the call, and only for refused rows, because Qt Test fails a test whose
        // expected message does not arrive. One refusal logs two critical messages.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not in list for")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing binary value")));
    }
    QSignalSpy changes(m_root.get(), &TreeItem::itemChanged);
    QCOMPARE(item->setValueIndex(n), changed);
    QCOMPARE(item->value(), stored);
    QCOMPARE(changes.count(), changed ? 1 : 0);
}

void TestTreeItem::setChildValueIndexRefusesOutOfList()
{
    TreeItem *input = device()->child(QStringLiteral("input"));
    QSignalSpy changes(m_root.get(), &TreeItem::itemChanged);
    // Moves mode to On first, so that a refusal that fell back to the default Off would be
    // noticed.
    QVERIFY(input->setChildValueIndex(QStringLiteral("mode"), 1));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not in list for")));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Refusing binary value")));
    // An index outside the list returns false and logs, where a missing child or an unknown text
    // throws.
    QVERIFY(!input->setChildValueIndex(QStringLiteral("mode"), 7));
    QCOMPARE(input->childValue(QStringLiteral("mode")), QVariant(QStringLiteral("On")));
    QCOMPARE(changes.count(), 1);
}

void TestTreeItem::binaryComparison_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("binary");
    // Numbers and enums have a binary form to compare by; free text and items without a value do
    // not.
    QTest::newRow("double") << "gain" << true;
    QTest::newRow("enum") << "mode" << true;
    QTest::newRow("text") << "label" << false;
    QTest::newRow("structural") << "eq" << false;
}

void TestTreeItem::binaryComparison()
{
    QFETCH(QString, tag);
    TreeItem *input = device()->child(QStringLiteral("input"));
    // Gain and mode are in the default tree, label and eq are optional and have to be created
    // first.
    TreeItem *item = input->hasChild(tag) ? input->child(tag) : input->createChildWithTag(tag);
    QTEST(item->usesBinaryComparison(), "binary");
}

void TestTreeItem::structureReports_data()
{
    // Each operation takes the root as an argument. The table is filled before init() has built
    // the tree for a row, so a pointer to an item could not be captured here.
    QTest::addColumn<TreeOperation>("operation");
    QTest::addColumn<int>("reports");

    auto dev = [](TreeItem *root) { return root->child(QStringLiteral("device")); };
    // Calls that build or repair a tree stay silent, and so do attachChild() and removeChildren().
    // The caller has to report the change where someone listens.
    QTest::newRow("createChild") << TreeOperation([=](TreeItem *r) { dev(r)->createChildWithTag(QStringLiteral("output")); }) << 0;
    QTest::newRow("appendChild") << TreeOperation([=](TreeItem *r) {
        dev(r)->appendChild(dev(r)->child(QStringLiteral("output"))->clone());
    }) << 1;
    // Does the same to the tree as appendChild() above, but without the signal.
    QTest::newRow("attachChild") << TreeOperation([=](TreeItem *r) {
        dev(r)->attachChild(dev(r)->child(QStringLiteral("output"))->clone());
    }) << 0;
    QTest::newRow("insertChild") << TreeOperation([=](TreeItem *r) {
        dev(r)->insertChild(dev(r)->child(QStringLiteral("output"))->clone(), nullptr);
    }) << 1;
    QTest::newRow("removeChild") << TreeOperation([=](TreeItem *r) {
        dev(r)->removeChild(dev(r)->child(QStringLiteral("input")));
    }) << 1;
    QTest::newRow("removeChildren") << TreeOperation([=](TreeItem *r) { dev(r)->removeChildren(QStringLiteral("input")); }) << 0;
    // Two outputs are added in one call, and one signal covers both.
    QTest::newRow("setChildCount changed") << TreeOperation([=](TreeItem *r) { dev(r)->setChildCount(QStringLiteral("output"), 3); }) << 1;
    QTest::newRow("setChildCount same") << TreeOperation([=](TreeItem *r) { dev(r)->setChildCount(QStringLiteral("output"), 1); }) << 0;
    QTest::newRow("correctStructure") << TreeOperation([=](TreeItem *r) {
        // Removes both inputs so that the correction has something to create; neither step is
        // reported.
        dev(r)->removeChildren(QStringLiteral("input"));
        r->correctStructureRecursively();
    }) << 0;
    QTest::newRow("detachFromParent") << TreeOperation([=](TreeItem *r) {
        // A detached item has no parent to delete it, so the unique_ptr takes it over.
        std::unique_ptr<TreeItem> out(dev(r)->child(QStringLiteral("output")));
        out->detachFromParent();
    }) << 0;
}

void TestTreeItem::structureReports()
{
    QFETCH(TreeOperation, operation);
    QFETCH(int, reports);
    QSignalSpy structure(m_root.get(), &TreeItem::structureChanged);
    QSignalSpy values(m_root.get(), &TreeItem::itemChanged);
    operation(m_root.get());
    QCOMPARE(structure.count(), reports);
    // The signal names the parent whose children changed, not the child added or removed.
    if (reports)
        QCOMPARE(structure.at(0).at(0).value<TreeItem *>(), device());
    // A change in structure is never reported as a change of value as well.
    QCOMPARE(values.count(), 0);
}

void TestTreeItem::setChildCount()
{
    TreeItem *dev = device();
    QSignalSpy structure(m_root.get(), &TreeItem::structureChanged);
    dev->setChildCount(QStringLiteral("output"), 2);
    // The step from one output to two would count as well, so the spy is emptied before the checks
    // start.
    structure.clear();

    dev->setChildCount(QStringLiteral("output"), 4);
    QCOMPARE(structure.count(), 1);
    QCOMPARE(dev->childCount(QStringLiteral("output")), 4);

    dev->setChildCount(QStringLiteral("output"), 4);
    QCOMPARE(structure.count(), 1);

    TreeItem *first = dev->child(QStringLiteral("output"), 0);
    const QList<TreeItem *> before = dev->children(QStringLiteral("output"));
    // A QPointer turns null when its object is deleted, which makes the moment of deletion visible
    // below.
    QPointer<TreeItem> last = before.last();
    // Shrinking removes from the end, so the first output must still be the same object afterwards
    // and not a new one.
    dev->setChildCount(QStringLiteral("output"), 1);
    QCOMPARE(structure.count(), 2);
    QCOMPARE(dev->childCount(QStringLiteral("output")), 1);
    QCOMPARE(dev->child(QStringLiteral("output")), first);
    QVERIFY(last);
    // The removed item loses its parent at once but is deleted later, so code further up the call
    // stack may still hold it.
    QCOMPARE(last->parentItem(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!last);
}

void TestTreeItem::setChildCountBeyondMax()
{
    TreeItem *dev = device();
    QSignalSpy structure(m_root.get(), &TreeItem::structureChanged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to add child")));
    // The maximum is 4 and one output exists: three are added, the next is refused. Those three
    // stay, as nothing is rolled back, and the exception leaves before the signal, so a caller
    // that catches it has a changed tree and no report of it.
    QVERIFY_EXCEPTION_THROWN(dev->setChildCount(QStringLiteral("output"), 6), FailedChildCreationError);
    QCOMPARE(dev->childCount(QStringLiteral("output")), 4);
    QCOMPARE(structure.count(), 0);
    try {
        // An unknown tag fails with a message of its own, without the warning that an exceeded
        // maximum logs.
        dev->setChildCount(QStringLiteral("speaker"), 1);
        QFAIL("no error");
    } catch (const FailedChildCreationError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("FailedChildCreationError: Device could not create speaker: Child xml-tag not known."));
    }
}

void TestTreeItem::createChildBeyondMax()
{
    TreeItem *input = device()->child(QStringLiteral("input"));
    // Fills eq up to its maximum of 3, so that the next one must be refused.
    for (int i = 0; i < 3; ++i)
        input->createChildWithTag(QStringLiteral("eq"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Item xmlTag: \"input\" , failed to add child: \"eq\"")));
    try {
        // A refused child is both logged as a warning and thrown as an error, and the three that
        // exist are left as they are.
        input->createChildWithTag(QStringLiteral("eq"));
        QFAIL("no error");
    } catch (const FailedChildCreationError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("FailedChildCreationError: Input could not create eq: Add not allowed."));
    }
    QCOMPARE(input->childCount(QStringLiteral("eq")), 3);
    // A description that is no allowed child counts as max-elements 0.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to add child: \"device\"")));
    QVERIFY_EXCEPTION_THROWN(input->createChild(m_description->itemDescription(QStringLiteral("device"))),
                             FailedChildCreationError);
}

void TestTreeItem::createChildWithUnknownTag()
{
    try {
        // The tag eq is described, but as a child of input. Under a device it gives the same error
        // as a tag that nobody has described.
        device()->createChildWithTag(QStringLiteral("eq"));
        QFAIL("no error");
    } catch (const FailedChildCreationError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("FailedChildCreationError: Device could not create eq: Child xml-tag not known."));
    }
}

void TestTreeItem::impossibleRuleFailsDefaultTree()
{
    PresetDescription pd;
    pd.addItemDescription(QStringLiteral("Root"), QStringLiteral("root"), QMetaType::Void);
    pd.addItemDescription(QStringLiteral("Leaf"), QStringLiteral("leaf"), QMetaType::Int);
    // At least three but at most two: the third leaf that the minimum asks for exceeds the
    // maximum, so the constructor throws and no item comes into being.
    pd.addChildRule(QStringLiteral("root"), QStringLiteral("leaf"), 3, 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to add child")));
    QVERIFY_EXCEPTION_THROWN(TreeItem(pd.itemDescription(QStringLiteral("root")), true), FailedChildCreationError);
}

// A child stated twice under one parent is created for both statements and
// counted against the first one's maximum, as createChild() counts it.
void TestTreeItem::defaultTreeHoldsARuleToItsFirstStatement_data()
{
    QTest::addColumn<QVector<int>>("rules"); // min, max of each statement of "leaf"
    QTest::addColumn<int>("leaves");         // -1: FailedChildCreationError
    // The minimums add up and are held against the first maximum: 1 + 2 = 3 leaves fit into 3
    // here, but not into the 2 of the next row.
    QTest::newRow("within the first maximum") << QVector<int>{1, 3, 2, 5} << 3;
    QTest::newRow("beyond the first maximum") << QVector<int>{1, 2, 2, 5} << -1;
    // The second statement says at most 1, yet all three leaves are created, because the first
    // maximum of 5 decides.
    QTest::newRow("second maximum not asked") << QVector<int>{1, 5, 2, 1} << 3;
    // The first statement creates no leaf but still sets the limit of 1, so the second leaf of the
    // other statement is refused.
    QTest::newRow("first adds none") << QVector<int>{0, 1, 2, 5} << -1;
    // 2 + 1 + 1 = 4 leaves, just within the first maximum of 4; the maximum of 0 in the middle has
    // no effect.
    QTest::newRow("three statements") << QVector<int>{2, 4, 1, 0, 1, 9} << 4;
}

void TestTreeItem::defaultTreeHoldsARuleToItsFirstStatement()
{
    QFETCH(QVector<int>, rules);
    QFETCH(int, leaves);
    PresetDescription pd;
    pd.addItemDescription(QStringLiteral("Root"), QStringLiteral("root"), QMetaType::Void);
    pd.addItemDescription(QStringLiteral("Other"), QStringLiteral("other"), QMetaType::Int);
    pd.addItemDescription(QStringLiteral("Leaf"), QStringLiteral("leaf"), QMetaType::Int);
    for (int i = 0; i < rules.size(); i += 2) {
        QVERIFY(pd.addChildRule(QStringLiteral("root"), QStringLiteral("leaf"), rules.at(i), rules.at(i + 1)));
        // A child of another tag after each statement marks where one group of leaves ends. Its
        // maximum of 10 leaves room for as many as the rows need.
        QVERIFY(pd.addChildRule(QStringLiteral("root"), QStringLiteral("other"), 1, 10));
    }
    const TreeItemDescription *root = pd.itemDescription(QStringLiteral("root"));
    if (leaves < 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed to add child")));
        QVERIFY_EXCEPTION_THROWN(TreeItem(root, true), FailedChildCreationError);
        return;
    }
    const TreeItem item(root, true);
    QCOMPARE(item.childCount(QStringLiteral("leaf")), leaves);
    // Children in the order of the statements.
    QStringList order;
    for (const TreeItem *child : item.allChildren())
        order << child->xmlTag();
    // For the rules 1, 3, 2, 5 this gives leaf, other, leaf, leaf, other: leaves of a later
    // statement are not moved up to the earlier ones.
    QStringList expected;
    for (int i = 0; i < rules.size(); i += 2) {
        for (int n = 0; n < rules.at(i); ++n)
            expected << QStringLiteral("leaf");
        expected << QStringLiteral("other");
    }
    QCOMPARE(order, expected);
}

// Each new item starts with the default as cleanData() gives it, and a
// default that cleanData() refuses refuses every item.
void TestTreeItem::defaultValueAsCleaned_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("valueList");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("expected"); // invalid: IllegalItemData

    const QStringList modes{QStringLiteral("Off"), QStringLiteral("On")};
    QTest::newRow("text with a control character") << int(QMetaType::QString) << QStringList()
        << QVariant(QStringLiteral("a\tb")) << QVariant(QStringLiteral("a?b"));
    QTest::newRow("list entry") << int(TreeItemDescription::EnumType) << modes << QVariant(QStringLiteral("On"))
                                << QVariant(QStringLiteral("On"));
    // The old spelling is given below as another name for position 0, so the item starts with the
    // present text of that position.
    QTest::newRow("old spelling") << int(TreeItemDescription::EnumType) << modes << QVariant(QStringLiteral("off"))
                                  << QVariant(QStringLiteral("Off"));
    // The invalid QVariant marks a row in which creating the item must throw.
    QTest::newRow("not in the list") << int(TreeItemDescription::EnumType) << modes
                                     << QVariant(QStringLiteral("Sideways")) << QVariant();
    QTest::newRow("number") << int(QMetaType::Double) << QStringList() << QVariant(2.5) << QVariant(2.5);
}

void TestTreeItem::defaultValueAsCleaned()
{
    QFETCH(int, type);
    QFETCH(QStringList, valueList);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, expected);
    TreeItemDescription d(QStringLiteral("Leaf"), QStringLiteral("leaf"), type);
    // The default first, then the list it is cleaned against.
    d.setDefaultValue(defaultValue);
    // The extra map gives the old spelling off the position 0 in the list.
    if (!valueList.isEmpty())
        d.setValueList(valueList, {{QStringLiteral("off"), 0}});
    // Two items from one description: the second must come out like the first, whether the default
    // is accepted or refused.
    for (int round = 0; round < 2; ++round) {
        if (!expected.isValid()) {
            QVERIFY_EXCEPTION_THROWN(TreeItem(&d, true), IllegalItemData);
            continue;
        }
        const TreeItem item(&d, true);
        QCOMPARE(item.value(), expected);
        // Comparing two QVariants may convert between types, so the type is checked separately;
        // the text 2.5 would otherwise pass for the number.
        QCOMPARE(item.value().userType(), expected.userType());
    }
}

void TestTreeItem::correctStructure()
{
    TreeItem *output = device()->child(QStringLiteral("output"));
    // Three of an item that is allowed once: attachChild() does not check the maximum, so a tree
    // can be brought into this state.
    output->attachChild(new TreeItem(m_description->itemDescription(QStringLiteral("active")), false));
    output->attachChild(new TreeItem(m_description->itemDescription(QStringLiteral("active")), false));
    output->attachChild(new TreeItem(m_description->itemDescription(QStringLiteral("active")), false));
    output->removeChildren(QStringLiteral("gain"));
    QCOMPARE(output->childCount(QStringLiteral("gain")), 0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Too many children of type.*active.*found: 3.*allowed: 1.*Ignoring.")));
    // Mends only what is missing. The gain comes back with its default, while the surplus items
    // are logged and kept, so no data is lost.
    output->correctStructure();
    QCOMPARE(output->childCount(QStringLiteral("active")), 3);
    QCOMPARE(output->childCount(QStringLiteral("gain")), 1);
    QCOMPARE(output->childValue(QStringLiteral("gain")), QVariant(1.0));

    // Recursion reaches the inputs' missing children.
    TreeItem *input = device()->child(QStringLiteral("input"), 1);
    input->removeChildren(QStringLiteral("mode"));
    device()->removeChildren(QStringLiteral("name"));
    // The output still has its three active items, so the second correction warns about them
    // again.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Too many children of type.*active")));
    m_root->correctStructureRecursively();
    QCOMPARE(input->childValue(QStringLiteral("mode")), QVariant(QStringLiteral("Off")));
    QVERIFY(device()->hasChild(QStringLiteral("name")));
}

namespace {

// Messages logged while it lives, in order, debug messages included
// (which the test runs filter out otherwise).
class MessageLog
{
public:
    // Debug output of the default category is switched on for the lifetime of the object. While it
    // lives, messages are collected and not passed on to the handler that was there before.
    MessageLog()
    {
        QLoggingCategory *category = QLoggingCategory::defaultCategory();
        m_debugWasEnabled = category->isDebugEnabled();
        category->setEnabled(QtDebugMsg, true);
        s_messages.clear();
        // A message handler is a plain function pointer, so the lambda cannot capture this object.
        // That is why the list is static, and why two logs must not live at the same time.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            s_messages << text;
        });
    }
    ~MessageLog()
    {
        // Puts back both the handler and the debug setting, or later tests would log into this
        // list.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::defaultCategory()->setEnabled(QtDebugMsg, m_debugWasEnabled);
    }
    QStringList messages() const { return s_messages; }

private:
    static QStringList s_messages;
    QtMessageHandler m_previous;
    bool m_debugWasEnabled;
};

QStringList MessageLog::s_messages;

// The tags in the order of the children, so that a comparison checks the order along with the
// number.
QStringList childTags(const TreeItem &item)
{
    QStringList tags;
    for (const TreeItem *child : item.allChildren())
        tags << child->xmlTag();
    return tags;
}

} // namespace

// correctStructure() counts children by tag, rule by rule: a tree that
// holds its rules stays as it is and logs nothing, whatever the order of
// its children, and children of another family's description of the same
// tag count.
void TestTreeItem::correctStructureCountsByTag_data()
{
    QTest::addColumn<QVector<int>>("rules");  // min, max of leaf, then of other; further pairs: leaf again
    QTest::addColumn<TreeOperation>("change"); // on the default tree
    QTest::addColumn<QStringList>("tags");      // children after the correction
    QTest::addColumn<QStringList>("logged");    // start of each message, in order

    const QString leaf = QStringLiteral("leaf");
    const QString other = QStringLiteral("other");
    // Deleting a child also takes it out of its parent, so the tree is one short without any
    // further call.
    const auto removeOne = [](const QString &tag) {
        return TreeOperation([tag](TreeItem *root) { delete root->child(tag, 0); });
    };
    // The default tree for these rules is leaf, leaf, other; the changes below start from it.
    QTest::newRow("holds") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *) {})
                           << QStringList{leaf, leaf, other} << QStringList();
    // Attaching a child that is already there moves it to the end. The two leaves still satisfy
    // the rule, so the order is left alone.
    QTest::newRow("out of rule order") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        root->attachChild(root->child(QStringLiteral("leaf"), 0));
    }) << QStringList{leaf, other, leaf} << QStringList();
    // The replacement is added at the end, after other, and not in the gap. The expected texts are
    // compared as exact beginnings, so their double blanks matter.
    QTest::newRow("one short") << QVector<int>{2, 3, 1, 1} << removeOne(leaf) << QStringList{leaf, other, leaf}
                               << QStringList{QStringLiteral("Not enough children of type  \"leaf\" , found:  1")};
    QTest::newRow("both short") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        delete root->child(QStringLiteral("other"), 0);
        delete root->child(QStringLiteral("leaf"), 0);
    }) << QStringList{leaf, leaf, other}
       << QStringList{QStringLiteral("Not enough children of type  \"leaf\""),
                      QStringLiteral("Not enough children of type  \"other\"")};
    QTest::newRow("one too many") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        root->attachChild(root->child(QStringLiteral("other"), 0)->clone());
    }) << QStringList{leaf, leaf, other, other}
       << QStringList{QStringLiteral("Too many children of type  \"other\" , found: 2")};
    // Messages come in the order of the rules, leaf before other, whatever the order of the
    // children.
    QTest::newRow("too many and short") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        delete root->child(QStringLiteral("leaf"), 0);
        root->attachChild(root->child(QStringLiteral("other"), 0)->clone());
    }) << QStringList{leaf, other, other, leaf}
       << QStringList{QStringLiteral("Not enough children of type  \"leaf\""),
                      QStringLiteral("Too many children of type  \"other\"")};
    // The item keeps a pointer to its description, which therefore is static and outlives the
    // tree. It is a different object from the tree's own leaf description, but the tag is the same
    // and fills the gap.
    QTest::newRow("another family's leaf counts") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        static TreeItemDescription foreign(QStringLiteral("Leaf"), QStringLiteral("leaf"), QMetaType::Int);
        delete root->child(QStringLiteral("leaf"), 0);
        root->attachChild(new TreeItem(&foreign, false));
    }) << QStringList{leaf, other, leaf} << QStringList();
    // The correction goes through the rules and not through the children, so a tag without a rule
    // is neither logged nor removed.
    QTest::newRow("a child no rule names") << QVector<int>{2, 3, 1, 1} << TreeOperation([](TreeItem *root) {
        static TreeItemDescription stray(QStringLiteral("Stray"), QStringLiteral("stray"), QMetaType::Int);
        root->attachChild(new TreeItem(&stray, false));
    }) << QStringList{leaf, leaf, other, QStringLiteral("stray")} << QStringList();
    // Two rules for leaf: each compares the count of every leaf, the
    // children the first adds included.
    QTest::newRow("two rules, first short") << QVector<int>{3, 5, 1, 1, 1, 5} << TreeOperation([](TreeItem *root) {
        delete root->child(QStringLiteral("leaf"), 0);
        delete root->child(QStringLiteral("leaf"), 0);
    }) << QStringList{leaf, other, leaf, leaf}
       << QStringList{QStringLiteral("Not enough children of type  \"leaf\" , found:  2 , required: 3")};
    // All four leaves count for both rules, which allow 3 to 5 and 1 to 5, so both hold.
    QTest::newRow("two rules, hold together") << QVector<int>{3, 5, 1, 1, 1, 5} << TreeOperation([](TreeItem *) {})
                                              << QStringList{leaf, leaf, leaf, other, leaf} << QStringList();
}

void TestTreeItem::correctStructureCountsByTag()
{
    QFETCH(QVector<int>, rules);
    QFETCH(TreeOperation, change);
    PresetDescription pd;
    pd.addItemDescription(QStringLiteral("Root"), QStringLiteral("root"), QMetaType::Void);
    pd.addItemDescription(QStringLiteral("Leaf"), QStringLiteral("leaf"), QMetaType::Int);
    pd.addItemDescription(QStringLiteral("Other"), QStringLiteral("other"), QMetaType::Int);
    for (int i = 0; i < rules.size(); i += 2) {
        // The index runs over a flat list of pairs, so 2 is the second pair, the one for other.
        const QString tag = i == 2 ? QStringLiteral("other") : QStringLiteral("leaf");
        QVERIFY(pd.addChildRule(QStringLiteral("root"), tag, rules.at(i), rules.at(i + 1)));
    }
    TreeItem root(pd.itemDescription(QStringLiteral("root")), true);
    change(&root);
    QStringList messages;
    {
        // The log has a block of its own so that the usual message handler is back before the
        // checks below report anything.
        MessageLog log;
        root.correctStructureRecursively();
        messages = log.messages();
    }
    QTEST(childTags(root), "tags");
    QFETCH(QStringList, logged);
    // The number of messages is checked first, which keeps the index in the loop within range.
    QCOMPARE(messages.size(), logged.size());
    for (int i = 0; i < logged.size(); ++i)
        QVERIFY2(messages.at(i).startsWith(logged.at(i)), qPrintable(messages.at(i)));
}

void TestTreeItem::insertChildPositions()
{
    TreeItem *dev = device();
    TreeItem *firstInput = dev->child(QStringLiteral("input"), 0);
    TreeItem *secondInput = dev->child(QStringLiteral("input"), 1);
    // Never added to the device, it serves as a reference item that is not among its children.
    TreeItem *stranger = new TreeItem(m_description->itemDescription(QStringLiteral("output")), false);

    auto *a = new TreeItem(m_description->itemDescription(QStringLiteral("output")), false);
    // The new item goes directly in front of the reference item.
    dev->insertChild(a, secondInput);
    QCOMPARE(dev->allChildren().indexOf(a), dev->allChildren().indexOf(secondInput) - 1);

    auto *b = new TreeItem(m_description->itemDescription(QStringLiteral("output")), false);
    // A reference item that is no child of this parent puts the new one at the front, without an
    // error.
    dev->insertChild(b, stranger);
    QCOMPARE(dev->allChildren().first(), b);
    QCOMPARE(b->parentItem(), dev);

    auto *c = new TreeItem(m_description->itemDescription(QStringLiteral("output")), false);
    // Without a reference item the new one goes to the end, as with appendChild().
    dev->insertChild(c, nullptr);
    QCOMPARE(dev->allChildren().last(), c);
    QCOMPARE(dev->children(QStringLiteral("output")), (QList<TreeItem *>{b, a, dev->child(QStringLiteral("output"), 2), c}));
    QCOMPARE(firstInput->parentItem(), dev);
    // It never got a parent, so nobody else deletes it.
    delete stranger;
}

void TestTreeItem::siblingIndexSkipsOtherTags()
{
    TreeItem *input = device()->child(QStringLiteral("input"));
    input->createChildWithTag(QStringLiteral("eq"));
    input->createChildWithTag(QStringLiteral("label"));
    input->createChildWithTag(QStringLiteral("eq"));
    // The children added are eq, label, eq, eq. Only equal tags count, so the last one has index 2
    // although a label stands between them, and child() finds it under that same index.
    TreeItem *third = input->createChildWithTag(QStringLiteral("eq"));
    QCOMPARE(third->siblingIndex(), 2);
    QCOMPARE(input->child(QStringLiteral("eq"), 2), third);
}

void TestTreeItem::canAddAndRemove()
{
    TreeItem *dev = device();
    // One output exists and the rule allows 1 to 4, so there is room for more but none to spare.
    QVERIFY(dev->canAddChild(QStringLiteral("output")));
    QVERIFY(!dev->canRemoveChild(QStringLiteral("output")));
    // Exactly two inputs are required, so neither adding nor removing is allowed. The answer is
    // for the caller to act on: removeChild() itself goes below the minimum, as
    // removedChildDeletedLater() shows.
    QVERIFY(!dev->canAddChild(QStringLiteral("input")));
    QVERIFY(!dev->canRemoveChild(QStringLiteral("input")));
    QVERIFY(!dev->canAddChild(QStringLiteral("eq")));
    dev->setChildCount(QStringLiteral("output"), 4);
    QVERIFY(!dev->canAddChild(QStringLiteral("output")));
    QVERIFY(dev->canRemoveChild(QStringLiteral("output")));
}

void TestTreeItem::removedChildDeletedLater()
{
    TreeItem *dev = device();
    QPointer<TreeItem> input = dev->child(QStringLiteral("input"), 0);
    TreeItem *gain = input->child(QStringLiteral("gain"));
    QSignalSpy structure(m_root.get(), &TreeItem::structureChanged);
    dev->removeChild(input);
    QCOMPARE(dev->childCount(QStringLiteral("input")), 1);
    QCOMPARE(structure.count(), 1);
    QVERIFY(input);
    // The removed input keeps its own children, so the whole branch can still be read until the
    // deferred deletion is delivered.
    QCOMPARE(gain->parentItem(), input.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!input);
}

void TestTreeItem::destructorDetaches()
{
    TreeItem *dev = device();
    // Deleting a child directly is allowed: its destructor takes it out of the parent's list,
    // which leaves no dangling pointer there.
    delete dev->child(QStringLiteral("output"));
    QCOMPARE(dev->childCount(QStringLiteral("output")), 0);
    QCOMPARE(dev->allChildren().size(), 3);
}

void TestTreeItem::cloneIsDetachedDeepCopy()
{
    TreeItem *input = device()->child(QStringLiteral("input"), 1);
    // Moves the branch away from its defaults, so that a clone built merely from the description
    // would be noticed.
    input->child(QStringLiteral("gain"))->setValue(-12.5);
    input->child(QStringLiteral("mode"))->setValueIndex(1);
    input->createChildWithTag(QStringLiteral("eq"))->setChildValue(QStringLiteral("gain"), 4.0);
    TreeItem *label = input->createChildWithTag(QStringLiteral("label"));
    // Label has no value yet, and the copy has to keep it invalid rather than turn it into an
    // empty text.
    QVERIFY(!label->value().isValid());

    QSignalSpy values(m_root.get(), &TreeItem::itemChanged);
    QSignalSpy structure(m_root.get(), &TreeItem::structureChanged);
    std::unique_ptr<TreeItem> copy(input->clone());
    QCOMPARE(copy->parentItem(), nullptr);
    QCOMPARE(copy->description(), input->description());
    QCOMPARE(copy->allChildren().size(), input->allChildren().size());
    // The loop compares the direct children; the eq gain checked after it lies one level deeper
    // and shows that the copy goes all the way down.
    for (int i = 0; i < copy->allChildren().size(); ++i) {
        const TreeItem *a = input->allChildren().at(i);
        const TreeItem *b = copy->allChildren().at(i);
        QVERIFY(a != b);
        QCOMPARE(b->parentItem(), copy.get());
        QCOMPARE(b->description(), a->description());
        QCOMPARE(b->value(), a->value());
    }
    QCOMPARE(copy->child(QStringLiteral("eq"))->childValue(QStringLiteral("gain")), QVariant(4.0));

    // The copy has no parent and is therefore a root itself: it emits its own changes, and the
    // original tree hears nothing of them.
    QSignalSpy copyValues(copy.get(), &TreeItem::itemChanged);
    copy->child(QStringLiteral("gain"))->setValue(0.0);
    QCOMPARE(copyValues.count(), 1);
    QCOMPARE(values.count(), 0);
    QCOMPARE(structure.count(), 0);
    QCOMPARE(input->childValue(QStringLiteral("gain")), QVariant(-12.5));
}

void TestTreeItem::metaTypes()
{
    // Looked up by name, as queued connections do, which works only for types that were registered
    // at run time.
    QVERIFY(QMetaType::type("TreeItem*") != QMetaType::UnknownType);
    const int listType = QMetaType::type("QList<TreeItem*>");
    QVERIFY(listType != QMetaType::UnknownType);
    const QVariant line = QVariant::fromValue(QList<TreeItem *>{m_root.get()});
    // A generic receiver can walk through the list without knowing the item type, provided that
    // the list converts to a sequence.
    QVERIFY(line.canConvert<QVariantList>());
    QCOMPARE(line.value<QSequentialIterable>().size(), 1);
}

// A QCoreApplication is enough, as the items are plain objects without any widgets.
QTEST_GUILESS_MAIN(TestTreeItem)
#include "tst_treeitem.moc"
