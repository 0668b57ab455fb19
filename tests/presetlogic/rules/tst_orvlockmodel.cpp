/*
 * Checks which preset values a lock ties together and which values it needs before it can hold.
 * The table tests build a preset with two crossover locks and given output maps, pass a lock's
 * address to Orv::lockedAddresses() or Orv::lockRequirements(), and compare the addresses as text.
 * Most of the rows that expect an empty list cover maps or addresses that do not lead to two
 * existing outputs. The last test expands the addresses against a real preset to show that they
 * name existing items.
 */
#include "addresstext.h"
#include "builtinresources.h"
#include "devicepreset.h"
#include "orvlockmodel.h"
#include "presetdescription.h"

#include <QtTest>

#include <memory>

namespace {

// An amplifier preset with `outputs` outputs and two crossover locks whose
// output maps are (lock0Lower, lock0Upper) and (lock1Lower, lock1Upper).
std::unique_ptr<DevicePreset> presetWithLocks(const PresetDescription &description, int outputs,
                                              int lock0Lower, int lock0Upper, int lock1Lower,
                                              int lock1Upper)
{
    auto preset = std::make_unique<DevicePreset>(&description);
    // The outputs and the two locks come first, because the map entries written below belong to
    // those locks. The maps may name outputs beyond the count; several rows rely on that.
    preset->setOutputCount(outputs);
    preset->setChildCount(deviceAddress(), QStringLiteral("xover-lock"), 2);
    const auto map = [&](int lock, int entry, int value) {
        preset->setValues({addressFromText(QStringLiteral("/device[0]/xover-lock[%1]/output-map[%2]")
                                               .arg(lock)
                                               .arg(entry))},
                          value);
    };
    map(0, 0, lock0Lower);
    map(0, 1, lock0Upper);
    map(1, 0, lock1Lower);
    map(1, 1, lock1Upper);
    return preset;
}

} // namespace

class TestOrvLockModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockAddresses();
    void lockedAddresses_data();
    void lockedAddresses();
    void lockRequirements_data();
    void lockRequirements();
    void groupsResolve();

private:
    // Loaded once and shared by the tests. The presets are built on its address, so it has to
    // outlive them.
    std::unique_ptr<PresetDescription> m_description;
};

// Qt Test runs this slot once before the tests, which all but the first need because they
// dereference m_description.
void TestOrvLockModel::initTestCase()
{
    initBuiltinDescriptions();
    m_description = std::make_unique<PresetDescription>(QStringLiteral(":/config"));
}

void TestOrvLockModel::lockAddresses()
{
    // Index -1 stands for every crossover lock, so the list needs no preset and stays the same
    // however many locks there are.
    QCOMPARE(addressTexts(Orv::lockAddresses()),
             (QStringList{"/device[0]/delay-locked[0]", "/device[0]/spl-locked[0]",
                          "/device[0]/xover-lock[-1]/frequency-locked[0]",
                          "/device[0]/xover-lock[-1]/order-locked[0]",
                          "/device[0]/xover-lock[-1]/characteristic-locked[0]"}));
    // One list for the whole program.
    QCOMPARE(&Orv::lockAddresses(), &Orv::lockAddresses());
}

void TestOrvLockModel::lockedAddresses_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QList<int>>("maps"); // lock 0 lower, upper, lock 1 lower, upper
    QTest::addColumn<QStringList>("expected");

    const QList<int> mapped{0, 1, 2, 3};
    // A lock over all outputs gives a single pattern with output index -1 instead of one address
    // per output.
    QTest::newRow("target delays") << "/device[0]/delay-locked[0]" << 4 << mapped
                                   << QStringList{"/device[0]/output[-1]/crossover-fir[0]/target-delay[0]"};
    // The output maps play no part in an output-wide lock, so unmapped entries do not empty the
    // result.
    QTest::newRow("target delays, unmapped locks") << "/device[0]/delay-locked[0]" << 1
                                                   << QList<int>{-1, -1, -1, -1}
                                                   << QStringList{"/device[0]/output[-1]/crossover-fir[0]/target-delay[0]"};
    QTest::newRow("target SPLs") << "/device[0]/spl-locked[0]" << 4 << mapped
                                 << QStringList{"/device[0]/output[-1]/crossover-fir[0]/target-spl[0]"};
    // A crossover lock ties the upper edge of its lower output, entry 1, to the lower edge of its
    // upper output, entry 0.
    QTest::newRow("frequency 0-1") << "/device[0]/xover-lock[0]/frequency-locked[0]" << 4 << mapped
                                   << QStringList{"/device[0]/output[0]/crossover-fir[0]/frequency[1]",
                                                  "/device[0]/output[1]/crossover-fir[0]/frequency[0]"};
    QTest::newRow("order 2-3") << "/device[0]/xover-lock[1]/order-locked[0]" << 4 << mapped
                               << QStringList{"/device[0]/output[2]/crossover-fir[0]/order[1]",
                                              "/device[0]/output[3]/crossover-fir[0]/order[0]"};
    // The role comes from the position in the map, not from the output number: output 1 is named
    // first and gives entry 1, output 0 gives entry 0.
    QTest::newRow("characteristic, maps reversed") << "/device[0]/xover-lock[0]/characteristic-locked[0]" << 2
                                                   << QList<int>{1, 0, 0, 1}
                                                   << QStringList{"/device[0]/output[1]/crossover-fir[0]/characteristic[1]",
                                                                  "/device[0]/output[0]/crossover-fir[0]/characteristic[0]"};
    QTest::newRow("last valid output") << "/device[0]/xover-lock[1]/frequency-locked[0]" << 6
                                       << QList<int>{0, 1, 4, 5}
                                       << QStringList{"/device[0]/output[4]/crossover-fir[0]/frequency[1]",
                                                      "/device[0]/output[5]/crossover-fir[0]/frequency[0]"};
    // -1 is "unmapped"; as a pattern index it would select every output.
    QTest::newRow("unmapped lock") << "/device[0]/xover-lock[0]/frequency-locked[0]" << 4
                                   << QList<int>{-1, -1, 2, 3} << QStringList();
    // One missing side empties the whole group; the valid output 0 is not returned alone, since a
    // lock over a single value would tie nothing.
    QTest::newRow("unmapped upper output") << "/device[0]/xover-lock[0]/order-locked[0]" << 4
                                           << QList<int>{0, -1, 2, 3} << QStringList();
    // Lock 1 maps outputs 2 and 3, but with three outputs the highest index is 2.
    QTest::newRow("upper output beyond count") << "/device[0]/xover-lock[1]/frequency-locked[0]" << 3
                                               << QList<int>{0, 1, 2, 3} << QStringList();
    QTest::newRow("lower output beyond count") << "/device[0]/xover-lock[1]/characteristic-locked[0]" << 2
                                               << QList<int>{0, 1, 2, 1} << QStringList();
    QTest::newRow("lock that does not exist") << "/device[0]/xover-lock[4]/frequency-locked[0]" << 4
                                              << mapped << QStringList();
    // overlap-active belongs to a crossover lock but locks nothing. lockRequirements() is less
    // strict and accepts the same element below.
    QTest::newRow("not a lock") << "/device[0]/xover-lock[0]/overlap-active[0]" << 4 << mapped
                                << QStringList();
    QTest::newRow("output value") << "/device[0]/output[0]/gain[0]" << 4 << mapped << QStringList();
    QTest::newRow("empty address") << "" << 4 << mapped << QStringList();
}

void TestOrvLockModel::lockedAddresses()
{
    QFETCH(QString, lock);
    QFETCH(int, outputs);
    QFETCH(QList<int>, maps);
    QFETCH(QStringList, expected);

    // The row's four entries are read by index, so a row with fewer would read past the end of the
    // list.
    const auto preset = presetWithLocks(*m_description, outputs, maps[0], maps[1], maps[2], maps[3]);
    QCOMPARE(addressTexts(Orv::lockedAddresses(addressFromText(lock), preset.get())), expected);
}

void TestOrvLockModel::lockRequirements_data()
{
    QTest::addColumn<QString>("lock");
    QTest::addColumn<QList<int>>("maps");
    QTest::addColumn<QStringList>("expected"); // addresses; every required value is false

    const QList<int> mapped{0, 1, 2, 3};
    // The lock uses entry 0 of the upper output, so low-pass-only has to be off there. The lower
    // output has no such condition.
    QTest::newRow("frequency 0-1") << "/device[0]/xover-lock[0]/frequency-locked[0]" << mapped
                                   << QStringList{"/device[0]/output[1]/crossover-fir[0]/low-pass-only[0]"};
    QTest::newRow("order 2-3") << "/device[0]/xover-lock[1]/order-locked[0]" << mapped
                               << QStringList{"/device[0]/output[3]/crossover-fir[0]/low-pass-only[0]"};
    // The requirement depends on the crossover lock that holds the element, not on which element
    // is asked for.
    QTest::newRow("any element of a crossover lock") << "/device[0]/xover-lock[1]/overlap-active[0]" << mapped
                                                     << QStringList{"/device[0]/output[3]/crossover-fir[0]/low-pass-only[0]"};
    QTest::newRow("target SPLs") << "/device[0]/spl-locked[0]" << mapped << QStringList();
    QTest::newRow("target delays") << "/device[0]/delay-locked[0]" << mapped << QStringList();
    QTest::newRow("unmapped lock") << "/device[0]/xover-lock[0]/frequency-locked[0]"
                                   << QList<int>{-1, -1, 2, 3} << QStringList();
    // The preset always has four outputs in this test, so index 4 is the first one past the end.
    QTest::newRow("upper output beyond count") << "/device[0]/xover-lock[0]/frequency-locked[0]"
                                               << QList<int>{0, 4, 2, 3} << QStringList();
}

void TestOrvLockModel::lockRequirements()
{
    QFETCH(QString, lock);
    QFETCH(QList<int>, maps);
    QFETCH(QStringList, expected);

    const auto preset = presetWithLocks(*m_description, 4, maps[0], maps[1], maps[2], maps[3]);
    const QList<Orv::LockRequirement> requirements =
        Orv::lockRequirements(addressFromText(lock), preset.get());
    QStringList addresses;
    for (const Orv::LockRequirement &requirement : requirements) {
        addresses.append(requirement.first.toString());
        // The type is checked as well because an invalid QVariant also converts to false and would
        // pass the next check unnoticed.
        QCOMPARE(requirement.second.userType(), int(QMetaType::Bool));
        QCOMPARE(requirement.second.toBool(), false);
    }
    QCOMPARE(addresses, expected);
}

// Every group names items that the preset has: one per output for the
// output-wide locks, exactly two for a crossover lock.
void TestOrvLockModel::groupsResolve()
{
    const auto preset = presetWithLocks(*m_description, 4, 0, 1, 2, 3);
    const QList<TreeItemAddress> locks = preset->expandAddresses(Orv::lockAddresses());
    // Delay and SPL lock, plus three flags for each of the two crossover locks: 8 addresses once
    // the -1 patterns are expanded.
    QCOMPARE(locks.size(), 2 + 2 * 3);
    for (const TreeItemAddress &lock : locks) {
        const int expected = lock.containsTag(QStringLiteral("xover-lock")) ? 2 : 4;
        const QList<TreeItemAddress> group = Orv::lockedAddresses(lock, preset.get());
        // Expanding turns the output-wide pattern into one address per output, 4 here, and the two
        // addresses of a crossover lock stay 2.
        QCOMPARE(preset->expandAddresses(group).size(), expected);
        // An output-wide lock has no requirements, so this loop does its work for the crossover
        // locks only.
        for (const Orv::LockRequirement &requirement : Orv::lockRequirements(lock, preset.get()))
            QVERIFY2(preset->hasItem(requirement.first), qPrintable(requirement.first.toString()));
    }
}

QTEST_GUILESS_MAIN(TestOrvLockModel)
#include "tst_orvlockmodel.moc"
