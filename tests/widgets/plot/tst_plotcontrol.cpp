/*
 * Checks PlotControl, the small translucent panel laid over a plot: its starting state, its
 * reaction to the mouse and its look. Each test builds its own FakePlot as parent, so no state
 * passes from one test to the next. Hovering is imitated by sending Enter and Leave events
 * straight to the control, and opacityOf() reads the result from its graphics effect. The
 * screenshot test uses OffsetControl, a panel with real child widgets, and compares two grabs of
 * the plot beneath it.
 */
#include "guitest.h"
#include "plotcontrol.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Stands in for a plot canvas: black, a grid and a curve.
class FakePlot : public QWidget
{
public:
    FakePlot() { resize(600, 340); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.setPen(QPen(QColor(64, 64, 64, 160), 1));
        for (int x = 0; x < width(); x += 60)
            painter.drawLine(x, 0, x, height());
        for (int y = 0; y < height(); y += 40)
            painter.drawLine(0, y, width(), y);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromHsv(37, 245, 210), 2));
        QPainterPath curve;
        // At x = 0 the sine is zero, so the curve starts at half the height, 170 of 340. That
        // first point needs moveTo(); with lineTo() the path would begin with a stroke from (0,
        // 0).
        for (int x = 0; x <= width(); x += 4) {
            const double y = height() * (0.5 - 0.3 * std::sin(x / 90.0) * std::exp(-x / 700.0));
            if (x == 0)
                curve.moveTo(x, y);
            else
                curve.lineTo(x, y);
        }
        painter.drawPath(curve);
    }
};

// A panel as the plots build them: an offset box and a check box.
class OffsetControl : public PlotControl
{
public:
    explicit OffsetControl(QWidget *parent)
        : PlotControl(parent)
    {
        const QString labelStyle = QStringLiteral(
            "background-color: rgba(0, 0, 0, 0.8);color: rgb(232, 249, 255);border-radius: 2;padding: 2px;");
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *offsetLabel = new QLabel(QStringLiteral("Offset"));
        offsetLabel->setStyleSheet(labelStyle);
        auto *offset = new QDoubleSpinBox;
        offset->setSuffix(QStringLiteral(" ms"));
        offset->setValue(1.25);
        auto *automatic = new QCheckBox;
        automatic->setChecked(true);
        auto *latencyLabel = new QLabel(QStringLiteral("= Latency"));
        latencyLabel->setStyleSheet(labelStyle);
        layout->addWidget(offsetLabel);
        layout->addWidget(offset);
        layout->addWidget(automatic);
        layout->addWidget(latencyLabel);
        // The parent plot has no layout to size this panel, so it takes the size its own layout
        // asks for.
        adjustSize();
    }
};

// Gives -1, outside the 0 to 1 range of an opacity, when the widget has no opacity effect, so a
// comparison with a real value fails instead of crashing.
double opacityOf(QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : -1;
}

} // namespace

class TestPlotControl : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void hoverRaisesAndShows();
    void screenshot();
};

void TestPlotControl::construction()
{
    FakePlot plot;
    // Declared after the plot, so it is destroyed first and leaves the parent's child list. The
    // other way round, the plot would delete an object that lives on the stack.
    PlotControl control(&plot);
    QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(control.graphicsEffect()));
    // With the control as its parent, the effect is deleted together with it.
    QCOMPARE(control.graphicsEffect()->parent(), &control);
    QCOMPARE(opacityOf(&control), 0.7);
    QCOMPARE(control.pos(), QPoint(5, 5));
    QCOMPARE(control.cursor().shape(), Qt::ArrowCursor);
}

void TestPlotControl::hoverRaisesAndShows()
{
    FakePlot plot;
    auto *control = new PlotControl(&plot);
    // Created later, hence last in children(), which is also the stacking order: the sibling
    // starts above the control.
    auto *sibling = new QWidget(&plot);
    QCOMPARE(plot.children().last(), sibling);

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(control, &enter);
    // Raising a widget moves it to the end of its parent's child list, so the order can be checked
    // without showing the window.
    QCOMPARE(plot.children().last(), control);
    QCOMPARE(opacityOf(control), 0.99);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
    QCOMPARE(opacityOf(control), 0.7);
    // Leaving restores the opacity only; the control stays on top.
    QCOMPARE(plot.children().last(), control);
}

void TestPlotControl::screenshot()
{
    FakePlot plot;
    auto *control = new OffsetControl(&plot);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    // Must be grabbed before the Enter event, as it is the picture the hovered one is compared
    // with.
    const QImage resting = plot.grab().toImage();
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("plotcontrol-over-plot")).isEmpty());

    // The panel lets the plot show through while resting, less so when hovered.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(control, &enter);
    const QImage hovered = plot.grab().toImage();
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("plotcontrol-over-plot-hovered")).isEmpty());
    // geometry() is in the plot's coordinates, as the grabbed image is, so its centre can be used
    // as a pixel position.
    const QPoint inBox = control->geometry().center();
    QVERIFY(resting.pixelColor(inBox) != hovered.pixelColor(inBox));
}

SORVANE_GUITEST_MAIN(TestPlotControl)
#include "tst_plotcontrol.moc"
