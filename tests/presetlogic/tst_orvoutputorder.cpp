/*
 * Tests the order of a preset's outputs: virtual low-frequency outputs first, then the block of
 * real outputs, then virtual high-frequency outputs. Layout strings such as "VRRV" serve both as
 * input and as expected result; presetWithLayout() builds a preset from one and layoutOf() reads
 * it back. On top of this the tests cover names and channel numbers derived from the position,
 * inserting and removing outputs at each place, and changing the number of real outputs. The last
 * tests check the follow-up work after such changes, that is the output map, crossover locks,
 * input types and the size of the routing matrix.
 */
#include "contextdoubles.h"
#include "orvoutputorder.h"
#include "orvpresetcontext.h"
#include "orvrulesfixtures.h"
#include "routingmatrix.h"
#include "treeitem.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// "VRRV" -> outputs with those virtual flags, written without rules.
std::unique_ptr<DevicePreset> presetWithLayout(const QString &layout, PresetContext *context = nullptr)
{
    // The flags are set directly on the items, so no rule corrects them and even a broken order
    // such as "RVR" can be built. A context passed in must outlive the returned preset.
    auto preset = makeOrvPreset(layout.size(), context);
    for (int i = 0; i < layout.size(); ++i)
        preset->item(out(i, {"virtual"}))->setValue(layout.at(i) == QLatin1Char('V'));
    return preset;
}

// Asks isRealOutput() instead of reading the flag, so an output without a "virtual" item shows up
// as R.
QString layoutOf(const DevicePreset *preset)
{
    QString layout;
    for (int i = 0; i < Orv::outputCount(preset); ++i)
        layout += Orv::isRealOutput(preset, i) ? QLatin1Char('R') : QLatin1Char('V');
    return layout;
}

// The inconsistencies of what the preset releases to the user (is-special,
// iirs-configurable), their addresses as texts.
QStringList releaseInconsistencies(const DevicePreset *preset)
{
    // Addresses are returned instead of a count, so a failed comparison with the empty list shows
    // which items are inconsistent.
    QStringList found;
    for (const PresetIssue &issue : preset->findIssues()) {
        if (issue.kind != PresetIssue::Inconsistency)
            continue;
        for (const TreeItemAddress &address : issue.addresses) {
            if (address.lastTag() == QLatin1String("is-special")
                || address.lastTag() == QLatin1String("iirs-configurable"))
                found << address.toString();
        }
    }
    return found;
}

// Takes the naming function as a pointer, so the long and the short names go through the same loop
// over the outputs.
QStringList names(const DevicePreset *preset, QString (*name)(const DevicePreset *, int))
{
    QStringList result;
    for (int i = 0; i < Orv::outputCount(preset); ++i)
        result << name(preset, i);
    return result;
}

} // namespace

class TestOrvOutputOrder : public QObject
{
    Q_OBJECT

private slots:
    void countsAndNames_data();
    void countsAndNames();
    void nameFallbacks();
    void amplifierChannelAndInputNames();
    void inputOffNeedsInputTypes();
    void insertRealOutput_data();
    void insertRealOutput();
    void virtualOutputsAtBothEnds();
    void newOutputsOfAnIirPreset_data();
    void newOutputsOfAnIirPreset();
    void removeOutputs();
    void setRealOutputCount_data();
    void setRealOutputCount();
    void realignOutputMap();
    void reapplyOutputRulesWithoutInputTypes();
    void adaptToAvailableInputs();
    void adaptToNoAvailableInputsKeepsTypes();
    void adaptToTheProjectsDeviceType();
};

void TestOrvOutputOrder::countsAndNames_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("real");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("upper");
    QTest::addColumn<QStringList>("longNames");
    QTest::addColumn<QStringList>("shortNames");

    QTest::newRow("virtual on both sides") << "VRRV" << 2 << 1 << 1
        << QStringList{"Virtual LF 1", "Out 1", "Out 2", "Virtual HF 1"}
        << QStringList{"Virt LF 1", "1", "2", "Virt HF 1"};
    // With 2 lower and 3 real outputs, index 0 is LF 2 - 0 = 2, index 2 is Out 2 - 2 + 1 = 1, and
    // index 5 is HF 5 - 2 - 3 + 1 = 1. The same sums explain the odd HF 0 in "RVR" below: 1 - 0 -
    // 2 + 1 = 0.
    QTest::newRow("numbers count outward from the real block") << "VVRRRV" << 3 << 2 << 1
        << QStringList{"Virtual LF 2", "Virtual LF 1", "Out 1", "Out 2", "Out 3", "Virtual HF 1"}
        << QStringList{"Virt LF 2", "Virt LF 1", "1", "2", "3", "Virt HF 1"};
    // A broken order: the third output keeps its position number.
    QTest::newRow("real virtual real") << "RVR" << 2 << 0 << 1
        << QStringList{"Out 1", "Virtual HF 0", "Out 3"}
        << QStringList{"1", "Virt HF 0", "3"};
    // Without a real output every virtual one counts as lower and none as upper, so the LF numbers
    // run down to 1.
    QTest::newRow("all virtual") << "VVV" << 0 << 3 << 0
        << QStringList{"Virtual LF 3", "Virtual LF 2", "Virtual LF 1"}
        << QStringList{"Virt LF 3", "Virt LF 2", "Virt LF 1"};
    QTest::newRow("all real") << "RR" << 2 << 0 << 0
        << QStringList{"Out 1", "Out 2"} << QStringList{"1", "2"};
}

void TestOrvOutputOrder::countsAndNames()
{
    QFETCH(QString, layout);
    auto preset = presetWithLayout(layout);

    QCOMPARE(Orv::outputCount(preset.get()), layout.size());
    QTEST(Orv::realOutputCount(preset.get()), "real");
    QTEST(Orv::lowerVirtualOutputCount(preset.get()), "lower");
    QTEST(Orv::upperVirtualOutputCount(preset.get()), "upper");
    QTEST(names(preset.get(), &Orv::outputName), "longNames");
    QTEST(names(preset.get(), &Orv::shortOutputName), "shortNames");
}

void TestOrvOutputOrder::nameFallbacks()
{
    auto preset = presetWithLayout("RR");
    // The short name has two different placeholders, one for a negative index and one for an index
    // past the end, whereas the long name is empty in both cases.
    QCOMPARE(Orv::shortOutputName(preset.get(), -1), QStringLiteral("-?-"));
    QCOMPARE(Orv::shortOutputName(preset.get(), 2), QStringLiteral("???"));
    QCOMPARE(Orv::outputName(preset.get(), 2), QString());
    QCOMPARE(Orv::outputName(preset.get(), -1), QString());
    QCOMPARE(Orv::inputName(preset.get(), 1), QString());
    // channelName() takes an address instead of an index and gives the output's long name for it.
    // For an input address it gives the input name, as amplifierChannelAndInputNames() checks.
    QCOMPARE(Orv::channelName(preset.get(), out(1)), QStringLiteral("Out 2"));

    // An output without a "virtual" child (VT3 outputs) is real.
    auto vt3 = makeOrvPreset(2, nullptr, ":/vt3config");
    // Makes sure that the preset really lacks the flag; otherwise the checks below would not test
    // the fallback.
    QVERIFY(!vt3->hasItem(out(0, {"virtual"})));
    QCOMPARE(Orv::realOutputCount(vt3.get()), 2);
    QCOMPARE(Orv::outputName(vt3.get(), 1), QStringLiteral("Out 2"));
}

void TestOrvOutputOrder::amplifierChannelAndInputNames()
{
    auto preset = presetWithLayout("VRRV");
    // The channel is the output index minus the lower virtual outputs: 2 - 1 = 1. A virtual output
    // has no amplifier channel and gives -1.
    QCOMPARE(Orv::amplifierChannel(preset.get(), out(2)), 1);
    QCOMPARE(Orv::amplifierChannel(preset.get(), out(0)), -1);

    preset->item(addr({"device", "input", 0, "inputtype"}))->setValueIndex(Orv::InputAnalog2);
    QCOMPARE(Orv::inputName(preset.get(), 0), Orv::hardwareInputNames.value(Orv::InputAnalog2));
    // value() returns an empty string for an unknown type, so the comparison above could also pass
    // with two empty names. This line rules that out.
    QVERIFY(!Orv::inputName(preset.get(), 0).isEmpty());
    QCOMPARE(Orv::channelName(preset.get(), addr({"device", "input", 0})),
             Orv::inputName(preset.get(), 0));
}

void TestOrvOutputOrder::inputOffNeedsInputTypes()
{
    auto preset = presetWithLayout("RR");
    preset->item(out(1, {"inputtype"}))->setValueIndex(Orv::InputOff);
    QVERIFY(!Orv::isOutputInputOff(preset.get(), 0));
    QVERIFY(Orv::isOutputInputOff(preset.get(), 1));
    // Output 2 does not exist, and a missing output does not count as switched off. The same holds
    // below for an output without an input type.
    QVERIFY(!Orv::isOutputInputOff(preset.get(), 2));

    auto vt3 = makeOrvPreset(2, nullptr, ":/vt3config");
    QVERIFY(!Orv::isOutputInputOff(vt3.get(), 0));
}

void TestOrvOutputOrder::insertRealOutput_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("newIndex");

    // The new output goes directly behind the last real one, so in "VRRV" it takes index 3 and
    // pushes the HF output to index 4.
    QTest::newRow("before the HF output") << "VRRV" << "VRRRV" << 3;
    QTest::newRow("appended without HF outputs") << "RR" << "RRR" << 2;
    // All existing outputs count as lower virtual ones here, so the first real output belongs
    // behind them.
    QTest::newRow("all virtual: appended") << "VV" << "VVR" << 2;
}

void TestOrvOutputOrder::insertRealOutput()
{
    QFETCH(QString, layout);
    QFETCH(int, newIndex);
    auto preset = presetWithLayout(layout);
    // Marks the existing outputs, so that the new one is recognisable.
    for (int i = 0; i < layout.size(); ++i)
        preset->item(out(i, {"gain"}))->setValue(-1.0);
    // Created after the gains are written, so that only the signals of the insertion are counted.
    QSignalSpy structure(preset.get(), &DevicePreset::structureChanged);
    QSignalSpy values(preset.get(), &DevicePreset::valueChanged);

    Orv::insertRealOutput(preset.get());

    QTEST(layoutOf(preset.get()), "expected");
    // The existing outputs carry -1, so a gain of 0 proves that the output at this index is the
    // new one and not one that was moved or copied.
    QCOMPARE(preset->value(out(newIndex, {"gain"})).toDouble(), 0.0);
    QCOMPARE(structure.count(), 1);
    // Listeners get a single change for the whole device, since the indices of later outputs may
    // have shifted, and no value signals for the new output's flags.
    QCOMPARE(structure.at(0).at(0).value<TreeItemAddress>(), addr({"device"}));
    QCOMPARE(values.count(), 0);
}

void TestOrvOutputOrder::virtualOutputsAtBothEnds()
{
    auto preset = presetWithLayout("RR");
    Orv::appendVirtualOutput(preset.get());
    QCOMPARE(layoutOf(preset.get()), QStringLiteral("RRV"));
    QCOMPARE(preset->routingMatrix()->outputCount(), 3);

    // Marks the first output, so that its move to index 1 can be seen after another output is put
    // in front of it.
    preset->item(out(0, {"gain"}))->setValue(-3.0);
    Orv::prependVirtualOutput(preset.get());
    QCOMPARE(layoutOf(preset.get()), QStringLiteral("VRRV"));
    QCOMPARE(preset->value(out(1, {"gain"})).toDouble(), -3.0);
    QCOMPARE(Orv::outputName(preset.get(), 0), QStringLiteral("Virtual LF 1"));
}

void TestOrvOutputOrder::newOutputsOfAnIirPreset_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QList<int>>("newOutputs");

    // newOutputs holds the indices after the change, so the prepended output is 0, and going from
    // two to four real outputs creates 2 and 3.
    QTest::newRow("real output inserted") << "insert" << "RRR" << QList<int>{2};
    QTest::newRow("virtual output appended") << "append" << "RRV" << QList<int>{2};
    QTest::newRow("virtual output prepended") << "prepend" << "VRR" << QList<int>{0};
    QTest::newRow("real outputs for four channels") << "four real" << "RRRR" << QList<int>{2, 3};
}

// An IIR crossover leaves the outputs' "iirs-configurable" as it is: a new
// output is still neither user controllable nor configurable, so that the
// preset stays without inconsistencies (the element defaults alone release
// the IIRs of an output the user cannot reach).
void TestOrvOutputOrder::newOutputsOfAnIirPreset()
{
    QFETCH(QString, change);
    QFETCH(QList<int>, newOutputs);
    auto preset = presetWithLayout("RR");
    preset->setValue(addr({"device", "xover-type"}), 3);
    preset->setValue(out(0, {"is-special"}), true);
    preset->setValue(out(0, {"iirs-configurable"}), true);
    preset->setValue(out(1, {"is-special"}), false);
    // The starting point has to be consistent, so that an inconsistency found after the change can
    // only come from that change.
    QCOMPARE(releaseInconsistencies(preset.get()), QStringList());

    // The branches follow the texts in the data function. The final else takes "four real", and
    // would also take a misspelt one.
    if (change == QLatin1String("insert"))
        Orv::insertRealOutput(preset.get());
    else if (change == QLatin1String("append"))
        Orv::appendVirtualOutput(preset.get());
    else if (change == QLatin1String("prepend"))
        Orv::prependVirtualOutput(preset.get());
    else
        Orv::setRealOutputCount(preset.get(), 4);

    QTEST(layoutOf(preset.get()), "expected");
    QCOMPARE(releaseInconsistencies(preset.get()), QStringList());
    // The first two values must agree: an output that is not released to the user must not have
    // configurable IIRs either.
    for (int output : qAsConst(newOutputs)) {
        QCOMPARE(preset->value(out(output, {"is-special"})).toBool(), false);
        QCOMPARE(preset->value(out(output, {"iirs-configurable"})).toBool(), false);
        QCOMPARE(preset->value(out(output, {"limiter-configurable"})).toBool(), false);
    }
    // The user's output keeps what it releases.
    const int first = change == QLatin1String("prepend") ? 1 : 0;
    QCOMPARE(preset->value(out(first, {"iirs-configurable"})).toBool(), true);
}

void TestOrvOutputOrder::removeOutputs()
{
    auto preset = presetWithLayout("VRRV");
    // Different gains tell the last real output from the HF output behind it. Once index 2 is
    // removed, the HF output moves there and brings its -3 along.
    preset->item(out(2, {"gain"}))->setValue(-2.0);
    preset->item(out(3, {"gain"}))->setValue(-3.0);
    Orv::removeLastRealOutput(preset.get());
    QCOMPARE(layoutOf(preset.get()), QStringLiteral("VRV"));
    QCOMPARE(preset->value(out(2, {"gain"})).toDouble(), -3.0);

    // Now the ends are removed regardless of the kind of output: first the HF output, then the LF
    // output, which leaves the real one.
    Orv::removeLastOutput(preset.get());
    QCOMPARE(layoutOf(preset.get()), QStringLiteral("VR"));
    Orv::removeFirstOutput(preset.get());
    QCOMPARE(layoutOf(preset.get()), QStringLiteral("R"));

    auto allVirtual = presetWithLayout("VV");
    // Without a real output there is nothing to remove, and no virtual output may be taken
    // instead.
    Orv::removeLastRealOutput(allVirtual.get());
    QCOMPARE(layoutOf(allVirtual.get()), QStringLiteral("VV"));
}

void TestOrvOutputOrder::setRealOutputCount_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("expected");
    // Outputs whose "virtual" flag changed, in the order of the writes.
    QTest::addColumn<QStringList>("flagWrites");

    // Virtual outputs are turned real before new ones are inserted. Going from 2 to 4 real outputs
    // in "VRRV" uses up both, first index 0, then index 3.
    QTest::newRow("LF first, then HF") << "VRRV" << 4 << "RRRR"
        << QStringList{out(0, {"virtual"}).toString(), out(3, {"virtual"}).toString()};
    // Surplus real outputs are not removed but turned virtual from the end of the real block, so
    // the number of outputs stays at four.
    QTest::newRow("fewer real outputs") << "VRRV" << 1 << "VRVV"
        << QStringList{out(2, {"virtual"}).toString()};
    // No flag writes are expected, because inserted outputs are already real when they appear and
    // are reported as a structure change.
    QTest::newRow("inserts missing outputs") << "RR" << 4 << "RRRR" << QStringList{};
    QTest::newRow("unchanged") << "VRRV" << 2 << "VRRV" << QStringList{};
    // Both ways combined: index 1 turns real, which gives two, and one output is inserted to reach
    // three.
    QTest::newRow("virtual turned real and one inserted") << "RV" << 3 << "RRR"
        << QStringList{out(1, {"virtual"}).toString()};
}

void TestOrvOutputOrder::setRealOutputCount()
{
    QFETCH(QString, layout);
    QFETCH(int, n);
    QFETCH(QStringList, flagWrites);
    TestContext context;
    auto preset = presetWithLayout(layout, &context);
    // The layout has already been written at this point, so the spy sees only the flags that
    // setRealOutputCount() changes.
    QSignalSpy values(preset.get(), &DevicePreset::valueChanged);

    Orv::setRealOutputCount(preset.get(), n);

    QTEST(layoutOf(preset.get()), "expected");
    QCOMPARE(Orv::realOutputCount(preset.get()), n);
    // Other values may change as well when the rules run, so only the addresses that end in
    // "virtual" are kept, in signal order.
    QStringList written;
    for (const QList<QVariant> &signal : qAsConst(values)) {
        const TreeItemAddress changed = signal.at(0).value<TreeItemAddress>();
        if (changed.lastTag() == QLatin1String("virtual"))
            written << changed.toString();
    }
    QCOMPARE(written, flagWrites);
    // Inserting adapts to the available inputs, which also sizes the matrix.
    QCOMPARE(preset->routingMatrix()->outputCount(), preset->outputCount());
}

void TestOrvOutputOrder::realignOutputMap()
{
    auto vt3 = makeOrvPreset(3, nullptr, ":/vt3config");
    // The map has one entry more than there are outputs, which is what makes the alignment
    // visible.
    QCOMPARE(vt3->childCount(addr({"device"}), "output-map"), 4);
    Orv::realignOutputMap(vt3.get());
    // The outputs are aligned to the end of the map: the surplus first entry becomes -1, and the
    // remaining three get outputs 0, 1 and 2.
    QCOMPARE(Orv::intValues(vt3.get(), {addr({"device", "output-map", -1})}),
             (QVector<int>{-1, 0, 1, 2}));

    // The amplifier description has no device output map: nothing happens.
    auto preset = makeOrvPreset(2);
    QSignalSpy values(preset.get(), &DevicePreset::valueChanged);
    Orv::realignOutputMap(preset.get());
    QCOMPARE(values.count(), 0);
}

void TestOrvOutputOrder::reapplyOutputRulesWithoutInputTypes()
{
    // VT3 outputs have no input type: the output count rule pairs them.
    auto vt3 = makeOrvPreset(1, nullptr, ":/vt3config");
    // The outputs are added directly on the device item, so no rule has run and no crossover lock
    // exists until reapplyOutputRules() is called.
    vt3->deviceItem()->setChildCount("output", 3);
    QCOMPARE(vt3->childCount(addr({"device"}), "xover-lock"), 0);
    Orv::reapplyOutputRules(vt3.get());
    // Each lock joins two neighbouring outputs, so three outputs need two locks: 0 with 1, and 1
    // with 2. The list shows their entries one after the other.
    QCOMPARE(Orv::intValues(vt3.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
             (QVector<int>{0, 1, 1, 2}));
}

void TestOrvOutputOrder::adaptToAvailableInputs()
{
    TestContext context;
    // The order matters, because an output whose type is not offered gets the first entry, here
    // Analog1.
    context.availableInputs = {Orv::InputAnalog1, Orv::InputAnalog2, Orv::InputAnalogSum};
    auto preset = makeOrvPreset(3, &context);
    preset->item(out(0, {"inputtype"}))->setValueIndex(Orv::InputUltimo1);
    preset->item(out(1, {"inputtype"}))->setValueIndex(Orv::InputAnalog2);
    preset->item(out(2, {"inputtype"}))->setValueIndex(Orv::InputUltimo1);
    preset->deviceItem()->setChildCount("output", 4); // matrix not resized yet

    // The result is true because at least one type had to be replaced. Outputs 0 and 2 lose
    // Ultimo1, output 1 keeps Analog2, and the added output 3 also ends up with Analog1.
    QVERIFY(Orv::adaptToAvailableInputs(preset.get()));

    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"inputtype"})}),
             (QVector<int>{Orv::InputAnalog1, Orv::InputAnalog2, Orv::InputAnalog1,
                           Orv::InputAnalog1}));
    // Every output's input-type rules ran: inputs and locks follow the types.
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "input", -1, "inputtype"})}),
             (QVector<int>{Orv::InputAnalog1, Orv::InputAnalog2}));
    // Outputs 0, 2 and 3 now share Analog1 and are locked in a chain, 0 with 2 and 2 with 3.
    // Output 1 is alone on Analog2 and gets no lock.
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "xover-lock", -1, "output-map", -1})}),
             (QVector<int>{0, 2, 2, 3}));
    QCOMPARE(preset->routingMatrix()->outputCount(), 4);
    // One matrix input for each distinct source in use, here Analog1 and Analog2.
    QCOMPARE(preset->routingMatrix()->inputCount(), 2);
}

void TestOrvOutputOrder::adaptToNoAvailableInputsKeepsTypes()
{
    TestContext context;
    // With an empty list there is no first entry to fall back on, so no type may be replaced.
    context.availableInputs.clear();
    auto preset = makeOrvPreset(2, &context);
    preset->item(out(1, {"inputtype"}))->setValueIndex(Orv::InputAes1);

    // False means that no type was changed, not that nothing was done: the device inputs are still
    // brought in line with the output types, as the last check shows.
    QVERIFY(!Orv::adaptToAvailableInputs(preset.get()));

    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"inputtype"})}),
             (QVector<int>{Orv::InputUser1, Orv::InputAes1}));
    // The types were still re-applied.
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "input", -1, "inputtype"})}),
             (QVector<int>{Orv::InputUser1, Orv::InputAes1}));
}

void TestOrvOutputOrder::adaptToTheProjectsDeviceType()
{
    FakeProjectDatabase database;
    database.deviceTypeId = 64; // offers Analog and Ultimo inputs, and Off
    // This context takes the available inputs from the device type in the database instead of a
    // fixed list. Database and context are declared before the preset, so they outlive it.
    OrvPresetContext context(&database);
    auto preset = makeOrvPreset(6, &context, ":/wmbrconfig");
    QCOMPARE(preset->outputCount(), 6);
    // All outputs start as Off, so only the two set below use an input.
    preset->setValues({out(-1, {"inputtype"})}, Orv::InputOff);
    preset->item(out(0, {"inputtype"}))->setValueIndex(Orv::InputUser1);
    preset->item(out(1, {"inputtype"}))->setValueIndex(Orv::InputUltimo2);

    // User1 is not offered for type 64 and is replaced by Analog1, the first input in its list, so
    // the result is true. Ultimo2 and Off are offered and stay.
    QVERIFY(Orv::adaptToAvailableInputs(preset.get()));

    QCOMPARE(Orv::intValues(preset.get(), {out(-1, {"inputtype"})}),
             (QVector<int>{Orv::InputAnalog1, Orv::InputUltimo2, Orv::InputOff, Orv::InputOff,
                           Orv::InputOff, Orv::InputOff}));
    // Off has no source inputs, so the four switched-off outputs add nothing to the device inputs.
    QCOMPARE(Orv::intValues(preset.get(), {addr({"device", "input", -1, "inputtype"})}),
             (QVector<int>{Orv::InputAnalog1, Orv::InputUltimo2}));
    // Sharing Off does not lock outputs together, and the two active outputs use different inputs,
    // so no lock remains.
    QCOMPARE(preset->childCount(addr({"device"}), "xover-lock"), 0);
}

QTEST_GUILESS_MAIN(TestOrvOutputOrder)
#include "tst_orvoutputorder.moc"
