/*
 * Tests DevicePreset on small fixture descriptions: lookup by address, writes and their signals,
 * structure changes, routing, context, copying and saving, and finally the repository that creates
 * presets. initTestCase loads two descriptions that the tests share, while each test builds its
 * own presets from them, so edits to a tree do not carry over. RuleDescription counts the writes
 * that pass through the description's rules, TestContext answers a single context address, and
 * SignalLog turns signals into text lines so that a test can compare a whole sequence at once,
 * including what must not appear.
 */
#include "devicepreset.h"
#include "floatvector.h"
#include "presetcontext.h"
#include "presetdescription.h"
#include "presetfixtures.h"
#include "presetissue.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// The fixture family with dependent addresses: a changed device gain makes
// every output gain's recommended range depend on it. Counts the rule calls.
class RuleDescription : public PresetDescription
{
public:
    explicit RuleDescription(const QString &path) : PresetDescription(path) {}

    // The write itself is left to the base class. The count lets a test tell writes that pass
    // through the description from those made by setValues(), which go around it.
    bool setValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override
    {
        ++setValueCalls;
        return PresetDescription::setValue(preset, address, value);
    }

    QList<TreeItemAddress> dependentAddresses(const TreeItemAddress &changed) const override
    {
        // The index -1 stands for each existing output, so with two outputs this yields the gain
        // of output 0, the gain of output 1 and then the device name. Other addresses have no
        // dependents, which keeps the expected signal lists of the remaining tests short.
        if (changed == addr({"device", "gain"}))
            return {addr({"device", "output", -1, "gain"}), addr({"device", "name"})};
        return {};
    }

    // Mutable because setValue() is const. It is never reset and the description is shared between
    // tests, so compare it with a count taken beforehand, not with a fixed number.
    mutable int setValueCalls = 0;
};

class TestContext : public PresetContext
{
public:
    using PresetContext::PresetContext;

    // Reads the public member at each call, so a test can change deviceTypeId and see the new
    // answer without a signal. Other addresses give an invalid variant.
    QVariant value(const TreeItemAddress &address) const override
    {
        return has(address) ? QVariant(deviceTypeId) : QVariant();
    }
    bool has(const TreeItemAddress &address) const override
    {
        return address == addr({"context", "device-type-id"});
    }
    // Emits the signal without changing the value, so forwarding can be tested on its own.
    void announce() { emit valueChanged(addr({"context", "device-type-id"})); }

    int deviceTypeId = 12;
};

// Records every signal of a preset, in order, as text.
class SignalLog : public QObject
{
public:
    // Create the log only after the preset is set up, or the signals of the setup end up in it.
    // Using this object as the receiver ends the connections when the log is destroyed.
    explicit SignalLog(DevicePreset *preset)
    {
        connect(preset, &DevicePreset::presetAboutToChange, this, [this] { lines << "presetAboutToChange"; });
        connect(preset, &DevicePreset::presetChanged, this, [this] { lines << "presetChanged"; });
        connect(preset, &DevicePreset::structureChanged, this,
                [this](const TreeItemAddress &a) { lines << "structureChanged " + a.toString(); });
        connect(preset, &DevicePreset::valueChanged, this,
                [this](const TreeItemAddress &a) { lines << "valueChanged " + a.toString(); });
        connect(preset, &DevicePreset::recommendedRangeChanged, this,
                [this](const TreeItemAddress &a) { lines << "recommendedRangeChanged " + a.toString(); });
        connect(preset, &DevicePreset::routingItemChanged, this, [this](int i, int o) {
            lines << QStringLiteral("routingItemChanged %1 %2").arg(i).arg(o);
        });
        // The signal carries the changed item followed by its ancestors up to the root, which
        // gives a line such as "itemChanged gain<device<configuration".
        connect(preset, &DevicePreset::itemChanged, this, [this](const QList<TreeItem *> &line) {
            QStringList tags;
            for (const TreeItem *item : line)
                tags << item->xmlTag();
            lines << "itemChanged " + tags.join(QLatin1Char('<'));
        });
    }

    // Public so that a test can clear it between steps.
    QStringList lines;
};

// Has just the two accessors that the repository's componentCount() is given to work with in these
// tests.
struct FakeDeviceData
{
    quint16 deviceTypeId() const { return typeId; }
    quint8 componentCount() const { return components; }
    // The test fills this struct by position, so the type id has to stay ahead of the component
    // count.
    quint16 typeId;
    quint8 components;
};

} // namespace

class TestDevicePreset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void newPresetHasMinimalTreeAndMatrix();
    void hasItem_data();
    void hasItem();
    void hasItemWithoutRoutingMatrixFlag();
    void valueByAddress();
    void missingItemThrows_data();
    void missingItemThrows();

    void setValueSignalOrder();
    void setValueOfUnchangedValueEmitsNothing();
    void setValueDeepAddress();
    void setValueEnumerated_data();
    void setValueEnumerated();
    void setValueWithIllegalDataPropagates();
    void setValuesBypassesRules();

    void setOutputCountResizesMatrix();
    void setChildCountReportsStructure();
    void findItemsAndExpandAddresses();
    void valuesFollowExpandedOrder();
    void valuesAsValueOfEachAddress_data();
    void valuesAsValueOfEachAddress();
    void findIssuesReportsIllegalValuesInPreOrder();
    void recommendedRangeIsDescriptionRange();

    void isValidName_data();
    void isValidName();
    void setNameRejectsBadName();
    void sanitizeName_data();
    void sanitizeName();

    void routingEntryChangeSignals();
    void contextIsAskedAndForwarded();
    void cloneCopiesTreeAndMatrixSilently();
    void copyFromEmitsOnlyReplacementSignals();
    void copyFromSharesTheContextWithoutOwningIt();
    void copyFromOtherDescription();
    void resetBuildsDefaultTree();
    void setDeviceItemCorrectsStructure();

    void saveToUnwritablePathThrows();
    void failedSaveKeepsOldFile();

    void repoComponentCount_data();
    void repoComponentCount();
    void repoCreatePreset();

private:
    // Presets receive these as raw pointers, so the descriptions have to outlive them. Presets are
    // local to the test functions, while these members last as long as the test object.
    std::unique_ptr<RuleDescription> m_description;
    std::unique_ptr<PresetDescription> m_noMatrixDescription;
};

void TestDevicePreset::initTestCase()
{
    m_description = std::make_unique<RuleDescription>(fixturePath("preset-fixture.xml"));
    m_noMatrixDescription = std::make_unique<PresetDescription>(fixturePath("preset-fixture-nomatrix.xml"));
    // Guards the assumption behind the matrix tests: the two fixtures have to differ in this flag.
    QVERIFY(m_description->hasRoutingMatrix());
    QVERIFY(!m_noMatrixDescription->hasRoutingMatrix());
}

void TestDevicePreset::newPresetHasMinimalTreeAndMatrix()
{
    DevicePreset preset(m_description.get());
    // The type id a preset carries until setPresetTypeId(), reset() or a copy gives it another
    // one.
    QCOMPARE(preset.presetTypeId(), -3);
    QVERIFY(!preset.context());
    QCOMPARE(preset.rootItem()->xmlTag(), QStringLiteral("configuration"));
    QCOMPARE(preset.outputCount(), 1);
    QCOMPARE(preset.routingMatrix()->inputCount(), 1);
    QCOMPARE(preset.routingMatrix()->outputCount(), 1);
    QCOMPARE(preset.name(), QStringLiteral("NoName"));
    QCOMPARE(preset.output(0)->childValue(QStringLiteral("delay")).toInt(), 0);
    // The matrix is a QObject child of the preset and is deleted with it.
    QCOMPARE(preset.routingMatrix()->parent(), &preset);
}

void TestDevicePreset::hasItem_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::addColumn<bool>("expected");
    // The empty address stands for the root item and is therefore always found.
    QTest::newRow("root") << TreeItemAddress() << true;
    // An index that is left out means 0, so this is the same as output 0.
    QTest::newRow("first output") << addr({"device", "output"}) << true;
    QTest::newRow("second output") << addr({"device", "output", 1}) << false;
    // The index -1 is a wildcard for patterns. It names no single item, so it is not found here
    // even though an output exists.
    QTest::newRow("negative index") << addr({"device", "output", -1}) << false;
    QTest::newRow("leaf") << addr({"device", "output", "mute"}) << true;
    // Part of the description but not created by default, so the tree does not have it.
    QTest::newRow("optional child absent") << addr({"device", "output", "active"}) << false;
    QTest::newRow("unknown tag") << addr({"device", "bogus"}) << false;
    QTest::newRow("below a leaf") << addr({"device", "name", "name"}) << false;
    QTest::newRow("matrix entry") << addr({"matrix", "input", 0, "output", 0, "matrix"}) << true;
    // A new preset has one input and one output, so output index 1 is already beyond the matrix.
    QTest::newRow("matrix outside") << addr({"matrix", "input", 0, "output", 1, "matrix"}) << false;
    // An entry needs the closing "matrix" segment; the path up to the output does not count as an
    // item.
    QTest::newRow("matrix three segments") << addr({"matrix", "input", 0, "output", 0}) << false;
    QTest::newRow("context without context") << addr({"context", "device-type-id"}) << false;
}

void TestDevicePreset::hasItem()
{
    QFETCH(TreeItemAddress, address);
    QFETCH(bool, expected);
    DevicePreset preset(m_description.get());
    QCOMPARE(preset.hasItem(address), expected);
}

void TestDevicePreset::hasItemWithoutRoutingMatrixFlag()
{
    DevicePreset preset(m_noMatrixDescription.get());
    const TreeItemAddress entry = addr({"matrix", "input", 0, "output", 0, "matrix"});
    QVERIFY(!preset.hasItem(entry));
    // value() does not look at the flag.
    QVERIFY(preset.value(entry).canConvert<RoutingItem>());
}

void TestDevicePreset::valueByAddress()
{
    DevicePreset preset(m_description.get());
    const TreeItemAddress inputType = addr({"device", "input", "inputtype"});
    // For an element with a list of entries, value() gives the position in the list as an int, not
    // the stored text.
    QCOMPARE(preset.value(inputType).userType(), int(QMetaType::Int));
    QCOMPARE(preset.value(inputType).toInt(), 0);
    // Writing to the item directly takes the entry's text. The list is Analog1, Analog2, Off, so
    // "Off" reads back as position 2.
    preset.item(inputType)->setValue(QStringLiteral("Off"));
    QCOMPARE(preset.value(inputType).toInt(), 2);

    const TreeItemAddress gain = addr({"device", "gain"});
    preset.item(gain)->setValue(-3.25);
    QCOMPARE(preset.value(gain), QVariant(-3.25));
    QCOMPARE(preset.value(addr({"device", "name"})).toString(), QStringLiteral("NoName"));

    QCOMPARE(preset.value(addr({"matrix", "input", 0, "output", 0, "matrix"})).value<RoutingItem>(),
             RoutingItem());
    // Outside the matrix, or without a context, the answer is an invalid variant. A missing tree
    // item throws instead.
    QVERIFY(!preset.value(addr({"matrix", "input", 3, "output", 0, "matrix"})).isValid());
    QVERIFY(!preset.value(addr({"context", "device-type-id"})).isValid());
}

void TestDevicePreset::missingItemThrows_data()
{
    QTest::addColumn<TreeItemAddress>("address");
    QTest::newRow("second output") << addr({"device", "output", 1});
    QTest::newRow("negative index") << addr({"device", "output", -1, "gain"});
    QTest::newRow("unknown tag") << addr({"device", "bogus"});
    // The matrix lives beside the tree, so its tag below the device is an unknown child like any
    // other.
    QTest::newRow("matrix as tree address") << addr({"device", "matrix"});
}

void TestDevicePreset::missingItemThrows()
{
    QFETCH(TreeItemAddress, address);
    DevicePreset preset(m_description.get());
    QVERIFY_EXCEPTION_THROWN(preset.value(address), ChildNotFoundError);
    QVERIFY_EXCEPTION_THROWN(preset.item(address), ChildNotFoundError);
    // The address is looked up before the value is used, so it does not matter that 1 may not suit
    // the element.
    QVERIFY_EXCEPTION_THROWN(preset.setValue(address, 1), ChildNotFoundError);
    // Here the address names the parent whose children are counted, and that parent is what is
    // missing.
    QVERIFY_EXCEPTION_THROWN(preset.setChildCount(address, QStringLiteral("eq"), 1), ChildNotFoundError);
    // hasItem() is the way to ask without an exception: it gives false for the addresses that make
    // the calls above throw.
    QVERIFY(!preset.hasItem(address));
    QVERIFY_EXCEPTION_THROWN(preset.output(1), ChildNotFoundError);
}

void TestDevicePreset::setValueSignalOrder()
{
    DevicePreset preset(m_description.get());
    // Done before the log is attached, so its structureChanged does not show up in the expected
    // lines.
    preset.setOutputCount(2);
    SignalLog log(&preset);
    QSignalSpy valueSpy(&preset, &DevicePreset::valueChanged);

    QVERIFY(preset.setValue(addr({"device", "gain"}), 1.5));

    // The value is reported first, by address and then by item. The recommended ranges follow in
    // the order given by dependentAddresses(), with the wildcard expanded to outputs 0 and 1 in
    // rising order.
    QCOMPARE(log.lines, QStringList({
                            "valueChanged /device[0]/gain[0]",
                            "itemChanged gain<device<configuration",
                            "recommendedRangeChanged /device[0]/output[0]/gain[0]",
                            "recommendedRangeChanged /device[0]/output[1]/gain[0]",
                            "recommendedRangeChanged /device[0]/name[0]",
                        }));
    QCOMPARE(valueSpy.count(), 1);
    QCOMPARE(valueSpy.at(0).at(0).value<TreeItemAddress>(), addr({"device", "gain"}));
    QCOMPARE(preset.value(addr({"device", "gain"})).toDouble(), 1.5);
}

void TestDevicePreset::setValueOfUnchangedValueEmitsNothing()
{
    DevicePreset preset(m_description.get());
    QVERIFY(preset.setValue(addr({"device", "gain"}), 2.0));
    SignalLog log(&preset);
    // Taken after the first write, so the difference covers only the two writes below.
    const int callsBefore = m_description->setValueCalls;
    QVERIFY(!preset.setValue(addr({"device", "gain"}), 2.0));
    // Below one step of the binary form (factor 10): stored without a signal.
    QVERIFY(!preset.setValue(addr({"device", "gain"}), 2.04));
    // A result of false means that no change was reported, not that nothing was stored. In steps
    // of a tenth, 2.0 and 2.04 both come to 20, yet the item now holds 2.04.
    QCOMPARE(preset.value(addr({"device", "gain"})).toDouble(), 2.04);
    QCOMPARE(log.lines, QStringList());
    // The rules still ran for both writes.
    QCOMPARE(m_description->setValueCalls, callsBefore + 2);

    // FIR taps compare by content, not by the vector that holds them.
    const TreeItemAddress fir = addr({"device", "output", "fir"});
    QVERIFY(preset.setValue(fir, floatVectorToVariant({0.5f, -0.25f})));
    // Drops the lines of the first write, so the next comparison shows only what the repeated
    // write adds.
    log.lines.clear();
    QVERIFY(!preset.setValue(fir, floatVectorToVariant({0.5f, -0.25f})));
    QCOMPARE(log.lines, QStringList());
    // One differing tap, -0.5 instead of -0.25, is enough to count as a change.
    QVERIFY(preset.setValue(fir, floatVectorToVariant({0.5f, -0.5f})));
    QCOMPARE(log.lines, QStringList({"valueChanged /device[0]/output[0]/fir[0]",
                                     "itemChanged fir<output<device<configuration"}));
}

void TestDevicePreset::setValueDeepAddress()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    // A count of 3 gives the indexes 0 to 2, so eq 2 below is the last one.
    preset.setChildCount(addr({"device", "output", 1}), QStringLiteral("eq"), 3);
    SignalLog log(&preset);
    const TreeItemAddress gain = addr({"device", "output", 1, "eq", 2, "gain"});
    QVERIFY(preset.setValue(gain, -6.0));
    // No range lines follow, because dependentAddresses() answers only for the device's own gain.
    QCOMPARE(log.lines, QStringList({"valueChanged /device[0]/output[1]/eq[2]/gain[0]",
                                     "itemChanged gain<eq<output<device<configuration"}));
    // addressOf() is the inverse of item(): it rebuilds the indexes of the path from the item, and
    // the root gives the empty address.
    QCOMPARE(preset.addressOf(preset.item(gain)), gain);
    QCOMPARE(preset.addressOf(preset.rootItem()), TreeItemAddress());
}

void TestDevicePreset::setValueEnumerated_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("position 2") << QVariant(2) << true << "Off";
    // Position 0 is the default entry Analog1, so writing it changes nothing.
    QTest::newRow("current position") << QVariant(0) << false << "Analog1";
    // A text that reads as a number is taken as a position, so "1" selects Analog2 and is not
    // looked up as an entry.
    QTest::newRow("position as text") << QVariant(QStringLiteral("1")) << true << "Analog2";
    // An entry's text stores that entry; a text of no entry is refused
    // (it once read as position 0).
    QTest::newRow("entry text") << QVariant(QStringLiteral("Off")) << true << "Off";
    QTest::newRow("current entry text") << QVariant(QStringLiteral("Analog1")) << false << "Analog1";
    QTest::newRow("text of no entry") << QVariant(QStringLiteral("Of")) << false << "Analog1";
    QTest::newRow("entry text in other case") << QVariant(QStringLiteral("off")) << false << "Analog1";
    // The list has three entries, so 3 is the first position past its end. Unlike an unknown text,
    // a bad position does not throw.
    QTest::newRow("outside the list") << QVariant(3) << false << "Analog1";
    QTest::newRow("negative") << QVariant(-1) << false << "Analog1";
}

void TestDevicePreset::setValueEnumerated()
{
    QFETCH(QVariant, value);
    QFETCH(bool, changed);
    QFETCH(QString, stored);
    DevicePreset preset(m_description.get());
    const TreeItemAddress inputType = addr({"device", "input", "inputtype"});
    QSignalSpy spy(&preset, &DevicePreset::valueChanged);
    const QString text = value.toString();
    bool isNumber = false;
    text.toInt(&isNumber);
    // True only for texts that do not parse as a number. The text "1" gives false and is handled
    // like the int 1.
    const bool entry = value.userType() == QMetaType::QString && !isNumber;
    // An unknown text, including one that differs only in case, throws before anything is stored,
    // so the old entry stays and no signal is sent. The early return skips the checks for accepted
    // values.
    if (entry && !preset.item(inputType)->description()->valueList().contains(text)) {
        QVERIFY_EXCEPTION_THROWN(preset.setValue(inputType, value), IllegalItemData);
        QCOMPARE(preset.item(inputType)->value().toString(), stored);
        QCOMPARE(spy.count(), 0);
        return;
    }
    // A position outside 0 to 2 logs a critical message and leaves the value alone. Announcing the
    // message also makes the test fail if it does not come.
    if (!entry && (value.toInt() < 0 || value.toInt() > 2))
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("not in list for.*inputtype")));
    QCOMPARE(preset.setValue(inputType, value), changed);
    QCOMPARE(preset.item(inputType)->value().toString(), stored);
    QCOMPARE(spy.count(), changed ? 1 : 0);
}

void TestDevicePreset::setValueWithIllegalDataPropagates()
{
    DevicePreset preset(m_description.get());
    // The sample rate is an optional child that a new preset does not have, so it has to be
    // created before it can be written.
    preset.setChildCount(addr({"device"}), QStringLiteral("samplerate"), 1);
    // An "int" element with a value list stores its value, checked against the list.
    const TreeItemAddress rate = addr({"device", "samplerate"});
    QSignalSpy spy(&preset, &DevicePreset::valueChanged);
    QVERIFY_EXCEPTION_THROWN(preset.setValue(rate, 12345), IllegalItemData);
    // setValues() goes around the description's rules but not around this check, which lets the
    // exception through just the same.
    QVERIFY_EXCEPTION_THROWN(preset.setValues({rate}, 12345), IllegalItemData);
    // The default of 48000 survives both refused writes.
    QCOMPARE(preset.value(rate).toInt(), 48000);
    QCOMPARE(spy.count(), 0);
    QVERIFY(preset.setValue(rate, 96000));
    QCOMPARE(preset.value(rate).toInt(), 96000);
}

void TestDevicePreset::setValuesBypassesRules()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    const int callsBefore = m_description->setValueCalls;
    QSignalSpy spy(&preset, &DevicePreset::valueChanged);

    // The wildcard covers the three outputs, and each changed item sends its own valueChanged.
    QVERIFY(preset.setValues({addr({"device", "output", -1, "delay"})}, 48));
    QCOMPARE(spy.count(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(preset.value(addr({"device", "output", i, "delay"})).toInt(), 48);
    // The return value tells whether at least one item changed. Here the three outputs already
    // hold 48, so it is false.
    QVERIFY(!preset.setValues({addr({"device", "output", -1, "delay"})}, 48));

    // Enumerated items take the value as a position.
    QVERIFY(preset.setValues({addr({"device", "input", -1, "inputtype"})}, 1));
    QCOMPARE(preset.item(addr({"device", "input", "inputtype"}))->value().toString(), QStringLiteral("Analog2"));
    // A pattern that finds no item gives false, while setValue() would throw for the same address.
    QVERIFY(!preset.setValues({addr({"device", "output", 7, "delay"})}, 5));
    // None of the setValues() calls above reached the description. A caller that needs the rules
    // applied has to use setValue().
    QCOMPARE(m_description->setValueCalls, callsBefore);
}

void TestDevicePreset::setOutputCountResizesMatrix()
{
    DevicePreset preset(m_description.get());
    QSignalSpy structure(&preset, &DevicePreset::structureChanged);
    preset.setOutputCount(3);
    // Two outputs are added, but the change is reported once, with the address of the parent whose
    // children changed.
    QCOMPARE(structure.count(), 1);
    QCOMPARE(structure.at(0).at(0).value<TreeItemAddress>(), addr({"device"}));
    QCOMPARE(preset.outputCount(), 3);
    QCOMPARE(preset.routingMatrix()->inputCount(), 1);
    QCOMPARE(preset.routingMatrix()->outputCount(), 3);
    // Asking for the count that is already there is not reported.
    preset.setOutputCount(3);
    QCOMPARE(structure.count(), 1);
    // Five outputs are more than the fixture description allows; other tests go up to four.
    QVERIFY_EXCEPTION_THROWN(preset.setOutputCount(5), FailedChildCreationError);
}

void TestDevicePreset::setChildCountReportsStructure()
{
    DevicePreset preset(m_description.get());
    QSignalSpy structure(&preset, &DevicePreset::structureChanged);
    preset.setChildCount(addr({"device", "input"}), QStringLiteral("eq"), 2);
    QCOMPARE(structure.count(), 1);
    // The address in the signal is that of the input, the parent of the new eq items, not that of
    // an eq.
    QCOMPARE(structure.at(0).at(0).value<TreeItemAddress>(), addr({"device", "input"}));
    QCOMPARE(preset.childCount(addr({"device", "input"}), QStringLiteral("eq")), 2);
    // Routing follows inputs only through setOutputCount, not here.
    preset.setChildCount(addr({"device"}), QStringLiteral("input"), 2);
    QCOMPARE(preset.routingMatrix()->inputCount(), 1);
}

void TestDevicePreset::findItemsAndExpandAddresses()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    for (int i = 0; i < 2; ++i)
        preset.setChildCount(addr({"device", "output", i}), QStringLiteral("eq"), 3);

    const QList<TreeItem *> eqs = preset.findItems({addr({"device", "output", -1, "eq", -1})});
    // Two outputs with three eq items each make six. The first index runs slowest, so position 3
    // is output 1, eq 0 and position 5 is output 1, eq 2.
    QCOMPARE(eqs.size(), 6);
    QCOMPARE(eqs.at(0), preset.item(addr({"device", "output", 0, "eq", 0})));
    QCOMPARE(eqs.at(3), preset.item(addr({"device", "output", 1, "eq", 0})));
    QCOMPARE(eqs.at(5), preset.item(addr({"device", "output", 1, "eq", 2})));

    // A wildcard search does not throw on a missing index or an unknown tag; it just finds
    // nothing.
    QVERIFY(preset.findItems({addr({"device", "output", 5})}).isEmpty());
    QVERIFY(preset.findItems({addr({"device", "bogus", -1})}).isEmpty());
    // The empty pattern matches the root, in line with the empty address in item().
    QCOMPARE(preset.findItems({TreeItemAddress()}), QList<TreeItem *>{preset.rootItem()});

    const QList<TreeItemAddress> addresses = preset.expandAddresses(
        {addr({"device", "output", 1, "eq", -1, "gain"}), addr({"device", "output", -1, "eq", 2, "gain"})});
    // Results keep the order of the patterns and are not made unique: output 1, eq 2 is matched by
    // both patterns and appears twice.
    QCOMPARE(addresses, QList<TreeItemAddress>({
                            addr({"device", "output", 1, "eq", 0, "gain"}),
                            addr({"device", "output", 1, "eq", 1, "gain"}),
                            addr({"device", "output", 1, "eq", 2, "gain"}),
                            addr({"device", "output", 0, "eq", 2, "gain"}),
                            addr({"device", "output", 1, "eq", 2, "gain"}),
                        }));
}

void TestDevicePreset::valuesFollowExpandedOrder()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    for (int i = 0; i < 3; ++i)
        preset.setValue(addr({"device", "output", i, "delay"}), 10 * i);
    // The delays are 0, 10 and 20. The second pattern names output 0 again, so its 0 is repeated
    // at the end.
    QCOMPARE(preset.values({addr({"device", "output", -1, "delay"}), addr({"device", "output", 0, "delay"})}),
             QVariantList({0, 10, 20, 0}));
}

// values() gives what value() gives for each expanded address: enumerated
// elements as list positions, nothing for patterns that find no tree item
// (among them those of the context and the routing matrix).
void TestDevicePreset::valuesAsValueOfEachAddress_data()
{
    QTest::addColumn<QList<TreeItemAddress>>("patterns");
    QTest::addColumn<QVariantList>("expected");

    // The second input is set to "Off" by the test, hence position 2 after the default 0.
    QTest::newRow("enumerated, as positions") << QList<TreeItemAddress>{addr({"device", "input", -1, "inputtype"})}
                                              << QVariantList{0, 2};
    QTest::newRow("mixed types in pattern order")
        << QList<TreeItemAddress>{addr({"device", "name"}), addr({"device", "input", 1, "inputtype"}),
                                  addr({"device", "gain"})}
        << QVariantList{QStringLiteral("NoName"), 2, -3.25};
    QTest::newRow("none found") << QList<TreeItemAddress>{addr({"device", "output", 3, "delay"}),
                                                          addr({"device", "bogus", -1})}
                                << QVariantList();
    // The matrix entry and the context value could be read with value(), yet values() skips them,
    // so the result can be shorter than the list of patterns.
    QTest::newRow("matrix and context beside the tree")
        << QList<TreeItemAddress>{addr({"matrix", "input", 0, "output", 0, "matrix"}),
                                  addr({"context", "device-type-id"}), addr({"device", "gain"})}
        << QVariantList{-3.25};
    QTest::newRow("no patterns") << QList<TreeItemAddress>() << QVariantList();
}

void TestDevicePreset::valuesAsValueOfEachAddress()
{
    QFETCH(QList<TreeItemAddress>, patterns);
    DevicePreset preset(m_description.get());
    preset.setChildCount(addr({"device"}), QStringLiteral("input"), 2);
    // Written to the item itself as text, so the expected 2 also shows that values() converts
    // entries to positions.
    preset.item(addr({"device", "input", 1, "inputtype"}))->setValue(QStringLiteral("Off"));
    preset.item(addr({"device", "gain"}))->setValue(-3.25);
    const QVariantList values = preset.values(patterns);
    // Compares with the "expected" column of the current row.
    QTEST(values, "expected");
    QVariantList byAddress;
    for (const TreeItemAddress &address : preset.expandAddresses(patterns))
        byAddress.append(preset.value(address));
    // Checks the rule itself and not just sample results: expanding the patterns and reading each
    // address has to give the same list.
    QCOMPARE(values, byAddress);
    // Variants with equal numbers can compare equal even if one holds an int and the other a
    // double, so the types are compared separately.
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(values.at(i).userType(), byAddress.at(i).userType());
}

void TestDevicePreset::findIssuesReportsIllegalValuesInPreOrder()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(2);
    // A default tree has no issues, so the ones found later come from the three writes below.
    QVERIFY(preset.findIssues().isEmpty());

    // Ranges are not enforced when storing; the check finds them.
    // Pre-order follows the tree: the added output[1] stands after the
    // device's gain, the input before both.
    preset.item(addr({"device", "output", 1, "delay"}))->setValue(70000);
    preset.item(addr({"device", "gain"}))->setValue(-90.0);
    // The items are written in the reverse of the expected order, so the order of the issues
    // cannot come from the order of the writes.
    preset.item(addr({"device", "input", "gain"}))->setValue(20.5);
    // Gives one issue for each offending item, and each issue here holds a single address.
    const QList<PresetIssue> issues = preset.findIssues();
    QCOMPARE(issues.size(), 3);
    for (const PresetIssue &issue : issues)
        QCOMPARE(issue.kind, int(PresetIssue::HardRangeViolation));
    QCOMPARE(issues.at(0).addresses, QList<TreeItemAddress>{addr({"device", "input", "gain"})});
    QCOMPARE(issues.at(1).addresses, QList<TreeItemAddress>{addr({"device", "gain"})});
    QCOMPARE(issues.at(2).addresses, QList<TreeItemAddress>{addr({"device", "output", 1, "delay"})});
}

void TestDevicePreset::recommendedRangeIsDescriptionRange()
{
    DevicePreset preset(m_description.get());
    // The pair holds the lower limit first. These are the fixed limits of the description, as no
    // value has been changed here.
    QCOMPARE(preset.recommendedRange(addr({"device", "output", "gain"})), qMakePair(-80.0, 20.0));
    QCOMPARE(preset.recommendedRange(addr({"device", "input", "eq", 2, "frequency"})), qMakePair(20.0, 24000.0));
}

void TestDevicePreset::isValidName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // 22 is the longest length allowed, and the next row is one character over it.
    QTest::newRow("22 word characters") << QString(22, QLatin1Char('a')) << true;
    QTest::newRow("23 word characters") << QString(23, QLatin1Char('a')) << false;
    // Blanks are accepted inside and at the end of a name; only a leading one is refused, as a row
    // below shows.
    QTest::newRow("blanks and parentheses") << "(Main) Hall_2 " << true;
    QTest::newRow("starts with parenthesis") << "(x" << true;
    QTest::newRow("starts with blank") << " Hall" << false;
    QTest::newRow("slash") << "Hall/2" << false;
    QTest::newRow("dot") << "v1.2" << false;
    QTest::newRow("letters of other scripts") << QStringLiteral("Größe Ωμέγα") << true;
    // An accent stored as a character of its own, after the letter it belongs to, is allowed.
    QTest::newRow("combining mark") << QStringLiteral("Cafe\u0301") << true;
    QTest::newRow("empty") << "" << false;
    // What the project database would store changed.
    QTest::newRow("lone low surrogate") << QStringLiteral("Preset ") + QChar(0xDC00) + QStringLiteral(" end") << false;
    // Half of a surrogate pair is refused wherever it stands: inside a text in the row above, at
    // the end in this one.
    QTest::newRow("lone high surrogate") << QStringLiteral("ab") + QChar(0xD800) << false;
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) + QStringLiteral("x") << false;
    QTest::newRow("U+FFFF") << QStringLiteral("x") + QChar(0xFFFF) << false;
}

void TestDevicePreset::isValidName()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(DevicePreset::isValidName(name), valid);
}

void TestDevicePreset::setNameRejectsBadName()
{
    DevicePreset preset(m_description.get());
    preset.setName(QString(22, QLatin1Char('x')));
    QCOMPARE(preset.name(), QString(22, QLatin1Char('x')));
    try {
        preset.setName(QStringLiteral("a/b"));
        // Reached only if setName() accepts the name; the macro then fails the test and returns.
        QFAIL("no exception");
    } catch (const IllegalPresetName &error) {
        // The message quotes the refused name along with the reason, so changing its wording
        // breaks this check.
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Illegal preset name \"a/b\": bad name"));
    }
    QVERIFY_EXCEPTION_THROWN(preset.setName(QString(23, QLatin1Char('y'))), IllegalPresetName);
    // Neither refused call touched the name: it is still the one set at the start.
    QCOMPARE(preset.name(), QString(22, QLatin1Char('x')));
}

void TestDevicePreset::sanitizeName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The outer blanks are trimmed away and not turned into underscores; only the slash inside is
    // replaced.
    QTest::newRow("blanks around, slash inside") << "  Main/Hall  " << "Main_Hall";
    // When nothing is left of the text, this placeholder is used. It is itself a valid name, so
    // the final check of the test holds for it too.
    QTest::newRow("empty") << "" << "(unnamed)";
    QTest::newRow("only blanks") << "   " << "(unnamed)";
    QTest::newRow("30 characters") << QString(30, QLatin1Char('z')) << QString(22, QLatin1Char('z'));
    QTest::newRow("already valid") << "(A) b_c" << "(A) b_c";
    QTest::newRow("tab inside") << "a\tb" << "a_b";
    // U+1D400 takes two UTF-16 units: a cut after 22 units would split the
    // eleventh pair, so the name keeps ten of them.
    const QString bold = QString::fromUcs4(U"\U0001D400");
    // The text has 1 + 22 = 23 units, one over the limit. Keeping ten pairs gives 21 units, one
    // below the limit, because half a pair would make the name invalid.
    QTest::newRow("cut before a surrogate pair") << QLatin1String("a") + bold.repeated(11)
                                                 << QLatin1String("a") + bold.repeated(10);
    // Eleven pairs are exactly 22 units, so nothing is cut. The limit counts UTF-16 units, not
    // visible characters.
    QTest::newRow("eleven pairs fit") << bold.repeated(11) << bold.repeated(11);
    QTest::newRow("lone low surrogate") << QStringLiteral("Preset ") + QChar(0xDC00) + QStringLiteral(" end")
                                        << "Preset _ end";
    QTest::newRow("lone high surrogate at the end") << QStringLiteral("ab") + QChar(0xDBFF) << "ab_";
    // A low surrogate followed by a high one does not form a pair, so both units are replaced,
    // each by its own underscore.
    QTest::newRow("pair the wrong way round") << QString(QChar(0xDC00)) + QChar(0xD800) << "__";
    QTest::newRow("U+FFFE and U+FFFF") << QString(QChar(0xFFFE)) + QStringLiteral("x") + QChar(0xFFFF) << "_x_";
}

void TestDevicePreset::sanitizeName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString sanitized = DevicePreset::sanitizeName(text);
    QCOMPARE(sanitized, expected);
    // The promise behind sanitizeName(): its result can be passed to setName() without an
    // exception.
    QVERIFY(DevicePreset::isValidName(sanitized));
}

void TestDevicePreset::routingEntryChangeSignals()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(3);
    SignalLog log(&preset);
    QVERIFY(preset.routingMatrix()->setEntry(0, 2, -6.0, 1.0, true, false));
    // The change is reported by its input and output first and then as a value at the entry's
    // address. There is no itemChanged, because the entry is not a tree item.
    QCOMPARE(log.lines, QStringList({"routingItemChanged 0 2",
                                     "valueChanged /matrix[0]/input[0]/output[2]/matrix[0]"}));
    // RoutingMatrix::address() builds the address that was just reported, so a receiver of
    // valueChanged can read the entry through value().
    const RoutingItem entry = preset.value(RoutingMatrix::address(0, 2)).value<RoutingItem>();
    QCOMPARE(entry.gain(), -6.0);
    QVERIFY(entry.isActive());
}

void TestDevicePreset::contextIsAskedAndForwarded()
{
    DevicePreset preset(m_description.get());
    TestContext first;
    TestContext second;
    // The two contexts differ in their answer, 12 against 20, so the value shows which one is
    // asked.
    second.deviceTypeId = 20;
    QSignalSpy spy(&preset, &DevicePreset::valueChanged);

    preset.setContext(&first);
    const TreeItemAddress typeAddress = addr({"context", "device-type-id"});
    QVERIFY(preset.hasItem(typeAddress));
    QVERIFY(!preset.hasItem(addr({"context", "other"})));
    QCOMPARE(preset.value(typeAddress).toInt(), 12);
    // The preset passes the context's signal on as its own valueChanged with the same address.
    first.announce();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TreeItemAddress>(), typeAddress);

    preset.setContext(&second);
    // Setting another context has to disconnect the previous one. The count would become 2 here if
    // the old one were still heard.
    first.announce();
    QCOMPARE(spy.count(), 1);
    second.announce();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(preset.value(typeAddress).toInt(), 20);

    preset.setContext(nullptr);
    // Setting a null context also ends the forwarding, and the context's address is no longer
    // found.
    second.announce();
    QCOMPARE(spy.count(), 2);
    QVERIFY(!preset.hasItem(typeAddress));

    // A context that goes away is dropped rather than dangling.
    {
        TestContext shortLived;
        preset.setContext(&shortLived);
    }
    QVERIFY(!preset.context());
    QVERIFY(!preset.value(typeAddress).isValid());
}

void TestDevicePreset::cloneCopiesTreeAndMatrixSilently()
{
    TestContext context;
    DevicePreset source(m_description.get());
    source.setContext(&context);
    // The source differs from a new preset in its type id, counts, nested values, name and matrix,
    // so a part the clone left out would show up.
    source.setPresetTypeId(6500);
    source.setOutputCount(4);
    source.setChildCount(addr({"device", "output", 3}), QStringLiteral("eq"), 2);
    source.setValue(addr({"device", "output", 3, "eq", 1, "frequency"}), 250.0);
    source.setValue(addr({"device", "output", 2, "fir"}), floatVectorToVariant({0.5f, -1.0f}));
    source.setName(QStringLiteral("Source"));
    source.routingMatrix()->setEntry(0, 3, -3.0, 2.0, true, true);

    SignalLog sourceLog(&source);
    std::unique_ptr<DevicePreset> copy(source.clone());
    // Cloning reads the source without sending any of its signals.
    QCOMPARE(sourceLog.lines, QStringList());
    QCOMPARE(copy->description(), source.description());
    QCOMPARE(copy->presetTypeId(), 6500);
    // The pointer is the same: the clone uses the source's context and does not make one of its
    // own.
    QCOMPARE(copy->context(), &context);
    QCOMPARE(dumpTree(copy->rootItem()), dumpTree(source.rootItem()));
    QCOMPARE(copy->routingMatrix()->outputCount(), 4);
    QCOMPARE(copy->routingMatrix()->entry(0, 3), source.routingMatrix()->entry(0, 3));
    // Equal content but separate objects. With a shared device item, edits to one preset would
    // show in the other.
    QVERIFY(copy->deviceItem() != source.deviceItem());

    // Independent afterwards; the clone does not forward the context.
    SignalLog copyLog(copy.get());
    copy->setValue(addr({"device", "output", 0, "delay"}), 7);
    QCOMPARE(source.value(addr({"device", "output", 0, "delay"})).toInt(), 0);
    copyLog.lines.clear();
    sourceLog.lines.clear();
    context.announce();
    QCOMPARE(copyLog.lines, QStringList());
    // Only the source forwards the signal. The clone can read the context's value but does not
    // report its changes.
    QCOMPARE(sourceLog.lines, QStringList({"valueChanged /context[0]/device-type-id[0]"}));

    // The clone's own tree reports its changes.
    copy->setValue(addr({"device", "gain"}), 3.0);
    // Only the first line is compared, because a changed device gain also logs the item and the
    // ranges that depend on it.
    QCOMPARE(copyLog.lines.first(), QStringLiteral("valueChanged /device[0]/gain[0]"));
}

void TestDevicePreset::copyFromEmitsOnlyReplacementSignals()
{
    TestContext context;
    DevicePreset source(m_description.get());
    source.setContext(&context);
    source.setPresetTypeId(7);
    source.setOutputCount(3);
    source.setValue(addr({"device", "output", 2, "mute"}), true);
    source.routingMatrix()->setEntry(0, 1, 1.0, 0.0, true, false);

    DevicePreset target(m_description.get());
    // Gives the target another output count than the source, so the copy has to replace the
    // structure.
    target.setOutputCount(2);
    SignalLog log(&target);
    target.copyFrom(source);
    // Going from two to three outputs sends no structureChanged, and the new values send no
    // valueChanged. Receivers have to read everything anew on presetChanged.
    QCOMPARE(log.lines, QStringList({"presetAboutToChange", "presetChanged"}));
    QCOMPARE(dumpTree(target.rootItem()), dumpTree(source.rootItem()));
    QCOMPARE(target.presetTypeId(), 7);
    QCOMPARE(target.routingMatrix()->outputCount(), 3);
    QCOMPARE(target.routingMatrix()->entry(0, 1), source.routingMatrix()->entry(0, 1));

    // The copy forwards the context it took over and reports its own values.
    log.lines.clear();
    context.announce();
    target.setValue(addr({"device", "output", 2, "mute"}), false);
    // The middle line, the itemChanged of mute, comes after these two and is left out of the
    // comparison.
    QCOMPARE(log.lines.mid(0, 2), QStringList({"valueChanged /context[0]/device-type-id[0]",
                                               "valueChanged /device[0]/output[2]/mute[0]"}));
    QCOMPARE(source.value(addr({"device", "output", 2, "mute"})).toBool(), true);

    // Copying a preset onto itself keeps it as it is.
    const QStringList before = dumpTree(target.rootItem());
    // Copying replaces the target's tree, so a source that is the target itself must not lose its
    // content on the way.
    target.copyFrom(target);
    QCOMPARE(dumpTree(target.rootItem()), before);
}

void TestDevicePreset::copyFromSharesTheContextWithoutOwningIt()
{
    // The context is shared, not copied: both presets answer from the same
    // one. A context that lives as the source's child (as a user preset's
    // does) goes with the source; the copy then has none rather than a
    // dangling one, and copying from a preset without context drops it.
    const TreeItemAddress typeAddress = addr({"context", "device-type-id"});
    DevicePreset target(m_description.get());
    {
        DevicePreset source(m_description.get());
        // Made a child of the source, so it is destroyed when the source leaves the inner scope.
        auto *context = new TestContext(&source);
        source.setContext(context);
        target.copyFrom(source);
        QCOMPARE(target.context(), static_cast<PresetContext *>(context));
        // Changed after the copy: both presets see the 30, because they ask the same context
        // object.
        context->deviceTypeId = 30;
        QCOMPARE(target.value(typeAddress).toInt(), 30);
        QCOMPARE(source.value(typeAddress).toInt(), 30);
    }
    // The target notices the destruction of the context and answers as if none had been set.
    QVERIFY(!target.context());
    QVERIFY(!target.hasItem(typeAddress));
    QVERIFY(!target.value(typeAddress).isValid());

    TestContext context;
    target.setContext(&context);
    const DevicePreset withoutContext(m_description.get());
    SignalLog log(&target);
    // The source's missing context replaces the one the target had, so the announcement below adds
    // no line to the log.
    target.copyFrom(withoutContext);
    QVERIFY(!target.context());
    context.announce();
    QCOMPARE(log.lines, QStringList({"presetAboutToChange", "presetChanged"}));
}

void TestDevicePreset::copyFromOtherDescription()
{
    DevicePreset source(m_noMatrixDescription.get());
    source.setName(QStringLiteral("Other"));
    DevicePreset target(m_description.get());
    SignalLog log(&target);
    target.copyFrom(source);
    // The description comes along with the copy, so the target now follows the rules of the other
    // fixture.
    QCOMPARE(target.description(), source.description());
    QCOMPARE(target.name(), QStringLiteral("Other"));
    QCOMPARE(log.lines, QStringList({"presetAboutToChange", "presetChanged"}));
    // The new root still reports value changes.
    target.setValue(addr({"device", "gain"}), 1.0);
    // The two lines of the replacement plus valueChanged and itemChanged. No range lines are
    // added, since the description taken over is not a RuleDescription.
    QCOMPARE(log.lines.size(), 4);
}

void TestDevicePreset::resetBuildsDefaultTree()
{
    DevicePreset preset(m_description.get());
    preset.setOutputCount(4);
    preset.setName(QStringLiteral("Edited"));
    SignalLog log(&preset);
    // Takes the new description and type id together and builds a fresh tree from them: the four
    // outputs are back to one and the edited name is gone.
    preset.reset(m_noMatrixDescription.get(), 99);
    QCOMPARE(log.lines, QStringList({"presetAboutToChange", "presetChanged"}));
    QCOMPARE(preset.description(), m_noMatrixDescription.get());
    QCOMPARE(preset.presetTypeId(), 99);
    QCOMPARE(preset.outputCount(), 1);
    QCOMPARE(preset.name(), QStringLiteral("NoName"));
    QCOMPARE(preset.routingMatrix()->outputCount(), 1);
    log.lines.clear();
    preset.setOutputCount(2);
    // The fresh tree is connected again: a change of its structure is reported as usual.
    QCOMPARE(log.lines, QStringList({"structureChanged /device[0]"}));
}

void TestDevicePreset::setDeviceItemCorrectsStructure()
{
    DevicePreset preset(m_description.get());
    // A device item with two inputs and no outputs: the missing output is added.
    auto *device = new TreeItem(m_description->itemDescription(QStringLiteral("device")), false);
    // The items are added by hand, without the preset, so the structure is still incomplete when
    // it is handed over.
    device->createChild(m_description->itemDescription(QStringLiteral("input")));
    device->createChild(m_description->itemDescription(QStringLiteral("input")));
    SignalLog log(&preset);
    preset.setDeviceItem(device);
    QCOMPARE(log.lines, QStringList({"presetAboutToChange", "presetChanged"}));
    // The preset uses the very object it was given, not a copy, and the test does not delete it.
    QCOMPARE(preset.deviceItem(), device);
    QCOMPARE(preset.outputCount(), 1);
    QCOMPARE(preset.name(), QStringLiteral("NoName"));
    // The matrix takes its size from the corrected item: two inputs as given and the one output
    // that was added.
    QCOMPARE(preset.routingMatrix()->inputCount(), 2);
    QCOMPARE(preset.routingMatrix()->outputCount(), 1);
}

void TestDevicePreset::saveToUnwritablePathThrows()
{
    DevicePreset preset(m_description.get());
    // The folder does not exist, so the file cannot be created.
    const QString path = QStringLiteral("/nonexistent-folder/preset.xml");
    try {
        preset.save(path);
        QFAIL("no exception");
    } catch (const PresetSaveFailed &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Failed to save preset \"%1\".").arg(path));
    }
}

void TestDevicePreset::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("preset.xml"));
    // Known content that has to be found byte for byte after the failed save.
    const QByteArray old("old preset\n");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }

    // A file size limit below the document makes the write fail part way,
    // for root too (which permission bits would not stop).
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error instead, and save() can report it.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process can raise the soft one
    // again afterwards.
    small.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);

    DevicePreset preset(m_description.get());
    // The outcome is only noted here. A failing check returns at once, and that would leave the
    // limit and the signal handling changed for the rest of the run.
    bool thrown = false;
    try {
        preset.save(path);
    } catch (const PresetSaveFailed &) {
        thrown = true;
    }
    // Has to come before the checks below, as the limit applies to the files the whole process
    // writes, including the test's own output.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(thrown);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("preset.xml")});

    file.close();

    // Without the limit the same save replaces the file.
    preset.save(path);
    QFile rewritten(path);
    QVERIFY(rewritten.open(QIODevice::ReadOnly));
    QVERIFY(rewritten.readAll().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
}

void TestDevicePreset::repoComponentCount_data()
{
    QTest::addColumn<int>("deviceTypeId");
    QTest::addColumn<int>("reported");
    QTest::addColumn<int>("expected");
    // The expected 2 differs from the reported 99, so for this type the repository's own table
    // wins over what the device says.
    QTest::newRow("4") << 4 << 99 << 2;
    QTest::newRow("12") << 12 << 0 << 8;
    QTest::newRow("15") << 15 << 0 << 2;
    QTest::newRow("20") << 20 << 0 << 36;
    // A type below 256 that is missing from the table counts as one component; the reported 5 is
    // ignored.
    QTest::newRow("6 without entry") << 6 << 5 << 1;
    QTest::newRow("3 without entry") << 3 << 5 << 1;
    QTest::newRow("255 without entry") << 255 << 5 << 1;
    // From 256 on the device's own figure is taken. With 255 in the row above, this marks both
    // sides of the boundary.
    QTest::newRow("256 reports itself") << 256 << 5 << 5;
    // A reported zero is passed on as it is and not raised to 1.
    QTest::newRow("300 reports zero") << 300 << 0 << 0;
}

void TestDevicePreset::repoComponentCount()
{
    QFETCH(int, deviceTypeId);
    QFETCH(int, reported);
    QFETCH(int, expected);
    TestRepo repo(m_description.get());
    QCOMPARE(repo.componentCount(FakeDeviceData{quint16(deviceTypeId), quint8(reported)}), expected);
}

void TestDevicePreset::repoCreatePreset()
{
    TestRepo repo(m_description.get());
    QObject owner;
    // The second argument becomes the QObject parent, so the preset is deleted along with the
    // owner at the end of the test.
    DevicePreset *preset = repo.createPreset(42, &owner);
    QVERIFY(preset);
    QCOMPARE(preset->parent(), &owner);
    QCOMPARE(preset->presetTypeId(), 42);
    QCOMPARE(preset->description(), m_description.get());
    QVERIFY(!preset->context());
    // The temporary preset lives until the whole expression has been evaluated, so its root item
    // is still there while the tree is dumped.
    QCOMPARE(dumpTree(preset->rootItem()), dumpTree(DevicePreset(m_description.get()).rootItem()));
    // An unknown type logs a warning and gives a null pointer instead of throwing. The message has
    // to be announced before the call that causes it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("preset type 43")));
    QVERIFY(!repo.createPreset(43));
}

QTEST_GUILESS_MAIN(TestDevicePreset)
#include "tst_devicepreset.moc"
