// The signal-flow window on the real routing simulation of small ORV
// presets: one diagram per input as the routing decides, the selection kept
// equal in all diagrams with its signal counts, disabled types and the
// selection across rebuilds, the previews drawn from completed results and
// the preset, results asked for only while the window is shown, and the
// screenshot of a stereo 3-way preset.
#include "abstractsignalflowdiagram.h"
#include "eventcounter.h"
#include "flowpresets.h"
#include "guitest.h"
#include "logcapture.h"
#include "orvoutputorder.h"
#include "scenesupport.h"
#include "signalflowelement.h"
#include "signalflowpictures.h"
#include "signalflowwindow.h"
#include "stylesheet.h"
#include "windowfit.h"

#include <QLayout>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>

using namespace SignalFlow;
using namespace FlowPresets;
using SceneSupport::IdRecorder;

namespace {

constexpr int computationTimeoutMs = 60000;

SignalFlowElement *boxOf(const AbstractSignalFlowDiagram *diagram, ComponentId id)
{
    for (SignalFlowElement *element : diagram->elements()) {
        if (element->componentId() == id)
            return element;
    }
    return nullptr;
}

// The output numbers of a diagram's chains, top to bottom.
QList<int> chainsOf(const AbstractSignalFlowDiagram *diagram)
{
    QList<int> outputs;
    for (const SignalFlowElement *element : diagram->elements()) {
        if (element->componentId().type == Crossover)
            outputs.append(element->componentId().index);
    }
    return outputs;
}

QByteArray pictureOf(const AbstractSignalFlowDiagram *diagram, ComponentId id)
{
    const SignalFlowElement *box = boxOf(diagram, id);
    if (!box)
        return QByteArrayLiteral("no such box");
    return box->picture().data();
}

// A preset of the given layout with its simulation.
struct Flow
{
    Flow(const QList<int> &inputTypes, const QList<int> &outputTypes)
        : fixture(outputTypes.size())
    {
        setLayout(fixture, inputTypes, outputTypes);
        simulation = std::make_unique<RoutingSimulation>(fixture.preset.get(), &fixture.measurements);
    }

    QList<FullCurveId> watched() const
    {
        QList<FullCurveId> ids;
        for (int i = 0; i < simulation->inputCount(); ++i)
            ids.append(inputEqCurve(i));
        for (int n = 0; n < fixture.preset->outputCount(); ++n) {
            if (simulation->hasCalculator(crossoverCurve(n)))
                ids.append(crossoverCurve(n));
        }
        return ids;
    }

    OrvPresetFixture fixture;
    std::unique_ptr<RoutingSimulation> simulation;
};

} // namespace

class TestSignalFlowWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void diagramsFollowTheRouting_data();
    void diagramsFollowTheRouting();
    void selectionEqualInAllDiagrams();
    void disabledTypesAndSelectionSurviveRebuilds();
    void previewsFromResultsAndPreset();
    void recomputationOnlyWhileShown();
    void shownRebuildResizesOnce();
    void staysInsideTheScreen();
    void outputWithoutLimiterType();
    void crossoverWithoutCurve();
    void screenshot_data();
    void screenshot();
};

void TestSignalFlowWindow::initTestCase()
{
    registerFullCurveIdMetaType();
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
}

void TestSignalFlowWindow::diagramsFollowTheRouting_data()
{
    QTest::addColumn<QList<int>>("inputTypes");
    QTest::addColumn<QList<int>>("outputTypes");
    QTest::addColumn<QList<QList<int>>>("chains"); // per input

    QTest::newRow("one input, three outputs") << QList<int>{0} << QList<int>{0, 0, 0}
                                              << QList<QList<int>>{{0, 1, 2}};
    QTest::newRow("two inputs share the sum output") << QList<int>{0, 1} << QList<int>{0, 1, 2}
                                                     << QList<QList<int>>{{0, 2}, {1, 2}};
    QTest::newRow("second input feeds outputs 2 and 3") << QList<int>{0, 1} << QList<int>{0, 0, 1, 1}
                                                        << QList<QList<int>>{{0, 1}, {2, 3}};
    QTest::newRow("an input feeding nothing") << QList<int>{6, 0} << QList<int>{6, 6}
                                              << QList<QList<int>>{{0, 1}, {}};
}

void TestSignalFlowWindow::diagramsFollowTheRouting()
{
    QFETCH(QList<int>, inputTypes);
    QFETCH(QList<int>, outputTypes);
    QFETCH(QList<QList<int>>, chains);

    Flow flow(inputTypes, outputTypes);
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    QCOMPARE(window.windowTitle(), QStringLiteral("Sorvane Designer - Signal Flow"));
    QVERIFY(window.windowFlags() & Qt::Tool);
    QCOMPARE(window.layout()->sizeConstraint(), QLayout::SetFixedSize);
    QCOMPARE(window.activeComponent(), ComponentId(Speaker, 0));
    QVERIFY(window.disabledComponentTypes().isEmpty());

    QCOMPARE(window.diagrams().size(), chains.size());
    for (int i = 0; i < chains.size(); ++i) {
        const AbstractSignalFlowDiagram *diagram = window.diagrams().at(i);
        QCOMPARE(diagram->parentWidget(), window.centralWidget());
        QCOMPARE(chainsOf(diagram), chains.at(i));
        const QString name = Orv::inputName(flow.fixture.preset.get(), i);
        QVERIFY(!name.isEmpty());
        QCOMPARE(boxOf(diagram, {Input, 0})->text(), QStringLiteral("Input\n") + name);
        QVERIFY(boxOf(diagram, {MasterEq, i}));
        // The window's selection, given before the diagram was connected.
        QCOMPARE(diagram->activeComponent(), ComponentId(Speaker, 0));
        if (chains.at(i).contains(0))
            QCOMPARE(boxOf(diagram, {Speaker, 0})->state(), Active);
    }
    // Stacked in input order.
    QLayout *stack = window.centralWidget()->layout();
    QCOMPARE(stack->count(), chains.size());
    for (int i = 0; i < chains.size(); ++i)
        QCOMPARE(stack->itemAt(i)->widget(), window.diagrams().at(i));
    QCOMPARE(stack->contentsMargins(), QMargins());

    QSet<FullCurveId> watched;
    for (int i = 0; i < chains.size(); ++i)
        watched.insert(inputEqCurve(i));
    for (int n = 0; n < outputTypes.size(); ++n)
        watched.insert(crossoverCurve(n));
    QCOMPARE(window.watchedCurves(), watched);
}

void TestSignalFlowWindow::selectionEqualInAllDiagrams()
{
    Flow flow({0, 1}, {0, 1, 2});
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    IdRecorder windowChanges;
    windowChanges.listen(&window, &SignalFlowWindow::activeComponentChanged);
    AbstractSignalFlowDiagram *first = window.diagrams().at(0);
    AbstractSignalFlowDiagram *second = window.diagrams().at(1);
    IdRecorder firstChanges;
    firstChanges.listen(first, &AbstractSignalFlowDiagram::activeComponentChanged);

    // The crossover of the shared output 2, picked in the second diagram.
    SceneSupport::click(second->scene(), boxOf(second, {Crossover, 2})->pos());
    QCOMPARE(windowChanges.ids, QList<ComponentId>{ComponentId(Crossover, 2)});
    QCOMPARE(window.activeComponent(), ComponentId(Crossover, 2));
    QCOMPARE(first->activeComponent(), ComponentId(Crossover, 2));
    QCOMPARE(boxOf(first, {Crossover, 2})->state(), Active);
    QCOMPARE(boxOf(first, {Speaker, 0})->state(), Normal);
    // The other diagram was told silently.
    QVERIFY(firstChanges.ids.isEmpty());

    // Both input boxes carry {Input, 0}: picking either marks both.
    SceneSupport::click(first->scene(), boxOf(first, {Input, 0})->pos());
    QCOMPARE(windowChanges.ids.size(), 2);
    QCOMPARE(boxOf(first, {Input, 0})->state(), Active);
    QCOMPARE(boxOf(second, {Input, 0})->state(), Active);
    QCOMPARE(boxOf(second, {Crossover, 2})->state(), Normal);

    // From the designer window: the current component does nothing, a new
    // one is reported once per diagram.
    windowChanges.ids.clear();
    window.setActiveComponent({Input, 0});
    QVERIFY(windowChanges.ids.isEmpty());
    window.setActiveComponent({MasterEq, 1});
    QCOMPARE(windowChanges.ids, (QList<ComponentId>{{MasterEq, 1}, {MasterEq, 1}}));
    QCOMPARE(boxOf(second, {MasterEq, 1})->state(), Active);
    QCOMPARE(boxOf(first, {Input, 0})->state(), Normal);
    QCOMPARE(first->activeComponent(), ComponentId(MasterEq, 1));
}

void TestSignalFlowWindow::disabledTypesAndSelectionSurviveRebuilds()
{
    Flow flow({0, 1}, {0, 1, 2});
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    window.setActiveComponent({Limiter, 2});
    window.setComponentTypeEnabled(Crossover, false);
    window.setComponentTypeEnabled(MasterEq, false);
    window.setComponentTypeEnabled(MasterEq, false);
    QCOMPARE(window.disabledComponentTypes(), (QSet<int>{Crossover, MasterEq}));
    IdRecorder windowChanges;
    windowChanges.listen(&window, &SignalFlowWindow::activeComponentChanged);

    // Output 1 moves from the second input to the first.
    flow.fixture.set(flow.fixture.output(1, "inputtype"), 0);
    QCOMPARE(chainsOf(window.diagrams().at(0)), (QList<int>{0, 1, 2}));
    QCOMPARE(chainsOf(window.diagrams().at(1)), (QList<int>{2}));
    for (const AbstractSignalFlowDiagram *diagram : window.diagrams()) {
        QCOMPARE(diagram->activeComponent(), ComponentId(Limiter, 2));
        QCOMPARE(boxOf(diagram, {Limiter, 2})->state(), Active);
        for (const SignalFlowElement *element : diagram->elements()) {
            const int type = element->componentId().type;
            QCOMPARE(element->isEnabled(), type != Crossover && type != MasterEq);
        }
    }
    QVERIFY(windowChanges.ids.isEmpty());

    // Enabled again: gone from the set, and stays enabled after the next
    // rebuild.
    window.setComponentTypeEnabled(MasterEq, true);
    QCOMPARE(window.disabledComponentTypes(), QSet<int>{Crossover});
    flow.fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 3);
    QTRY_COMPARE(window.diagrams().size(), 3);
    for (const AbstractSignalFlowDiagram *diagram : window.diagrams()) {
        for (const SignalFlowElement *element : diagram->elements())
            QCOMPARE(element->isEnabled(), element->componentId().type != Crossover);
    }
}

void TestSignalFlowWindow::previewsFromResultsAndPreset()
{
    // Input 0 feeds outputs 0, 1 and 3; input 1 feeds 1, 2 and 3.
    Flow flow({0, 1}, {0, 2, 1, 2});
    setCrossover(flow.fixture, 0, FirOnly, 40, 400);
    setCrossover(flow.fixture, 1, IirOnly, 400, 3000);
    setCrossover(flow.fixture, 2, FirAndIir, 3000, 20000);
    setCrossover(flow.fixture, 3, NoFilter, 40, 20000);
    setInputEq(flow.fixture, 0, 1000, 6);
    RoutingSimulation &simulation = *flow.simulation;
    SignalFlowWindow window(&simulation, flow.fixture.preset.get());
    QSignalSpy visibility(&window, &SignalFlowWindow::visibilityChanged);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(visibility.count(), 1);
    QCOMPARE(visibility.first().first().toBool(), true);

    const QList<FullCurveId> watched = flow.watched();
    QCOMPARE(watched.size(), 6);
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(simulation, watched), computationTimeoutMs);
    // The last completion has been handled once the event loop ran.
    QCoreApplication::processEvents();
    const QList<AbstractSignalFlowDiagram *> diagrams = window.diagrams();
    const int kinds[] = {FirOnly, IirOnly, FirAndIir, NoFilter};
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(pictureOf(diagrams.at(i), {MasterEq, i}),
                 curvePreviewPicture(simulation.gridResult(inputEqCurve(i))).data());
        for (int n : simulation.curvesOfInput(i)) {
            QCOMPARE(pictureOf(diagrams.at(i), {Crossover, n}),
                     crossoverPicture(kinds[n], simulation.gridResult(crossoverCurve(n))).data());
            // The description's default limiter type: "Off".
            QCOMPARE(pictureOf(diagrams.at(i), {Limiter, n}), limiterTypePicture(3).data());
        }
    }

    // A limiter type changes that output's box in every diagram, and no
    // other: output 3 sits in both diagrams, output 2 in the second only.
    const QByteArray off = limiterTypePicture(3).data();
    flow.fixture.set(flow.fixture.output(3, "limiter-type"), 2);
    flow.fixture.set(flow.fixture.output(2, "limiter-type"), 1);
    QCOMPARE(pictureOf(diagrams.at(0), {Limiter, 3}), limiterTypePicture(2).data());
    QCOMPARE(pictureOf(diagrams.at(1), {Limiter, 3}), limiterTypePicture(2).data());
    QCOMPARE(pictureOf(diagrams.at(1), {Limiter, 2}), limiterTypePicture(1).data());
    QCOMPARE(pictureOf(diagrams.at(0), {Limiter, 0}), off);
    QCOMPARE(pictureOf(diagrams.at(0), {Limiter, 1}), off);
    QCOMPARE(pictureOf(diagrams.at(1), {Limiter, 1}), off);
    // Drawn: the custom blue beside the label, 2 pixels into the preview.
    const QRect source(-300, -120, 720, 240);
    const QImage image = SceneSupport::renderScene(diagrams.at(0)->scene(), source);
    const QPointF limiter = boxOf(diagrams.at(0), {Limiter, 3})->pos();
    const QColor custom = SceneSupport::sceneColour(
        image, source, limiter + QPointF(-33 + 2.5, SceneSupport::imageFontHeight(diagrams.at(0)->scene()) / 2 - 15 + 2.5));
    QVERIFY2(qAbs(custom.hue() - 217) <= 8 && custom.saturation() > 120, SceneSupport::describe(custom).constData());

    // An EQ change of the second input redraws its master EQ box (the
    // window watches every input's EQ), and only that one.
    const QByteArray firstEq = pictureOf(diagrams.at(0), {MasterEq, 0});
    const QByteArray secondEq = pictureOf(diagrams.at(1), {MasterEq, 1});
    setInputEq(flow.fixture, 1, 200, -9);
    QTRY_VERIFY_WITH_TIMEOUT(pictureOf(diagrams.at(1), {MasterEq, 1}) != secondEq, computationTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(simulation.isComplete(inputEqCurve(1)), computationTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(pictureOf(diagrams.at(1), {MasterEq, 1}),
             curvePreviewPicture(simulation.gridResult(inputEqCurve(1))).data());
    QCOMPARE(pictureOf(diagrams.at(0), {MasterEq, 0}), firstEq);

    window.close();
    QCOMPARE(visibility.count(), 2);
    QCOMPARE(visibility.last().first().toBool(), false);
    QVERIFY(window.isHidden());
}

void TestSignalFlowWindow::recomputationOnlyWhileShown()
{
    Flow flow({0}, {0, 0});
    setCrossover(flow.fixture, 0, FirOnly, 100, 1000);
    RoutingSimulation &simulation = *flow.simulation;
    SignalFlowWindow window(&simulation, flow.fixture.preset.get());
    const AbstractSignalFlowDiagram *diagram = window.diagrams().at(0);
    const FullCurveId fir(CurveType::Fir, ChannelKind::Output, 0);
    const FullCurveId crossover = crossoverCurve(0);

    // Hidden: the FIR designs run by themselves, the previews' curves wait.
    QTRY_VERIFY_WITH_TIMEOUT(simulation.isComplete(fir), computationTimeoutMs);
    QTest::qWait(20);
    QVERIFY(!simulation.isComplete(crossover));
    QVERIFY(!simulation.isComplete(inputEqCurve(0)));
    QVERIFY(boxOf(diagram, {Crossover, 0})->picture().isNull());
    QVERIFY(boxOf(diagram, {Limiter, 0})->picture().isNull());
    // A result that someone else asks for is drawn all the same.
    simulation.triggerComputation(inputEqCurve(0));
    QTRY_VERIFY_WITH_TIMEOUT(!boxOf(diagram, {MasterEq, 0})->picture().isNull(), computationTimeoutMs);

    // Shown: every preview is asked for and drawn.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(pictureOf(diagram, {Limiter, 0}), limiterTypePicture(3).data());
    QTRY_VERIFY_WITH_TIMEOUT(!boxOf(diagram, {Crossover, 0})->picture().isNull(), computationTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!boxOf(diagram, {Crossover, 1})->picture().isNull(), computationTimeoutMs);
    const QByteArray before = pictureOf(diagram, {Crossover, 0});

    // Shown: a new band edge is recomputed at once and redrawn.
    flow.fixture.set(flow.fixture.crossoverFir(0, "frequency", 1), 2000.0);
    QTRY_VERIFY_WITH_TIMEOUT(pictureOf(diagram, {Crossover, 0}) != before, computationTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(simulation.isComplete(crossover), computationTimeoutMs);
    QCoreApplication::processEvents();
    const QByteArray shown = pictureOf(diagram, {Crossover, 0});
    QCOMPARE(shown, crossoverPicture(FirOnly, simulation.gridResult(crossover)).data());

    // Hidden again: the change invalidates the curve, which then waits, and
    // the box keeps its last picture.
    window.close();
    flow.fixture.set(flow.fixture.crossoverFir(0, "frequency", 1), 4000.0);
    QTRY_VERIFY_WITH_TIMEOUT(simulation.isComplete(fir), computationTimeoutMs);
    QTest::qWait(20);
    QVERIFY(!simulation.isComplete(crossover));
    QCOMPARE(pictureOf(diagram, {Crossover, 0}), shown);

    // Shown again: brought up to date.
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(simulation.isComplete(crossover), computationTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(pictureOf(diagram, {Crossover, 0}), crossoverPicture(FirOnly, simulation.gridResult(crossover)).data());
    QVERIFY(pictureOf(diagram, {Crossover, 0}) != shown);
}

void TestSignalFlowWindow::shownRebuildResizesOnce()
{
    Flow flow({0, 1}, {0, 1});
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.size(), window.sizeHint());
    EventCounter resizes(QEvent::Resize);
    window.installEventFilter(&resizes);

    // Four diagrams instead of two: the window grows in one step, not once
    // per new diagram.
    const int heightBefore = window.height();
    flow.fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 4);
    QTRY_COMPARE(window.diagrams().size(), 4);
    QTRY_VERIFY(window.height() > heightBefore);
    QTest::qWait(20);
    QCOMPARE(resizes.count, 1);
    QCOMPARE(window.size(), window.sizeHint());
    for (const AbstractSignalFlowDiagram *diagram : window.diagrams())
        QVERIFY(diagram->isVisible());
}

// Shown low on the screen, the window moves up as more inputs make it grow,
// and a window taller than the screen's available area takes that height,
// its diagrams scrolling.
void TestSignalFlowWindow::staysInsideTheScreen()
{
    Flow flow({0, 1}, {0, 0, 0, 1, 1, 1});
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect area = window.screen()->availableGeometry();
    QString outside = GuiTest::outsideAvailableArea(&window);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    const int heightBefore = window.frameGeometry().height();
    QVERIFY(heightBefore < area.height());
    window.move(window.pos().x(), area.bottom() + 1 - heightBefore);
    QTRY_COMPARE(window.frameGeometry().bottom(), area.bottom());

    flow.fixture.preset->setChildCount(deviceAddress(), QStringLiteral("input"), 4);
    QTRY_COMPARE(window.diagrams().size(), 4);
    QTRY_VERIFY(window.frameGeometry().height() > heightBefore);
    QTest::qWait(20);
    outside = GuiTest::outsideAvailableArea(&window);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    QCOMPARE(window.size(), window.sizeHint());
    QVERIFY(window.frameGeometry().height() <= area.height());
}

void TestSignalFlowWindow::outputWithoutLimiterType()
{
    Flow flow({0}, {0, 0});
    TreeItem *output = flow.fixture.preset->output(0);
    output->removeChild(output->child(QStringLiteral("limiter-type")));
    QVERIFY(!output->hasChild(QStringLiteral("limiter-type")));
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const AbstractSignalFlowDiagram *diagram = window.diagrams().at(0);
    QCOMPARE(pictureOf(diagram, {Limiter, 0}), limiterTypePicture(0).data());
    QCOMPARE(pictureOf(diagram, {Limiter, 1}), limiterTypePicture(3).data());
}

void TestSignalFlowWindow::crossoverWithoutCurve()
{
    // Output 1 is fed by no input: it has no curves and no boxes.
    Flow flow({0}, {0, inputTypeOff});
    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    LogCapture log;
    window.updateCrossoverElement(1);
    window.updateCrossoverElement(7);
    QCOMPARE(log.lines(), (QStringList{QStringLiteral("Output 1 not found, routing incomplete... expecting further updates."),
                                       QStringLiteral("Output 7 not found, routing incomplete... expecting further updates.")}));
    QCOMPARE(chainsOf(window.diagrams().at(0)), QList<int>{0});
}

void TestSignalFlowWindow::screenshot_data()
{
    QTest::addColumn<int>("inputs");
    QTest::addColumn<QString>("name");

    // Crossover 1 active, the speaker boxes disabled.
    QTest::newRow("stereo 3-way") << 2 << QStringLiteral("signalflowwindow");
    // Speaker 2 active, the speaker group of output 1 under the mouse.
    QTest::newRow("mono 3-way") << 1 << QStringLiteral("signalflowwindow-mono");
}

void TestSignalFlowWindow::screenshot()
{
    QFETCH(int, inputs);
    QFETCH(QString, name);

    // A 3-way per input: input 0 feeds outputs 0 to 2, input 1 outputs 3 to 5.
    Flow flow(inputs == 2 ? QList<int>{0, 1} : QList<int>{0},
              inputs == 2 ? QList<int>{0, 0, 0, 1, 1, 1} : QList<int>{0, 0, 0});
    for (int side = 0; side < inputs; ++side) {
        setCrossover(flow.fixture, 3 * side, side == 0 ? FirOnly : IirOnly, 40, 400);
        setCrossover(flow.fixture, 3 * side + 1, FirAndIir, 400, 3000);
        setCrossover(flow.fixture, 3 * side + 2, side == 0 ? FirOnly : NoFilter, 3000, 20000);
        flow.fixture.set(flow.fixture.output(3 * side, "limiter-type"), 0);
        flow.fixture.set(flow.fixture.output(3 * side + 1, "limiter-type"), 1);
        if (side == 0)
            flow.fixture.set(flow.fixture.output(2, "limiter-type"), 2);
    }
    setInputEq(flow.fixture, 0, 80, 6);
    if (inputs == 2)
        setInputEq(flow.fixture, 1, 5000, -8);

    SignalFlowWindow window(flow.simulation.get(), flow.fixture.preset.get());
    window.setStyleSheet(loadStyleSheet());
    if (inputs == 2) {
        window.setActiveComponent({Crossover, 1});
        window.setComponentTypeEnabled(Speaker, false);
    } else {
        window.setActiveComponent({Speaker, 2});
        SceneSupport::moveMouse(window.diagrams().at(0)->scene(), QPointF(360, 0));
        QCOMPARE(boxOf(window.diagrams().at(0), {ChannelEqDelay, 1})->state(), Highlighted);
    }
    // Qt bounds a view's size hint to three quarters of the screen, which
    // here is 800 x 600, smaller than any desktop: the diagrams take their
    // whole scenes, as on a screen of 1280 x 1024 or more.
    for (AbstractSignalFlowDiagram *diagram : window.diagrams()) {
        const int frame = 2 * diagram->frameWidth();
        diagram->setMinimumSize(diagram->sceneRect().size().toSize() + QSize(15 + frame, 15 + frame));
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY_WITH_TIMEOUT(allComplete(*flow.simulation, flow.watched()), computationTimeoutMs);
    QCoreApplication::processEvents();
    // The deferred size adjustment has run: the window holds both diagrams
    // without scroll bars.
    QTRY_COMPARE(window.size(), window.sizeHint());
    for (int i = 0; i < window.diagrams().size(); ++i) {
        const AbstractSignalFlowDiagram *diagram = window.diagrams().at(i);
        QVERIFY(!diagram->horizontalScrollBar()->isVisible());
        QVERIFY(!diagram->verticalScrollBar()->isVisible());
        for (int n : flow.simulation->curvesOfInput(i))
            QVERIFY(!boxOf(diagram, {Crossover, n})->picture().isNull());
    }
    QVERIFY(!GuiTest::saveScreenshot(&window, name).isEmpty());
}

SORVANE_GUITEST_MAIN(TestSignalFlowWindow)
#include "tst_signalflowwindow.moc"
