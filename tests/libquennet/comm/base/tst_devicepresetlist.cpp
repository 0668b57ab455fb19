/*
 * Checks the list of presets stored on a device, which is filled one component at a time from raw
 * directory bytes. Each test builds entries with the helper, adds them with the component's active
 * slot and, where needed, the number of entries the device claims, and then looks them up by index
 * or by position. A position is a slot together with a flag, and 255 without the flag stands for
 * the working preset. The active slot is one value for the whole list, while entries and names are
 * kept per component.
 */
#include "devicepresetlist.h"

#include <QtTest>

namespace {

// One directory entry as a device sends it; byte 2 and the upper flag bits are
// noise that must not matter.
QByteArray entry(quint8 slot, quint8 flagByte, const QByteArray &name)
{
    QByteArray bytes(tPresetListEntry::size, '\0');
    bytes[0] = static_cast<char>(slot);
    bytes[1] = static_cast<char>(flagByte);
    bytes[2] = static_cast<char>(0xEE);
    // Replaces as many bytes as it inserts, so the entry keeps its size. A name of full length
    // leaves no terminating zero.
    bytes.replace(3, qMin(name.size(), tPresetListEntry::nameSize), name.left(tPresetListEntry::nameSize));
    return bytes;
}

} // namespace

class TestDevicePresetList : public QObject
{
    Q_OBJECT

private slots:
    void newListIsEmpty();
    void readsEntries();
    void positionsDifferByFlag();
    void missingPositionIsNotFound();
    void nameNeverReadsPastItsEntry();
    void indexOutsideReadsAsMissing_data();
    void indexOutsideReadsAsMissing();
    void deviceCountIsBounded_data();
    void deviceCountIsBounded();
    void activeSlot_data();
    void activeSlot();
    void componentsAreSeparate();
    void toByteArrayGivesComponentZero();
    void copiesShareEntries();
    void workingPresetPosition();
};

void TestDevicePresetList::newListIsEmpty()
{
    // No active slot reads as -1, since 0 is a valid slot.
    const DevicePresetList list;
    QCOMPARE(list.activeSlot(), -1);
    QVERIFY(!list.isFilled());
    QCOMPARE(list.componentCount(), 0);
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.indexOf(PresetPosition(0, false)), -1);
    QCOMPARE(list.toByteArray(), QByteArray());
}

void TestDevicePresetList::readsEntries()
{
    DevicePresetList list;
    // Only bit 0 of the flag byte counts: 0xFF reads as flagged and 0xFE as not flagged. The last
    // two arguments are the claimed count and the active slot.
    list.addComponent(entry(0, 0x00, "Speech") + entry(4, 0xFF, "Music (live)") + entry(9, 0xFE, "Night"), 3, 4);
    QVERIFY(list.isFilled());
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.positionAt(0), PresetPosition(0, false));
    QCOMPARE(list.positionAt(1), PresetPosition(4, true));
    QCOMPARE(list.positionAt(2), PresetPosition(9, false));
    QCOMPARE(list.nameAt(1), QStringLiteral("Music (live)"));
    QCOMPARE(list.names(), (QStringList{"Speech", "Music (live)", "Night"}));
    QCOMPARE(list.activeSlot(), 4);
}

void TestDevicePresetList::positionsDifferByFlag()
{
    DevicePresetList list;
    // Both entries use slot 5, so a lookup that compared slots alone would find the first one for
    // either position.
    list.addComponent(entry(5, 0x00, "Plain") + entry(5, 0x01, "Flagged"), 0);
    QCOMPARE(list.indexOf(PresetPosition(5, true)), 1);
    QCOMPARE(list.indexOf(PresetPosition(5, false)), 0);
    QCOMPARE(list.nameOf(PresetPosition(5, true)), QStringLiteral("Flagged"));
    QVERIFY(PresetPosition(5, true) != PresetPosition(5, false));
    // Unequal values may in general share a hash; this asks that the flag takes part in it, so the
    // two positions of a slot do not collide.
    QVERIFY(qHash(PresetPosition(5, true)) != qHash(PresetPosition(5, false)));
}

void TestDevicePresetList::missingPositionIsNotFound()
{
    DevicePresetList list;
    list.addComponent(entry(1, 0x00, "One"), 1);
    QCOMPARE(list.indexOf(PresetPosition(1, true)), -1);
    QCOMPARE(list.indexOf(PresetPosition(2, false)), -1);
    // A position that is not in the list gives a null string, not merely an empty one.
    QVERIFY(list.nameOf(PresetPosition(2, false)).isNull());
}

void TestDevicePresetList::nameNeverReadsPastItsEntry()
{
    DevicePresetList list;
    // The first name fills its 23 bytes, so the next byte in memory is the slot number of the
    // second entry.
    list.addComponent(entry(1, 0, QByteArray(23, 'a')) + entry(2, 0, "Next"), 0);
    QCOMPARE(list.nameAt(0), QString(23, QLatin1Char('a')));
    QCOMPARE(list.nameAt(1), QStringLiteral("Next"));
}

void TestDevicePresetList::indexOutsideReadsAsMissing_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("component");

    QTest::newRow("index -1") << -1 << 0;
    QTest::newRow("index equal to the count") << 2 << 0;
    QTest::newRow("component -1") << 0 << -1;
    QTest::newRow("component equal to the component count") << 0 << 1;
}

void TestDevicePresetList::indexOutsideReadsAsMissing()
{
    QFETCH(int, index);
    QFETCH(int, component);

    DevicePresetList list;
    list.addComponent(entry(1, 0x01, "One") + entry(2, 0x00, "Two"), 0);
    QVERIFY(list.nameAt(index, component).isEmpty());
    // A bad index or component gives the working preset, so callers can test the result with
    // isWorkingPreset() instead of checking the range first.
    QCOMPARE(list.positionAt(index, component), PresetPosition::workingPreset());
}

void TestDevicePresetList::deviceCountIsBounded_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("claimed"); // -1: count taken from the bytes
    QTest::addColumn<int>("entries");

    const QByteArray two = entry(1, 0, "A") + entry(2, 0, "B");
    QTest::newRow("count from bytes") << two << -1 << 2;
    // The 25 extra bytes are too few for another entry and are left out of the count and of
    // toByteArray().
    QTest::newRow("remainder ignored") << two + QByteArray(25, 'r') << -1 << 2;
    // The count is the smaller of the claim and the whole entries present, so a claim of 5 over
    // two entries gives 2. A negative claim gives 0.
    QTest::newRow("claimed more than sent") << two << 5 << 2;
    QTest::newRow("claimed fewer than sent") << two << 1 << 1;
    QTest::newRow("negative claim") << two << -7 << 0;
    QTest::newRow("no bytes") << QByteArray() << 3 << 0;
}

void TestDevicePresetList::deviceCountIsBounded()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, claimed);
    QFETCH(int, entries);

    DevicePresetList list;
    if (claimed == -1)
        list.addComponent(bytes, 0);
    else
        list.addComponent(bytes, claimed, 0);
    // The component is added even when it has no entries, so later components keep their numbers.
    QCOMPARE(list.componentCount(), 1);
    QCOMPARE(list.count(), entries);
    QCOMPARE(list.toByteArray(), bytes.left(entries * tPresetListEntry::size));
}

void TestDevicePresetList::activeSlot_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("active");

    // The rows follow one rule: a negative held slot is replaced by the next component's,
    // otherwise the smaller of the two stays. So 2 then -1 gives -1, while -1 then 2 gives 2.
    QTest::newRow("3 then 1") << 3 << 1 << 1;
    QTest::newRow("1 then 3") << 1 << 3 << 1;
    QTest::newRow("-1 then 2") << -1 << 2 << 2;
    QTest::newRow("2 then -1") << 2 << -1 << -1;
    QTest::newRow("-2 (V1) then 4") << -2 << 4 << 4;
}

void TestDevicePresetList::activeSlot()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(int, active);

    DevicePresetList list;
    list.addComponent(entry(0, 0, "A"), first);
    // The first component's slot is taken as it is, even when it is negative.
    QCOMPARE(list.activeSlot(), first);
    list.addComponent(entry(0, 0, "A"), second);
    QCOMPARE(list.activeSlot(), active);
}

void TestDevicePresetList::componentsAreSeparate()
{
    DevicePresetList list;
    list.addComponent(entry(1, 0, "Zero A") + entry(2, 0, "Zero B"), 1);
    list.addComponent(entry(7, 1, "One A"), 7);
    QCOMPARE(list.componentCount(), 2);
    QCOMPARE(list.count(0), 2);
    QCOMPARE(list.count(1), 1);
    // A component that does not exist counts as empty.
    QCOMPARE(list.count(2), 0);
    QCOMPARE(list.positionAt(0, 1), PresetPosition(7, true));
    QCOMPARE(list.nameAt(0, 1), QStringLiteral("One A"));
    QCOMPARE(list.names(1), QStringList{"One A"});
    // Lookups by position search component 0 only.
    QCOMPARE(list.indexOf(PresetPosition(7, true)), -1);
}

void TestDevicePresetList::toByteArrayGivesComponentZero()
{
    const QByteArray zero = entry(1, 0x01, "Zero") + entry(3, 0x00, "Three");
    DevicePresetList list;
    list.addComponent(zero, 2, 1);
    list.addComponent(entry(8, 0, "Other"), 1, 8);
    // The bytes come back as they were received, including the noise in byte 2, and the second
    // component adds nothing.
    QCOMPARE(list.toByteArray(), zero);
}

void TestDevicePresetList::copiesShareEntries()
{
    DevicePresetList list;
    list.addComponent(entry(1, 0, "One"), 1);
    DevicePresetList copy = list;
    // Adding to the copy must detach it first, or the original would gain a component too. Slot 0
    // is below the copied slot 1, so it becomes the copy's active slot.
    copy.addComponent(entry(2, 0, "Two"), 0);
    QCOMPARE(list.componentCount(), 1);
    QCOMPARE(list.activeSlot(), 1);
    QCOMPARE(copy.componentCount(), 2);
    QCOMPARE(copy.activeSlot(), 0);
    QCOMPARE(copy.nameAt(0), QStringLiteral("One"));
}

void TestDevicePresetList::workingPresetPosition()
{
    QVERIFY(PresetPosition().isWorkingPreset());
    QCOMPARE(PresetPosition::workingPreset(), PresetPosition(255, false));
    // The flag belongs to the test: slot 255 with the flag set is not the working preset.
    QVERIFY(!PresetPosition(255, true).isWorkingPreset());
    QVERIFY(!PresetPosition(0, false).isWorkingPreset());
}

QTEST_GUILESS_MAIN(TestDevicePresetList)
#include "tst_devicepresetlist.moc"
