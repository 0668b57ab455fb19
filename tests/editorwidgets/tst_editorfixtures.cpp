/*
 * Holds the preset fixtures to fixed expectations. The first four tests each build their own
 * maximal preset and walk through it by address, comparing child counts, stored values, lock flags
 * and reported issues with the fixture's constants and helper functions. The last test runs once
 * for each registered preset type and checks the default preset made for it. No preset is shared
 * between tests, so their order does not matter.
 */
#include "devicepreset.h"
#include "editorfixtures.h"
#include "orvdeviceconfigrepo.h"
#include "presetdescription.h"
#include "presetissue.h"
#include "treeitem.h"

#include <QtTest>

#include <algorithm>

using namespace EditorFixtures;

// The shared presets are what their header promises: later tests and the
// benchmarks rely on these counts and values without checking them again.
class TestEditorFixtures : public QObject
{
    Q_OBJECT

private slots:
    void maximalPresetHasEveryCountAtItsMaximum();
    void maximalPresetHoldsTheDocumentedValues();
    void maximalPresetLocksHaveEveryFlagSet();
    void maximalPresetIsConsistentButForTheExtraInputs();
    void defaultPresetOfEveryType_data();
    void defaultPresetOfEveryType();
};

void TestEditorFixtures::maximalPresetHasEveryCountAtItsMaximum()
{
    const auto preset = maximalAmplifierPreset();
    QCOMPARE(preset->presetTypeId(), 6500);
    QCOMPARE(preset->name(), QStringLiteral("Maximal Preset"));
    const TreeItemAddress device = deviceAddress();
    QCOMPARE(preset->childCount(device, QStringLiteral("input")), MaximalInputs);
    QCOMPARE(preset->outputCount(), MaximalOutputs);
    QCOMPARE(preset->childCount(device, QStringLiteral("hardwareoutput")), MaximalHardwareOutputs);
    QCOMPARE(preset->childCount(device, QStringLiteral("xover-lock")), MaximalLocks);
    for (int i = 0; i < MaximalInputs; ++i)
        QCOMPARE(preset->childCount(inputAddress(i), QStringLiteral("eq")), MaximalEqBands);
    // An output and the crossover FIR of the same index have separate band lists, each with its
    // own maximum.
    for (int n = 0; n < MaximalOutputs; ++n) {
        QCOMPARE(preset->childCount(outputAddress(n), QStringLiteral("eq")), MaximalEqBands);
        QCOMPARE(preset->childCount(outputAddress(n), QStringLiteral("filter")), MaximalFilters);
        QCOMPARE(preset->childCount(crossoverFirAddress(n), QStringLiteral("eq")), MaximalTargetBands);
    }
    // Each count is the description's maximum: none can grow further.
    const PresetDescription *description = preset->description();
    // Limits are asked for by the names of parent and child type, so one query covers all items of
    // that type.
    QCOMPARE(description->maxChildren(QStringLiteral("device"), QStringLiteral("output")), MaximalOutputs);
    QCOMPARE(description->maxChildren(QStringLiteral("device"), QStringLiteral("input")), MaximalInputs);
    QCOMPARE(description->maxChildren(QStringLiteral("device"), QStringLiteral("xover-lock")), MaximalLocks);
    QCOMPARE(description->maxChildren(QStringLiteral("crossover-fir"), QStringLiteral("eq")), MaximalTargetBands);
    QCOMPARE(description->maxChildren(QStringLiteral("output"), QStringLiteral("eq")), MaximalEqBands);
}

void TestEditorFixtures::maximalPresetHoldsTheDocumentedValues()
{
    const auto preset = maximalAmplifierPreset();
    // Collects the inputs, outputs and crossover FIRs, because band type, frequency and active
    // state depend only on the band's index, not on the item that holds it.
    QList<TreeItemAddress> bandParents;
    for (int i = 0; i < MaximalInputs; ++i)
        bandParents << inputAddress(i);
    for (int n = 0; n < MaximalOutputs; ++n)
        bandParents << outputAddress(n) << crossoverFirAddress(n);
    for (const TreeItemAddress &parent : qAsConst(bandParents)) {
        // Read from the preset, as the crossover FIRs have their own number of bands.
        const int count = preset->childCount(parent, QStringLiteral("eq"));
        for (int b = 0; b < count; ++b) {
            const TreeItemAddress band = parent + TreeItemAddress{"eq", b};
            QCOMPARE(preset->value(band + TreeItemAddress{"eqtype"}).toInt(), eqBandType(b));
            // QCOMPARE compares doubles with a relative tolerance, so rounding in the last digits
            // does not fail here.
            QCOMPARE(preset->value(band + TreeItemAddress{"frequency"}).toDouble(), eqBandFrequency(b));
            QCOMPARE(preset->value(band + TreeItemAddress{"active"}).toBool(), !isInactiveBand(b));
        }
    }
    for (int i = 0; i < MaximalInputs; ++i) {
        // On inputs, bands 0 to 9 are ordinary and those from index 10 on are special; on outputs
        // every band is special, as checked further down.
        for (int b = 0; b < MaximalEqBands; ++b)
            QCOMPARE(preset->value(inputAddress(i) + TreeItemAddress{"eq", b, "is-special"}).toBool(), b >= 10);
    }
    for (int n = 0; n < MaximalOutputs; ++n) {
        QCOMPARE(preset->value(outputAddress(n) + TreeItemAddress{"pre-fir-delay"}).toInt(), preFirDelay(n));
        // The impedance rises by 2 with each output: 4 for output 0, 6 for output 1, 14 for output
        // 5.
        QCOMPARE(preset->value(outputAddress(n) + TreeItemAddress{"impedance"}).toDouble(), 4.0 + 2 * n);
        QCOMPARE(preset->value(outputAddress(n) + TreeItemAddress{"inputtype"}).toInt(), 2);
    }
    for (int i = 0; i < MaximalHardwareOutputs; ++i) {
        // Each hardware output maps to the output of its own index, and the odd ones (1, 3 and so
        // on) have their phase inverted.
        QCOMPARE(preset->value(hardwareOutputAddress(i) + TreeItemAddress{"output-map"}).toInt(), i);
        QCOMPARE(preset->value(hardwareOutputAddress(i) + TreeItemAddress{"phase-inversion"}).toBool(), i % 2 == 1);
    }
    QCOMPARE(preset->value(TreeItemAddress{"device", "xover-type"}).toInt(), 4);
    // An index of -1 selects all children at that level, so one call gathers the flags of all
    // outputs with their bands and filters.
    const QVariantList special = preset->values({TreeItemAddress{"device", "output", -1, "is-special"},
                                                 TreeItemAddress{"device", "output", -1, "iirs-configurable"},
                                                 TreeItemAddress{"device", "output", -1, "eq", -1, "is-special"},
                                                 TreeItemAddress{"device", "output", -1, "filter", -1, "is-special"}});
    // Two flags for each output itself, plus one for each of its bands and filters. The size has
    // to be checked as well, because all_of() is also true for an empty list.
    QCOMPARE(special.size(), MaximalOutputs * (2 + MaximalEqBands + MaximalFilters));
    QVERIFY(std::all_of(special.cbegin(), special.cend(), [](const QVariant &flag) { return flag.toBool(); }));
    const QVariantList inputTypes = preset->values({TreeItemAddress{"device", "input", -1, "inputtype"}});
    // One type per input in index order, for example 3 for input 2. The parentheses keep the macro
    // from splitting the braced list at its commas.
    QCOMPARE(inputTypes, (QVariantList{0, 1, 3, 4, 7, 8, 10, 11}));
}

void TestEditorFixtures::maximalPresetLocksHaveEveryFlagSet()
{
    const auto preset = maximalAmplifierPreset();
    QVERIFY(preset->value(TreeItemAddress{"device", "spl-locked"}).toBool());
    QVERIFY(preset->value(TreeItemAddress{"device", "delay-locked"}).toBool());
    // Lock k joins k and k + 1, so neighbouring locks overlap: lock 0 holds 0 and 1, lock 1 holds
    // 1 and 2.
    for (int k = 0; k < MaximalLocks; ++k) {
        const TreeItemAddress lock{"device", "xover-lock", k};
        QCOMPARE(preset->value(lock + TreeItemAddress{"output-map", 0}).toInt(), k);
        QCOMPARE(preset->value(lock + TreeItemAddress{"output-map", 1}).toInt(), k + 1);
        // The flag's name doubles as the failure message, since the loop would otherwise not tell
        // which one was unset.
        for (const char *flag : {"frequency-locked", "order-locked", "characteristic-locked", "overlap-active"})
            QVERIFY2(preset->value(lock + TreeItemAddress{flag}).toBool(), flag);
    }
}

// Consistent but for the inputs that no output draws on, which the rules
// would not keep.
void TestEditorFixtures::maximalPresetIsConsistentButForTheExtraInputs()
{
    const auto preset = maximalAmplifierPreset();
    QStringList found;
    // Each issue is flattened to its kind's number and its addresses, so that a single comparison
    // of string lists covers them all and a failure shows readable text.
    for (const PresetIssue &issue : preset->findIssues()) {
        QStringList addresses;
        for (const TreeItemAddress &address : issue.addresses)
            addresses << address.toString();
        found << QStringLiteral("%1 %2").arg(issue.kind).arg(addresses.join(QLatin1Char(' ')));
    }
    QStringList expected;
    // Inputs 0 and 1 raise no issue. Input 2 gives "1 /device[0]/input[2]/inputtype[0]", and the
    // others follow in ascending order, which the list comparison requires too.
    for (int i = 2; i < MaximalInputs; ++i)
        expected << QStringLiteral("1 /device[0]/input[%1]/inputtype[0]").arg(i);
    QCOMPARE(found, expected);
}

void TestEditorFixtures::defaultPresetOfEveryType_data()
{
    QTest::addColumn<int>("type");
    // The types come from the registry, so a newly registered type is tested without a change
    // here; its number names the row.
    for (int type : registeredPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void TestEditorFixtures::defaultPresetOfEveryType()
{
    QFETCH(int, type);
    const auto preset = defaultPreset(type);
    QCOMPARE(preset->presetTypeId(), type);
    // Compares pointers: the preset must refer to the registry's own description, not to an equal
    // copy.
    QCOMPARE(preset->description(), registry().presetDescription(type));
    QVERIFY(preset->deviceItem());
    // Type 6500, that of the maximal preset, must be missing from the list of other types, and
    // each other registered type must be in it.
    QCOMPARE(otherPresetTypes().contains(type), type != 6500);
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestEditorFixtures)
#include "tst_editorfixtures.moc"
