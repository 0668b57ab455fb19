// The diagram of one input, built on the diagram base: boxes, ids, texts,
// positions and groups as build() lays them out, the links' paths and pens
// read from the scene, selection through scene clicks and from outside,
// pictures and disabled types, and the rendered shades of a built diagram.
#include "abstractsignalflowgroup.h"
#include "curvepens.h"
#include "guitest.h"
#include "invisiblesignalflowgroup.h"
#include "scenesupport.h"
#include "signalflowdiagram1xn.h"
#include "signalflowelement.h"
#include "signalflowpictures.h"
#include "stylecolours.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPixmap>

using namespace SignalFlow;
using SceneSupport::IdRecorder;

namespace {

SignalFlowElement *boxOf(const AbstractSignalFlowDiagram &diagram, ComponentId id)
{
    for (SignalFlowElement *element : diagram.elements()) {
        if (element->componentId() == id)
            return element;
    }
    return nullptr;
}

// The links in the order they were added.
QList<QGraphicsPathItem *> linksOf(const AbstractSignalFlowDiagram &diagram)
{
    QList<QGraphicsPathItem *> links;
    const QList<QGraphicsItem *> items = diagram.scene()->items(Qt::AscendingOrder);
    for (QGraphicsItem *item : items) {
        if (auto *path = qgraphicsitem_cast<QGraphicsPathItem *>(item))
            links.append(path);
    }
    return links;
}

struct Link
{
    ComponentId from;
    ComponentId to;
    QPen pen;
};

} // namespace

class TestSignalFlowDiagram : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void linkCurves();
    void clickSelectsInTheDiagram();
    void selectionFromOutside();
    void pictures();
    void typeEnabling();
    void labelFontFitsTheBoxes();
    void renderedShades();
    void sizeHint();
};

void TestSignalFlowDiagram::layout_data()
{
    QTest::addColumn<int>("inputIndex");
    QTest::addColumn<QList<int>>("outputs");
    QTest::addColumn<QList<qreal>>("rows"); // y of each chain

    QTest::newRow("three outputs") << 0 << QList<int>{0, 1, 2} << QList<qreal>{-75, 0, 75};
    QTest::newRow("outputs 2 and 3 of input 1") << 1 << QList<int>{2, 3} << QList<qreal>{-37.5, 37.5};
    QTest::newRow("one output") << 0 << QList<int>{4} << QList<qreal>{0};
    QTest::newRow("no output") << 3 << QList<int>{} << QList<qreal>{};
    QTest::newRow("six outputs") << 7 << QList<int>{0, 1, 2, 3, 4, 5}
                                 << QList<qreal>{-187.5, -112.5, -37.5, 37.5, 112.5, 187.5};
}

void TestSignalFlowDiagram::layout()
{
    QFETCH(int, inputIndex);
    QFETCH(QList<int>, outputs);
    QFETCH(QList<qreal>, rows);

    SignalFlowDiagram1xn diagram;
    diagram.build(inputIndex, outputs, QStringLiteral("Analog 1"));

    struct Box
    {
        QString text;
        ComponentId id;
        QPointF position;
        bool clickableAlone;
    };
    QList<Box> expected{{QStringLiteral("Input\nAnalog 1"), {Input, 0}, {-240, 0}, true},
                        {QStringLiteral("Master/Room EQ"), {MasterEq, inputIndex}, {-120, 0}, true}};
    for (int i = 0; i < outputs.size(); ++i) {
        const int h = outputs.at(i);
        expected.append({QStringLiteral("Crossover"), {Crossover, h}, {0, rows.at(i)}, true});
        expected.append({QStringLiteral("Channel\nEQ + Delay"), {ChannelEqDelay, h}, {120, rows.at(i)}, false});
        expected.append({QStringLiteral("Limiter"), {Limiter, h}, {240, rows.at(i)}, true});
        expected.append({QStringLiteral("Speaker %1").arg(h + 1), {Speaker, h}, {360, rows.at(i)}, false});
    }
    QCOMPARE(diagram.elements().size(), expected.size());
    QCOMPARE(diagram.scene()->items().size(), expected.size() + (outputs.isEmpty() ? 1 : 1 + 4 * outputs.size()));
    int clickable = 0;
    for (int k = 0; k < expected.size(); ++k) {
        const SignalFlowElement *element = diagram.elements().at(k);
        QCOMPARE(element->text(), expected.at(k).text);
        QCOMPARE(element->componentId(), expected.at(k).id);
        QCOMPARE(element->pos(), expected.at(k).position);
        QCOMPARE(element->scene(), diagram.scene());
        // Every box takes clicks, alone or through its group.
        QVERIFY(element->isClickable());
        QCOMPARE(diagram.clickableElements().contains(const_cast<SignalFlowElement *>(element)),
                 expected.at(k).clickableAlone);
        clickable += expected.at(k).clickableAlone;
        // Only speaker boxes carry a picture: the 32 x 32 icon.
        if (element->componentId().type == Speaker)
            QCOMPARE(element->picture().boundingRect(), QRect(0, 0, 32, 32));
        else
            QVERIFY(element->picture().isNull());
    }
    QCOMPARE(diagram.clickableElements().size(), clickable);

    // One Speaker group per output holding its channel-EQ and speaker boxes.
    QCOMPARE(diagram.groups().size(), outputs.size());
    for (int i = 0; i < outputs.size(); ++i) {
        const int h = outputs.at(i);
        auto *group = dynamic_cast<InvisibleSignalFlowGroup *>(diagram.groups().at(i));
        QVERIFY(group);
        QCOMPARE(group->componentId(), ComponentId(Speaker, h));
        QCOMPARE(group->elements(),
                 (QVector<SignalFlowElement *>{boxOf(diagram, {ChannelEqDelay, h}), boxOf(diagram, {Speaker, h})}));
        QVERIFY(diagram.hasComponent({Speaker, h}));
        QVERIFY(diagram.hasComponent({Crossover, h}));
        QVERIFY(diagram.hasComponent({Limiter, h}));
        // A group member's own id is no component of the diagram.
        QVERIFY(!diagram.hasComponent({ChannelEqDelay, h}));
    }
    QVERIFY(diagram.hasComponent({Input, 0}));
    QVERIFY(diagram.hasComponent({MasterEq, inputIndex}));
    QVERIFY(!diagram.hasComponent({MasterEq, inputIndex + 1}));
    QVERIFY(!diagram.hasComponent({Crossover, 9}));

    // Links: input to master EQ in the input's pen, then per chain in the
    // pen of its list position (not of its output number).
    QList<Link> links{{{Input, 0}, {MasterEq, inputIndex}, totalInputCurvePen}};
    for (int i = 0; i < outputs.size(); ++i) {
        const int h = outputs.at(i);
        const QPen pen = outputCurvePen(i);
        links.append({{MasterEq, inputIndex}, {Crossover, h}, pen});
        links.append({{Crossover, h}, {ChannelEqDelay, h}, pen});
        links.append({{ChannelEqDelay, h}, {Limiter, h}, pen});
        links.append({{Limiter, h}, {Speaker, h}, pen});
    }
    const QList<QGraphicsPathItem *> paths = linksOf(diagram);
    QCOMPARE(paths.size(), links.size());
    for (int k = 0; k < links.size(); ++k) {
        const QPainterPath path = paths.at(k)->path();
        QCOMPARE(path.elementAt(0), boxOf(diagram, links.at(k).from)->rightAnchor());
        QCOMPARE(QPointF(path.elementAt(path.elementCount() - 1)), boxOf(diagram, links.at(k).to)->leftAnchor());
        QCOMPARE(paths.at(k)->pen(), links.at(k).pen);
        QCOMPARE(paths.at(k)->brush().style(), Qt::NoBrush);
    }
    if (outputs.size() > 1)
        QVERIFY(paths.at(1)->pen().color() != paths.at(5)->pen().color());
}

void TestSignalFlowDiagram::linkCurves()
{
    AbstractSignalFlowDiagram diagram;
    SignalFlowElement *from = diagram.addActiveElement(QStringLiteral("A"), QPointF(0, 0), {Crossover, 0});
    SignalFlowElement *to = diagram.addActiveElement(QStringLiteral("B"), QPointF(200, 75), {Limiter, 0});
    const QPen pen(Qt::red, 2);
    QGraphicsPathItem *link = diagram.connectElements(from, to, pen);
    QCOMPARE(link->scene(), diagram.scene());
    QCOMPARE(link->pen(), pen);

    // Move to the start, one cubic segment with its control points 7 units
    // beyond either end, horizontally.
    const QPainterPath path = link->path();
    QCOMPARE(path.elementCount(), 4);
    QVERIFY(path.elementAt(0).isMoveTo());
    QCOMPARE(path.elementAt(1).type, QPainterPath::CurveToElement);
    QCOMPARE(QPointF(path.elementAt(0)), QPointF(50.5, 0));
    QCOMPARE(QPointF(path.elementAt(1)), QPointF(57.5, 0));
    QCOMPARE(QPointF(path.elementAt(2)), QPointF(142.5, 75));
    QCOMPARE(QPointF(path.elementAt(3)), QPointF(149.5, 75));
    // Later items are drawn above earlier ones: all at z 0, the link last.
    QCOMPARE(link->zValue(), 0.0);
    QCOMPARE(diagram.scene()->items(Qt::AscendingOrder).last(), link);
}

void TestSignalFlowDiagram::clickSelectsInTheDiagram()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {0, 1}, QStringLiteral("AES 1"));
    QCOMPARE(diagram.activeComponent(), ComponentId(0, 0));
    IdRecorder changes;
    changes.listen(&diagram, &AbstractSignalFlowDiagram::activeComponentChanged);
    QGraphicsScene *scene = diagram.scene();

    // The channel-EQ box of output 1 selects the Speaker group of output 1.
    SceneSupport::click(scene, QPointF(120, 37.5));
    QCOMPARE(changes.ids, QList<ComponentId>{ComponentId(Speaker, 1)});
    QCOMPARE(diagram.activeComponent(), ComponentId(Speaker, 1));
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 1})->state(), Active);
    QCOMPARE(boxOf(diagram, {Speaker, 1})->state(), Active);
    QCOMPARE(boxOf(diagram, {Speaker, 0})->state(), Normal);

    // A limiter box: the group goes back to Normal.
    SceneSupport::click(scene, QPointF(240, -37.5));
    QCOMPARE(changes.ids.last(), ComponentId(Limiter, 0));
    QCOMPARE(boxOf(diagram, {Limiter, 0})->state(), Active);
    QCOMPARE(boxOf(diagram, {Speaker, 1})->state(), Normal);
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 1})->state(), Normal);

    // The same box again reports again.
    SceneSupport::click(scene, QPointF(240, -37.5));
    QCOMPARE(changes.ids.size(), 3);

    // Between boxes: nothing.
    SceneSupport::click(scene, QPointF(60, 0));
    QCOMPARE(changes.ids.size(), 3);

    // Hover over the active limiter leaves it active; over the speaker box
    // of output 0 highlights its channel-EQ box too.
    SceneSupport::moveMouse(scene, QPointF(240, -37.5));
    QCOMPARE(boxOf(diagram, {Limiter, 0})->state(), Active);
    SceneSupport::moveMouse(scene, QPointF(360, -37.5));
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 0})->state(), Highlighted);
    SceneSupport::moveMouse(scene, QPointF(500, 500));
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 0})->state(), Normal);
    QCOMPARE(boxOf(diagram, {Limiter, 0})->state(), Active);
}

void TestSignalFlowDiagram::selectionFromOutside()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(2, {0, 1}, QString());
    IdRecorder changes;
    changes.listen(&diagram, &AbstractSignalFlowDiagram::activeComponentChanged);

    diagram.setActiveComponent({MasterEq, 2});
    diagram.setActiveComponent({MasterEq, 2});
    // An id that no box carries clears every box and is reported too.
    diagram.setActiveComponent({Crossover, 5});
    QCOMPARE(changes.ids, (QList<ComponentId>{{MasterEq, 2}, {MasterEq, 2}, {Crossover, 5}}));
    QCOMPARE(diagram.activeComponent(), ComponentId(Crossover, 5));
    for (const SignalFlowElement *element : diagram.elements())
        QCOMPARE(element->state(), Normal);

    // A member's own id is never a component: it activates nothing.
    diagram.setActiveComponent({ChannelEqDelay, 0});
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 0})->state(), Normal);
    diagram.setActiveComponent({Speaker, 0});
    QCOMPARE(boxOf(diagram, {ChannelEqDelay, 0})->state(), Active);
    QCOMPARE(boxOf(diagram, {Speaker, 0})->state(), Active);
}

void TestSignalFlowDiagram::pictures()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {0, 1}, QString());
    const QPicture custom = limiterTypePicture(2);

    diagram.setComponentPicture({Limiter, 1}, custom);
    QCOMPARE(boxOf(diagram, {Limiter, 1})->picture().data(), custom.data());
    QVERIFY(boxOf(diagram, {Limiter, 0})->picture().isNull());
    // Groups take no pictures this way; unknown ids change nothing.
    const QByteArray icon = boxOf(diagram, {Speaker, 0})->picture().data();
    diagram.setComponentPicture({Speaker, 0}, custom);
    diagram.setComponentPicture({ChannelEqDelay, 0}, custom);
    diagram.setComponentPicture({Limiter, 7}, custom);
    QCOMPARE(boxOf(diagram, {Speaker, 0})->picture().data(), icon);
    QVERIFY(boxOf(diagram, {ChannelEqDelay, 0})->picture().isNull());
    for (const SignalFlowElement *element : diagram.elements()) {
        if (element->componentId() != ComponentId(Limiter, 1) && element->componentId().type != Speaker)
            QVERIFY(element->picture().isNull());
    }
}

void TestSignalFlowDiagram::typeEnabling()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {0, 1}, QString());
    IdRecorder changes;
    changes.listen(&diagram, &AbstractSignalFlowDiagram::activeComponentChanged);

    // Speaker boxes off; the channel-EQ boxes of the same groups stay on.
    diagram.setComponentTypeEnabled(Speaker, false);
    for (const SignalFlowElement *element : diagram.elements())
        QCOMPARE(element->isEnabled(), element->componentId().type != Speaker);
    SceneSupport::click(diagram.scene(), QPointF(360, 37.5));
    QVERIFY(changes.ids.isEmpty());
    // The group still answers through its enabled member.
    SceneSupport::click(diagram.scene(), QPointF(120, 37.5));
    QCOMPARE(changes.ids, QList<ComponentId>{ComponentId(Speaker, 1)});

    diagram.setComponentTypeEnabled(Crossover, false);
    SceneSupport::click(diagram.scene(), QPointF(0, -37.5));
    QCOMPARE(changes.ids.size(), 1);
    diagram.setComponentTypeEnabled(Speaker, true);
    diagram.setComponentTypeEnabled(Crossover, true);
    for (const SignalFlowElement *element : diagram.elements())
        QVERIFY(element->isEnabled());
    SceneSupport::click(diagram.scene(), QPointF(0, -37.5));
    QCOMPARE(changes.ids.last(), ComponentId(Crossover, 0));
}

void TestSignalFlowDiagram::labelFontFitsTheBoxes()
{
    // At the tests' 9 pt, "Master/Room EQ" would wrap, and its second line
    // would run under the EQ preview.
    const QFont viewFont = QApplication::font();
    QVERIFY(QFontMetricsF(viewFont).horizontalAdvance(QStringLiteral("Master/Room EQ")) > 88);
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {4, 5}, QStringLiteral("Device Setting 1+2"));
    const QFont labelFont = diagram.scene()->font();
    QCOMPARE(labelFont.family(), viewFont.family());
    QVERIFY(labelFont.pointSizeF() < viewFont.pointSizeF());
    QVERIFY(labelFont.pointSizeF() >= viewFont.pointSizeF() - 2);
    const QFontMetricsF metrics(labelFont);
    for (const SignalFlowElement *element : diagram.elements()) {
        if (element->componentId().type == Input)
            continue;
        const QStringList lines = element->text().split(QLatin1Char('\n'));
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line) <= 88, qPrintable(line));
    }
    // Half a point larger would not fit.
    QFont larger = labelFont;
    larger.setPointSizeF(labelFont.pointSizeF() + 0.5);
    QVERIFY(QFontMetricsF(larger).horizontalAdvance(QStringLiteral("Master/Room EQ")) > 88);

    // A font whose labels fit stays as it is.
    SignalFlowDiagram1xn small;
    small.setFont(QFont(viewFont.family(), 6));
    small.build(0, {0}, QString());
    QCOMPARE(small.scene()->font().pointSizeF(), 6.0);
}

void TestSignalFlowDiagram::renderedShades()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {0, 1}, QStringLiteral("Analog 1"));
    diagram.setActiveComponent({Speaker, 1});
    diagram.setComponentTypeEnabled(Limiter, false);
    diagram.setComponentPicture({Limiter, 0}, limiterTypePicture(2));
    SceneSupport::moveMouse(diagram.scene(), QPointF(0, -37.5));

    const QRect source(-300, -80, 720, 160);
    const QImage image = SceneSupport::renderScene(diagram.scene(), source);
    auto bottomOf = [&](ComponentId id) {
        const QPointF centre = boxOf(diagram, id)->pos();
        return SceneSupport::sceneColour(image, source, centre + QPointF(40.5, 26.5));
    };
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Input, 0}), QColor::fromHsv(37, 10, 220));
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Crossover, 0}), QColor::fromHsv(37, 10, 230));
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Crossover, 1}), QColor::fromHsv(37, 10, 220));
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({ChannelEqDelay, 1}), QColor::fromHsv(54, 5, 253));
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Speaker, 1}), QColor::fromHsv(54, 5, 253));
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Speaker, 0}), QColor::fromHsv(37, 10, 220));
    // Disabled: the disabled shade and no picture where the picture would
    // be (its corner, 2 pixels in).
    SIGNALFLOW_COMPARE_COLOUR(bottomOf({Limiter, 0}), QColor::fromHsv(37, 5, 160));
    const QPointF pictureCorner(240 - 33 + 2.5, -37.5 + SceneSupport::imageFontHeight(diagram.scene()) / 2 - 15 + 2.5);
    SIGNALFLOW_COMPARE_COLOUR(SceneSupport::sceneColour(image, source, pictureCorner), QColor::fromHsv(37, 5, 160));
    // The background between the boxes: the radial shade, lightest at the
    // focal point above the centre.
    const QColor nearFocus = SceneSupport::sceneColour(image, source, QPointF(-60.5, -70.5));
    const QColor corner = SceneSupport::sceneColour(image, source, QPointF(419.5, 79.5));
    QCOMPARE(nearFocus.alpha(), 255);
    QVERIFY(nearFocus.value() > corner.value());
    QVERIFY(nearFocus.value() <= 250 && corner.value() >= 220);
}

void TestSignalFlowDiagram::sizeHint()
{
    SignalFlowDiagram1xn diagram;
    diagram.build(0, {0, 1, 2}, QString());
    QGraphicsView plain;
    plain.setScene(diagram.scene());
    QCOMPARE(diagram.sizeHint(), plain.sizeHint() + QSize(15, 15));
    // The whole scene fits: 600 + 1 wide, 210 + 1 high.
    QCOMPARE(diagram.scene()->sceneRect(), QRectF(-290.5, -105.5, 701, 211));
}

SORVANE_GUITEST_MAIN(TestSignalFlowDiagram)
#include "tst_signalflowdiagram.moc"
