/*
 * Tests how input types relate to each other, how an output's maximum level is converted between
 * volts and dBu, and how items and values are copied between presets. The input type tests work on
 * plain numbers or on the "inputtype" items of a small preset. The level tests hand an amplifier
 * to the preset through its context, because the voltage factor and the reference level come from
 * there. The copy tests build a source and a target preset and show the difference between
 * copyItems(), which replaces whole subtrees, and copyValues(), which lets the target's rules
 * react.
 */
#include "orvinputtypes.h"
#include "orvoutputlevels.h"
#include "orvpresetcopy.h"
#include "orvrulesfixtures.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using IntSet = QSet<int>;
// Test columns store their values as QVariant, so the set type has to be known to the meta type
// system.
Q_DECLARE_METATYPE(IntSet)

class TestOrvInputTypes : public QObject
{
    Q_OBJECT

private slots:
    void sourceInputs_data();
    void sourceInputs();
    void compatibleInputTypes_data();
    void compatibleInputTypes();
    void haveCompatibleInputTypes_data();
    void haveCompatibleInputTypes();
    void usedSourceInputs();
    void maxOutputLevel_data();
    void maxOutputLevel();
    void maxOutputLevelRoundTrip();
    void outputSystemGain();
    void levelsWithoutAmplifier();
    void copyItemsReplacesSubtrees();
    void copyItemsOverlappingPatterns();
    void copyValuesRunsRules();
};

void TestOrvInputTypes::sourceInputs_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<IntSet>("expected");

    // A sum resolves to the two single inputs it adds up, a single input to itself, and Off to
    // nothing.
    QTest::newRow("UserSum") << 2 << IntSet{0, 1};
    QTest::newRow("AnalogSum") << 5 << IntSet{3, 4};
    QTest::newRow("AesSum") << 9 << IntSet{7, 8};
    QTest::newRow("UltimoSum12") << 14 << IntSet{10, 11};
    QTest::newRow("UltimoSum34") << 15 << IntSet{12, 13};
    QTest::newRow("Off") << 16 << IntSet{};
    QTest::newRow("UserSum34") << 19 << IntSet{17, 18};
    QTest::newRow("AnalogSum34") << 22 << IntSet{20, 21};
    QTest::newRow("AesSum34") << 25 << IntSet{23, 24};
    QTest::newRow("AnalogDrc is single") << 6 << IntSet{6};
    QTest::newRow("Aes4 is single") << 24 << IntSet{24};
}

void TestOrvInputTypes::sourceInputs()
{
    QFETCH(int, type);
    QTEST(Orv::sourceInputs(type), "expected");
}

void TestOrvInputTypes::compatibleInputTypes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<IntSet>("expected");

    // A type is compatible with itself and, for a single input, with the sum that contains it:
    // type 4 gives 4 and its sum 5.
    QTest::newRow("User1") << 0 << IntSet{0, 2};
    QTest::newRow("Analog2") << 4 << IntSet{4, 5};
    QTest::newRow("Aes1") << 7 << IntSet{7, 9};
    QTest::newRow("Ultimo2") << 11 << IntSet{11, 14};
    QTest::newRow("Ultimo4") << 13 << IntSet{13, 15};
    QTest::newRow("a sum alone") << 14 << IntSet{14};
    QTest::newRow("Off alone") << 16 << IntSet{16};
    // Type 17 is expected alone although sourceInputs_data() lists it as a source of sum 19, so
    // the two functions are not inverses of each other.
    QTest::newRow("User3 has no sum partner") << 17 << IntSet{17};
    QTest::newRow("AnalogDrc alone") << 6 << IntSet{6};
}

void TestOrvInputTypes::compatibleInputTypes()
{
    QFETCH(int, type);
    QTEST(Orv::compatibleInputTypes(type), "expected");
}

void TestOrvInputTypes::haveCompatibleInputTypes_data()
{
    QTest::addColumn<int>("typeA");
    QTest::addColumn<int>("typeB");
    QTest::addColumn<bool>("expected");

    // The relation has a direction: the second type must be in the compatible set of the first.
    // Type 3 accepts 5, but a sum accepts only itself, so 5 does not accept 3.
    QTest::newRow("single with its sum") << 3 << 5 << true;
    QTest::newRow("sum with its single") << 5 << 3 << false;
    QTest::newRow("equal") << 7 << 7 << true;
    QTest::newRow("unrelated") << 3 << 7 << false;
}

void TestOrvInputTypes::haveCompatibleInputTypes()
{
    QFETCH(int, typeA);
    QFETCH(int, typeB);
    auto preset = makeOrvPreset(2);
    preset->item(out(0, {"inputtype"}))->setValueIndex(typeA);
    preset->item(out(1, {"inputtype"}))->setValueIndex(typeB);
    QTEST(Orv::haveCompatibleInputTypes(preset.get(), out(0), out(1)), "expected");
}

void TestOrvInputTypes::usedSourceInputs()
{
    QCOMPARE(Orv::usedSourceInputs({}), IntSet{});
    // The result is the union of the source inputs: 5 gives 3 and 4, the single 4 adds nothing
    // new, 16 gives nothing, and 9 gives 7 and 8.
    QCOMPARE(Orv::usedSourceInputs({5, 4, 16, 9}), (IntSet{3, 4, 7, 8}));

    // Missing outputs, and outputs without input types (VT3).
    auto preset = makeOrvPreset(1);
    // Output 1 does not exist in this preset, which must count as not compatible.
    QVERIFY(!Orv::haveCompatibleInputTypes(preset.get(), out(0), out(1)));
    auto vt3 = makeOrvPreset(2, nullptr, ":/vt3config");
    // Two existing outputs that both lack an input type count as compatible, in contrast to a
    // missing output.
    QVERIFY(Orv::haveCompatibleInputTypes(vt3.get(), out(0), out(1)));
}

void TestOrvInputTypes::maxOutputLevel_data()
{
    QTest::addColumn<double>("maxv");
    QTest::addColumn<double>("expectedDbu");

    // The level is 20 * log10(maxv / 0.7746) at voltage factor 1. Ten times the reference, 7.746,
    // gives 20 dBu, and half of it, 0.3873, gives about -6.02 dBu.
    QTest::newRow("0 dBu") << 0.7746 << 0.0;
    QTest::newRow("+20 dB") << 7.746 << 20.0;
    QTest::newRow("-6.02 dB") << 0.3873 << 20.0 * std::log10(0.5);
}

void TestOrvInputTypes::maxOutputLevel()
{
    QFETCH(double, maxv);
    AmplifierCharacteristic amplifier; // no registry: voltage factor 1
    TestContext context;
    // The context holds a plain pointer to the amplifier. Both are declared before the preset, so
    // they are destroyed after it.
    context.amplifier = &amplifier;
    auto preset = makeOrvPreset(1, &context);
    preset->item(out(0, {"maxv"}))->setValue(maxv);
    QFETCH(double, expectedDbu);
    QVERIFY2(std::abs(Orv::maxOutputLevelDbu(preset.get(), out(0)) - expectedDbu) < 1e-9,
             qPrintable(QString::number(Orv::maxOutputLevelDbu(preset.get(), out(0)))));
}

void TestOrvInputTypes::maxOutputLevelRoundTrip()
{
    // A device type whose presets are amplifier presets has a voltage factor.
    AmplifierCharacteristic amplifier([](int) { return AmplifierCharacteristic::AmplifierPresetTypeId; });
    // A factor of exactly 1 would hide a conversion that forgets it, so the round trip below is
    // only meaningful if this holds.
    QVERIFY(amplifier.voltageFactor() > 1.0);
    TestContext context;
    context.amplifier = &amplifier;
    auto preset = makeOrvPreset(1, &context);

    // 0 dBu is 0.7746 V after amplification, so the stored "maxv" must be that voltage divided by
    // the voltage factor.
    Orv::setMaxOutputLevelDbu(preset.get(), out(0), 0.0);
    QVERIFY(std::abs(preset->value(out(0, {"maxv"})).toDouble()
                     - 0.7746 / amplifier.voltageFactor()) < 1e-12);
    QVERIFY(std::abs(Orv::maxOutputLevelDbu(preset.get(), out(0))) < 1e-9);

    Orv::setMaxOutputLevelDbu(preset.get(), out(0), 12.5);
    QVERIFY(std::abs(Orv::maxOutputLevelDbu(preset.get(), out(0)) - 12.5) < 1e-9);
}

void TestOrvInputTypes::outputSystemGain()
{
    AmplifierCharacteristic amplifier;
    amplifier.setDeviceType(128, 0);
    TestContext context;
    context.amplifier = &amplifier;
    auto preset = makeOrvPreset(2, &context);
    preset->item(out(1, {"maxv"}))->setValue(7.746);
    preset->item(out(1, {"extgain"}))->setValue(26.0);

    // External gain minus the digital reference level plus the maximum output level. The last term
    // is 20 because 7.746 V is ten times 0.7746 V.
    const double expected = 26.0 - amplifier.digitalReferenceLevel() + 20.0;
    QVERIFY(std::abs(Orv::outputSystemGain(preset.get(), out(1)) - expected) < 1e-9);

    // Without "maxv" (VT3 outputs) the amplifier channel's level counts.
    auto vt3 = makeOrvPreset(2, &context, ":/vt3config");
    QVERIFY(!vt3->hasItem(out(1, {"maxv"})));
    QCOMPARE(Orv::maxOutputLevelDbu(vt3.get(), out(1)), amplifier.maxLevelDbu(1));
}

void TestOrvInputTypes::levelsWithoutAmplifier()
{
    auto preset = makeOrvPreset(1);
    preset->item(out(0, {"maxv"}))->setValue(0.7746);
    // Without a context the stored voltage counts unscaled, as with a voltage factor of 1.
    QVERIFY(std::abs(Orv::maxOutputLevelDbu(preset.get(), out(0))) < 1e-9);
    auto vt3 = makeOrvPreset(1, nullptr, ":/vt3config");
    // With neither a "maxv" item nor an amplifier to ask, the level falls back to 0.
    QCOMPARE(Orv::maxOutputLevelDbu(vt3.get(), out(0)), 0.0);
}

void TestOrvInputTypes::copyItemsReplacesSubtrees()
{
    auto source = makeOrvPreset(2);
    auto target = makeOrvPreset(2);
    const QList<double> sourceGains{-1.0, -2.0, -3.0};
    for (double gain : sourceGains) {
        TreeItem *eq = source->output(1)->createChildWithTag("eq");
        eq->setChildValue("gain", gain);
    }
    // This "eq" must disappear, because it matches the copied pattern. The one on output 0 lies
    // outside the pattern and must survive with its gain of 7.
    target->output(1)->createChildWithTag("eq")->setChildValue("gain", 9.0);
    target->output(0)->createChildWithTag("eq")->setChildValue("gain", 7.0);
    // The spies are created after the setup, so they count only the signals that copyItems()
    // causes.
    QSignalSpy structure(target.get(), &DevicePreset::structureChanged);
    QSignalSpy values(target.get(), &DevicePreset::valueChanged);

    // The index -1 stands for all "eq" items of output 1, so the target's single item is replaced
    // by the source's three.
    Orv::copyItems(source.get(), target.get(), {out(1, {"eq", -1})});

    QCOMPARE(target->values({out(1, {"eq", -1, "gain"})}),
             (QVariantList{-1.0, -2.0, -3.0}));
    QCOMPARE(target->values({out(0, {"eq", -1, "gain"})}), QVariantList{7.0});
    // The copies follow the output's other children.
    const QList<TreeItem *> children = target->output(1)->allChildren();
    QCOMPARE(children.last()->xmlTag(), QStringLiteral("eq"));
    QCOMPARE(children.at(children.size() - 3)->xmlTag(), QStringLiteral("eq"));
    QVERIFY(children.at(children.size() - 4)->xmlTag() != QLatin1String("eq"));
    QCOMPARE(structure.count(), 3);
    // The gains arrive as part of the copied subtrees, so no separate value change is signalled
    // for them.
    QCOMPARE(values.count(), 0);
    // The source is untouched.
    QCOMPARE(source->childCount(out(1), "eq"), 3);
}

void TestOrvInputTypes::copyItemsOverlappingPatterns()
{
    auto source = makeOrvPreset(1);
    auto target = makeOrvPreset(1);
    source->output(0)->createChildWithTag("eq")->setChildValue("gain", -4.0);
    target->output(0)->createChildWithTag("eq");

    // The second pattern selects items inside the first one's items.
    Orv::copyItems(source.get(), target.get(),
                   {out(0, {"eq", -1}), out(0, {"eq", -1, "gain"})});
    // The nested match must not add a second copy or disturb the "eq" that the first pattern has
    // already replaced.
    QCOMPARE(target->childCount(out(0), "eq"), 1);
    QCOMPARE(target->value(out(0, {"eq", 0, "gain"})).toDouble(), -4.0);

    // Onto itself: nothing changes.
    Orv::copyItems(source.get(), source.get(), {out(0, {"eq", -1})});
    // If the matches were removed from the target before the source was read, a copy onto itself
    // would lose the item.
    QCOMPARE(source->childCount(out(0), "eq"), 1);
}

void TestOrvInputTypes::copyValuesRunsRules()
{
    auto source = makeOrvPreset(2);
    auto target = makeOrvPreset(2);
    // The source is written item by item, so 511 can stand there although the rules would turn it
    // into an even number.
    source->item(out(1, {"pre-fir-delay"}))->setValue(100);
    source->item(out(1, {"crossover-fir", "taps"}))->setValue(511);
    source->item(out(1, {"gain"}))->setValue(-6.0);

    // Unlike copyItems(), this sets the values in the target in a way that runs its rules: 511
    // taps arrive as 512, and "delay" follows although it is not in the list.
    Orv::copyValues(source.get(), target.get(),
                    {out(1, {"pre-fir-delay"}), fir(1, "taps"), out(1, {"gain"})});

    QCOMPARE(target->value(out(1, {"pre-fir-delay"})).toInt(), 100);
    QCOMPARE(target->value(out(1, {"delay"})).toInt(), 100); // delay sum rule
    QCOMPARE(target->value(fir(1, "taps")).toInt(), 512);     // even taps rule
    QCOMPARE(target->value(out(1, {"gain"})).toDouble(), -6.0);
}

QTEST_GUILESS_MAIN(TestOrvInputTypes)
#include "tst_orvinputtypes.moc"
