// The amplitude, group-delay and FIR-coefficient plots: ranges kept in a real
// project database (read back with the sqlite3 tool), the right gain axis,
// curve icons, FIR windows, and pictures of a 3-way design.
#include "axisadjuster.h"
#include "curvepens.h"
#include "curveplotcurve.h"
#include "eqplot.h"
#include "fircoeffplot.h"
#include "groupdelayplot.h"
#include "guitest.h"
#include "plotfixtures.h"
#include "projectsettings.h"
#include "sqltestsupport.h"
#include "storedaxisrange.h"
#include "workingproject.h"

#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>

#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace PlotFixtures;
using namespace SqlTest;

namespace {

// axisInterval reports the limits of the axis's last computed scale division, so the comparisons
// below test what the plot really applies, not just the numbers in the spin boxes.
QwtInterval interval(const QwtPlot &plot, int axis)
{
    return plot.axisInterval(axis);
}

// Reads are logged next to writes, so only statements whose first word is UPDATE count. Leading
// blanks and letter case don't matter: "  update x" counts, while a SELECT does not.
int updatesAmong(const QStringList &statements)
{
    int updates = 0;
    for (const QString &statement : statements) {
        if (statement.trimmed().startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive))
            ++updates;
    }
    return updates;
}

// Both ends of a range typed into the axis boxes, one after the other.
void typeRange(AxisAdjuster *adjuster, double lo, double hi)
{
    // The upper end goes first. For each pair used in these tests the new upper value lies above
    // the lower value still in place, so the range doesn't turn over between the two calls: going
    // from 55..125 to 40..100 passes through 55..100.
    adjuster->upperLimitBox()->setValue(hi);
    adjuster->lowerLimitBox()->setValue(lo);
}

} // namespace

// Qt Test calls init and cleanup around each test function and each data row, so every row starts
// from a fresh project with default ranges and no row sees another's edits. Most tests follow one
// path: reload a plot's range from the settings row, type into its axis boxes, check the axis at
// once, then wait for the save timer and count the UPDATE statements or read the file back from
// outside the application.
class TestResponsePlots : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newProjectRanges();
    void burstOfLimitChangesWritesOnce_data();
    void burstOfLimitChangesWritesOnce();
    void reloadDropsAPendingSave();
    void unusableStoredRange_data();
    void unusableStoredRange();
    void withoutSettingsRow();
    void gainAxisSpansTheSplRange_data();
    void gainAxisSpansTheSplRange();
    void curveIcon();
    void groupDelayAxis();
    void firPlotAxes();
    void firWindowCurves();

    void pictures();

private:
    QString projectPath() const { return m_project->db()->databaseName(); }
    // The ranges of the file as the sqlite3 tool reads them.
    QJsonObject storedRanges();

    // Owns the database and the settings object that the plots point to. Plots are locals of the
    // test functions, so they are gone before cleanup destroys the project.
    std::unique_ptr<WorkingProject> m_project;
};

void TestResponsePlots::init()
{
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    QVERIFY(m_project->db()->projectSettings());
}

void TestResponsePlots::cleanup()
{
    m_project.reset();
}

// Reads through a separate program, so it sees what has reached the file and not values cached in
// the application's objects. On a failed query or a row count other than one it logs and returns
// an empty object. Each key then reads as 0, which fails the comparisons with 60, 120 or 10.
QJsonObject TestResponsePlots::storedRanges()
{
    QString error;
    const QJsonArray rows = queryRows(projectPath(),
                                      QStringLiteral("SELECT spl_range_lo, spl_range_hi, group_delay_range_lo, "
                                                     "group_delay_range_hi FROM project_settings;"),
                                      &error);
    if (!error.isEmpty() || rows.size() != 1) {
        qWarning() << error << rows;
        return {};
    }
    return rows.first().toObject();
}

void TestResponsePlots::newProjectRanges()
{
    const QJsonObject stored = storedRanges();
    QCOMPARE(stored.value("spl_range_lo").toDouble(), 60.0);
    QCOMPARE(stored.value("spl_range_hi").toDouble(), 120.0);
    QCOMPARE(stored.value("group_delay_range_lo").toDouble(), 0.0);
    QCOMPARE(stored.value("group_delay_range_hi").toDouble(), 10.0);

    EqPlot eq(m_project->db()->projectSettings());
    GroupDelayPlot groupDelay(m_project->db()->projectSettings());
    eq.reloadRange();
    groupDelay.reloadRange();
    QCOMPARE(interval(eq, QwtPlot::yLeft), QwtInterval(60, 120));
    // The gain axis is centred on 0 and as wide as the level axis: 120 - 60 = 60 dB, hence -30 to
    // 30.
    QCOMPARE(interval(eq, QwtPlot::yRight), QwtInterval(-30, 30));
    QCOMPARE(interval(groupDelay, QwtPlot::yLeft), QwtInterval(0, 10));
}

void TestResponsePlots::burstOfLimitChangesWritesOnce_data()
{
    QTest::addColumn<bool>("groupDelay");
    QTest::newRow("EqPlot") << false;
    QTest::newRow("GroupDelayPlot") << true;
}

// Runs the same scenario on either plot: three quick edits must move the axis three times but
// reach the database as a single UPDATE holding the last pair.
void TestResponsePlots::burstOfLimitChangesWritesOnce()
{
    QFETCH(bool, groupDelay);
    std::unique_ptr<PlotGroupPlot> plot;
    AxisAdjuster *adjuster = nullptr;
    StoredAxisRange *range = nullptr;
    if (groupDelay) {
        // The adjuster and the stored range are fetched through the concrete type before ownership
        // moves to the base-class pointer. The move leaves gd null but doesn't relocate the plot,
        // so both raw pointers stay valid as long as plot lives.
        auto gd = std::make_unique<GroupDelayPlot>(m_project->db()->projectSettings());
        gd->reloadRange();
        adjuster = gd->rangeAdjuster();
        range = gd->storedRange();
        plot = std::move(gd);
    } else {
        auto eq = std::make_unique<EqPlot>(m_project->db()->projectSettings());
        eq->reloadRange();
        adjuster = eq->rangeAdjuster();
        range = eq->storedRange();
        plot = std::move(eq);
    }
    QCOMPARE(range->saveTimer()->interval(), 90);
    QVERIFY(range->saveTimer()->isSingleShot());

    // Attached after reloadRange, so the log starts with the edits and leaves out the initial
    // load.
    StatementCounter counter(m_project->db()->database());
    QVERIFY(counter.isAttached());
    QSignalSpy changes(m_project->db()->projectSettings(), &SqlSingeltonTable::somethingChanged);

    // Three edits in a row: the axis follows each at once, the row waits.
    const QVector<QPair<double, double>> edits = groupDelay
        ? QVector<QPair<double, double>>{{0, 12}, {-0.5, 12}, {1.5, 20.5}}
        : QVector<QPair<double, double>>{{55, 120}, {55, 125}, {40, 100}};
    for (const auto &edit : edits) {
        typeRange(adjuster, edit.first, edit.second);
        QCOMPARE(interval(*plot, QwtPlot::yLeft), QwtInterval(edit.first, edit.second));
    }
    // The test hasn't gone back to the event loop since the first edit, so the timer can't have
    // fired, however slowly the edits ran. That makes the zero below independent of the machine's
    // speed.
    QVERIFY(range->saveTimer()->isActive());
    QCOMPARE(updatesAmong(counter.statements()), 0);

    // QTRY_VERIFY processes events while it waits, which is what lets the timer fire and the save
    // run.
    QTRY_VERIFY(!range->saveTimer()->isActive());
    QCOMPARE(updatesAmong(counter.statements()), 1);
    // The one UPDATE carries both ends of the range, yet the settings object signals twice for it.
    // Listeners must expect two signals per saved range.
    QCOMPARE(changes.count(), 2);

    const QJsonObject stored = storedRanges();
    const QString lo = groupDelay ? "group_delay_range_lo" : "spl_range_lo";
    const QString hi = groupDelay ? "group_delay_range_hi" : "spl_range_hi";
    // Only the last edit counts: 40 and 100 for the levels, 1.5 and 20.5 for the group delay. The
    // earlier pairs never reach the file.
    QCOMPARE(stored.value(lo).toDouble(), edits.last().first);
    QCOMPARE(stored.value(hi).toDouble(), edits.last().second);
    // The other plot's range is untouched.
    QCOMPARE(stored.value(groupDelay ? "spl_range_hi" : "group_delay_range_hi").toDouble(),
             groupDelay ? 120.0 : 10.0);
}

void TestResponsePlots::reloadDropsAPendingSave()
{
    EqPlot plot(m_project->db()->projectSettings());
    plot.reloadRange();
    StatementCounter counter(m_project->db()->database());
    typeRange(plot.rangeAdjuster(), 70, 110);
    QVERIFY(plot.storedRange()->saveTimer()->isActive());
    // Reloading has to stop the timer as well as restore the axis. Otherwise the save left over
    // from typing 70 to 110 would still fire after the stored 60 to 120 had been brought back.
    plot.reloadRange();
    QVERIFY(!plot.storedRange()->saveTimer()->isActive());
    QCOMPARE(interval(plot, QwtPlot::yLeft), QwtInterval(60, 120));
    QCOMPARE(updatesAmong(counter.statements()), 0);
    QCOMPARE(storedRanges().value("spl_range_lo").toDouble(), 60.0);
}

// Each row makes both stored ranges unusable in a different way: empty, reversed, without width,
// or unbounded. The expected result is the same for all of them, the full default pair, even where
// only the high end is bad.
void TestResponsePlots::unusableStoredRange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("criticalLogs");

    QTest::newRow("device-definition export: zeros")
        << "UPDATE project_settings SET spl_range_lo = 0, spl_range_hi = 0, group_delay_range_lo = 0, "
           "group_delay_range_hi = 0;"
        << false;
    QTest::newRow("low above high")
        << "UPDATE project_settings SET spl_range_lo = 130, spl_range_hi = 70, group_delay_range_lo = 8, "
           "group_delay_range_hi = 2;"
        << false;
    QTest::newRow("low equals high")
        << "UPDATE project_settings SET spl_range_lo = 90, spl_range_hi = 90, group_delay_range_lo = 5, "
           "group_delay_range_hi = 5;"
        << false;
    // SQLite reads 1e999 as infinity because it exceeds the range of a double. The low ends keep
    // their valid 60 and 0, so this row tests the high end alone.
    QTest::newRow("infinite high")
        << "UPDATE project_settings SET spl_range_hi = 1e999, group_delay_range_hi = 1e999;" << false;
    // A table without the columns: each read fails and counts as 0.
    QTest::newRow("missing columns")
        << "ALTER TABLE project_settings DROP COLUMN spl_range_lo; "
           "ALTER TABLE project_settings DROP COLUMN spl_range_hi; "
           "ALTER TABLE project_settings DROP COLUMN group_delay_range_lo; "
           "ALTER TABLE project_settings DROP COLUMN group_delay_range_hi;"
        << true;
}

void TestResponsePlots::unusableStoredRange()
{
    QFETCH(QString, change);
    QFETCH(bool, criticalLogs);

    // The working project's file, changed by the sqlite3 tool and opened anew.
    const QString path = m_project->close();
    QString error;
    // With -bail the tool stops at the first failing statement, so a change made of several ALTER
    // statements doesn't carry on after an error.
    runSqlite({QStringLiteral("-bail"), path, change}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString connection = QStringLiteral("unusable_range");
    {
        // The inner block ends the life of the plots, the settings and this handle, in that order,
        // before removeDatabase is called. Qt requires that no handle or query still uses a
        // connection when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        ProjectSettings settings(db);
        StatementCounter counter(db);
        EqPlot eq(&settings);
        GroupDelayPlot groupDelay(&settings);
        if (criticalLogs) {
            // One ignoreMessage call covers one message, and an expected message that doesn't
            // arrive fails the test. Four calls therefore demand exactly the four column reads:
            // two ends for each of the two plots.
            for (int i = 0; i < 4; ++i)
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("Failed to execute query"));
        }
        eq.reloadRange();
        groupDelay.reloadRange();
        QCOMPARE(interval(eq, QwtPlot::yLeft), QwtInterval(60, 120));
        QCOMPARE(interval(eq, QwtPlot::yRight), QwtInterval(-30, 30));
        QCOMPARE(interval(groupDelay, QwtPlot::yLeft), QwtInterval(0, 10));
        // Nothing is written, and nothing is about to be.
        QVERIFY(!eq.storedRange()->saveTimer()->isActive());
        QVERIFY(!groupDelay.storedRange()->saveTimer()->isActive());
        QCOMPARE(updatesAmong(counter.statements()), 0);

        // The row without the columns is left out, as it has nowhere to store an edited range.
        if (!criticalLogs) {
            // Until the user edits the range.
            typeRange(eq.rangeAdjuster(), 65, 115);
            QTRY_VERIFY(!eq.storedRange()->saveTimer()->isActive());
            QCOMPARE(updatesAmong(counter.statements()), 1);
        }
    }
    QSqlDatabase::removeDatabase(connection);
}

void TestResponsePlots::withoutSettingsRow()
{
    // A plot without settings stays usable: reloading gives the defaults and typing moves the
    // axis.
    EqPlot eq(nullptr);
    eq.reloadRange();
    QCOMPARE(interval(eq, QwtPlot::yLeft), QwtInterval(60, 120));
    typeRange(eq.rangeAdjuster(), 80, 100);
    QCOMPARE(interval(eq, QwtPlot::yLeft), QwtInterval(80, 100));
    // The timer runs out without a row to write into.
    QTRY_VERIFY(!eq.storedRange()->saveTimer()->isActive());

    // A settings row that goes away with its project.
    auto settings = std::make_unique<ProjectSettings>(m_project->db()->database());
    GroupDelayPlot groupDelay(settings.get());
    typeRange(groupDelay.rangeAdjuster(), 1, 9);
    // The settings object is destroyed while the edit to 1..9 still waits for its save. When the
    // timer fires, the plot has to notice that the object is gone instead of writing through a
    // dangling pointer.
    settings.reset();
    QTRY_VERIFY(!groupDelay.storedRange()->saveTimer()->isActive());
    // The reload finds no settings either, so the typed 1..9 gives way to the default range.
    groupDelay.reloadRange();
    QCOMPARE(interval(groupDelay, QwtPlot::yLeft), QwtInterval(0, 10));
}

// halfSpan is half the width of the level range, not a level: for 85 to 90 it is (90 - 85) / 2 =
// 2.5, so the gain axis runs from -2.5 to 2.5. The 0 to 200 row uses the outermost values the
// boxes accept.
void TestResponsePlots::gainAxisSpansTheSplRange_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("halfSpan");
    QTest::newRow("60 to 120") << 60.0 << 120.0 << 30.0;
    QTest::newRow("0 to 200") << 0.0 << 200.0 << 100.0;
    QTest::newRow("85 to 90") << 85.0 << 90.0 << 2.5;
}

void TestResponsePlots::gainAxisSpansTheSplRange()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, halfSpan);
    EqPlot plot(m_project->db()->projectSettings());
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("SPL [dB]"));
    QCOMPARE(plot.axisTitle(QwtPlot::yRight).text(), QStringLiteral("gain [dB]"));
    QVERIFY(plot.axisEnabled(QwtPlot::yRight));
    typeRange(plot.rangeAdjuster(), lo, hi);
    QCOMPARE(interval(plot, QwtPlot::yLeft), QwtInterval(lo, hi));
    QCOMPARE(interval(plot, QwtPlot::yRight), QwtInterval(-halfSpan, halfSpan));
    QCOMPARE(plot.rangeAdjuster()->lowerLimitBox()->minimum(), 0.0);
    QCOMPARE(plot.rangeAdjuster()->upperLimitBox()->maximum(), 200.0);
    QCOMPARE(plot.rangeAdjuster()->upperLimitBox()->singleStep(), 5.0);
}

void TestResponsePlots::curveIcon()
{
    const FullCurveId net = outputCurve(CurveType::Net, 1);
    EqPlot plot(nullptr);
    plot.createCurves({net, outputCurve(CurveType::Measurement, 1)});
    const QPixmap icon = plot.curveIcon(net);
    QCOMPARE(icon.size(), QSize(16, 16));
    const QImage image = icon.toImage();
    // A black rounded square with the curve's line across its middle.
    QCOMPARE(image.pixelColor(8, 2), QColor(Qt::black));
    QCOMPARE(image.pixelColor(8, 13), QColor(Qt::black));
    const QColor line = image.pixelColor(8, 8);
    const QColor pen = curvePen(net).color();
    // Each colour channel may differ from the pen by up to 7, which leaves room for the line's
    // edges blending into the black.
    QVERIFY2(qAbs(line.red() - pen.red()) < 8 && qAbs(line.green() - pen.green()) < 8
                 && qAbs(line.blue() - pen.blue()) < 8,
             qPrintable(line.name() + " against " + pen.name()));
    // The rounding leaves the corner pixel at least partly transparent.
    QCOMPARE(image.pixelColor(0, 0).alpha() < 255, true);

    // Only curves of output 1 were created, so output 4 is unknown to the plot: it warns and
    // returns a null pixmap rather than an icon for a curve it doesn't have.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("curveIcon ignores FullCurveId\\(Net, Output, 4\\)"));
    QVERIFY(plot.curveIcon(outputCurve(CurveType::Net, 4)).isNull());
}

void TestResponsePlots::groupDelayAxis()
{
    GroupDelayPlot plot(nullptr);
    plot.updateAxes();
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("group delay [ms]"));
    QVERIFY(!plot.hasRightAxis());
    // No range has been reloaded here, so the axis shows 0 to 14 from updateAxes. The 0 to 10 seen
    // in the other tests comes from reloadRange, which uses it even without settings.
    QCOMPARE(interval(plot, QwtPlot::yLeft), QwtInterval(0, 14));
    QCOMPARE(plot.rangeAdjuster()->lowerLimitBox()->minimum(), -1.0);
    QCOMPARE(plot.rangeAdjuster()->upperLimitBox()->maximum(), 50.0);
    // One decimal is what lets the burst test type -0.5 and 20.5 without the box rounding them.
    QCOMPARE(plot.rangeAdjuster()->upperLimitBox()->decimals(), 1);
}

void TestResponsePlots::firPlotAxes()
{
    FirCoeffPlot plot;
    plot.updateAxes();
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), QStringLiteral("amplitude"));
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), QStringLiteral("time [ms]"));
    QVERIFY(dynamic_cast<QwtLinearScaleEngine *>(plot.axisScaleEngine(QwtPlot::xBottom)));
    QVERIFY(plot.axisAutoScale(QwtPlot::xBottom));
    QCOMPARE(interval(plot, QwtPlot::yLeft), QwtInterval(-1.1, 1.1));
    // Two decimals are needed for the 0.75 typed below; a box with one decimal would round it.
    QCOMPARE(plot.rangeAdjuster()->upperLimitBox()->decimals(), 2);

    // The time axis follows the taps.
    const FullCurveId fir = outputCurve(CurveType::Fir, 0);
    plot.createCurves({fir});
    plot.setCurveData(fir, {0, 5, 10.6}, {1, 0, 0});
    // An autoscaled axis takes in new data on replot. The scale engine may widen the limits to
    // whole steps, so the checks ask only that 0 and 10.6 are covered, not for exact ends.
    plot.replot();
    QVERIFY(interval(plot, QwtPlot::xBottom).maxValue() >= 10.6);
    QVERIFY(interval(plot, QwtPlot::xBottom).minValue() <= 0);

    // The axis limits change the range and store nothing.
    typeRange(plot.rangeAdjuster(), -0.5, 0.75);
    QCOMPARE(interval(plot, QwtPlot::yLeft), QwtInterval(-0.5, 0.75));
}

// Only a FIR curve gets a companion window curve, drawn with a thinner pen and without a title. It
// counts as a second item under the same id, so code that walks a curve's items meets both.
void TestResponsePlots::firWindowCurves()
{
    const FullCurveId fir = outputCurve(CurveType::Fir, 2);
    const FullCurveId net = outputCurve(CurveType::Net, 2);
    FirCoeffPlot plot;
    plot.createCurves({fir, net});
    QwtPlotCurve *window = plot.windowCurve(fir);
    QVERIFY(window);
    QVERIFY(!plot.windowCurve(net));
    QCOMPARE(window->pen(), thinCurvePen(fir));
    QVERIFY(window->title().isEmpty());
    QCOMPARE(plot.items(fir).size(), 2);
    QCOMPARE(plot.items(net).size(), 1);

    plot.setWindowCurve(fir, {0, 1, 2}, {0.2, 1, 0.2});
    QVERIFY(window->isVisible());
    QCOMPARE(window->dataSize(), size_t(3));
    // Empty data hides the window while its curve object stays in place, so the same pointer
    // becomes visible again when the next data arrives.
    plot.setWindowCurve(fir, {}, {});
    QVERIFY(!window->isVisible());
    plot.setWindowCurve(fir, {0, 1}, {1, 1});
    QVERIFY(window->isVisible());

    // The window goes and comes with its taps.
    plot.setShownCurves({net});
    // The window still holds data at this point, so its visibility depends on two things: having
    // points and its FIR curve being among the shown ones.
    QVERIFY(!window->isVisible());
    QVERIFY(!plot.curve(fir)->isVisible());
    plot.setShownCurves({net, fir});
    QVERIFY(window->isVisible());

    // A net curve has no window to fill, so the call warns and changes nothing.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setWindowCurve ignores FullCurveId\\(Net, Output, 2\\)"));
    plot.setWindowCurve(net, {0, 1}, {1, 1});
}

void TestResponsePlots::pictures()
{
    const auto description = configDescription();
    const auto preset = threeWayPreset(description.get());
    const ThreeWayCurves curves = threeWayCurves(preset.get());
    const QList<FullCurveId> keys = curves.keys();

    QWidget window;
    window.resize(960, 1100);
    auto *layout = new QVBoxLayout(&window);
    auto *eq = new EqPlot(m_project->db()->projectSettings());
    auto *groupDelay = new GroupDelayPlot(m_project->db()->projectSettings());
    auto *fir = new FirCoeffPlot;
    // The casts give the list one common element type, which the loop can't deduce from three
    // different pointer types. Adding each plot to the layout makes it a child of the window,
    // which deletes it.
    for (PlotGroupPlot *plot : {static_cast<PlotGroupPlot *>(eq), static_cast<PlotGroupPlot *>(groupDelay),
                                static_cast<PlotGroupPlot *>(fir)}) {
        plot->createCurves(keys);
        layout->addWidget(plot);
    }
    eq->reloadRange();
    groupDelay->reloadRange();

    // Data goes to the plots for every curve they can draw, and visibility is narrowed afterwards
    // through setShownCurves. Taps and windows are looked up by output channel, the other results
    // by full curve id.
    for (const FullCurveId &id : keys) {
        const MagnitudePhaseCurves &mp = curves.magnitudePhase.value(id);
        eq->setCurveData(id, mp.frequencies, mp.levels);
        const auto &gd = curves.groupDelays.value(id);
        groupDelay->setCurveData(id, gd.first, gd.second);
        if (id.curveType == CurveType::Fir) {
            const auto &taps = curves.firTaps.value(id.channelIndex);
            const auto &firWindow = curves.firWindows.value(id.channelIndex);
            fir->setCurveData(id, taps.first, taps.second);
            fir->setWindowCurve(id, firWindow.first, firWindow.second);
        }
    }
    // Each plot shows a choice the plot group offers: measurements, totals
    // and filters of the outputs with the input's total and master EQ; the
    // totals' group delays; the taps.
    QSet<FullCurveId> shownLevels, shownDelays, shownTaps;
    for (const FullCurveId &id : keys) {
        if (id.curveType != CurveType::Iir && id.curveType != CurveType::Fir && id.curveType != CurveType::Sum)
            shownLevels.insert(id);
        if (id.curveType == CurveType::Net)
            shownDelays.insert(id);
        if (id.curveType == CurveType::Fir)
            shownTaps.insert(id);
    }
    eq->setShownCurves(shownLevels);
    groupDelay->setShownCurves(shownDelays);
    fir->setShownCurves(shownTaps);
    // -1 is the lowest value the group delay box accepts. The FIR range is cut at -0.5 to give the
    // taps more of the height.
    typeRange(groupDelay->rangeAdjuster(), -1, 16);
    typeRange(fir->rangeAdjuster(), -0.5, 1.1);
    QVERIFY(GuiTest::showActive(&window));
    QVERIFY(!GuiTest::saveScreenshot(&window, QStringLiteral("responseplots_3way")).isEmpty());
    QVERIFY(!GuiTest::saveScreenshot(eq, QStringLiteral("eqplot_3way")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestResponsePlots)
#include "tst_responseplots.moc"
