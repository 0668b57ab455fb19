// The screenshot run of the real program with the check that every text fits
// its widget (tests/guitest/textfit.h, the plots' axis titles and scale
// labels included): headless, and on an X server (Xvfb on a display number
// it picks itself, the xcb platform, no window manager) at 96, 100 and 120
// dpi, with the program's own style sheet and fonts. The X screen is 1600 by
// 1000 pixels with a desktop panel of 40 pixels along its bottom edge, and
// every window must also lie inside the area the panel leaves
// (tests/guitest/windowfit.h). Every window and dialog the screenshot mode
// renders is checked; the pictures go to
// <build>/screenshots/screenshot-run-<platform>.
#include "designerjourneyanswers.h"
#include "isolatedenvironment.h"
#include "xvfbserver.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The X screen and the area its panel leaves free.
constexpr int screenWidth = 1600;
constexpr int screenHeight = 1000;
constexpr int panelHeight = 40;

// An X server for one test (xvfbserver.h) at the screen size above. Its
// work area leaves out a panel, as a desktop's window manager announces it
// (tests/app/data/workarea.py); the server keeps the setting after that
// client leaves (-noreset).
class PanelledXvfbServer : public XvfbServer
{
public:
    explicit PanelledXvfbServer(int dpi)
        : XvfbServer({QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight), QStringLiteral("-dpi"),
                      QString::number(dpi), QStringLiteral("-noreset")})
    {
        if (display().isEmpty())
            return;
        QProcess workArea;
        workArea.setProcessChannelMode(QProcess::MergedChannels);
        workArea.start(QStringLiteral(SORVANE_PYTHON3),
                       {QStringLiteral(SORVANE_SOURCE_DIR "/tests/app/data/workarea.py"), display(),
                        QStringLiteral("0"), QStringLiteral("0"), QString::number(screenWidth),
                        QString::number(screenHeight - panelHeight)});
        if (!workArea.waitForFinished(20000) || workArea.exitStatus() != QProcess::NormalExit
            || workArea.exitCode() != 0)
            setError(QStringLiteral("the work area was not set: %1").arg(QString::fromLocal8Bit(workArea.readAll())));
    }
};

} // namespace

class TestScreenshotRun : public QObject
{
    Q_OBJECT

private slots:
    void everyTextFits_data();
    void everyTextFits();
};

void TestScreenshotRun::everyTextFits_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("dpi");
    // The headless platform's own resolution (0: not asserted).
    QTest::newRow("offscreen") << "offscreen" << 0;
    QTest::newRow("xcb, 96 dpi") << "xcb" << 96;
    QTest::newRow("xcb, 100 dpi") << "xcb" << 100;
    QTest::newRow("xcb, 120 dpi") << "xcb" << 120;
}

void TestScreenshotRun::everyTextFits()
{
    QFETCH(QString, platform);
    QFETCH(int, dpi);
    // The working project, settings and single-instance key of this run only.
    IsolatedEnvironment environment;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<PanelledXvfbServer> server;
    if (platform == QLatin1String("xcb")) {
        server = std::make_unique<PanelledXvfbServer>(dpi);
        QVERIFY2(server->error().isEmpty(), qPrintable(server->error()));
        variables.insert(QStringLiteral("DISPLAY"), server->display());
        variables.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The X libraries keep some of their caches until exit.
        variables.insert(QStringLiteral("ASAN_OPTIONS"),
                         variables.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    }
    variables.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    variables.remove(QStringLiteral("QT_FONT_DPI"));
    variables.remove(QStringLiteral("QT_SCALE_FACTOR"));
    const QString folder = dpi > 0 ? QStringLiteral(SORVANE_SCREENSHOT_FOLDER "/screenshot-run-%1-%2dpi").arg(platform).arg(dpi)
                                   : QStringLiteral(SORVANE_SCREENSHOT_FOLDER "/screenshot-run-%1").arg(platform);
    QVERIFY(QDir(folder).removeRecursively());
    variables.insert(QStringLiteral("SORVANE_SCREENSHOT_DIR"), folder);
    // The designer journey's pages and plots are checked too: they show the
    // texts of a filled design that the other pictures never reach.
    const DesignerJourneyAnswers journey;
    QVERIFY2(journey.error().isEmpty(), qPrintable(journey.error()));
    variables.insert(QStringLiteral("SORVANE_DESIGNER_JOURNEY"), QString::fromUtf8(journey.variable()));

    QProcess run;
    run.setProcessEnvironment(variables);
    run.start(QStringLiteral(SORVANE_SCREENSHOT_CHECK), QStringList());
    QVERIFY2(run.waitForFinished(360000), "the screenshot run did not end");
    const QString output = QString::fromLocal8Bit(run.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());

    // It ran where it was meant to.
    const QRegularExpressionMatch screen =
        QRegularExpression(QStringLiteral("^SCREEN platform=(\\S+) dpi=(\\d+) available=(\\S+ \\S+) font=(.*)$"),
                           QRegularExpression::MultilineOption)
            .match(output);
    QVERIFY2(screen.hasMatch(), qPrintable(output + errors));
    QCOMPARE(screen.captured(1), platform);
    if (dpi > 0) {
        QCOMPARE(screen.captured(2).toInt(), dpi);
        QCOMPARE(screen.captured(3),
                 QStringLiteral("0,0 %1x%2").arg(screenWidth).arg(screenHeight - panelHeight));
    }
    qInfo().noquote() << "Rendered on" << platform << "at" << screen.captured(2) << "dpi with" << screen.captured(4)
                      << "into" << folder;

    QStringList clipped;
    for (const QString &line : errors.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("TEXT CLIPPED")) || line.startsWith(QLatin1String("WINDOW OUTSIDE SCREEN")))
            clipped << line;
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("\n") + clipped.join(QLatin1Char('\n'))));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QVERIFY2(run.exitCode() == 0, qPrintable(errors));
    // Every window the screenshot mode renders was checked and written.
    QStringList pictures;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("PICTURE ")))
            pictures << line.mid(8);
    }
    // Among them the Crossover page of the device type a new project comes
    // with (one output) showing its FIR target plot, and the text import of
    // a comma separated table at first open, before it reads, and after.
    for (const char *name : {"manager-window", "device-info", "designer-project-page", "designer-page-inputs",
                             "designer-signal-flow", "designer-text-import", "designer-csv-import-first-open",
                             "designer-csv-import-read", "designer-crossover-fir-one-output", "controller-main",
                             "configuration-crossover-targets", "designer-journey-crossover-targets",
                             "designer-journey-signal-flow"})
        QVERIFY2(pictures.contains(QLatin1String(name)), qPrintable(name + QStringLiteral(" missing: ") + pictures.join(QLatin1Char(' '))));
    for (const QString &name : qAsConst(pictures))
        QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + name + QStringLiteral(".png")), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestScreenshotRun)

#include "tst_screenshotrun.moc"
