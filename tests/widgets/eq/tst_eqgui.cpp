// The EQ plot over the EQ table model of a real preset: markers, drags,
// hover, menus, the sum against scipy, and the override cursor on every path.
#include "biquadfilter.h"
#include "curveplotcurve.h"
#include "eqgui.h"
#include "eqmarker.h"
#include "eqpresetfixture.h"
#include "eqtablemodel.h"
#include "filterforeqitem.h"
#include "guitest.h"
#include "plotstyle.h"
#include "pythonreference.h"
#include "qualitydrag.h"
#include "textfit.h"
#include "treetableroles.h"
#include "uistyle.h"

#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// With no border, a marker's position in the canvas compares directly with what transform()
// returns for the axes.
const char *const darkCanvas = "QwtPlotCanvas { border: 0; background: #03151B; }";

// Presses, moves and releases are delivered to the plot as the canvas's
// parent receives them; the keyboard modifiers stay as the test set them.
void sendMouse(QWidget *plot, QEvent::Type type, const QPoint &pos, Qt::MouseButton button = Qt::LeftButton)
{
    // A release reports no button as held, because buttons() leaves out the button that has just
    // gone up. A press or a move reports the left button, which is what makes a move part of a
    // drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // A move carries NoButton as its cause, as Qt defines it. The modifiers are the application's
    // own, so setCtrl() has to run before the press that should see Ctrl.
    QMouseEvent event(type, pos, plot->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      QGuiApplication::keyboardModifiers());
    // sendEvent() returns only after the plot has handled the event, so a test can check the
    // result on its next line.
    QApplication::sendEvent(plot, &event);
}

// Sends Enter or Leave straight to the marker, wherever the real pointer is. A drag test has to
// hover first: a press with no active marker starts nothing, as hoverAndHighlight() checks.
void hover(QWidget *marker, bool on)
{
    QEvent event(on ? QEvent::Enter : QEvent::Leave);
    QApplication::sendEvent(marker, &event);
}

// Runs `inspect` on the open context menu and closes it.
void whenMenuOpens(const std::function<void(QMenu *)> &inspect)
{
    // Call this before the event that opens the menu. The zero timer fires inside the menu's own
    // event loop, while the sendEvent() that opened it is still running. The function is copied
    // into the timer, but what it captured by reference must still live then.
    QTimer::singleShot(0, [inspect] {
        // A failed check leaves only this lambda, and the menu then stays open.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        inspect(menu);
        // Closing ends the menu's event loop, so that the test gets control back. It is needed
        // even after an action was triggered, as trigger() does not close a menu.
        menu->close();
    });
}

// Without an override cursor this gives BitmapCursor, a shape no test expects, so a missing cursor
// fails the comparison instead of crashing it.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor;
}

} // namespace

// Each test function, and each data row of it, gets its own preset, table model and plot from
// init() and loses them in cleanup(). The tests act on the plot through events and then read the
// preset, the markers and the curves. Marker index, table row and band number are the same
// zero-based number, so marker(2) is the band labelled "EQ 3".
class TestEqGui : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void markersStandForTheirBands_data();
    void markersStandForTheirBands();
    void markersFollowTheRows();
    void rowsBeyondTheMarkersAndEmptyTables();
    void sumMatchesScipy();
    void drag_data();
    void drag();
    void passAndAllpassDragsChangeOnlyTheFrequency_data();
    void passAndAllpassDragsChangeOnlyTheFrequency();
    void refusedValueMovesTheMarkerBack();
    void qualityDrag_data();
    void qualityDrag();
    void ctrlDragOfFirstOrderTypesDoesNothing_data();
    void ctrlDragOfFirstOrderTypesDoesNothing();
    void hoverAndHighlight();
    void contextMenuSwitchesAndRetypesTheBand();
    void overrideCursorRestoredOnEveryPath_data();
    void overrideCursorRestoredOnEveryPath();
    void modelDestroyedAndCurvesHidden();
    void hiddenPageDrawsWhenShown();
    void gainLabelsKeepApart_data();
    void gainLabelsKeepApart();
    void screenshot();

private:
    void showPlot(const QSize &size = QSize(640, 360));
    EqMarker *marker(int row) const { return m_plot->markers().at(row); }
    // The marker's centre in the plot's coordinates.
    QPoint centreOnPlot(const EqMarker *m) const { return m->pos() + m->centreOffset() + m_plot->canvas()->pos(); }
    // Changes the modifier state of the whole application, so cleanup() has to undo it.
    void setCtrl(bool held);
    // Reads the preset and not the plot, so it tells what was really written. The band counts from
    // zero.
    double bandValue(int band, const char *tag) const { return m_preset->value(bandAddress(0, band, tag)).toDouble(); }

    // Declared before the preset that is built on its address, so it is destroyed after it. The
    // members below follow the same order, each one after what it uses.
    EqTestDescription m_description;
    std::unique_ptr<DevicePreset> m_preset;
    std::unique_ptr<EqTableModel> m_model;
    std::unique_ptr<EqGui> m_plot;
};

void TestEqGui::initTestCase()
{
    // Before the start-up step the style has no marker icons: no markers.
    QCOMPARE(EqGui().markers().size(), 0);
    // Has to come before the first init(), as a plot makes its markers from the style's icons when
    // it is constructed.
    setUpPlotStyle();
    // One icon for each of the 20 markers that construction() counts.
    QCOMPARE(UiStyle::instance().markerIcons.size(), 20);
}

// Builds from the bottom up: values into the preset, the model onto input 0, the plot onto the
// model.
void TestEqGui::init()
{
    m_preset = std::make_unique<DevicePreset>(&m_description);
    // Many tests rely on these bands: row 2 is a Bell at 850 Hz, -5 dB and Q 2.5, and row 3 is the
    // one inactive band.
    setBands(*m_preset, 0, fiveBands());
    m_model = std::make_unique<EqTableModel>();
    m_model->setParentItem(m_preset.get(), inputAddress(0));
    m_plot = std::make_unique<EqGui>();
    m_plot->setStyleSheet(QLatin1String(darkCanvas));
    // A fixed scale of 40 dB, so that the pixel distances in the drags stand for known gain
    // changes. Tests that need more room set their own.
    m_plot->setAxisScale(QwtPlot::yLeft, -20, 20);
    m_plot->setModel(m_model.get(), eqTypeNames());
}

// Runs after failed tests too, so nothing may be assumed about how far the test came; the plot or
// the model may already be gone.
void TestEqGui::cleanup()
{
    // Comes first, while the plot can still take the key event. A Ctrl left down would turn the
    // next test's position drag into a quality drag.
    setCtrl(false);
    // The reverse of init(): the plot goes before the model it shows, and the model before its
    // preset.
    m_plot.reset();
    m_model.reset();
    m_preset.reset();
    // The stack of override cursors belongs to the application and outlives the plot, so a cursor
    // left behind by any test shows up here.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEqGui::showPlot(const QSize &size)
{
    m_plot->resize(size);
    m_plot->show();
    // Positions are meaningful only once the window is laid out, so call this before reading any
    // pixel. A failure returns from this helper only: the test is marked as failed but runs on.
    QVERIFY(QTest::qWaitForWindowExposed(m_plot.get()));
}

// Goes through a key event because sendMouse() takes the modifiers from the application;
// qualityDrag() checks that they arrive there. When a test has destroyed the plot, the active
// window takes the key instead, and without one nothing happens.
void TestEqGui::setCtrl(bool held)
{
    QWidget *target = m_plot ? static_cast<QWidget *>(m_plot.get()) : QApplication::activeWindow();
    if (!target)
        return;
    if (held)
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
    else
        QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
}

// Checks the state of a plot before any interaction; the other tests build on these defaults.
void TestEqGui::construction()
{
    EqGui &plot = *m_plot;
    QCOMPARE(plot.markers().size(), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(plot.markers().at(i)->index(), i);
        QCOMPARE(plot.markers().at(i)->parentWidget(), plot.canvas());
        QCOMPARE(plot.markers().at(i)->size(), QSize(21, 21));
        // One pixel beyond rect().center(), which is (10, 10) for a 21 pixel square. Tests
        // therefore add centreOffset() and do not use the rectangle's centre.
        QCOMPARE(plot.markers().at(i)->centreOffset(), QPoint(11, 11));
        QCOMPARE(plot.markers().at(i)->margin(), 3);
    }
    // The grid is logarithmic: point i lies at 20 * e^(i / 145) Hz. Point 145 is 20 e, about 54.4
    // Hz, and the last one, 999, is 20 * e^6.89, about 19641 Hz, just inside the axis that ends at
    // 20000.
    QCOMPARE(plot.frequencyGrid().size(), 1000);
    QCOMPARE(plot.frequencyGrid().first(), 20.0);
    QCOMPARE(plot.frequencyGrid().at(145), 20 * std::exp(1.0));
    QVERIFY(std::abs(plot.frequencyGrid().last() - 19641.0) < 1.0);
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("gain [dB]"));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).lowerBound(), 20.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xBottom).upperBound(), 20000.0);
    QCOMPARE(plot.sumCurve()->pen(), UiStyle::instance().sumPen);
    QCOMPARE(plot.bandCurve()->pen(), UiStyle::instance().bandPen);
    QCOMPARE(plot.bandCurve()->brush(), UiStyle::instance().bandBrush);
    QVERIFY(!plot.bandCurve()->testItemAttribute(QwtPlotItem::Legend));
    // By default a drag writes at its release only; drag() and qualityDrag() cover both settings.
    QVERIFY(!plot.writeWhileDragging());
    QCOMPARE(plot.markerAxis(), int(QwtPlot::yLeft));
    QCOMPARE(plot.bandActions().size(), 20);
    // The index counts from zero and the label from one.
    QCOMPARE(plot.bandActions().at(6)->text(), QStringLiteral("EQ 7"));
    // The marker's menu and the plot's list share one action object, so switching the band in
    // either place is the same operation.
    QCOMPARE(plot.markers().at(6)->activeAction(), plot.bandActions().at(6));
}

// The gain column is what the preset holds, shownAt the level the marker is drawn at, and gainRead
// what the marker reports for its position. Pass filters sit at -3 dB and allpasses at 0 dB
// whatever gain is stored; the 5 dB in their rows proves that it is ignored. Only Bells and
// shelves use all three as one value.
void TestEqGui::markersStandForTheirBands_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("shownAt");
    QTest::addColumn<double>("gainRead");
    QTest::newRow("Low Pass 6") << 0 << 5.0 << -3.0 << -6.0;
    QTest::newRow("Low Pass 12") << 1 << 5.0 << -3.0 << -12.0;
    QTest::newRow("High Pass 6") << 2 << 5.0 << -3.0 << -6.0;
    QTest::newRow("High Pass 12") << 3 << 5.0 << -3.0 << -12.0;
    QTest::newRow("Bell") << 4 << 7.5 << 7.5 << 7.5;
    QTest::newRow("Low Shelf 6") << 5 << -9.0 << -9.0 << -9.0;
    QTest::newRow("High Shelf 12") << 8 << 12.0 << 12.0 << 12.0;
    QTest::newRow("Allpass 6") << 9 << 5.0 << 0.0 << 0.0;
    QTest::newRow("Allpass 12") << 10 << 5.0 << 0.0 << 0.0;
}

void TestEqGui::markersStandForTheirBands()
{
    QFETCH(int, type);
    QFETCH(double, gain);
    QFETCH(double, shownAt);
    QFETCH(double, gainRead);
    showPlot();
    // Written after the plot is shown, so the marker has to follow the change through the model.
    setBands(*m_preset, 0, {{true, type, 1200, gain, 1.0}});
    EqMarker *m = marker(0);
    QVERIFY(m->isVisible());
    QCOMPARE(m->type(), type);
    const QPoint centre = m->pos() + m->centreOffset();
    // The cast truncates as the marker's placement does; rounding here would be a pixel off for
    // about half of all positions.
    QCOMPARE(centre.x(), int(m_plot->transform(QwtPlot::xBottom, 1200)));
    QCOMPARE(centre.y(), int(m_plot->transform(QwtPlot::yLeft, shownAt)));
    // Read back within the pixel the centre was truncated to.
    QVERIFY2(std::abs(m->frequencyFromPosition() / 1200 - 1) < 0.015, qPrintable(QString::number(m->frequencyFromPosition())));
    // Allows for the truncated pixel plus the rounding to tenths. On a canvas 270 pixels high a
    // pixel is 40 / 270 = 0.15 dB, and rounding adds up to 0.05 dB, together 0.20.
    QVERIFY(std::abs(m->gainFromPosition() - gainRead) <= 0.21);
    // The gain comes back in steps of 0.1 dB. The expectation uses the same round-and-multiply, so
    // that both sides carry the same floating-point error.
    QCOMPARE(m->gainFromPosition(), std::round(m->gainFromPosition() * 10) * 0.1);
    QCOMPARE(m->typeGroup()->checkedAction()->text(), eqTypeNames().at(type));
}

void TestEqGui::markersFollowTheRows()
{
    showPlot();
    // isVisible() is also false for a child of a hidden window, so the plot has to be shown before
    // these checks mean anything.
    for (int row = 0; row < 5; ++row)
        QCOMPARE(marker(row)->isVisible(), fiveBands().at(row).active);
    for (int row = 5; row < 20; ++row)
        QVERIFY(!marker(row)->isVisible());
    // The table switches band 4 on and band 1 off; a new band appears.
    m_model->setData(m_model->index(3, 0), true);
    // Column 0 holds the active flag. The row stays in the table when it is switched off; only its
    // marker goes.
    m_model->setData(m_model->index(0, 0), false);
    // The return value is the new row: after rows 0 to 4 it is 5.
    QCOMPARE(m_model->addElement(), 5);
    QVERIFY(marker(3)->isVisible());
    QVERIFY(!marker(0)->isVisible());
    QVERIFY(marker(5)->isVisible());
    // A value written elsewhere moves the marker.
    const int before = marker(2)->x();
    // Bypasses the table, so the change has to travel from the preset through the model to the
    // plot. Band 2 stood at 850 Hz, so its marker must go right.
    m_preset->setValue(bandAddress(0, 2, "frequency"), 2000.0);
    QVERIFY(marker(2)->x() > before);
    // A resize places every marker again.
    showPlot(QSize(900, 360));
    // The same band in a wider canvas: the expected pixel is worked out again from the new scale.
    QCOMPARE(marker(2)->x() + marker(2)->centreOffset().x(), int(m_plot->transform(QwtPlot::xBottom, 2000)));
}

void TestEqGui::rowsBeyondTheMarkersAndEmptyTables()
{
    // Any table model with the columns will do; here 22 Bells of +1 dB.
    QStandardItemModel table(22, 5);
    // Bells at 100, 200 and so on up to 2200 Hz. Rows 20 and 21, at 2100 and 2200 Hz, are the two
    // beyond the last marker.
    for (int row = 0; row < 22; ++row) {
        // The columns in order: active, type, frequency, gain, quality. They are stored under
        // CurrentDataRole, the role the table is read with.
        const QVariant values[] = {true, 4, 100.0 * (row + 1), 1.0, 2.0};
        for (int c = 0; c < 5; ++c)
            table.setData(table.index(row, c), values[c], TreeTable::CurrentDataRole);
    }
    // Replaces the fixture's model. The table is local and dies before the plot does, which the
    // plot must survive; modelDestroyedAndCurvesHidden() checks that case by itself.
    m_plot->setModel(&table, eqTypeNames());
    showPlot();
    for (int i = 0; i < 20; ++i)
        QVERIFY(marker(i)->isVisible());
    QCOMPARE(int(m_plot->sumCurve()->dataSize()), 1000);
    // The sum still has every row, the two without marker too.
    const int at2200 = int(std::round(145 * std::log(2200 / 20.0)));
    // 145 * ln(110) is 681.6, so this is point 682, about 2206 Hz. That is almost the centre of
    // the last Bell, so a sum without that row would be nearly 1 dB too low here. response() takes
    // the angular frequency.
    const double w = 2 * M_PI * m_plot->frequencyGrid().at(at2200);
    double expected = 0;
    for (int row = 0; row < 22; ++row)
        expected += 20 * std::log10(std::abs(filterForEqItem(table, row)->response(w)));
    QVERIFY(std::abs(m_plot->sumCurve()->sample(at2200).y() - expected) < 1e-9);

    // With no rows left the sum must fall back to a flat 0 dB and not keep its last picture.
    table.setRowCount(0);
    for (EqMarker *m : m_plot->markers())
        QVERIFY(!m->isVisible());
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(m_plot->sumCurve()->sample(i).y(), 0.0);
}

// The reference gets the coefficients of the program's own filters. So this compares how the
// responses are evaluated and added up, not how the coefficients are derived from frequency, gain
// and quality.
void TestEqGui::sumMatchesScipy()
{
    // Every type once, the inactive band left out of the sum.
    QList<Band> bands = fiveBands();
    bands << Band{true, 0, 15000, 0, 0.7} << Band{true, 2, 25, 0, 0.7} << Band{true, 5, 300, -2, 0.7}
          << Band{true, 7, 6000, 2, 0.7} << Band{true, 9, 700, 0, 0.7} << Band{true, 10, 1500, 0, 3}
          << Band{true, 1, 18000, 0, 1.2} << Band{true, 4, 40, 0.005, 1};
    setBands(*m_preset, 0, bands);

    QJsonArray jsonBands;
    // Rows and the local list run in step, as setBands() has just written that list to the preset.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!bands.at(row).active)
            continue;
        // The filter lives for one pass of the loop only; the coefficients referred to below are
        // copied into the JSON before it goes.
        const std::unique_ptr<ZevAlgo::Filter> filter = filterForEqItem(*m_model, row);
        // The first-order types have to be biquads too, or the test stops here.
        const auto *biquad = dynamic_cast<const ZevAlgo::BiquadFilter *>(filter.get());
        QVERIFY(biquad);
        const ZevAlgo::BiquadCoefficients &c = biquad->coefficients();
        // The coefficients are normalised, which is why a0 is written as 1.
        jsonBands.append(QJsonObject{{"b", QJsonArray{c.b0, c.b1, c.b2}}, {"a", QJsonArray{1.0, c.a1, c.a2}}});
    }
    // Five bands plus eight make 13, less the inactive one.
    QCOMPARE(jsonBands.size(), 12);
    QJsonArray grid;
    for (double f : m_plot->frequencyGrid())
        grid.append(f);
    QString error;
    // The script takes a list of cases and gives one result for each; here there is one. The
    // sample rate has to be the one the filters were designed for, as the same coefficients mean
    // other frequencies at another rate.
    const QJsonArray results = runPythonReference(
        {QJsonObject{{"fs", 48000.0}, {"freqs", grid}, {"bands", jsonBands}}}, &error,
        QStringLiteral("eq_sum_reference.py"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QJsonArray expected = results.at(0).toObject().value("db").toArray();
    QCOMPARE(expected.size(), 1000);
    double worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const QPointF point = m_plot->sumCurve()->sample(i);
        QCOMPARE(point.x(), m_plot->frequencyGrid().at(i));
        // Collects the largest difference instead of stopping at the first, so a failure message
        // tells how far off the curve is.
        worst = std::max(worst, std::abs(point.y() - expected.at(i).toDouble()));
    }
    QVERIFY2(worst < 1e-6, qPrintable(QStringLiteral("largest difference %1 dB").arg(worst)));
}

void TestEqGui::drag_data()
{
    QTest::addColumn<bool>("live");
    QTest::newRow("written at the release") << false;
    QTest::newRow("written while dragging") << true;
}

// Follows one position drag from hover to release, with the values written on each move or only at
// the end. In both modes the preset and the marker have to agree once it is over.
void TestEqGui::drag()
{
    QFETCH(bool, live);
    m_plot->setWriteWhileDragging(live);
    showPlot();
    // Created after the setup, so it counts the writes of the drag alone.
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    EqMarker *bell = marker(2); // 850 Hz, -5 dB
    hover(bell, true);
    QVERIFY(m_plot->bandCurve()->isVisible());
    const QPoint start = centreOnPlot(bell);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    QCOMPARE(m_plot->draggedMarker(), bell);
    QCOMPARE(overrideShape(), Qt::ClosedHandCursor);

    for (int step = 1; step <= 3; ++step) {
        // Each step is measured from the start and not from the last move: 20, 40, 60 pixels right
        // and 15, 30, 45 up. Pixels grow downwards, so the minus sign raises the gain.
        const QPoint pointer = start + QPoint(20 * step, -15 * step);
        sendMouse(m_plot.get(), QEvent::MouseMove, pointer);
        // Live, the marker snaps to the values the preset took: within a pixel.
        const QPoint offset = centreOnPlot(bell) - pointer;
        QVERIFY2(std::abs(offset.x()) <= (live ? 1 : 0) && std::abs(offset.y()) <= (live ? 1 : 0),
                 qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
        // Live: frequency then gain on every move; otherwise nothing yet.
        QCOMPARE(values.count(), live ? 2 * step : 0);
    }
    // The band curve follows the marker: its peak stands at the marker's gain.
    double peak = -100;
    // The largest sample is the Bell's peak only while its gain is positive; a cut would give
    // about 0 dB. The drag sees to that: 45 pixels on a canvas less than 360 high are more than 45
    // * 40 / 360 = 5 dB, which lifts the band from -5 dB above zero.
    for (size_t i = 0; i < m_plot->bandCurve()->dataSize(); ++i)
        peak = std::max(peak, m_plot->bandCurve()->sample(int(i)).y());
    QVERIFY2(std::abs(peak - bell->gainFromPosition()) < 0.1, qPrintable(QString::number(peak)));

    // A move outside the canvas leaves the marker where it was.
    const QPoint lastPlace = centreOnPlot(bell);
    sendMouse(m_plot.get(), QEvent::MouseMove, QPoint(2, 2));
    QCOMPARE(centreOnPlot(bell), lastPlace);
    // Still the three moves with two writes each; the move outside added none.
    QCOMPARE(values.count(), live ? 6 : 0);

    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, start + QPoint(60, -45));
    QVERIFY(!m_plot->draggedMarker());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // At the release each value is written once, frequency before gain. This order is the one the
    // live drag is said to use above.
    if (!live) {
        QStringList written;
        for (const QList<QVariant> &args : qAsConst(values))
            written << args.at(0).value<TreeItemAddress>().toString();
        QCOMPARE(written, QStringList({bandAddress(0, 2, "frequency").toString(), bandAddress(0, 2, "gain").toString()}));
    }
    QVERIFY(bandValue(2, "frequency") > 850);
    QVERIFY(bandValue(2, "gain") > -5);
    // The marker stands where the preset's values put it.
    QCOMPARE(bell->pos() + bell->centreOffset(),
             QPoint(int(m_plot->transform(QwtPlot::xBottom, bandValue(2, "frequency"))),
                    int(m_plot->transform(QwtPlot::yLeft, bandValue(2, "gain")))));
    // A position drag leaves the quality alone.
    QCOMPARE(bandValue(2, "quality"), 2.5);
}

// The gain written is the one the marker reads at its fixed level, the same values as in
// markersStandForTheirBands_data().
void TestEqGui::passAndAllpassDragsChangeOnlyTheFrequency_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("gainWritten");
    QTest::newRow("High Pass 6") << 2 << -6.0;
    QTest::newRow("Low Pass 12") << 1 << -12.0;
    QTest::newRow("Allpass 12") << 10 << 0.0;
}

// The pointer goes 80 pixels up as well as 30 right, but the marker of these types has no free
// height. The stored 3 dB is still replaced, by the type's fixed value.
void TestEqGui::passAndAllpassDragsChangeOnlyTheFrequency()
{
    QFETCH(int, type);
    QFETCH(double, gainWritten);
    setBands(*m_preset, 0, {{true, type, 500, 3, 0.7}});
    showPlot();
    EqMarker *m = marker(0);
    const QPoint start = centreOnPlot(m);
    hover(m, true);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    sendMouse(m_plot.get(), QEvent::MouseMove, start + QPoint(30, -80));
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, start + QPoint(30, -80));
    QVERIFY(bandValue(0, "frequency") > 500);
    QCOMPARE(bandValue(0, "gain"), gainWritten);
    // Back on its level line, at the new frequency (whole hertz: within a pixel).
    QCOMPARE(centreOnPlot(m).y(), start.y());
    QVERIFY(std::abs(centreOnPlot(m).x() - (start.x() + 30)) <= 1);
}

void TestEqGui::refusedValueMovesTheMarkerBack()
{
    // On the default scale the pointer could not reach a gain beyond the allowed range.
    m_plot->setAxisScale(QwtPlot::yLeft, -80, 80);
    showPlot();
    EqMarker *bell = marker(2);
    const QPoint start = centreOnPlot(bell);
    hover(bell, true);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    // Up to about +65 dB: the gain's range ends at 50 dB.
    const int target = int(m_plot->transform(QwtPlot::yLeft, 65)) + m_plot->canvas()->y();
    sendMouse(m_plot.get(), QEvent::MouseMove, QPoint(start.x() + 40, target));
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, QPoint(start.x() + 40, target));
    // Frequency and gain are written separately, so the refusal of one does not undo the other.
    // The marker then has to show the mixture: the new frequency at the old gain.
    QVERIFY(bandValue(2, "frequency") > 850); // taken
    QCOMPARE(bandValue(2, "gain"), -5.0);       // refused
    QCOMPARE(centreOnPlot(bell).y(), start.y());
    QVERIFY(std::abs(centreOnPlot(bell).x() - (start.x() + 40)) <= 1);
}

// The quality changes by a factor of e for every 50 pixels and is rounded to tenths: 2.5 * e =
// 6.796 gives 6.8, and 2.5 / e = 0.92 gives 0.9. At 2000 pixels the factor is e^40, so those rows
// end at the limits.
void TestEqGui::qualityDrag_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<int>("pixelsUp");
    QTest::addColumn<double>("quality");
    QTest::newRow("50 up") << false << 50 << 6.8;    // 2.5 e^1
    QTest::newRow("50 down") << false << -50 << 0.9; // 2.5 / e
    QTest::newRow("far up stops at 1000") << false << 2000 << 1000.0;
    QTest::newRow("far down stops at 0.1") << false << -2000 << 0.1;
    QTest::newRow("50 up, live") << true << 50 << 6.8;
}

void TestEqGui::qualityDrag()
{
    QFETCH(bool, live);
    QFETCH(int, pixelsUp);
    QFETCH(double, quality);
    m_plot->setWriteWhileDragging(live);
    showPlot();
    EqMarker *bell = marker(2); // Q 2.5
    const QPoint start = centreOnPlot(bell);
    // The distance counts from the marker's upper edge, not from its centre where the press
    // happens. A pointer 50 pixels above this line is therefore "50 up".
    const int top = bell->y() + m_plot->canvas()->y();
    hover(bell, true);
    // Before the press, because the press decides which kind of drag begins.
    setCtrl(true);
    QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier));
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    QVERIFY(m_plot->qualityDrag());
    QVERIFY(!m_plot->draggedMarker());
    QVERIFY(bell->isSelected());
    QCOMPARE(overrideShape(), Qt::SizeVerCursor);

    // The 25 pixels sideways must have no effect; only the height counts.
    sendMouse(m_plot.get(), QEvent::MouseMove, QPoint(start.x() + 25, top - pixelsUp));
    // The quality drag does not move the marker.
    QCOMPARE(centreOnPlot(bell), start);
    QVERIFY(std::abs(m_plot->qualityDrag()->roundedQuality() - quality) < 1e-9);
    QCOMPARE(values.count(), live ? 1 : 0);
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, QPoint(start.x() + 25, top - pixelsUp));
    QVERIFY(!m_plot->qualityDrag());
    QVERIFY(!bell->isSelected());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(std::abs(bandValue(2, "quality") - quality) < 1e-9);
    QCOMPARE(bandValue(2, "frequency"), 850.0);
    QCOMPARE(bandValue(2, "gain"), -5.0);
    // One write in both modes: the live drag has written at the move, and its release must not
    // write the same value again.
    QCOMPARE(values.count(), 1);
}

void TestEqGui::ctrlDragOfFirstOrderTypesDoesNothing_data()
{
    QTest::addColumn<int>("type");
    // The first-order types, which have no quality to drag.
    for (int type : {0, 2, 5, 7, 9})
        QTest::newRow(qPrintable(eqTypeNames().at(type))) << type;
}

// A Ctrl press on such a marker must not fall back to a position drag either, or the band would
// move when the user meant its quality.
void TestEqGui::ctrlDragOfFirstOrderTypesDoesNothing()
{
    QFETCH(int, type);
    setBands(*m_preset, 0, {{true, type, 500, 3, 0.7}});
    showPlot();
    EqMarker *m = marker(0);
    const QPoint start = centreOnPlot(m);
    hover(m, true);
    setCtrl(true);
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    QVERIFY(!m_plot->qualityDrag());
    QVERIFY(!m_plot->draggedMarker());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    // With no drag begun, the moves and the release that follow must find nothing to act on.
    sendMouse(m_plot.get(), QEvent::MouseMove, start + QPoint(30, -60));
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, start + QPoint(30, -60));
    QCOMPARE(values.count(), 0);
    QCOMPARE(centreOnPlot(m), start);
}

// The signal carries the row when the pointer enters a marker and -1 when it leaves. The hovered
// marker drops its margin from 3 to 0 and shows its band's curve.
void TestEqGui::hoverAndHighlight()
{
    showPlot();
    QSignalSpy hovered(m_plot.get(), &EqGui::eqHovered);
    hover(marker(4), true);
    QCOMPARE(hovered.count(), 1);
    QCOMPARE(hovered.last().at(0).toInt(), 4);
    QVERIFY(marker(4)->isHovered());
    QCOMPARE(marker(4)->margin(), 0);
    QVERIFY(m_plot->bandCurve()->isVisible());
    hover(marker(4), false);
    QCOMPARE(hovered.count(), 2);
    QCOMPARE(hovered.last().at(0).toInt(), -1);
    QCOMPARE(marker(4)->margin(), 3);
    QVERIFY(!m_plot->bandCurve()->isVisible());

    // Highlighted from outside: the band shows, hovering reports nothing.
    m_plot->setHighlightedMarker(1);
    QVERIFY(marker(1)->isSelected());
    QVERIFY(m_plot->bandCurve()->isVisible());
    hover(marker(4), true);
    hover(marker(4), false);
    // The count stays at 2: while a marker is highlighted from outside, hovering another one is
    // silent.
    QCOMPARE(hovered.count(), 2);
    // -1 takes the highlight away, and the band curve with it.
    m_plot->setHighlightedMarker(-1);
    QVERIFY(!marker(1)->isSelected());
    QVERIFY(!m_plot->bandCurve()->isVisible());
    // A press without an active marker starts nothing.
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, centreOnPlot(marker(4)));
    QVERIFY(!m_plot->draggedMarker());
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, centreOnPlot(marker(4)));
    // A right-button press on a hovered marker starts nothing either.
    hover(marker(4), true);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, centreOnPlot(marker(4)), Qt::RightButton);
    QVERIFY(!m_plot->draggedMarker());
}

void TestEqGui::contextMenuSwitchesAndRetypesTheBand()
{
    showPlot();
    EqMarker *bell = marker(2);
    QStringList seen;
    whenMenuOpens([&seen](QMenu *menu) {
        for (QAction *action : menu->actions())
            seen << (action->isSeparator() ? QStringLiteral("-")
                                           : action->text() + (action->isChecked() ? QStringLiteral(" *") : QString()));
        // A second loop, after the texts are recorded: triggering a type moves the check mark and
        // would change what the first loop sees.
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String("Low Pass 12"))
                action->trigger();
        }
    });
    // Sent to the marker and not to the plot, as the menu belongs to the band under the pointer.
    QContextMenuEvent event(QContextMenuEvent::Mouse, bell->rect().center(), bell->mapToGlobal(bell->rect().center()));
    QApplication::sendEvent(bell, &event);
    QStringList expected{QStringLiteral("EQ 3 *"), QStringLiteral("-")};
    for (const QString &name : eqTypeNames())
        expected << name + (name == QLatin1String("Bell") ? QStringLiteral(" *") : QString());
    QCOMPARE(seen, expected);
    // "Low Pass 12" is entry 1 of the type names, and the type is stored as that number.
    QCOMPARE(m_preset->value(bandAddress(0, 2, "eqtype")), QVariant(1));
    QCOMPARE(bell->type(), 1);
    // The former Bell at -5 dB now stands on the pass filters' -3 dB line.
    QCOMPARE(centreOnPlot(bell).y() - m_plot->canvas()->y(), int(m_plot->transform(QwtPlot::yLeft, -3)));

    // The band's own action switches it off: the marker goes.
    whenMenuOpens([](QMenu *menu) { menu->actions().first()->trigger(); });
    QApplication::sendEvent(bell, &event);
    QCOMPARE(m_preset->value(bandAddress(0, 2, "active")), QVariant(false));
    QVERIFY(!bell->isVisible());
    // Band actions beyond the table's rows are hidden.
    m_plot->updateBandActions();
    // Five rows leave actions 0 to 4 visible. Action 2 stays in the list, unchecked, because its
    // band is switched off but still there.
    QVERIFY(m_plot->bandActions().at(4)->isVisible());
    QVERIFY(!m_plot->bandActions().at(5)->isVisible());
    QVERIFY(!m_plot->bandActions().at(2)->isChecked());
}

// Both kinds of drag, each ended in three ways: six rows.
void TestEqGui::overrideCursorRestoredOnEveryPath_data()
{
    QTest::addColumn<bool>("quality");
    QTest::addColumn<QString>("path");
    for (bool quality : {false, true}) {
        for (const char *path : {"release", "hide", "destroy"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(quality ? "quality" : "position", path)))
                << quality << QString::fromLatin1(path);
        }
    }
}

void TestEqGui::overrideCursorRestoredOnEveryPath()
{
    QFETCH(bool, quality);
    QFETCH(QString, path);
    showPlot();
    EqMarker *bell = marker(2);
    const QPoint start = centreOnPlot(bell);
    hover(bell, true);
    setCtrl(quality);
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, start);
    QVERIFY(QGuiApplication::overrideCursor());
    sendMouse(m_plot.get(), QEvent::MouseMove, start + QPoint(30, -30));
    // Created after the move; in the default mode nothing has been written up to here.
    QSignalSpy values(m_preset.get(), &DevicePreset::valueChanged);
    if (path == QLatin1String("release")) {
        sendMouse(m_plot.get(), QEvent::MouseButtonRelease, start + QPoint(30, -30));
        // Holds for the quality drag too: 30 pixels above the centre are 19 above the marker's
        // edge, which gives 2.5 * e^0.38, rounded to 3.7, and so a changed value.
        QVERIFY(values.count() > 0);
    } else if (path == QLatin1String("hide")) {
        // Hiding the plot abandons the drag, unlike a release, which completes it.
        m_plot->hide();
        QVERIFY(!m_plot->draggedMarker());
        QVERIFY(!m_plot->qualityDrag());
        QVERIFY(!bell->isSelected());
        // Not written, and the marker is back on the band's values.
        QCOMPARE(values.count(), 0);
        QCOMPARE(centreOnPlot(bell), start);
    } else {
        // The marker pointer dangles from here on, so this branch may look only at the preset and
        // the cursor.
        m_plot.reset();
        QCOMPARE(values.count(), 0);
    }
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
}

void TestEqGui::hiddenPageDrawsWhenShown()
{
    // Two plots of the same bands on the hidden page of a stack: the
    // deferring one keeps its picture until the page shows, the other
    // follows every change.
    QStackedWidget stack;
    // The empty first page is the current one, which keeps the page with the plots hidden. The
    // stack owns both pages and their plots.
    stack.addWidget(new QWidget);
    auto *page = new QWidget;
    auto *deferring = new EqGui(page);
    // Set before the model, so that the plot is deferring from its first data on.
    deferring->setDeferredWhileHidden(true);
    deferring->setModel(m_model.get(), eqTypeNames());
    auto *immediate = new EqGui(page);
    immediate->setModel(m_model.get(), eqTypeNames());
    stack.addWidget(page);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    // Takes the first grid point at or above the frequency: for 1000 Hz that is point 568, about
    // 1005 Hz. The frequency must not lie beyond the last grid point, or the index runs past the
    // end.
    const auto levelAt = [](const EqGui *plot, double hz) {
        const QVector<double> &grid = plot->frequencyGrid();
        const int i = int(std::lower_bound(grid.cbegin(), grid.cend(), hz) - grid.cbegin());
        return plot->sumCurve()->sample(i).y();
    };
    const double before = levelAt(deferring, 1000);
    QCOMPARE(levelAt(immediate, 1000), before);

    // A band at 1 kHz switched on with +12 dB.
    m_preset->setValue(bandAddress(0, 3, "frequency"), 1000.0);
    m_preset->setValue(bandAddress(0, 3, "gain"), 12.0);
    m_model->setData(m_model->index(3, 0), true);
    QVERIFY(levelAt(immediate, 1000) > before + 6);
    QCOMPARE(levelAt(deferring, 1000), before);
    // isVisible() would be false for any marker on a hidden page. isVisibleTo() tells whether the
    // marker would show together with its plot.
    QVERIFY(!deferring->markers().at(3)->isVisibleTo(deferring));

    stack.setCurrentIndex(1);
    // Checked without waiting: the deferred drawing has to be done by the time the page change
    // returns.
    QCOMPARE(levelAt(deferring, 1000), levelAt(immediate, 1000));
    QVERIFY(deferring->markers().at(3)->isVisibleTo(deferring));
}

void TestEqGui::modelDestroyedAndCurvesHidden()
{
    showPlot();
    m_plot->setCurvesShown(false);
    QVERIFY(!m_plot->sumCurve()->isVisible());
    // Hiding the curves hides the markers with them, even those of active bands.
    for (EqMarker *m : m_plot->markers())
        QVERIFY(!m->isVisible());
    m_plot->setCurvesShown(true);
    QVERIFY(m_plot->sumCurve()->isVisible());
    QVERIFY(marker(2)->isVisible());

    hover(marker(2), true);
    // Leaves a drag under way, so that the model disappears at the worst moment.
    sendMouse(m_plot.get(), QEvent::MouseButtonPress, centreOnPlot(marker(2)));
    // Nobody releases the button here; the plot itself has to end the drag and give the cursor
    // back when the model goes.
    m_model.reset();
    QVERIFY(!m_plot->model());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!marker(2)->isVisible());
    // Nothing to write to, nothing fails.
    sendMouse(m_plot.get(), QEvent::MouseMove, QPoint(200, 100));
    sendMouse(m_plot.get(), QEvent::MouseButtonRelease, QPoint(200, 100));
    m_plot->updateCurves();
    m_plot->updateBandActions();
    // Row 3 no longer exists, so there is no band to draw.
    m_plot->setHighlightedMarker(3);
    QVERIFY(!m_plot->bandCurve()->isVisible());
}

// A small plot labels fewer gain steps, so that its labels do not run into
// each other (the text-fit check measures the gap); a tall one keeps every
// 5 dB. However many steps it shows, the plot asks for the same height, or a
// layout that gives it its size hint would shrink it step by step. (Its
// width hint follows Qwt's wrapping of the axis title.)
void TestEqGui::gainLabelsKeepApart_data()
{
    // Over the 40 dB of the scale the steps give 9, 5 and 3 labels.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("step");
    QTest::newRow("tall") << QSize(640, 500) << 5.0;
    QTest::newRow("small") << QSize(380, 170) << 10.0;
    QTest::newRow("tiny") << QSize(380, 110) << 20.0;
}

void TestEqGui::gainLabelsKeepApart()
{
    QFETCH(QSize, size);
    QFETCH(double, step);
    showPlot(QSize(640, 500));
    // Taken at the tall size, with the most labels, as the reference for the check at the end.
    const QSize hint = m_plot->sizeHint();
    m_plot->resize(size);
    // The window system may apply the new size later, so the test waits for it, and then lets the
    // pending layout events run before it reads the scale.
    QTRY_COMPARE(m_plot->size(), size);
    QCoreApplication::processEvents();
    const QList<double> ticks = m_plot->axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
    QVERIFY(ticks.size() >= 3);
    QCOMPARE(ticks.at(1) - ticks.at(0), step);
    // Whatever the step, both ends of the scale keep their labels.
    QCOMPARE(ticks.first(), -20.0);
    QCOMPARE(ticks.last(), 20.0);
    GuiTest::TextFitCheck check;
    QStringList clipped;
    for (const GuiTest::ClippedText &text : check.clippedTexts(m_plot.get())) {
        // Only the gain labels are judged; at the tiny sizes other texts may be cut.
        if (text.widget.contains(QLatin1String("left axis label")))
            clipped << text.toString();
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
    QCOMPARE(m_plot->sizeHint().height(), hint.height());
}

// Compares nothing with an earlier picture; it fails only if no screenshot could be saved.
void TestEqGui::screenshot()
{
    showPlot(QSize(720, 380));
    // The pointer rests on the Bell's marker: its band is filled.
    hover(marker(2), true);
    QVERIFY(m_plot->bandCurve()->isVisible());
    QVERIFY(!GuiTest::saveScreenshot(m_plot.get(), QStringLiteral("eqgui-five-bands-hovered")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestEqGui)
#include "tst_eqgui.moc"
