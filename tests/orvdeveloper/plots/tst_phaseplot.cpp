// The phase plot and its offset panel: total curves rotated by a time offset
// (checked against NumPy's fmod on whole arrays), the automatic offset from
// the outputs' latencies, and a picture of a 3-way design.
#include "curveplotcurve.h"
#include "guitest.h"
#include "phaseplot.h"
#include "phaseplotcontrol.h"
#include "plotfixtures.h"
#include "stylesheet.h"

#include <qwt_plot_canvas.h>

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>

#include <cmath>

using namespace PlotFixtures;

namespace {

// Copies the values one by one, so their order carries over to the script and back. The values
// must be finite: JSON has no NaN or infinity, and Qt writes either as null.
QJsonArray toJson(const QVector<double> &values)
{
    QJsonArray array;
    for (double v : values)
        array.append(v);
    return array;
}

// fmod(0.36 f t + phase + 180, 360) - 180 for each offset t, by NumPy on the
// whole arrays (data/phase_rotation.py); one array per offset, in order.
QVector<QVector<double>> numpyRotations(const QVector<double> &f, const QVector<double> &phase,
                                        const QVector<double> &offsets, QString *error)
{
    // One process serves all offsets: it gets a single JSON object on its standard input and
    // answers with an array of arrays on its standard output. A failure is reported through error
    // with an empty result, so callers look at error before they use the rows.
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3), {QStringLiteral(SORVANE_TEST_DATA_DIR "/phase_rotation.py")});
    python.write(QJsonDocument(QJsonObject{{"f", toJson(f)}, {"p", toJson(phase)}, {"t", toJson(offsets)}})
                     .toJson(QJsonDocument::Compact));
    // Ends the script's input. Without it, a reader that waits for the end of the stream would
    // hang until the timeout below.
    python.closeWriteChannel();
    // False from waitForFinished covers both an interpreter that could not be started and one that
    // takes longer than 60 s. A script that ran and failed shows in its exit code.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromLocal8Bit(python.readAllStandardError()) + python.errorString();
        return {};
    }
    QVector<QVector<double>> rotations;
    // Output that is not valid JSON gives an empty array here and leaves error empty, so the
    // caller also has to compare the number of rows with the number of offsets.
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    for (const QJsonValue &row : rows) {
        QVector<double> values;
        for (const QJsonValue &v : row.toArray())
            values.append(v.toDouble());
        rotations.append(values);
    }
    return rotations;
}

} // namespace

// QtTest runs the private slots in the order of their declaration, and a slot named like a test
// with _data appended fills that test's table of rows. The class has no members: each test builds
// its own plot or control, so no offset or stored curve passes from one test to the next.
class TestPhasePlot : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void control();
    void panelCoversTheCurves_data();
    void panelCoversTheCurves();
    void rotationAgreesWithNumpy();
    void rotationEdgeCases_data();
    void rotationEdgeCases();
    void otherCurvesKeepTheirPhase();
    void hiddenCurveDropsItsData();
    void emptyDataHides();
    void automaticOffset_data();
    void automaticOffset();
    void automaticOffsetFollowsLatencyAndCount();
    void untickingKeepsTheOffset();
    void picture();
};

void TestPhasePlot::construction()
{
    PhasePlot plot;
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("phase [\u00B0]"));
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("frequency [Hz]"));
    QVERIFY(!plot.hasRightAxis());
    // The axis spans one full turn. Rotated phases are wrapped into the same span, so a rotated
    // curve cannot leave the plot.
    QCOMPARE(plot.axisInterval(QwtPlot::yLeft), QwtInterval(-180, 180));
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick),
             (QList<double>{-180, -90, 0, 90, 180}));
    // The panel is a child of the canvas, not of the plot, so its position is relative to the
    // drawing area and it lies over the curves.
    QCOMPARE(plot.control()->parentWidget(), plot.canvas());
    QCOMPARE(plot.timeOffset(), 0.0);
    QVERIFY(!plot.control()->isAutoPhase());
}

void TestPhasePlot::control()
{
    // The control is tested without a plot: its range, its layout and its signals do not depend on
    // one.
    PhasePlotControl control;
    QDoubleSpinBox *box = control.offsetBox();
    QCheckBox *automatic = control.automaticBox();
    QCOMPARE(box->minimum(), 0.0);
    // The range and the two decimals matter beyond this panel: an automatic offset also goes
    // through this box, so it is clamped to 0 to 999 ms.
    QCOMPARE(box->maximum(), 999.0);
    QCOMPARE(box->decimals(), 2);
    QCOMPARE(box->value(), 0.0);
    QCOMPARE(box->singleStep(), 0.1);
    QCOMPARE(box->suffix(), QStringLiteral(" ms"));
    QVERIFY(automatic->text().isEmpty());
    QVERIFY(!control.autoFillBackground());

    // Left to right: box, "Offset", check box, "= Latency".
    auto *layout = qobject_cast<QHBoxLayout *>(control.layout());
    // Checked before use, as the cast gives null when the control has some other kind of layout.
    QVERIFY(layout);
    QCOMPARE(layout->count(), 4);
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->itemAt(0)->widget(), box);
    QCOMPARE(layout->itemAt(2)->widget(), automatic);
    const QString labelStyle = QStringLiteral(
        "background-color: rgba(0, 0, 0, 0.8);color: rgb(232, 249, 255);border-radius: 2;padding: 2px;");
    // Items 1 and 3 are the labels between and after the two input widgets. Both must carry the
    // same style, compared as text, so a changed space in the style sheet fails too.
    for (int i : {1, 3}) {
        auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), i == 1 ? QStringLiteral("Offset") : QStringLiteral("= Latency"));
        QCOMPARE(label->styleSheet(), labelStyle);
    }

    QSignalSpy offsets(&control, &PhasePlotControl::phaseOffsetChanged);
    QSignalSpy modes(&control, &PhasePlotControl::autoPhaseChanged);
    // The box keeps two decimals, so 1.234 becomes 1.23, and the signal must carry the rounded
    // value that the box shows rather than the one passed in.
    control.setPhaseOffset(1.234);
    QCOMPARE(offsets.count(), 1);
    QCOMPARE(offsets.last().at(0).toDouble(), 1.23);
    control.setPhaseOffset(1.231); // rounds to the same value: no signal
    QCOMPARE(offsets.count(), 1);

    // In automatic mode the box is disabled, as its value then comes from the latencies. Unticking
    // has to enable it again, and each change of mode is announced once with the new state.
    automatic->setChecked(true);
    QVERIFY(control.isAutoPhase());
    QVERIFY(!box->isEnabled());
    QCOMPARE(modes.count(), 1);
    QCOMPARE(modes.last().at(0).toBool(), true);
    automatic->setChecked(false);
    QVERIFY(box->isEnabled());
    QCOMPARE(modes.last().at(0).toBool(), false);
}

// Over dense curves the panel's texts must not have curves running through
// them: nowhere inside the panel may more of the canvas show through than
// the panel's own translucency lets through (0.3 at rest), neither between
// the controls nor under the labels. The panel is grabbed over a white and
// over a black canvas; what differs between the two is what shows through.
void TestPhasePlot::panelCoversTheCurves_data()
{
    // Both rows are needed because a style sheet can change how labels, box and check box paint
    // their backgrounds.
    QTest::addColumn<bool>("styled");
    QTest::newRow("plain") << false;
    QTest::newRow("style sheet") << true;
}

void TestPhasePlot::panelCoversTheCurves()
{
    QFETCH(bool, styled);
    QWidget canvas;
    // The name lets the rule below match the canvas alone. A rule for all widgets would also
    // recolour the panel's children and spoil the measurement.
    canvas.setObjectName(QStringLiteral("testCanvas"));
    // Makes the widget paint the background that its style sheet gives it.
    canvas.setAttribute(Qt::WA_StyledBackground);
    canvas.resize(400, 100);
    auto *control = new PhasePlotControl(&canvas);
    // Ticked, the offset box is disabled, so the panel is measured with the box in its disabled
    // look.
    control->automaticBox()->setChecked(true);
    const QString sheet = styled ? loadStyleSheet() : QString();
    const auto grabOver = [&canvas, &sheet](const QColor &colour) {
        // Setting a style sheet replaces the one before, so the application's sheet has to be
        // joined with the canvas colour each time.
        canvas.setStyleSheet(sheet + QStringLiteral("#testCanvas { background-color: %1; }").arg(colour.name()));
        return canvas.grab().toImage();
    };
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    const QImage overWhite = grabOver(Qt::white);
    const QImage overBlack = grabOver(Qt::black);
    const QRect panel = control->geometry();
    // Guards the loops below: with an empty or tiny panel they would visit hardly any pixel and
    // the test would pass without having measured anything.
    QVERIFY(panel.width() > 100);
    int worst = 0;
    QPoint worstAt;
    // Past the rounded corners.
    for (int y = panel.top() + 2; y <= panel.bottom() - 2; ++y) {
        for (int x = panel.left() + 2; x <= panel.right() - 2; ++x) {
            const QColor a = overWhite.pixelColor(x, y);
            const QColor b = overBlack.pixelColor(x, y);
            // An opaque pixel looks the same over both colours and gives 0, while a fully
            // transparent one gives 255 - 0 = 255. The largest of the three channels counts, so a
            // tinted gap is found as well.
            const int through = std::max({a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue()});
            if (through > worst) {
                worst = through;
                worstAt = QPoint(x, y);
            }
        }
    }
    // With a share of 0.3 showing through, 0.3 * 255 = 76.5 is rounded up to 77, and 3 more steps
    // for rounding in the blending make 80 of 255.
    const int allowed = int(std::ceil((1 - PlotControl::restingOpacity) * 255)) + 3;
    QVERIFY2(worst <= allowed, qPrintable(QStringLiteral("%1 of 255 shows through at (%2, %3), at most %4")
                                              .arg(worst)
                                              .arg(worstAt.x() - panel.left())
                                              .arg(worstAt.y() - panel.top())
                                              .arg(allowed)));
}

void TestPhasePlot::rotationAgreesWithNumpy()
{
    // Frequencies across and beyond the audio band, phases across the
    // whole circle (180° itself included).
    QVector<double> f, phase;
    for (int i = 0; i < 1000; ++i) {
        // Runs from 20 Hz at i = 0 to about 19.6 kHz at i = 999. The small sawtooth takes the
        // values off the smooth exponential, and as it drops by less than one step of the curve,
        // the frequencies still rise throughout.
        f.append(20.0 * std::exp(i / 145.0) + (i % 7) * 0.013);
        // For i = 10 this is fmod(377.7, 360) - 180 = -162.3. The result stays below 180, which is
        // why 180 itself has to be put in by hand.
        phase.append(-180.0 + std::fmod(i * 37.77, 360.0));
    }
    phase[5] = 180.0;
    phase[6] = -180.0;
    // Each offset has at most two decimals and lies within the box's range, otherwise the box
    // would change it and NumPy would have computed with another value. Zero is left out because
    // it passes phases on unwrapped, and a delivered 180 would then fail the range check below.
    const QVector<double> offsets{0.01, 0.37, 1.0, 2.5, 13.93, 999.0};
    QString error;
    const QVector<QVector<double>> expected = numpyRotations(f, phase, offsets, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Catches a script that ended normally but printed something unusable, before the rows are
    // indexed.
    QCOMPARE(expected.size(), offsets.size());

    for (const FullCurveId &id : {outputCurve(CurveType::Net, 1), inputCurve(CurveType::Sum), inputCurve(CurveType::Net)}) {
        PhasePlot plot;
        plot.createCurves({id});
        // The data is delivered once and the offset then changes six times. NumPy starts from the
        // delivered phases for every offset, so the plot has to do so too: rotating what it drew
        // last would add the offsets up.
        plot.setCurveData(id, f, phase);
        for (int k = 0; k < offsets.size(); ++k) {
            plot.control()->setPhaseOffset(offsets.at(k));
            QCOMPARE(plot.timeOffset(), offsets.at(k));
            const QVector<double> drawn = curveYs(plot.curve(id));
            QCOMPARE(drawn.size(), f.size());
            for (int i = 0; i < f.size(); ++i) {
                // The plain difference is compared, not the angle between the two: values on
                // either side of the wrap, such as -180 and 179.999, count as wrong although they
                // are neighbours on the circle.
                if (std::abs(drawn.at(i) - expected.at(k).at(i)) > 1e-9)
                    QFAIL(qPrintable(QStringLiteral("%1, offset %2 ms, %3 Hz: drawn %4, NumPy %5")
                                         .arg(id.toString()).arg(offsets.at(k)).arg(f.at(i))
                                         .arg(drawn.at(i)).arg(expected.at(k).at(i))));
                // The interval is half open: the remainder lies in [0, 360), so 180 is drawn as
                // -180 once there is an offset.
                QVERIFY(drawn.at(i) >= -180.0 && drawn.at(i) < 180.0);
            }
        }
        // The static function draws the same.
        QCOMPARE(PhasePlot::rotatedPhase(f, phase, offsets.last()), curveYs(plot.curve(id)));
    }
}

void TestPhasePlot::rotationEdgeCases_data()
{
    QTest::addColumn<double>("offsetMs");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("drawn");

    // Offset 0 must bypass the formula, which would turn 180 into fmod(360, 360) - 180 = -180.
    QTest::newRow("offset 0: 180° as delivered") << 0.0 << 1000.0 << 180.0 << 180.0;
    // Adding 180 to 0.1 and taking it off again leaves a rounding error, so this row also shows
    // that the phase is passed on untouched.
    QTest::newRow("offset 0: 0.1° as delivered") << 0.0 << 1000.0 << 0.1 << 0.1;
    // The turn is 0.36 * 1000 * 1 = 360 degrees, so fmod(180 + 360 + 180, 360) - 180 = 0 - 180 =
    // -180.
    QTest::newRow("1 ms at 1 kHz: a full turn, 180° becomes -180°") << 1.0 << 1000.0 << 180.0 << -180.0;
    QTest::newRow("1 ms at 1 kHz: a full turn") << 1.0 << 1000.0 << 45.0 << 45.0;
    // 0.36 * 500 * 1 = 180 degrees: fmod(45 + 180 + 180, 360) = 45, less 180 gives -135.
    QTest::newRow("1 ms at 500 Hz: half a turn") << 1.0 << 500.0 << 45.0 << -135.0;
    QTest::newRow("1 ms at 500 Hz: -90° to 90°") << 1.0 << 500.0 << -90.0 << 90.0;
    // 0.36 * 125 * 2 = 90 degrees: fmod(100 + 90 + 180, 360) = 10, less 180 gives -170.
    QTest::newRow("2 ms at 125 Hz: a quarter turn") << 2.0 << 125.0 << 100.0 << -170.0;
}

void TestPhasePlot::rotationEdgeCases()
{
    QFETCH(double, offsetMs);
    QFETCH(double, frequency);
    QFETCH(double, phase);
    QFETCH(double, drawn);
    const FullCurveId id = outputCurve(CurveType::Net, 0);
    PhasePlot plot;
    plot.createCurves({id});
    // The offset is set before the data here, the other way round from the comparison with NumPy,
    // so data that arrives late must pick up the offset already in force.
    plot.control()->setPhaseOffset(offsetMs);
    plot.setCurveData(id, {frequency}, {phase});
    QCOMPARE(curveYs(plot.curve(id)), QVector<double>{drawn});
}

void TestPhasePlot::otherCurvesKeepTheirPhase()
{
    // The types that are not totals: measurements and single filters, on the output side and on
    // the input side.
    const QList<FullCurveId> unrotated{outputCurve(CurveType::Measurement, 0), outputCurve(CurveType::Iir, 0),
                                       outputCurve(CurveType::Fir, 0), outputCurve(CurveType::NetFilter, 0),
                                       inputCurve(CurveType::MasterEq), inputCurve(CurveType::RoomEq)};
    PhasePlot plot;
    plot.createCurves(unrotated);
    const QVector<double> f{100, 500, 1000, 5000};
    const QVector<double> phase{-170, -10, 90, 179.5};
    for (const FullCurveId &id : unrotated)
        plot.setCurveData(id, f, phase);
    // At 3.3 ms even the lowest frequency would turn by 0.36 * 100 * 3.3 = 118.8 degrees, so a
    // curve rotated by mistake could not go unnoticed.
    for (double offset : {0.0, 0.5, 3.3}) {
        plot.control()->setPhaseOffset(offset);
        for (const FullCurveId &id : unrotated)
            QCOMPARE(curveYs(plot.curve(id)), phase);
    }
}

void TestPhasePlot::hiddenCurveDropsItsData()
{
    const FullCurveId total = outputCurve(CurveType::Net, 0);
    const FullCurveId measurement = outputCurve(CurveType::Measurement, 0);
    PhasePlot plot;
    plot.createCurves({total, measurement});
    plot.setCurveData(total, {500}, {0});
    plot.setCurveData(measurement, {500}, {10});

    // Leaving a key out of the shown set hides its curve and also discards its data, while the
    // data of the key that stays is kept.
    plot.setShownCurves({measurement});
    QVERIFY(!plot.hasStoredCurve(total));
    QVERIFY(plot.hasStoredCurve(measurement));
    QVERIFY(!plot.curve(total)->isVisible());

    // A changed offset redraws only what is stored.
    plot.control()->setPhaseOffset(1.0);
    QVERIFY(!plot.curve(total)->isVisible());

    // Shown again, the plot waits for the data and draws it rotated.
    plot.setShownCurves({measurement, total});
    // Showing a key does not bring its old data back; whoever shows it has to deliver the data
    // again.
    QVERIFY(!plot.hasStoredCurve(total));
    plot.setCurveData(total, {500}, {0});
    QVERIFY(plot.curve(total)->isVisible());
    // 1 ms at 500 Hz is half a turn, and 0 + 180 wraps to -180.
    QCOMPARE(curveYs(plot.curve(total)), QVector<double>{-180});
}

void TestPhasePlot::emptyDataHides()
{
    const FullCurveId total = outputCurve(CurveType::Net, 0);
    PhasePlot plot;
    plot.createCurves({total});
    plot.setCurveData(total, {500}, {0});
    QVERIFY(plot.curve(total)->isVisible());
    // Empty arrays for a known key act as a removal: the stored data goes and the curve is hidden,
    // so no old line stays on the canvas.
    plot.setCurveData(total, {}, {});
    QVERIFY(!plot.hasStoredCurve(total));
    QVERIFY(!plot.curve(total)->isVisible());

    // Has to come before the call that warns. QtTest also fails the test if the message does not
    // arrive, so this line checks the warning as well.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCurveData ignores FullCurveId\\(Net, Output, 5\\)"));
    plot.setCurveData(outputCurve(CurveType::Net, 5), {500}, {0});
    QVERIFY(!plot.hasStoredCurve(outputCurve(CurveType::Net, 5)));
}

using Latencies = QHash<int, double>;
// The alias is needed because the comma in QHash<int, double> would split the macro's argument in
// two. The declaration lets the type be used as a column of test data.
Q_DECLARE_METATYPE(Latencies)

void TestPhasePlot::automaticOffset_data()
{
    QTest::addColumn<QList<FullCurveId>>("stored");
    QTest::addColumn<int>("outputCount");
    QTest::addColumn<Latencies>("latencies");
    QTest::addColumn<double>("offset");

    const Latencies latencies{{0, 4.0}, {1, 3.0}, {2, 1.5}, {3, 2.25}};
    // The offset is the smallest latency among the totals that hold data: min(1.5, 2.25) = 1.5.
    // The larger latencies of outputs 0 and 1 play no part.
    QTest::newRow("totals of outputs 2 and 3") << QList<FullCurveId>{outputCurve(CurveType::Net, 2), outputCurve(CurveType::Net, 3)}
                                               << 4 << latencies << 1.5;
    // An input total stands for the outputs below the count, here 0 and 1: min(4.0, 3.0) = 3.0.
    // The 1.5 of output 2 is smaller but lies outside the count.
    QTest::newRow("input total: outputs 0 to count - 1")
        << QList<FullCurveId>{inputCurve(CurveType::Net)} << 2 << latencies << 3.0;
    // Both rules together: outputs 0 and 1 through the input sum and output 3 through its own
    // total, so min(4.0, 3.0, 2.25) = 2.25. Output 3 counts although it is not below the count of
    // 2.
    QTest::newRow("input sum and an output total")
        << QList<FullCurveId>{inputCurve(CurveType::Sum), outputCurve(CurveType::Net, 3)} << 2 << latencies << 2.25;
    // Output 4 has no entry, so the minimum is min(3.0, 0) = 0.
    QTest::newRow("an output without a latency counts as 0")
        << QList<FullCurveId>{outputCurve(CurveType::Net, 1), outputCurve(CurveType::Net, 4)} << 5 << latencies << 0.0;
    QTest::newRow("no total shown: unchanged")
        << QList<FullCurveId>{outputCurve(CurveType::Measurement, 2), outputCurve(CurveType::Fir, 2)} << 4
        << latencies << 0.5;
    QTest::newRow("input total without outputs: unchanged")
        << QList<FullCurveId>{inputCurve(CurveType::Net)} << 0 << latencies << 0.5;
    QTest::newRow("above 999 ms: clamped") << QList<FullCurveId>{outputCurve(CurveType::Net, 0)} << 1
                                           << Latencies{{0, 1500.0}} << 999.0;
    QTest::newRow("below 0 ms: clamped") << QList<FullCurveId>{outputCurve(CurveType::Net, 0)} << 1
                                         << Latencies{{0, -3.0}} << 0.0;
}

void TestPhasePlot::automaticOffset()
{
    QFETCH(QList<FullCurveId>, stored);
    QFETCH(int, outputCount);
    QFETCH(Latencies, latencies);
    QFETCH(double, offset);

    PhasePlot plot;
    // The two added totals get curves but, unless a row stores them, no data. They must not count
    // in the search, or the rows that expect an unchanged 0.5 would find the latencies of outputs
    // 0 and 1.
    QList<FullCurveId> keys = stored;
    keys << outputCurve(CurveType::Net, 0) << outputCurve(CurveType::Net, 1);
    plot.createCurves(keys);
    // A manual offset first, which the automatic mode may replace.
    plot.control()->setPhaseOffset(0.5);
    for (const FullCurveId &id : stored)
        plot.setCurveData(id, {250, 500}, {0, 10});
    plot.setOutputCount(outputCount);
    for (auto it = latencies.cbegin(); it != latencies.cend(); ++it)
        plot.setLatency(it.key(), it.value());
    QCOMPARE(plot.timeOffset(), 0.5); // manual mode: latencies do not count

    // Ticking the box starts the search at once, without waiting for the next latency.
    plot.control()->automaticBox()->setChecked(true);
    QCOMPARE(plot.control()->offsetBox()->value(), offset);
    QCOMPARE(plot.timeOffset(), offset);
    // Totals are drawn with the new offset at once.
    for (const FullCurveId &id : stored) {
        const QVector<double> delivered{0, 10};
        // For offset 1.5 the expected phases are 0 + 135 = 135 at 250 Hz and 10 + 270 = 280,
        // wrapped to -80, at 500 Hz. With offset 0 nothing is rotated, so the delivered values are
        // expected.
        const QVector<double> expected = isTotalCurve(id) && offset != 0.0
            ? PhasePlot::rotatedPhase({250, 500}, delivered, offset)
            : delivered;
        QCOMPARE(curveYs(plot.curve(id)), expected);
    }
}

void TestPhasePlot::automaticOffsetFollowsLatencyAndCount()
{
    PhasePlot plot;
    const FullCurveId input = inputCurve(CurveType::Net);
    plot.createCurves({input});
    plot.setCurveData(input, {1000}, {0});
    plot.setOutputCount(3);
    plot.setLatency(0, 4);
    plot.setLatency(1, 5);
    plot.setLatency(2, 6);
    plot.control()->automaticBox()->setChecked(true);
    QCOMPARE(plot.timeOffset(), 4.0);

    plot.setLatency(0, 7); // routing simulation: a changed target delay
    QCOMPARE(plot.timeOffset(), 5.0);
    // Fewer outputs can raise the offset: with a count of 1 only output 0 with its 7 ms is left,
    // and the smaller 5 and 6 no longer count.
    plot.setOutputCount(1);
    QCOMPARE(plot.timeOffset(), 7.0);

    // Curves that arrive later are drawn with the offset found last; their
    // arrival does not look for a new one.
    const FullCurveId output = outputCurve(CurveType::Net, 1);
    // A second call adds to the curves already there; the input's curve and data must survive it.
    plot.createCurves({output});
    plot.setCurveData(output, {1000}, {0});
    QCOMPARE(plot.timeOffset(), 7.0);
    // The value is the one output 2 already had, so setting an equal latency must still start a
    // new search. It finds 7 for output 0 through the input and 5 for output 1 through its own
    // total, and takes the 5.
    plot.setLatency(2, 6); // the next recomputation sees output 1's total
    QCOMPARE(plot.timeOffset(), 5.0);
}

void TestPhasePlot::untickingKeepsTheOffset()
{
    PhasePlot plot;
    const FullCurveId total = outputCurve(CurveType::Net, 2);
    plot.createCurves({total});
    // No output count is set: an output's total takes the latency of its own index and does not
    // need one.
    plot.setCurveData(total, {1000}, {0});
    plot.setLatency(2, 2.5);
    plot.control()->automaticBox()->setChecked(true);
    QCOMPARE(plot.timeOffset(), 2.5);
    QVERIFY(!plot.control()->offsetBox()->isEnabled());

    plot.control()->automaticBox()->setChecked(false);
    QVERIFY(plot.control()->offsetBox()->isEnabled());
    QCOMPARE(plot.control()->offsetBox()->value(), 2.5);
    // Back in manual mode, a new latency must leave the offset alone, although the same call would
    // have moved it to 8 ms before.
    plot.setLatency(2, 8);
    QCOMPARE(plot.timeOffset(), 2.5);
}

void TestPhasePlot::picture()
{
    // The preset refers to the description, so the description is declared first and is destroyed
    // last.
    const auto description = configDescription();
    const auto preset = threeWayPreset(description.get());
    const ThreeWayCurves curves = threeWayCurves(preset.get());

    PhasePlot plot;
    plot.resize(960, 420);
    plot.createCurves(curves.keys());
    // The totals and measurements of the three outputs and the input's total.
    QSet<FullCurveId> shown;
    for (const FullCurveId &id : curves.keys()) {
        if (id.curveType == CurveType::Net || id.curveType == CurveType::Measurement)
            shown.insert(id);
    }
    // The shown set comes before the data, since a plot discards the data of keys that are not
    // shown.
    plot.setShownCurves(shown);
    for (const FullCurveId &id : qAsConst(shown)) {
        const MagnitudePhaseCurves &mp = curves.magnitudePhase.value(id);
        plot.setCurveData(id, mp.frequencies, mp.phases);
    }
    plot.setOutputCount(3);
    for (int n = 0; n < 3; ++n)
        plot.setLatency(n, curves.latencyMs);
    plot.control()->automaticBox()->setChecked(true);
    // All three outputs have the same latency, so the minimum is that value. It has to pass
    // through the box's two decimals unchanged for this to hold.
    QCOMPARE(plot.timeOffset(), curves.latencyMs);
    QVERIFY(GuiTest::showActive(&plot));
    QVERIFY(!GuiTest::saveScreenshot(&plot, QStringLiteral("phaseplot_3way")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestPhasePlot)
#include "tst_phaseplot.moc"
