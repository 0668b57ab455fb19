/*
 * Tests an adjuster that opens two spin boxes on a plot's axis to edit its lower and upper limit.
 * A Fixture holds plot, adjuster and a line edit that can take the focus; tests drive it with
 * simulated presses, hover events, key strokes and focus changes, or directly with showEditors().
 * Opening copies the axis's interval into the boxes, and limitsChanged() reports their values when
 * these change. The adjuster does not move the axis itself: that is left to whoever receives the
 * signal. Tests that depend on keyboard focus need the window to be active first.
 */
#include "axisadjuster.h"
#include "curveplot.h"
#include "guitest.h"

#include <qwt_scale_widget.h>

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

// A plot with a gain axis from 60 to 120 and an adjuster on it, in a window
// with a line edit that can take the focus away.
struct Fixture
{
    // The defaults leave the axis's 60 to 120 well inside the bounds. With the step of 5, the two
    // boxes must stay at least 5 apart.
    Fixture(double minimum = 0, double maximum = 200, double step = 5)
    {
        auto *layout = new QVBoxLayout(&window);
        plot = new CurvePlot(&window, QStringLiteral("frequency [Hz]"), QStringLiteral("SPL [dB]"));
        plot->setAxisScale(QwtPlot::yLeft, 60, 120);
        // Brings the axis up to date with the new scale, so that the adjuster finds 60 to 120 and
        // not the plot's default interval.
        plot->replot();
        // The plot becomes the adjuster's parent and the window holds the plot, so destroying the
        // window cleans up the pointers kept here.
        adjuster = new AxisAdjuster(QwtPlot::yLeft, minimum, maximum, step, plot);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(plot);
        layout->addWidget(elsewhere);
        window.resize(500, 400);
    }

    QwtScaleWidget *axis() const { return adjuster->axisWidget(); }
    QDoubleSpinBox *lo() const { return adjuster->lowerLimitBox(); }
    QDoubleSpinBox *hi() const { return adjuster->upperLimitBox(); }
    // True only when both boxes show, so a closed state is tested as its negation; construction()
    // checks each box separately for being hidden.
    bool open() const { return lo()->isVisible() && hi()->isVisible(); }

    // Qt sets the under-mouse attribute only on a real enter.
    void pressOnAxis() const
    {
        // The adjuster ignores a press without this attribute. It stays set after the call, so a
        // test that needs the pointer elsewhere has to clear it.
        axis()->setAttribute(Qt::WA_UnderMouse, true);
        QTest::mousePress(axis(), Qt::LeftButton, Qt::NoModifier, QPoint(axis()->width() / 2, axis()->height() / 2));
        QTest::mouseRelease(axis(), Qt::LeftButton, Qt::NoModifier, QPoint(axis()->width() / 2, axis()->height() / 2));
    }

    QWidget window;
    CurvePlot *plot;
    AxisAdjuster *adjuster;
    QLineEdit *elsewhere;
};

} // namespace

class TestAxisAdjuster : public QObject
{
    Q_OBJECT

private slots:
    void decimalsFollowTheStep_data();
    void decimalsFollowTheStep();
    void construction();
    void clicksOpenAndCloseTheBoxes();
    void clickWhileDisabledDoesNothing();
    void clickOnAnOpenBoxKeepsItOpen();
    void openingOnTheShownIntervalEmitsNothing();
    void limitsStayAStepApart();
    void focusLeavingAxisAndBoxesCloses();
    void editedStateFollowsHoverAndBoxes();
    void editingFinishedIsReported();
    void boxesSitAtTheAxisEnds();
};

void TestAxisAdjuster::decimalsFollowTheStep_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    QTest::newRow("1") << 1.0 << 0;
    QTest::newRow("5") << 5.0 << 0;
    QTest::newRow("0.5") << 0.5 << 1;
    QTest::newRow("0.1") << 0.1 << 1;
    QTest::newRow("0.01") << 0.01 << 2;
}

void TestAxisAdjuster::decimalsFollowTheStep()
{
    QFETCH(double, step);
    QFETCH(int, decimals);
    // The bounds are narrow because only decimals and step size matter here; the boxes are never
    // opened.
    Fixture f(-2, 2, step);
    QCOMPARE(f.lo()->decimals(), decimals);
    QCOMPARE(f.hi()->decimals(), decimals);
    QCOMPARE(f.lo()->singleStep(), step);
    QCOMPARE(f.hi()->singleStep(), step);
}

void TestAxisAdjuster::construction()
{
    Fixture f(-1, 50, 0.1);
    QCOMPARE(f.adjuster->parent(), f.plot);
    QCOMPARE(f.axis(), f.plot->axisWidget(QwtPlot::yLeft));
    QCOMPARE(f.lo()->parentWidget(), f.axis());
    QCOMPARE(f.hi()->parentWidget(), f.axis());
    QCOMPARE(f.axis()->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(f.lo()->minimum(), -1.0);
    QCOMPARE(f.hi()->maximum(), 50.0);
    // The upper box may not go below the lower value plus one step. The 1e-9 absorbs rounding,
    // since 0.1 has no exact binary form.
    QVERIFY(f.hi()->minimum() >= f.lo()->value() + 0.1 - 1e-9);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QVERIFY(!f.lo()->isVisible());
    QVERIFY(!f.hi()->isVisible());
}

void TestAxisAdjuster::clicksOpenAndCloseTheBoxes()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Attached before the first press, because opening the boxes already emits the signal.
    QSignalSpy limits(f.adjuster, &AxisAdjuster::limitsChanged);

    f.pressOnAxis();
    QVERIFY(f.open());
    QCOMPARE(f.hi()->value(), 120.0);
    QCOMPARE(f.lo()->value(), 60.0);
    // Once, with the axis's interval, though both boxes changed.
    QCOMPARE(limits.count(), 1);
    QCOMPARE(limits.at(0).at(0).toDouble(), 60.0);
    QCOMPARE(limits.at(0).at(1).toDouble(), 120.0);

    // A second press on the axis closes the boxes. The limits are unchanged, so the signal count
    // stays at 1.
    f.pressOnAxis();
    QVERIFY(!f.open());
    QCOMPARE(limits.count(), 1);

    // Without the pointer over the axis a press does nothing.
    f.axis()->setAttribute(Qt::WA_UnderMouse, false);
    // pressOnAxis() would set the attribute again, so the press is sent directly here.
    QTest::mousePress(f.axis(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(!f.open());
}

void TestAxisAdjuster::clickWhileDisabledDoesNothing()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.plot->setEnabled(false);
    // Qt keeps mouse events from a disabled widget itself, not from its
    // event filters.
    f.axis()->setAttribute(Qt::WA_UnderMouse, true);
    // QTest and sendEvent() differ here: an event sent straight to the widget passes through its
    // event filters even when it is disabled, so the filter itself has to check for that.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.axis(), &press);
    QVERIFY(!f.open());
    f.plot->setEnabled(true);
    // The same press opens the boxes once the plot is enabled, which shows that only the disabled
    // state held it back.
    QCoreApplication::sendEvent(f.axis(), &press);
    QVERIFY(f.open());
}

void TestAxisAdjuster::clickOnAnOpenBoxKeepsItOpen()
{
    Fixture f;
    QVERIFY(GuiTest::showActive(&f.window));
    f.pressOnAxis();
    QVERIFY(f.open());

    // A click into a box, which passes the press on to the axis widget; the
    // pointer is over the box, as a real enter would have marked it.
    f.lo()->setAttribute(Qt::WA_UnderMouse, true);
    // The box lets the press travel on to its parent, the axis widget, where it would otherwise
    // count as a click that closes the boxes.
    QTest::mouseClick(f.lo(), Qt::LeftButton, Qt::NoModifier, QPoint(10, f.lo()->height() / 2));
    QVERIFY(f.open());
    f.lo()->setAttribute(Qt::WA_UnderMouse, false);

    f.hi()->setAttribute(Qt::WA_UnderMouse, true);
    // Here both the axis and the upper box are marked as under the pointer; the box must win, and
    // the press must not close the boxes.
    f.pressOnAxis();
    QVERIFY(f.open());
}

void TestAxisAdjuster::openingOnTheShownIntervalEmitsNothing()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QSignalSpy limits(f.adjuster, &AxisAdjuster::limitsChanged);
    // The first opening moves the boxes from their initial values to 60 and 120 and is reported
    // once; reopening on the same interval changes no value and must stay silent.
    f.adjuster->showEditors(true);
    QCOMPARE(limits.count(), 1);
    f.adjuster->showEditors(false);
    f.adjuster->showEditors(true);
    QCOMPARE(limits.count(), 1);

    // The axis moved meanwhile (the plot rescaled it): the boxes follow.
    f.adjuster->showEditors(false);
    f.plot->setAxisScale(QwtPlot::yLeft, 40, 90);
    // Without the replot the axis would still hold its old interval when the boxes read it.
    f.plot->replot();
    f.adjuster->showEditors(true);
    QCOMPARE(limits.count(), 2);
    QCOMPARE(limits.last().at(0).toDouble(), 40.0);
    QCOMPARE(limits.last().at(1).toDouble(), 90.0);
    QCOMPARE(f.lo()->value(), 40.0);
    QCOMPARE(f.hi()->value(), 90.0);
}

void TestAxisAdjuster::limitsStayAStepApart()
{
    // The window is not shown in this test; the limits work on values alone.
    Fixture f;
    f.adjuster->showEditors(true);
    QSignalSpy limits(f.adjuster, &AxisAdjuster::limitsChanged);

    f.hi()->setValue(70);
    QCOMPARE(limits.last().at(0).toDouble(), 60.0);
    QCOMPARE(limits.last().at(1).toDouble(), 70.0);
    // The lower box's maximum follows the upper value less one step: 70 - 5 = 65.
    QCOMPARE(f.lo()->maximum(), 65.0);

    // The lower limit cannot reach the upper one, nor pass it.
    f.lo()->setValue(100);
    QCOMPARE(f.lo()->value(), 65.0);
    QCOMPARE(limits.last().at(0).toDouble(), 65.0);
    QCOMPARE(limits.last().at(1).toDouble(), 70.0);
    // The upper box is bounded the same way: with the lower limit at 65 its minimum is 70, so a
    // request for 0 leaves it at 70.
    f.hi()->setValue(0);
    QCOMPARE(f.hi()->value(), 70.0);

    // Up and down, by steps and by typing: always at least a step apart and
    // within the adjuster's bounds. The axis itself never moves.
    const double values[] = {200, 250, 195, -40, 5, 0, 10, 5, 150, 145};
    for (double v : values) {
        f.hi()->setValue(v);
        QVERIFY2(f.hi()->value() - f.lo()->value() >= 5, qPrintable(QStringLiteral("upper %1").arg(v)));
        f.lo()->setValue(v);
        QVERIFY2(f.hi()->value() - f.lo()->value() >= 5, qPrintable(QStringLiteral("lower %1").arg(v)));
        QVERIFY(f.lo()->value() >= 0 && f.hi()->value() <= 200);
        // The latest signal must match the boxes even after a round in which clamping left both
        // values alone.
        QCOMPARE(limits.last().at(0).toDouble(), f.lo()->value());
        QCOMPARE(limits.last().at(1).toDouble(), f.hi()->value());
    }
    // Apart from the spy nothing is connected to limitsChanged() here, so the plot keeps the
    // interval it was built with.
    QCOMPARE(f.plot->axisInterval(QwtPlot::yLeft), QwtInterval(60, 120));
}

void TestAxisAdjuster::focusLeavingAxisAndBoxesCloses()
{
    Fixture f;
    // Qt gives widgets the keyboard focus only in the active window; without it the focus checks
    // would run out of time.
    QVERIFY(GuiTest::showActive(&f.window));
    f.pressOnAxis();
    QVERIFY(f.open());

    // Between the axis and the boxes the boxes stay open.
    f.axis()->setFocus();
    QTRY_VERIFY(f.axis()->hasFocus());
    // Moving from the axis into a box makes the axis lose the focus, so the adjuster has to look
    // at where the focus went before it closes.
    f.lo()->setFocus();
    QTRY_VERIFY(f.lo()->hasFocus());
    QVERIFY(f.open());
    f.hi()->setFocus();
    QTRY_VERIFY(f.hi()->hasFocus());
    QVERIFY(f.open());

    f.elsewhere->setFocus();
    QTRY_VERIFY(f.elsewhere->hasFocus());
    QVERIFY(!f.open());

    // Also when the focus leaves from the axis widget itself.
    f.pressOnAxis();
    // Puts the focus on the axis widget and not on a box, so that the next change of focus starts
    // from there.
    f.axis()->setFocus();
    QTRY_VERIFY(f.axis()->hasFocus());
    QVERIFY(f.open());
    f.elsewhere->setFocus();
    QTRY_VERIFY(f.elsewhere->hasFocus());
    QVERIFY(!f.open());
}

void TestAxisAdjuster::editedStateFollowsHoverAndBoxes()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Reads a property set by name on the axis widget. If it was never set, the empty variant
    // reads as false.
    const auto edited = [&f] { return f.axis()->property("isEdited").toBool(); };
    QVERIFY(!edited());

    // Sent by hand, so the test does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(f.axis(), &enter);
    QVERIFY(edited());
    QCoreApplication::sendEvent(f.axis(), &leave);
    QVERIFY(!edited());

    f.adjuster->showEditors(true);
    QVERIFY(edited());
    QCoreApplication::sendEvent(f.axis(), &enter);
    QCoreApplication::sendEvent(f.axis(), &leave);
    // Leaving the axis must not clear the state while the boxes are open; it ends when they close.
    QVERIFY(edited());
    f.adjuster->showEditors(false);
    QVERIFY(!edited());

    // A disabled plot is not framed on hover.
    f.plot->setEnabled(false);
    QCoreApplication::sendEvent(f.axis(), &enter);
    QVERIFY(!edited());
}

void TestAxisAdjuster::editingFinishedIsReported()
{
    Fixture f;
    QVERIFY(GuiTest::showActive(&f.window));
    f.pressOnAxis();
    // Both spies are created after the boxes have opened, so the signal from opening is not
    // counted.
    QSignalSpy edited(f.adjuster, &AxisAdjuster::editedByUser);
    QSignalSpy limits(f.adjuster, &AxisAdjuster::limitsChanged);

    f.hi()->setFocus();
    QTRY_VERIFY(f.hi()->hasFocus());
    // The old text is selected so that the typed digits replace it instead of being added to it.
    f.hi()->selectAll();
    QTest::keyClicks(f.hi(), QStringLiteral("100"));
    // Return finishes the edit while the focus stays in the box, which makes this the first
    // report; losing the focus later is a second one.
    QTest::keyClick(f.hi(), Qt::Key_Return);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(limits.last().at(1).toDouble(), 100.0);

    f.lo()->setFocus();
    QTRY_VERIFY(f.lo()->hasFocus());
    QCOMPARE(edited.count(), 2); // the upper box lost the focus
    f.lo()->selectAll();
    QTest::keyClicks(f.lo(), QStringLiteral("70"));
    // Leaving for the line edit ends the edit without Return: the typed 70 must be taken over and
    // reported before the boxes close.
    f.elsewhere->setFocus();
    QTRY_VERIFY(f.elsewhere->hasFocus());
    QCOMPARE(edited.count(), 3);
    // Only the last signal is compared, since a partly typed number such as 7 may be reported on
    // the way.
    QCOMPARE(limits.last().at(0).toDouble(), 70.0);
}

void TestAxisAdjuster::boxesSitAtTheAxisEnds()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.adjuster->showEditors(true);
    // The first size is the one the window already has, the second makes the axis grow while the
    // boxes are open, so they have to follow it.
    for (const QSize size : {QSize(500, 400), QSize(700, 560)}) {
        f.window.resize(size);
        QTRY_COMPARE(f.window.size(), size);
        QCOMPARE(f.hi()->width(), f.axis()->width());
        QCOMPARE(f.lo()->width(), f.axis()->width());
        QCOMPARE(f.hi()->pos(), QPoint(0, 0));
        // The lower box ends on the axis widget's last pixel row, which is its height less 1
        // because rows count from 0.
        QCOMPARE(f.lo()->geometry().bottom(), f.axis()->height() - 1);
        QCOMPARE(f.lo()->x(), 0);
    }
}

SORVANE_GUITEST_MAIN(TestAxisAdjuster)
#include "tst_axisadjuster.moc"
