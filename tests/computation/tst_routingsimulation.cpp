// The routing simulation end to end on presets of the device-type registry,
// with synthetic measurements from a double of the measurement list: the
// routing of input-type layouts, the calculator graph, its rebuild triggers
// and their signals, the eager FIR designs, and every curve completing on
// request with the chains' products checked against the filters.
#include "calculatorfixtures.h"
#include "curvecalculatorbase.h"
#include "filter.h"
#include "filterfromitem.h"
#include "firfilter.h"
#include "logcapture.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using ZevAlgo::SamplingMetaData;

namespace {

constexpr int vt3DeviceType = 0x86;  // a description without input types
// Index in the input-type enumeration. The tests write it to outputs and inputs alike to take them
// out of the routing.
constexpr int inputTypeOff = 16;

FullCurveId outputCurve(CurveType type, int n)
{
    return FullCurveId(type, ChannelKind::Output, n);
}

FullCurveId inputCurve(CurveType type, int n)
{
    return FullCurveId(type, ChannelKind::Input, n);
}

// The curves that exist for each fed output. Their number, seven, enters the totals checked in
// routing and everyCurveCompletesAsTheFiltersPredict, so the list and those factors have to change
// together.
const QList<CurveType> &outputCurveTypes()
{
    static const QList<CurveType> types{CurveType::Measurement, CurveType::PreFir, CurveType::Fir, CurveType::Net,
                                        CurveType::Iir, CurveType::NetFilter, CurveType::CrossoverResponse};
    return types;
}

// The curves that exist for each input, even one that feeds no output. The totals count five per
// input.
const QList<CurveType> &inputCurveTypes()
{
    static const QList<CurveType> types{CurveType::Sum, CurveType::Net, CurveType::MasterEq, CurveType::RoomEq,
                                        CurveType::Iir};
    return types;
}

QList<FullCurveId> dependencyIds(const RoutingSimulation &simulation, const FullCurveId &id)
{
    QList<FullCurveId> ids;
    // The cast gives null for a missing calculator as well as for one of another class. Both
    // answer an empty list, just like a calculator without dependencies, so a caller expecting no
    // ids must check hasCalculator separately.
    const auto *calculator = dynamic_cast<const CurveCalculatorBase *>(simulation.calculator(id).get());
    if (calculator) {
        for (const std::shared_ptr<CurveCalculator> &dependency : calculator->dependencies())
            ids.append(dependency->curveId());
    }
    return ids;
}

// Output types of an ORV preset through the description's rules (which
// derive the inputs from them), then the input types written directly
// (enumeration indexes), so that a layout the rules would not make can be
// simulated too.
void setLayout(OrvPresetFixture &fixture, const QList<int> &inputTypes, const QList<int> &outputTypes)
{
    const QString inputTypeTag = QStringLiteral("inputtype");
    for (int o = 0; o < outputTypes.size(); ++o) {
        const TreeItemAddress type = outputAddress(o) + TreeItemAddress{inputTypeTag};
        // Values that already match are not written, which keeps the description's rules from
        // running without need.
        if (fixture.preset->value(type).toInt() != outputTypes.at(o))
            fixture.set(type, outputTypes.at(o));
    }
    // The inputs come after the outputs because the rules triggered by an output type would
    // otherwise overwrite them. An empty list leaves the inputs as the preset has them.
    if (!inputTypes.isEmpty())
        fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), inputTypes.size());
    for (int i = 0; i < inputTypes.size(); ++i) {
        const TreeItemAddress type = inputAddress(i) + TreeItemAddress{inputTypeTag};
        // The index is written on the item itself, so the layout can be one that the rules would
        // not produce.
        if (fixture.preset->hasItem(type))
            fixture.preset->item(type)->setValueIndex(inputTypes.at(i));
    }
}

// Asks for every curve and waits until all are complete.
bool computeEverything(RoutingSimulation &simulation)
{
    const QList<FullCurveId> ids = simulation.curveIds();
    // All curves are requested before any waiting, so shared dependencies are pending together.
    // The caller's thread then has to run its event loop for them to finish.
    for (const FullCurveId &id : ids)
        simulation.triggerComputation(id);
    QElapsedTimer timer;
    timer.start();
    // Gives up after 30 s and returns false, so a curve that never completes fails the test
    // instead of hanging it.
    while (timer.elapsed() < 30000) {
        if (std::all_of(ids.cbegin(), ids.cend(), [&](const FullCurveId &id) { return simulation.isComplete(id); }))
            return true;
        // Processing events is what lets the calculators proceed. Each pass is limited to 50 ms,
        // after which completeness is looked at again.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return false;
}

}

// Each test function builds a preset and lets a RoutingSimulation construct its graph from it,
// with the measurement double as the source of curves. Tests of the routing and of the products
// set the preset up first, while tests of triggers change it afterwards and watch the simulation's
// signals. Some changes act at once and others through the event queue, so the order of spies,
// event processing and clear() is part of what is checked.
class TestRoutingSimulation : public QObject
{
    Q_OBJECT

private slots:
    void logarithmicGrid();
    void routing_data();
    void routing();
    void rebuildTriggers();
    void valueChangesInvalidateWithoutRebuild();
    void firsDesignedEagerly();
    void everyCurveCompletesAsTheFiltersPredict();
    void presetFacts();
};

void TestRoutingSimulation::logarithmicGrid()
{
    OrvPresetFixture fixture(1);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    const QVector<double> &f = simulation.frequencies();
    QCOMPARE(f.size(), 1000);
    QCOMPARE(f.first(), 20.0);
    // The grid follows 20 * e^(i / 145): point 999 lies at 20 * e^6.8897, about 19641 Hz, and 145
    // points make a factor of e.
    QVERIFY(std::abs(f.last() - 19641.0) < 1.0);
    QVERIFY(std::abs(f.at(145) / f.at(0) - M_E) < 1e-12);
}

void TestRoutingSimulation::routing_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<QList<int>>("inputTypes");
    QTest::addColumn<QList<int>>("outputTypes");
    // Entry i lists the outputs that input i feeds, in ascending order. The number of entries is
    // also the expected number of inputs.
    QTest::addColumn<QList<QList<int>>>("fed");

    // Both type lists are empty, so setLayout writes nothing and the single input has to come from
    // the simulation itself.
    QTest::newRow("no input types: input 0 feeds every output")
        << vt3DeviceType << 3 << QList<int>{} << QList<int>{} << QList<QList<int>>{{0, 1, 2}};
    // Outputs 0 and 2 have type 0 and belong to input 0 alone; output 1 has the sum type 2 and is
    // fed by both inputs.
    QTest::newRow("User1 and User2 for User1 and UserSum outputs")
        << OrvPresetFixture::deviceType << 3 << QList<int>{0, 1} << QList<int>{0, 2, 0}
        << QList<QList<int>>{{0, 1, 2}, {1}};
    QTest::newRow("User1 and User2 share the UserSum output")
        << OrvPresetFixture::deviceType << 3 << QList<int>{0, 1} << QList<int>{0, 1, 2}
        << QList<QList<int>>{{0, 2}, {1, 2}};
    // Type 5 takes both inputs of types 3 and 4, and type 9 both of types 7 and 8. Output 3 thus
    // appears under inputs 0 and 1, output 2 under inputs 2 and 3, output 0 under input 0 only,
    // and output 1 nowhere.
    QTest::newRow("Analog and AES pairs with an Off output")
        << OrvPresetFixture::deviceType << 4 << QList<int>{3, 4, 7, 8} << QList<int>{3, inputTypeOff, 9, 5}
        << QList<QList<int>>{{0, 3}, {3}, {2}, {2}};
    // Both outputs match input 0 by type; input 1 ends up with an empty list but keeps its
    // calculators.
    QTest::newRow("AnalogDrc has no pair; an input feeding nothing")
        << OrvPresetFixture::deviceType << 2 << QList<int>{6, 0} << QList<int>{6, 6}
        << QList<QList<int>>{{0, 1}, {}};
}

void TestRoutingSimulation::routing()
{
    QFETCH(int, deviceType);
    QFETCH(int, outputs);
    QFETCH(QList<int>, inputTypes);
    QFETCH(QList<int>, outputTypes);
    QFETCH(QList<QList<int>>, fed);
    OrvPresetFixture fixture(outputs, deviceType);
    setLayout(fixture, inputTypes, outputTypes);
    // Checks that the layout survived the description's rules. Otherwise a wrong routing below
    // could simply come from a preset that is not the intended one.
    for (int o = 0; o < outputTypes.size(); ++o)
        QCOMPARE(fixture.preset->value(outputAddress(o) + TreeItemAddress{"inputtype"}).toInt(), outputTypes.at(o));
    for (int i = 0; i < inputTypes.size(); ++i)
        QCOMPARE(fixture.preset->value(inputAddress(i) + TreeItemAddress{"inputtype"}).toInt(), inputTypes.at(i));
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);

    // A device without input types still counts as having one input.
    QCOMPARE(simulation.inputCount(), std::max(1, int(inputTypes.size())));
    // Gathers the outputs that are fed by at least one input. A set is needed because an output on
    // a sum type is listed under two inputs.
    QSet<int> fedOutputs;
    for (int i = 0; i < fed.size(); ++i) {
        QCOMPARE(simulation.curvesOfInput(i), fed.at(i));
        fedOutputs.unite(QSet<int>(fed.at(i).cbegin(), fed.at(i).cend()));
        for (CurveType type : inputCurveTypes())
            QVERIFY2(simulation.hasCalculator(inputCurve(type, i)), qPrintable(inputCurve(type, i).toString()));
        // The sum of an input adds the net curves of its outputs, in list order.
        QList<FullCurveId> sources;
        // Lists compare in order, so the dependencies must follow the order of the fed outputs.
        // For an input that feeds nothing, the sum has no dependencies at all.
        for (int o : fed.at(i))
            sources.append(outputCurve(CurveType::Net, o));
        QCOMPARE(dependencyIds(simulation, inputCurve(CurveType::Sum, i)), sources);
        QCOMPARE(dependencyIds(simulation, inputCurve(CurveType::Net, i)),
                 QList<FullCurveId>{inputCurve(CurveType::Sum, i)});
    }
    // One past the last input and a negative index answer an empty list, so callers need no range
    // check of their own.
    QVERIFY(simulation.curvesOfInput(fed.size()).isEmpty());
    QVERIFY(simulation.curvesOfInput(-1).isEmpty());

    for (int o = 0; o < outputs; ++o) {
        for (CurveType type : outputCurveTypes()) {
            const FullCurveId id = outputCurve(type, o);
            // Comparing the two booleans checks both directions: fed outputs have all their
            // calculators, and outputs fed by no input have none.
            QVERIFY2(simulation.hasCalculator(id) == fedOutputs.contains(o), qPrintable(id.toString()));
        }
        if (!fedOutputs.contains(o)) {
            QVERIFY(simulation.resultFormats(outputCurve(CurveType::Net, o)).isEmpty());
            continue;
        }
        QCOMPARE(dependencyIds(simulation, outputCurve(CurveType::PreFir, o)),
                 QList<FullCurveId>{outputCurve(CurveType::Measurement, o)});
        QCOMPARE(dependencyIds(simulation, outputCurve(CurveType::Fir, o)),
                 QList<FullCurveId>{outputCurve(CurveType::PreFir, o)});
        // The net curve needs the pre-FIR curve and the FIR, in this order.
        QCOMPARE(dependencyIds(simulation, outputCurve(CurveType::Net, o)),
                 (QList<FullCurveId>{outputCurve(CurveType::PreFir, o), outputCurve(CurveType::Fir, o)}));
        QCOMPARE(dependencyIds(simulation, outputCurve(CurveType::NetFilter, o)),
                 QList<FullCurveId>{outputCurve(CurveType::Fir, o)});
        QCOMPARE(dependencyIds(simulation, outputCurve(CurveType::CrossoverResponse, o)),
                 QList<FullCurveId>{outputCurve(CurveType::Fir, o)});
        // An empty answer could also mean a missing calculator, but hasCalculator was already
        // verified for this curve above.
        QVERIFY(dependencyIds(simulation, outputCurve(CurveType::Iir, o)).isEmpty());
    }
    // Seven curves per fed output and five per input. The Analog and AES row has three fed outputs
    // and four inputs: 7 * 3 + 5 * 4 = 41. An output shared by two inputs counts once.
    QCOMPARE(simulation.curveIds().size(), 7 * fedOutputs.size() + 5 * fed.size());
}

void TestRoutingSimulation::rebuildTriggers()
{
    OrvPresetFixture fixture(3);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    QSignalSpy routingChanged(&simulation, &RoutingSimulation::routingChanged);
    QSignalSpy latencyChanged(&simulation, &RoutingSimulation::latencyChanged);
    QCOMPARE(simulation.curvesOfInput(0), (QList<int>{0, 1, 2}));
    // Holding the pointer keeps the old calculator alive through the rebuilds. Its address cannot
    // be reused meanwhile, so the pointer comparisons below reliably tell a new graph from the old
    // one.
    const std::shared_ptr<CurveCalculator> before = simulation.calculator(outputCurve(CurveType::Net, 0));

    // A target delay is forwarded as latency; nothing is rebuilt.
    fixture.set(fixture.crossoverFir(2, "target-delay"), 7.5);
    // Read without processing events: the delay is forwarded within set(), with the output's index
    // first and the new value second.
    QCOMPARE(latencyChanged.count(), 1);
    QCOMPARE(latencyChanged.first().at(0).toInt(), 2);
    QCOMPARE(latencyChanged.first().at(1).toDouble(), 7.5);
    QCOMPARE(routingChanged.count(), 0);
    QVERIFY(simulation.calculator(outputCurve(CurveType::Net, 0)) == before);

    // An output's input type rebuilds at once (the rules that follow it may
    // rebuild again).
    fixture.set(fixture.output(2, "inputtype"), inputTypeOff);
    QVERIFY(routingChanged.count() >= 1);
    QCOMPARE(simulation.curvesOfInput(0), (QList<int>{0, 1}));
    QVERIFY(!simulation.hasCalculator(outputCurve(CurveType::Fir, 2)));
    QVERIFY(simulation.calculator(outputCurve(CurveType::Net, 0)) != before);
    // Lets any queued follow-up rebuild happen before the counter is cleared, so that it does not
    // disturb the exact counts below.
    QCoreApplication::processEvents();
    routingChanged.clear();

    // A structure change of the device arrives queued.
    fixture.preset->setOutputCount(2);
    // Still zero directly after the change, since the rebuild waits in the event queue; it must
    // then happen exactly once.
    QCOMPARE(routingChanged.count(), 0);
    QTRY_COMPARE(routingChanged.count(), 1);
    // Output 2, the one removed, was already off, so the list stays the same although the graph
    // was rebuilt.
    QCOMPARE(simulation.curvesOfInput(0), (QList<int>{0, 1}));
    fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 2);
    QTRY_COMPARE(routingChanged.count(), 2);
    QCOMPARE(simulation.inputCount(), 2);
    QVERIFY(simulation.hasCalculator(inputCurve(CurveType::Sum, 1)));
    // A structure change below the device does not rebuild.
    fixture.preset->setChildCount(outputAddress(0), QStringLiteral("eq"), 3);
    // A wrongly queued rebuild would need the event loop to show up, so a few milliseconds are
    // allowed before the unchanged count is accepted.
    QTest::qWait(5);
    QCOMPARE(routingChanged.count(), 2);
    routingChanged.clear();

    // A wholesale replacement of the preset rebuilds at once.
    OrvPresetFixture other(4);
    fixture.preset->copyFrom(*other.preset);
    QCOMPARE(routingChanged.count(), 1);
    QCOMPARE(simulation.curvesOfInput(0), (QList<int>{0, 1, 2, 3}));
    // The copied preset replaces the structure too: the second input added above is gone, and its
    // calculators with it.
    QVERIFY(!simulation.hasCalculator(inputCurve(CurveType::Sum, 1)));
    QCoreApplication::processEvents();
    // Still only the one change of the target delay; neither the rebuilds nor the copy announce a
    // latency.
    QCOMPARE(latencyChanged.count(), 1);

    // Calculators of an old graph that someone still holds no longer speak
    // for the simulation.
    QSignalSpy completed(&simulation, &RoutingSimulation::resultCompleted);
    // The old calculator can still work on its own after the graph has been replaced, as long as
    // someone holds it.
    before->compute();
    QTRY_COMPARE(before->status(), int(CurveCalculator::Complete));
    QTest::qWait(5);
    QVERIFY(!completed.contains(QVariantList{QVariant::fromValue(outputCurve(CurveType::Net, 0))}));
    // The current graph has its own calculator for the same id, and its state must not be affected
    // by the old one finishing.
    QVERIFY(!simulation.isComplete(outputCurve(CurveType::Net, 0)));
}

void TestRoutingSimulation::valueChangesInvalidateWithoutRebuild()
{
    OrvPresetFixture fixture(2);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    // Starts with every curve complete, so that a change has a finished result to invalidate
    // wherever it reaches.
    QVERIFY(computeEverything(simulation));
    QCoreApplication::processEvents();
    QSignalSpy routingChanged(&simulation, &RoutingSimulation::routingChanged);
    QSignalSpy invalidated(&simulation, &RoutingSimulation::resultInvalidated);
    QSignalSpy completed(&simulation, &RoutingSimulation::resultCompleted);

    // The gain of output 1: its pre-FIR curve and all that follows, but not
    // its FIR, its measurement or anything of output 0.
    fixture.set(fixture.output(1, "gain"), -4.0);
    // Waits for most of the signals first; the pause after it lets the remaining ones, and any
    // unwanted extra, arrive before they are evaluated.
    QTRY_VERIFY(invalidated.count() >= 7);
    QTest::qWait(10);
    QSet<QString> ids;
    // qAsConst keeps the range-based loop from detaching the spy's list.
    for (const QVariantList &arguments : qAsConst(invalidated))
        ids.insert(arguments.first().value<FullCurveId>().toString());
    // The FIR depends on the pre-FIR curve.
    const QSet<QString> expected{
        outputCurve(CurveType::PreFir, 1).toString(),   outputCurve(CurveType::Net, 1).toString(),
        outputCurve(CurveType::Fir, 1).toString(),
        outputCurve(CurveType::Iir, 1).toString(),      outputCurve(CurveType::NetFilter, 1).toString(),
        outputCurve(CurveType::CrossoverResponse, 1).toString(), inputCurve(CurveType::Sum, 0).toString(),
        inputCurve(CurveType::Net, 0).toString()};
    // The set must match exactly: six curves of output 1, all but its measurement, and the sum and
    // net curve of the input it feeds. Nothing of output 0 may appear.
    QVERIFY2(ids == expected, qPrintable(QStringList(ids.values()).join(", ")));
    // Equal sizes of list and set mean that no curve was announced twice, even where it depends on
    // the changed one along two paths, as the net curve does.
    QCOMPARE(invalidated.count(), expected.size());
    QCOMPARE(routingChanged.count(), 0);
    // Nothing is recomputed until asked for, but the FIR and what it needs.
    QTRY_VERIFY(simulation.isComplete(outputCurve(CurveType::Fir, 1)));
    QTest::qWait(10);
    // Just two completions: the FIR is designed again without being asked, and it needs the
    // pre-FIR curve, which therefore has to finish first.
    QCOMPARE(completed.count(), 2);
    QCOMPARE(completed.at(0).first().value<FullCurveId>(), outputCurve(CurveType::PreFir, 1));
    QCOMPARE(completed.at(1).first().value<FullCurveId>(), outputCurve(CurveType::Fir, 1));
    QVERIFY(!simulation.isComplete(inputCurve(CurveType::Net, 0)));
    QVERIFY(!simulation.isComplete(outputCurve(CurveType::Net, 1)));

    // An input EQ: the input's filter curves and total, not its sum.
    invalidated.clear();
    // Adding an EQ is a structure change below the device, so the graph stays and only results
    // become invalid.
    fixture.preset->setChildCount(inputAddress(0), QStringLiteral("eq"), 1);
    fixture.set(inputAddress(0) + TreeItemAddress{"eq", 0, "active"}, true);
    simulation.triggerComputation(inputCurve(CurveType::Net, 0));
    QTRY_VERIFY(simulation.isComplete(inputCurve(CurveType::Net, 0)));
    ids.clear();
    for (const QVariantList &arguments : qAsConst(invalidated))
        ids.insert(arguments.first().value<FullCurveId>().toString());
    QVERIFY2(ids.contains(inputCurve(CurveType::Iir, 0).toString()), qPrintable(QStringList(ids.values()).join(", ")));
    QVERIFY(ids.contains(inputCurve(CurveType::MasterEq, 0).toString()));
    // The EQ acts after the outputs have been added, so the sum does not depend on it.
    QVERIFY(!ids.contains(inputCurve(CurveType::Sum, 0).toString()));
}

void TestRoutingSimulation::firsDesignedEagerly()
{
    // Output 1 is fed by the second input only: its design counts as much as
    // output 0's.
    OrvPresetFixture fixture(2);
    setLayout(fixture, {0, 1}, {0, 1});
    for (int o : {0, 1}) {
        // Both FIRs are configured before the simulation exists, so the designs started on
        // construction already use these values.
        fixture.set(fixture.crossoverFir(o, "active"), true);
        fixture.set(fixture.crossoverFir(o, "taps"), 1024);
    }
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    QSignalSpy allFirs(&simulation, &RoutingSimulation::allFirsCompleted);
    // Construction only schedules the designs; they finish once the event loop runs, which leaves
    // time to attach the spy.
    QVERIFY(!simulation.areAllFirsComplete());
    QVERIFY(allFirs.wait(30000));
    // One signal for the whole set, not one per FIR.
    QCOMPARE(allFirs.count(), 1);
    QVERIFY(simulation.areAllFirsComplete());
    for (int o : {0, 1}) {
        QVERIFY(simulation.isComplete(outputCurve(CurveType::Fir, o)));
        // More than one coefficient shows that a filter was really designed and not just a single
        // tap handed through.
        QVERIFY(simulation.firFilter(outputCurve(CurveType::Fir, o))->coefficients().size() > 1);
        // Nothing that was not asked for, but what the designs needed.
        QVERIFY(simulation.isComplete(outputCurve(CurveType::PreFir, o)));
        QVERIFY(!simulation.isComplete(outputCurve(CurveType::Net, o)));
    }
    // Asking a net curve for a FIR filter gives null, so callers have to check the pointer before
    // using it.
    QVERIFY(!simulation.firFilter(outputCurve(CurveType::Net, 0)));
    QVERIFY(!simulation.isComplete(inputCurve(CurveType::Sum, 0)));

    // A relevant change of output 1's FIR redesigns it without being asked.
    fixture.set(fixture.crossoverFir(1, "taps"), 512);
    QTRY_VERIFY(!simulation.areAllFirsComplete());
    QVERIFY(allFirs.wait(30000));
    // The signal comes again after each round of designs, so listeners must be ready for it more
    // than once.
    QCOMPARE(allFirs.count(), 2);
    // The coefficient count equals the number of taps set, which proves that the filter is the new
    // one and not the earlier one with 1024.
    QCOMPARE(int(simulation.firFilter(outputCurve(CurveType::Fir, 1))->coefficients().size()), 512);

    // Without a fed output all FIRs count as complete.
    OrvPresetFixture off(1);
    // The only input is off and the output has type 0, so no input matches it.
    setLayout(off, {inputTypeOff}, {0});
    RoutingSimulation silent(off.preset.get(), &off.measurements);
    QVERIFY(silent.curvesOfInput(0).isEmpty());
    // True right after construction and without any signal, so code that waits for
    // allFirsCompleted should ask this first.
    QVERIFY(silent.areAllFirsComplete());
}

void TestRoutingSimulation::everyCurveCompletesAsTheFiltersPredict()
{
    // Two inputs; output 0 on User1, output 1 on the sum, output 2 on User2.
    OrvPresetFixture fixture(3);
    setLayout(fixture, {0, 1}, {0, 2, 1});
    fixture.set(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, 1.0);
    for (int o = 0; o < 3; ++o) {
        // Ids start at 1 because 0 selects the built-in flat curve.
        const int id = o + 1;
        fixture.measurements.curves[id] = rampCurve(SamplingMetaData(), 0.0005f * (o + 1));
        fixture.measurements.voltages[id] = 2.83;
        fixture.set(fixture.output(o, "measurement-id"), id);
        fixture.preset->setChildCount(outputAddress(o), QStringLiteral("filter"), 1);
        // Each output gets its own ramp, filter frequency (500, 1000 and 1500 Hz), gain (0, -1 and
        // -2 dB) and delay (0, 24 and 48 samples), so mixing up two outputs would show in the
        // products.
        fixture.set(fixture.output(o, "filter") + TreeItemAddress{"frequency"}, 500.0 * (o + 1));
        fixture.set(fixture.output(o, "filter") + TreeItemAddress{"active"}, true);
        fixture.set(fixture.output(o, "gain"), -1.0 * o);
        fixture.set(fixture.output(o, "delay"), 24 * o);
    }
    // Only output 0 has its FIR active, so the products cover both the active and the inactive
    // case.
    fixture.set(fixture.crossoverFir(0, "active"), true);
    fixture.set(fixture.crossoverFir(0, "taps"), 1024);
    fixture.set(fixture.output(0, "pre-fir-delay"), 48);
    // Each input gets one normal and one special EQ, with different gains per input, so that the
    // master and room EQ curves can be told apart further down.
    for (int i : {0, 1}) {
        fixture.preset->setChildCount(inputAddress(i), QStringLiteral("eq"), 2);
        fixture.set(inputAddress(i) + TreeItemAddress{"eq", 0, "active"}, true);
        fixture.set(inputAddress(i) + TreeItemAddress{"eq", 0, "gain"}, 3.0 + i);
        fixture.set(inputAddress(i) + TreeItemAddress{"eq", 1, "active"}, true);
        fixture.set(inputAddress(i) + TreeItemAddress{"eq", 1, "is-special"}, true);
        fixture.set(inputAddress(i) + TreeItemAddress{"gain"}, 2.0 * i);
    }
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    // Attached before any events are processed after construction, so the completions of the
    // eagerly designed FIRs are recorded as well.
    QSignalSpy completed(&simulation, &RoutingSimulation::resultCompleted);
    QVERIFY(computeEverything(simulation));
    const DevicePreset &preset = *fixture.preset;
    // 3 * 7 + 2 * 5 = 31 curves, since all three outputs are fed.
    QCOMPARE(simulation.curveIds().size(), 3 * 7 + 2 * 5);
    QSet<QString> announced;
    for (const QVariantList &arguments : qAsConst(completed))
        announced.insert(arguments.first().value<FullCurveId>().toString());
    for (const FullCurveId &id : simulation.curveIds())
        QVERIFY2(announced.contains(id.toString()), qPrintable(id.toString()));
    // The rules may move the pre-FIR delay (and with it the output's delay).
    QCOMPARE(simulation.firDelay(0).time, preset.value(fixture.output(0, "pre-fir-delay")).toDouble() / 48000.0);
    QVERIFY(simulation.areAllFirsComplete());

    const QVector<double> bins = ZevAlgo::binFrequencies(SamplingMetaData());
    // Each output: pre-FIR curve x crossover filter x FIR x gain, delay, polarity.
    QVector<QVector<std::complex<double>>> outputs(3);
    for (int o = 0; o < 3; ++o) {
        // Gain and delay are read back from the preset for the same reason: a rule may have
        // changed what was set.
        const TreeItem *output = preset.item(outputAddress(o));
        const SampledResult preFir = simulation.sampledResult(outputCurve(CurveType::PreFir, o));
        const SampledResult net = simulation.sampledResult(outputCurve(CurveType::Net, o));
        const ZevAlgo::FirFilter *fir = simulation.firFilter(outputCurve(CurveType::Fir, o));
        const double g = std::pow(10.0, output->childValue("gain").toDouble() / 20.0);
        // Delays are stored in samples at 48 kHz: 24 samples are 0.5 ms.
        const double delay = output->childValue("delay").toDouble() / 48000.0;
        outputs[o].resize(bins.size());
        // The product is formed for all bins although only every 61st is compared here, because
        // the input checks below pick other bins from it.
        for (int i = 0; i < bins.size(); ++i) {
            const double f = bins.at(i);
            outputs[o][i] = std::complex<double>(preFir.first.at(i)) * filterItemsResponse(output->children("filter"), f)
                * fir->response(2.0 * M_PI * f) * g * std::polar(1.0, -2.0 * M_PI * f * delay);
        }
        for (int i = 0; i < bins.size(); i += 61)
            QVERIFY2(nearlyEqual(net.first.at(i), outputs[o][i], 1e-4),
                     qPrintable(describePoint(outputCurve(CurveType::Net, o).toString(), i, net.first.at(i), outputs[o][i])));
    }
    // Each input: its outputs advanced by the 1 m flight time and added,
    // then its EQs and gain.
    const double flight = 1.0 / 343.57;
    // Sound takes 1 / 343.57 s, about 2.9 ms, for the 1 m set as microphone distance.
    for (int input : {0, 1}) {
        const TreeItem *inputItem = preset.item(inputAddress(input));
        const SampledResult sum = simulation.sampledResult(inputCurve(CurveType::Sum, input));
        const SampledResult total = simulation.sampledResult(inputCurve(CurveType::Net, input));
        const double g = std::pow(10.0, inputItem->childValue("gain").toDouble() / 20.0);
        for (int i = 1; i < bins.size(); i += 61) {
            const double f = bins.at(i);
            std::complex<double> expected;
            // Input 0 adds outputs 0 and 1, input 1 adds outputs 1 and 2. The positive exponent
            // advances the phase and so takes the flight time out again.
            for (int o : simulation.curvesOfInput(input))
                expected += outputs[o][i] * std::polar(1.0, 2.0 * M_PI * flight * f);
            QVERIFY2(nearlyEqual(sum.first.at(i), expected, 1e-3),
                     qPrintable(describePoint(inputCurve(CurveType::Sum, input).toString(), i, sum.first.at(i), expected)));
            // Turns the expected sum into the expected net curve in place, which is why the sum
            // has to be compared before this step.
            expected *= filterItemsResponse(inputItem->children("eq"), f) * g;
            QVERIFY2(nearlyEqual(total.first.at(i), expected, 1e-3),
                     qPrintable(describePoint(inputCurve(CurveType::Net, input).toString(), i, total.first.at(i), expected)));
        }
    }
    // The net filter of output 2 (fed by the second input) carries the first
    // input's EQs.
    const GridResult netFilter = simulation.gridResult(outputCurve(CurveType::NetFilter, 2));
    const GridResult fir2 = simulation.gridResult(outputCurve(CurveType::Fir, 2));
    const TreeItem *output2 = preset.item(outputAddress(2));
    // A copy of the list of items, so appending the input's EQs does not alter the preset.
    QList<TreeItem *> chain = output2->children("filter");
    chain.append(preset.item(inputAddress(0))->children("eq"));
    for (int i = 0; i < 1000; i += 47) {
        // The second part of a grid result holds the frequencies. The output's gain enters the
        // product (-2 dB, a factor of about 0.794), but its delay and the input's gain do not.
        const std::complex<double> expected =
            fir2.first.at(i) * filterItemsResponse(chain, netFilter.second.at(i)) * std::pow(10.0, output2->childValue("gain").toDouble() / 20.0);
        QVERIFY2(nearlyEqual(netFilter.first.at(i), expected, 1e-9),
                 qPrintable(describePoint(QStringLiteral("net filter"), i, netFilter.first.at(i), expected)));
    }
    // The input's EQ curves: master EQ the normal one, room EQ the special one.
    const TreeItem *input1 = preset.item(inputAddress(1));
    const GridResult master = simulation.gridResult(inputCurve(CurveType::MasterEq, 1));
    const GridResult room = simulation.gridResult(inputCurve(CurveType::RoomEq, 1));
    for (int i = 0; i < 1000; i += 97) {
        const double f = master.second.at(i);
        // Each curve must contain just its own EQ: the one at index 0 is normal, the one at index
        // 1 was marked is-special.
        QVERIFY(nearlyEqual(master.first.at(i), filterItemsResponse({input1->children("eq").at(0)}, f), 1e-12));
        QVERIFY(nearlyEqual(room.first.at(i), filterItemsResponse({input1->children("eq").at(1)}, f), 1e-12));
    }
}

void TestRoutingSimulation::presetFacts()
{
    OrvPresetFixture fixture(2);
    fixture.set(fixture.output(1, "mute"), true);
    fixture.set(fixture.crossoverFir(0, "target-delay"), 3.5);
    RoutingSimulation simulation(fixture.preset.get(), &fixture.measurements);
    QCOMPARE(simulation.outputName(0), QStringLiteral("Out 1"));
    // Indexes beyond the last output give harmless defaults: an empty name here, and not muted
    // below.
    QVERIFY(simulation.outputName(5).isEmpty());
    QVERIFY(!simulation.isOutputMuted(0));
    QVERIFY(simulation.isOutputMuted(1));
    QVERIFY(!simulation.isOutputMuted(9));
    QCOMPARE(simulation.targetDelay(0), 3.5);
    QVERIFY(simulation.inputsHaveEq());
    QVERIFY(simulation.isSumEnabled());
    QCOMPARE(simulation.firDelay(0).time, 0.0);
    // Even for an output that does not exist the sample rate is 48000 and not zero.
    QCOMPARE(simulation.firDelay(7).sampleRate, 48000.0);
    // A curve type for which the simulation builds no calculator: queries answer empty, and a
    // request for it is only logged.
    const FullCurveId extra(CurveType::ExtraCurve, ChannelKind::Input, 0);
    QVERIFY(!simulation.hasCalculator(extra));
    QVERIFY(simulation.resultFormats(extra).isEmpty());
    QCOMPARE(simulation.resultFormats(outputCurve(CurveType::Fir, 0)),
             (QList<CurveCalculator::ResultFormat>{CurveCalculator::GridResponse, CurveCalculator::FirFilterResult,
                                                   CurveCalculator::ResampledSpectrum}));
    {
        // The block ends the log capture before the second preset is built, so only this request
        // is counted.
        LogCapture log;
        simulation.triggerComputation(extra);
        QCOMPARE(log.count(QStringLiteral("No calculator for FullCurveId(7, Input, 0)")), 1);
    }

    // The device type without input types also has no input EQs, and asking for mute still gives a
    // plain false.
    OrvPresetFixture vt3(2, vt3DeviceType);
    RoutingSimulation withoutEq(vt3.preset.get(), &vt3.measurements);
    QVERIFY(!withoutEq.inputsHaveEq());
    QVERIFY(!withoutEq.isOutputMuted(0));
}

QTEST_GUILESS_MAIN(TestRoutingSimulation)
#include "tst_routingsimulation.moc"
