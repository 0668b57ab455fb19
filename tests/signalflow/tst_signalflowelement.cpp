// The boxes of the signal-flow view and the group that makes boxes act as one
// component, in a scene of their own: geometry and anchors, state changes
// and their signals, hover and click sent as scene events, and the shades
// and pictures read back from a rendering of the scene.
#include "guitest.h"
#include "invisiblesignalflowgroup.h"
#include "scenesupport.h"
#include "signalflowelement.h"
#include "stylecolours.h"

#include <QGraphicsScene>
#include <QPixmap>

using namespace SignalFlow;
using SceneSupport::IdRecorder;

// The tests drive a box in two ways, by direct calls such as setActive() and setState() and by
// mouse events sent through its scene, then compare its state, the signals gathered and the pixels
// rendered. Recorders hear a box from the moment they are connected, so where a test creates one
// decides which changes it counts. Each test builds its own boxes and scene, and no state passes
// from one test to the next. The group tests use the same recorders to tell a member's own signals
// from those of the group.
Q_DECLARE_METATYPE(SignalFlow::ElementState)

namespace {

// A field far from every box, for the mouse to leave to.
const QPointF nowhere(1000, 1000);

// Keeps the states a box reports through internalStateChanged, in order, from construction on. The
// lambda holds `this`, so a recorder must stay where it was built; the QObject member already
// rules out copying.
struct StateRecorder
{
    explicit StateRecorder(SignalFlowElement *element)
    {
        QObject::connect(element, &SignalFlowElement::internalStateChanged, &context,
                         [this](ElementState state) { states.append(state); });
    }

    // Receiver of the connection: when the recorder goes first, Qt drops the connection with it
    // and the lambda cannot run on a dead object.
    QObject context;
    QList<ElementState> states;
};

// A clickable box at (100, 40) in a scene of its own.
struct OneBox
{
    // The box spans x 50 to 150 and y 10 to 70 in scene coordinates, which is what the mouse
    // positions and colour probes of the tests are measured against.
    OneBox()
    {
        box = new SignalFlowElement(QStringLiteral("Crossover"), {Crossover, 2});
        box->makeClickable();
        box->setPos(100, 40);
        // From here the scene owns the box and deletes it, so `box` is a plain pointer without a
        // delete of its own.
        scene.addItem(box);
    }

    QGraphicsScene scene;
    SignalFlowElement *box;
};

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row.
class TestSignalFlowElement : public QObject
{
    Q_OBJECT

private slots:
    void geometry();
    void clickableOnlyWhenMadeSo();
    void activeStateAndItsSignal();
    void hoverHighlights();
    void activeBoxIgnoresHover();
    void clickEmitsTheOwnId();
    void disabledBoxTakesNoMouse();
    void shadeByState_data();
    void shadeByState();
    void pictureBelowTheFirstLine();
    void lineBreakStartsASecondLine_data();
    void lineBreakStartsASecondLine();
    void groupHighlightsTogether();
    void groupClickCarriesTheGroupId();
    void groupActivation();
};

void TestSignalFlowElement::geometry()
{
    SignalFlowElement box(QStringLiteral("Input\nAnalog 1"), {Input, 0});
    // The rectangle is centred on the item's origin, so setPos() places the middle of a box and
    // not its corner.
    QCOMPARE(box.rect(), QRectF(-50, -30, 100, 60));
    // Half of the 1-unit outline lies outside the rectangle, which adds 0.5 on each side: -50 -
    // 0.5 = -50.5, and a width of 100 + 1 = 101.
    QCOMPARE(box.boundingRect(), QRectF(-50.5, -30.5, 101, 61));
    QCOMPARE(box.text(), QStringLiteral("Input\nAnalog 1"));
    QCOMPARE(box.componentId(), ComponentId(Input, 0));
    QCOMPARE(box.state(), Normal);
    QVERIFY(box.picture().isNull());

    box.setPos(100, 40);
    // Anchors are scene points at mid-height on the outer edge of the outline: 100 - 50.5 = 49.5
    // on the left and 100 + 50.5 = 150.5 on the right.
    QCOMPARE(box.leftAnchor(), QPointF(49.5, 40));
    QCOMPARE(box.rightAnchor(), QPointF(150.5, 40));
}

void TestSignalFlowElement::clickableOnlyWhenMadeSo()
{
    SignalFlowElement box(QStringLiteral("Limiter"), {Limiter, 0});
    QVERIFY(!box.acceptHoverEvents());
    QVERIFY(!(box.flags() & QGraphicsItem::ItemIsSelectable));
    QVERIFY(!box.isClickable());

    box.makeClickable();
    QVERIFY(box.acceptHoverEvents());
    QVERIFY(box.flags() & QGraphicsItem::ItemIsSelectable);
    QVERIFY(box.isClickable());

    // An inert box in a scene neither highlights nor reports clicks.
    QGraphicsScene scene;
    auto *inert = new SignalFlowElement(QStringLiteral("Input"), {Input, 0});
    scene.addItem(inert);
    // Created after the scene and so destroyed before it, while the box it listens to still
    // exists.
    StateRecorder states(inert);
    IdRecorder clicks;
    clicks.listen(inert, &SignalFlowElement::clicked);
    // The box was not moved, so (0, 0) is its centre; a clickable box would be highlighted here.
    SceneSupport::moveMouse(&scene, QPointF(0, 0));
    SceneSupport::click(&scene, QPointF(0, 0));
    QCOMPARE(inert->state(), Normal);
    QVERIFY(states.states.isEmpty());
    QVERIFY(clicks.ids.isEmpty());
}

void TestSignalFlowElement::activeStateAndItsSignal()
{
    SignalFlowElement box(QStringLiteral("Limiter"), {Limiter, 1});
    StateRecorder states(&box);

    // The box starts out Normal, so this call changes nothing and must not signal.
    box.setActive(false);
    QVERIFY(states.states.isEmpty());
    // Two calls in a row, but the list compared below holds a single Active: the repeated call
    // must not signal again.
    box.setActive(true);
    box.setActive(true);
    QCOMPARE(box.state(), Active);
    box.setActive(false);
    QCOMPARE(box.state(), Normal);
    QCOMPARE(states.states, (QList<ElementState>{Active, Normal}));

    // Mirroring a state is silent.
    box.setState(Highlighted);
    QCOMPARE(box.state(), Highlighted);
    // Still the two entries from before setState(). The group relies on this silence: a box that
    // copies its partner's state must not report it as a change of its own.
    QCOMPARE(states.states.size(), 2);
    // From Highlighted, setActive(false) is a change to Normal.
    box.setActive(false);
    QCOMPARE(states.states, (QList<ElementState>{Active, Normal, Normal}));
}

void TestSignalFlowElement::hoverHighlights()
{
    OneBox one;
    StateRecorder states(one.box);

    SceneSupport::moveMouse(&one.scene, QPointF(100, 40));
    QCOMPARE(one.box->state(), Highlighted);
    // Over the box's last half pixel still counts.
    SceneSupport::moveMouse(&one.scene, QPointF(150.2, 69.8));
    // x 150.2 is past the rectangle's edge at 150 but inside the bounding rectangle, which ends at
    // 150.5. The move within the box must not signal either, as the list below has one
    // Highlighted.
    QCOMPARE(one.box->state(), Highlighted);
    SceneSupport::moveMouse(&one.scene, nowhere);
    QCOMPARE(one.box->state(), Normal);
    QCOMPARE(states.states, (QList<ElementState>{Highlighted, Normal}));

    // Just beside the box is outside it.
    SceneSupport::moveMouse(&one.scene, QPointF(151, 40));
    QCOMPARE(one.box->state(), Normal);
    QCOMPARE(states.states.size(), 2);
}

void TestSignalFlowElement::activeBoxIgnoresHover()
{
    OneBox one;
    // Activated before the recorder exists, so the list starts empty and any entry in it would
    // come from the hover.
    one.box->setActive(true);
    StateRecorder states(one.box);

    SceneSupport::moveMouse(&one.scene, QPointF(100, 40));
    QCOMPARE(one.box->state(), Active);
    SceneSupport::moveMouse(&one.scene, nowhere);
    QCOMPARE(one.box->state(), Active);
    QVERIFY(states.states.isEmpty());
}

void TestSignalFlowElement::clickEmitsTheOwnId()
{
    OneBox one;
    IdRecorder clicks;
    clicks.listen(one.box, &SignalFlowElement::clicked);

    // An off-centre point, (-20, -20) seen from the middle of the box: the whole area takes
    // clicks, not just the centre.
    SceneSupport::click(&one.scene, QPointF(80, 20));
    QCOMPARE(clicks.ids, QList<ComponentId>{ComponentId(Crossover, 2)});
    // A click beside the box reaches nobody.
    SceneSupport::click(&one.scene, QPointF(160, 40));
    QCOMPARE(clicks.ids.size(), 1);
    // A click does not change the look by itself.
    QCOMPARE(one.box->state(), Normal);
}

void TestSignalFlowElement::disabledBoxTakesNoMouse()
{
    OneBox one;
    // Qt delivers no mouse events to a disabled item, so neither the hover nor the click below may
    // reach the box.
    one.box->setEnabled(false);
    StateRecorder states(one.box);
    IdRecorder clicks;
    clicks.listen(one.box, &SignalFlowElement::clicked);

    SceneSupport::moveMouse(&one.scene, QPointF(100, 40));
    SceneSupport::click(&one.scene, QPointF(100, 40));
    SceneSupport::moveMouse(&one.scene, nowhere);
    QCOMPARE(one.box->state(), Normal);
    QVERIFY(states.states.isEmpty());
    QVERIFY(clicks.ids.isEmpty());

    one.box->setEnabled(true);
    SceneSupport::click(&one.scene, QPointF(100, 40));
    // One click in total: the one sent while disabled was dropped, not held back until the box was
    // enabled. It also proves the recorder was connected, so the empty list above means something.
    QCOMPARE(clicks.ids.size(), 1);
}

void TestSignalFlowElement::shadeByState_data()
{
    // The state travels through the table as an int and is cast back to ElementState in
    // shadeByState().
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("top");    // fill on the box's top 10 units
    QTest::addColumn<QColor>("bottom"); // fill on its bottom 10 units
    QTest::addColumn<QColor>("outline");

    QTest::newRow("normal") << int(Normal) << true << QColor::fromHsv(37, 5, 230) << QColor::fromHsv(37, 10, 220)
                            << elementOutlineColour;
    QTest::newRow("highlighted") << int(Highlighted) << true << QColor::fromHsv(37, 5, 240)
                                 << QColor::fromHsv(37, 10, 230) << elementHighlightOutlineColour;
    QTest::newRow("active") << int(Active) << true << QColor(Qt::white) << QColor::fromHsv(54, 5, 253)
                            << elementActiveOutlineColour;
    // Active is the state with the most distinct look, so this row shows that being disabled
    // overrides both fill and outline. The same colour is expected at both probes, where the
    // enabled rows have two shades.
    QTest::newRow("disabled whatever the state") << int(Active) << false << QColor::fromHsv(37, 5, 160)
                                                 << QColor::fromHsv(37, 5, 160) << elementOutlineColour;
}

void TestSignalFlowElement::shadeByState()
{
    QFETCH(int, state);
    QFETCH(bool, enabled);
    QFETCH(QColor, top);
    QFETCH(QColor, bottom);
    QFETCH(QColor, outline);

    OneBox one;
    // setState() can set any of the three states directly, Highlighted included, without a mouse
    // event.
    one.box->setState(ElementState(state));
    one.box->setEnabled(enabled);
    // Ten units of margin around the box, so the picture also holds pixels that lie outside it.
    // Coordinates ending in .5 are pixel centres.
    const QRect source(40, 0, 120, 80);
    const QImage image = SceneSupport::renderScene(&one.scene, source);

    // Right of the label's first line and below it: no glyphs there.
    SIGNALFLOW_COMPARE_COLOUR(SceneSupport::sceneColour(image, source, QPointF(140.5, 13.5)), top);
    // The box ends at y 70, so 66.5 lies within its bottom 10 units and clear of the outline, as
    // 13.5 does at the top, where the box starts at y 10.
    SIGNALFLOW_COMPARE_COLOUR(SceneSupport::sceneColour(image, source, QPointF(140.5, 66.5)), bottom);
    // The outline at mid-height of the left edge, on one of the two pixel
    // columns the 1-unit pen straddles.
    const QColor left = SceneSupport::sceneColour(image, source, QPointF(49.5, 40.5));
    const QColor right = SceneSupport::sceneColour(image, source, QPointF(50.5, 40.5));
    QVERIFY2(SceneSupport::near(left, outline) || SceneSupport::near(right, outline),
             QByteArray(SceneSupport::describe(left) + " / " + SceneSupport::describe(right)).constData());
    // Outside the box: nothing.
    QCOMPARE(SceneSupport::sceneColour(image, source, QPointF(45.5, 40.5)).alpha(), 0);
}

void TestSignalFlowElement::pictureBelowTheFirstLine()
{
    OneBox one;
    // With the box at the origin, item and scene coordinates are the same and the probes can be
    // written as offsets from its middle.
    one.box->setPos(0, 0);
    // 21 x 30: the half width 10.5 rounds away from zero, so the picture
    // covers x -11 to 10 and y from half the font height less 15.
    QPixmap red(21, 30);
    red.fill(Qt::red);
    QPicture picture;
    picture.setBoundingRect(red.rect());
    {
        // The inner scope ends the painter before the picture is used; a QPicture is complete once
        // its painter has finished.
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, red);
    }
    one.box->setPicture(picture);
    QCOMPARE(one.box->picture().boundingRect(), QRect(0, 0, 21, 30));

    // Worked out from the font in use, since its height differs between machines. A height of 14
    // gives 14 / 2 - 15 = -8, so the picture covers y -8 to 22; the division drops the half of an
    // odd height.
    const int top = SceneSupport::imageFontHeight(&one.scene) / 2 - 15;
    const QRect source(-60, -40, 120, 80);
    QImage image = SceneSupport::renderScene(&one.scene, source);
    // Captures `image` by reference, so after each new rendering below the same lambda reads the
    // new pixels.
    auto at = [&](qreal x, qreal y) { return SceneSupport::sceneColour(image, source, QPointF(x, y)); };
    // First and last pixel of the picture, at opposite corners. The four checks that follow probe
    // one pixel beyond each side, which together pins down both position and size.
    SIGNALFLOW_COMPARE_COLOUR(at(-10.5, top + 0.5), QColor(Qt::red));
    SIGNALFLOW_COMPARE_COLOUR(at(9.5, top + 29.5), QColor(Qt::red));
    QVERIFY(!SceneSupport::near(at(-11.5, top + 15.5), QColor(Qt::red)));
    QVERIFY(!SceneSupport::near(at(10.5, top + 15.5), QColor(Qt::red)));
    QVERIFY(!SceneSupport::near(at(0.5, top - 0.5), QColor(Qt::red)));
    QVERIFY(!SceneSupport::near(at(0.5, top + 30.5), QColor(Qt::red)));

    // Disabled: the shade without the picture.
    one.box->setEnabled(false);
    image = SceneSupport::renderScene(&one.scene, source);
    // The middle of the picture's area, which was red while the box was enabled.
    SIGNALFLOW_COMPARE_COLOUR(at(0.5, top + 15.5), QColor::fromHsv(37, 5, 160));

    // A null picture draws nothing over the shade.
    one.box->setEnabled(true);
    one.box->setPicture(QPicture());
    image = SceneSupport::renderScene(&one.scene, source);
    // y 25.5 lies in the bottom 10 units of the box, so the plain lower shade of a Normal box is
    // expected.
    SIGNALFLOW_COMPARE_COLOUR(at(0.5, 25.5), QColor::fromHsv(37, 10, 220));
}

void TestSignalFlowElement::lineBreakStartsASecondLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("secondLine");

    QTest::newRow("line break") << QStringLiteral("Channel\nEQ") << true;
    QTest::newRow("one short line") << QStringLiteral("Channel EQ") << false;
    // No line break in the text: four words are too wide for the box, so the label has to wrap by
    // itself.
    QTest::newRow("wrapped at a blank") << QStringLiteral("Channel Channel Channel Channel") << true;
}

void TestSignalFlowElement::lineBreakStartsASecondLine()
{
    QFETCH(QString, text);
    QFETCH(bool, secondLine);

    // Only whether the band of the second line holds ink, whatever the
    // font's glyphs look like.
    QGraphicsScene scene;
    auto *box = new SignalFlowElement(text, {ChannelEqDelay, 0});
    scene.addItem(box);
    const int lineHeight = SceneSupport::imageFontHeight(&scene);
    const QRect source(-60, -40, 120, 80);
    const QImage image = SceneSupport::renderScene(&scene, source);
    // True if any pixel in rows top to bottom - 1 is darker than half brightness. The columns -44
    // to 43 keep clear of the side outlines at -50 and 50, which would otherwise count as ink.
    auto inkInBand = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            for (int x = -44; x < 44; ++x) {
                if (SceneSupport::sceneColour(image, source, QPointF(x + 0.5, y + 0.5)).value() < 128)
                    return true;
            }
        }
        return false;
    };
    QVERIFY(inkInBand(-30, -30 + lineHeight));
    // Starts one row late so that the edge of the first line is not taken for a second one. With a
    // line height of 14 the rows checked are -15 to -3.
    QCOMPARE(inkInBand(-30 + lineHeight + 1, -30 + 2 * lineHeight), secondLine);
    // Never left of the text margin.
    for (int y = -29; y < 29; ++y)
        QVERIFY(SceneSupport::sceneColour(image, source, QPointF(-45.5, y + 0.5)).value() >= 128);
}

void TestSignalFlowElement::groupHighlightsTogether()
{
    QGraphicsScene scene;
    // Declared after the scene, so the group is gone before the scene deletes the boxes it points
    // to.
    InvisibleSignalFlowGroup group(Speaker, 1);
    auto *channelEq = new SignalFlowElement(QStringLiteral("Channel\nEQ + Delay"), {ChannelEqDelay, 1});
    auto *speaker = new SignalFlowElement(QStringLiteral("Speaker 2"), {Speaker, 1});
    // The boxes span x 70 to 170 and 310 to 410, so the mouse is over one of them at most and the
    // other can change only through the group.
    channelEq->setPos(120, 0);
    speaker->setPos(360, 0);
    scene.addItem(channelEq);
    scene.addItem(speaker);
    group.addElement(channelEq);
    group.addElement(speaker);
    QCOMPARE(group.elements(), (QVector<SignalFlowElement *>{channelEq, speaker}));
    // Nothing here calls makeClickable(), so it is addElement() that makes its boxes clickable.
    QVERIFY(channelEq->isClickable());
    QVERIFY(speaker->isClickable());

    SceneSupport::moveMouse(&scene, QPointF(120, 0));
    QCOMPARE(channelEq->state(), Highlighted);
    QCOMPARE(speaker->state(), Highlighted);
    SceneSupport::moveMouse(&scene, nowhere);
    QCOMPARE(channelEq->state(), Normal);
    QCOMPARE(speaker->state(), Normal);

    // Straight from one member to the other: the partner follows the box
    // under the mouse.
    SceneSupport::moveMouse(&scene, QPointF(360, 10));
    QCOMPARE(channelEq->state(), Highlighted);
    // One move brings both a leave for the speaker and an enter for the other box. The leave must
    // not have the last word, or the pair would end up Normal with the mouse still over it.
    SceneSupport::moveMouse(&scene, QPointF(120, 10));
    QCOMPARE(channelEq->state(), Highlighted);
    QCOMPARE(speaker->state(), Highlighted);
    SceneSupport::moveMouse(&scene, nowhere);
    QCOMPARE(speaker->state(), Normal);
}

void TestSignalFlowElement::groupClickCarriesTheGroupId()
{
    QGraphicsScene scene;
    InvisibleSignalFlowGroup group(Speaker, 3);
    QCOMPARE(group.componentId(), ComponentId(Speaker, 3));
    auto *channelEq = new SignalFlowElement(QStringLiteral("Channel\nEQ + Delay"), {ChannelEqDelay, 3});
    scene.addItem(channelEq);
    group.addElement(channelEq);
    IdRecorder memberClicks;
    memberClicks.listen(channelEq, &SignalFlowElement::clicked);
    // A recorder of its own, so that the member's signal and the group's can be told apart though
    // one click causes both.
    IdRecorder groupClicks;
    groupClicks.listen(&group, &InvisibleSignalFlowGroup::clicked);

    SceneSupport::click(&scene, QPointF(0, 0));
    // The member still reports its own id; the group answers the same click with a second signal
    // that carries the group's id.
    QCOMPARE(memberClicks.ids, QList<ComponentId>{ComponentId(ChannelEqDelay, 3)});
    QCOMPARE(groupClicks.ids, QList<ComponentId>{ComponentId(Speaker, 3)});
}

void TestSignalFlowElement::groupActivation()
{
    InvisibleSignalFlowGroup group(Speaker, 0);
    SignalFlowElement channelEq(QStringLiteral("Channel\nEQ + Delay"), {ChannelEqDelay, 0});
    SignalFlowElement speaker(QStringLiteral("Speaker 1"), {Speaker, 0});
    group.addElement(&channelEq);
    group.addElement(&speaker);
    // Listens to the box added last: by the time the group reaches it, the first box has already
    // signalled its change.
    StateRecorder speakerStates(&speaker);

    // The first box turns Active and signals, the speaker box copies that silently, and its own
    // setActive(true) then finds it Active already. Deactivation takes the same path back to
    // Normal.
    group.setActive(true);
    QCOMPARE(channelEq.state(), Active);
    QCOMPARE(speaker.state(), Active);
    group.setActive(false);
    QCOMPARE(channelEq.state(), Normal);
    QCOMPARE(speaker.state(), Normal);
    // The speaker box followed its partner's signal and then had nothing
    // left to change itself.
    QVERIFY(speakerStates.states.isEmpty());
}

// The test class is defined in a source file, so the moc output has to be included after it for
// its signals and slots to be compiled.
SORVANE_GUITEST_MAIN(TestSignalFlowElement)
#include "tst_signalflowelement.moc"
