/*
 * Tests the busy animation from its picture file up to the widget that plays it over a parent. The
 * first group reads the GIF frame by frame, compares it with the output of the drawing script and
 * follows the brightest dot round the circle. The second group puts an ExtendedBusyAnimation on a
 * parent, switches it with setBusy() and checks visibility, stacking, movie state and centring.
 * The shared initTestCase() sets up resources and plot style first. A last picture shows the
 * animation over an accordion of plots.
 */
#include "accordeonwidget.h"
#include "curveplot.h"
#include "extendedbusyanimation.h"
#include "frequencyscaledraw.h"
#include "guitest.h"
#include "plotstyle.h"
#include "widgetresources.h"

#include <qwt_scale_engine.h>

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>

namespace {

// The leading colon makes Qt read the file from the resources built into the program, not from
// disk.
const QString movieFile = QStringLiteral("://resources/busy.gif");

// The position is relative to the parent, as QWidget::pos() reports it. Integer division drops
// half pixels: a child 101 wide in a parent 400 wide sits at 299 / 2 = 149.
QPoint centredIn(const QWidget *parent, const QWidget *child)
{
    return QPoint((parent->width() - child->width()) / 2, (parent->height() - child->height()) / 2);
}

// Where dot k of the twelve sits in the 48-pixel picture (clockwise from the top).
QPoint dotCentre(int k)
{
    // Angles start at the top and grow clockwise, since y points down in a picture. With radius 16
    // round (24, 24), dot 0 is at (24, 8) and dot 3, a quarter turn on, at (40, 24).
    const double angle = 2 * M_PI * k / 12;
    return QPoint(int(24 + 16 * std::sin(angle)), int(24 - 16 * std::cos(angle)));
}

CurvePlot *frequencyPlot(const QString &yTitle, double lo, double hi)
{
    // Created without a parent; the accordion it is added to takes it into its widget tree.
    auto *plot = new CurvePlot(nullptr, QStringLiteral("frequency [Hz]"), yTitle);
    // The engine comes first, because setting it makes Qwt discard the axis's current scale
    // division.
    plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLogScaleEngine(10));
    plot->setAxisScale(QwtPlot::xBottom, 20, 20000);
    // Has to follow setAxisScale(), which marks the division as outdated and would let the engine
    // compute its own ticks at the next replot.
    plot->setAxisScaleDiv(QwtPlot::xBottom, frequencyScaleDiv());
    plot->setAxisScaleDraw(QwtPlot::xBottom, new FrequencyScaleDraw);
    plot->setAxisScale(QwtPlot::yLeft, lo, hi);
    // As the plot group's plots. Qwt's size hint counts the ticks of the
    // y axis, which a replot brings up to date: before the plot is laid out.
    plot->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    plot->replot();
    return plot;
}

} // namespace

class TestExtendedBusyAnimation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void movieFileIsALoopingGif();
    void scriptDrawsTheCommittedMovie();
    void headRunsClockwise();
    void framesOnDarkAndLight();
    void construction();
    void busyShowsCentredAndRuns();
    void staysCentredWhenTheParentResizes();
    void newExplanationRecentres();
    void screenshot();
};

void TestExtendedBusyAnimation::initTestCase()
{
    // QtTest runs initTestCase() once before the first test, so the resources are in place before
    // a frame is read and the style before a plot is built.
    initWidgetResources();
    setUpPlotStyle();
}

void TestExtendedBusyAnimation::movieFileIsALoopingGif()
{
    // Naming the format makes the reader treat the data as GIF instead of trying other formats.
    QImageReader reader(movieFile, "gif");
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
    QCOMPARE(reader.imageCount(), 12);
    QCOMPARE(reader.size(), QSize(48, 48));
    // For an animation, -1 is QImageReader's way of saying that it repeats forever.
    QCOMPARE(reader.loopCount(), -1);
    // Counts the frames by decoding them, so the 12 from imageCount() is confirmed by pictures
    // that can really be read. At 80 ms a frame, one turn takes 960 ms.
    int frames = 0;
    while (reader.canRead()) {
        const QImage frame = reader.read();
        QVERIFY2(!frame.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(frame.size(), QSize(48, 48));
        // The reader knows a frame's delay once it has read the frame.
        QCOMPARE(reader.nextImageDelay(), 80);
        ++frames;
    }
    QCOMPARE(frames, 12);
}

void TestExtendedBusyAnimation::scriptDrawsTheCommittedMovie()
{
    // The committed picture is the script's output, byte for byte: a change
    // to either shows up here until the other follows.
    QTemporaryDir dir;
    // The script writes into a temporary directory that is removed with dir, so the committed file
    // is never touched.
    QVERIFY(dir.isValid());
    const QString drawn = dir.filePath(QStringLiteral("busy.gif"));
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 {QStringLiteral(SORVANE_SOURCE_DIR "/scripts/draw_busy_gif.py"), drawn});
    // Also false if the interpreter could not be started. The limit of 30 seconds keeps a hanging
    // script from blocking the test run.
    QVERIFY(python.waitForFinished(30000));
    // The exit status is checked as well as the code, since the code means nothing after a crash.
    // The script's error output becomes the failure message.
    QVERIFY2(python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0,
             python.readAllStandardError().constData());
    QFile drawnFile(drawn);
    QFile movie(movieFile);
    QVERIFY(drawnFile.open(QIODevice::ReadOnly));
    QVERIFY(movie.open(QIODevice::ReadOnly));
    const QByteArray bytes = drawnFile.readAll();
    // Rules out that two empty files pass as equal in the comparison below.
    QVERIFY(bytes.startsWith("GIF89a"));
    QVERIFY(bytes == movie.readAll());
}

void TestExtendedBusyAnimation::headRunsClockwise()
{
    QImageReader reader(movieFile, "gif");
    for (int frame = 0; frame < 12; ++frame) {
        // Each read() moves on to the next frame, so the loop index is also the frame number. The
        // conversion gives the pixels an alpha channel whatever format the reader delivers.
        const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
        // Transparent between the dots and in the middle.
        QCOMPARE(qAlpha(image.pixel(24, 24)), 0);
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The head is the brightest dot; every dot is opaque at its centre.
        int brightest = -1;
        // Below any possible score, so dot 0 is always taken as the first candidate.
        int brightestValue = -1;
        for (int k = 0; k < 12; ++k) {
            const QColor c = image.pixelColor(dotCentre(k));
            QCOMPARE(c.alpha(), 255);
            // The score is the largest colour channel plus green; the head's colour 255, 172, 58
            // gives 255 + 172 = 427. On a tie the earlier dot stays.
            if (c.value() + c.green() > brightestValue) {
                brightestValue = c.value() + c.green();
                brightest = k;
            }
        }
        // In frame n the head must be at dot n. As the dots are numbered clockwise, this fixes
        // both the direction and the step of one dot a frame.
        QCOMPARE(brightest, frame);
        QCOMPARE(image.pixelColor(dotCentre(frame)), QColor(255, 172, 58));
    }
}

void TestExtendedBusyAnimation::framesOnDarkAndLight()
{
    // Every frame twice as large, over the plot group's dark panel and over
    // a light window: the one-bit transparency must look clean on both.
    QImageReader reader(movieFile, "gif");
    // Each cell is 96 pixels of picture plus a gap of 8, with one more gap at the end: 12 * 104 +
    // 8 = 1256 wide and 216 high.
    QImage sheet(12 * 104 + 8, 2 * 104 + 8, QImage::Format_RGB32);
    sheet.fill(QColor(239, 239, 239));
    QPainter painter(&sheet);
    // The dark part is 108 high, which puts its edge in the middle of the gap between the upper
    // row, ending at 103, and the lower row, starting at 112.
    painter.fillRect(0, 0, sheet.width(), 104 + 4, QColor(51, 43, 31));
    for (int frame = 0; frame < 12; ++frame) {
        // scaled() uses the fast transformation by default, which repeats pixels without smoothing
        // and so keeps the hard transparent edges visible.
        const QImage image = reader.read().scaled(96, 96);
        painter.drawImage(8 + frame * 104, 8, image);
        painter.drawImage(8 + frame * 104, 112, image);
    }
    // Painting has to be finished before the sheet is turned into a pixmap.
    painter.end();
    QLabel view;
    view.setPixmap(QPixmap::fromImage(sheet));
    view.resize(sheet.size());
    QVERIFY(!GuiTest::saveScreenshot(&view, QStringLiteral("busy-gif-frames")).isEmpty());
}

void TestExtendedBusyAnimation::construction()
{
    QWidget parent;
    // Created on the heap and owned by the parent, which deletes it when it goes out of scope; the
    // other tests do the same.
    auto *busy = new ExtendedBusyAnimation(movieFile, &parent);
    QVERIFY(busy->isHidden());
    QCOMPARE(busy->parentWidget(), &parent);
    QVERIFY(busy->movie()->isValid());
    QCOMPARE(busy->movie()->format(), QByteArray("gif"));
    QCOMPARE(busy->movie()->parent(), busy);
    // With this constraint the layout holds the widget at its size hint, so a longer explanation
    // widens it without a resize() by the caller.
    QCOMPARE(busy->layout()->sizeConstraint(), QLayout::SetFixedSize);
    const QList<QLabel *> labels = busy->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    // The explanation above the movie, which sits in the middle.
    QCOMPARE(busy->layout()->itemAt(0)->widget(), labels.at(0));
    QCOMPARE(busy->layout()->itemAt(1)->alignment(), Qt::AlignHCenter);
    QCOMPARE(labels.at(1)->movie(), busy->movie());
}

void TestExtendedBusyAnimation::busyShowsCentredAndRuns()
{
    QWidget parent;
    parent.resize(400, 300);
    auto *busy = new ExtendedBusyAnimation(movieFile, &parent);
    busy->setExplanation(QStringLiteral("Recomputing Graphs..."));
    // Created after the animation and therefore stacked above it until setBusy(true) raises the
    // animation.
    auto *sibling = new QWidget(&parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QVERIFY(!busy->isVisible());

    busy->setBusy(true);
    QVERIFY(busy->isVisible());
    // Qt keeps sibling widgets in stacking order, and raise() moves a widget to the end of the
    // parent's children, so the last child is the topmost.
    QCOMPARE(parent.children().last(), busy);
    QCOMPARE(busy->movie()->state(), QMovie::Running);
    QCOMPARE(busy->pos(), centredIn(&parent, busy));
    QVERIFY(busy->width() > 48 && busy->height() > 48);

    // The movie has to stop as well, or it would go on decoding frames nobody sees.
    busy->setBusy(false);
    QVERIFY(!busy->isVisible());
    QCOMPARE(busy->movie()->state(), QMovie::NotRunning);

    // Raised above what came later.
    sibling->raise();
    busy->setBusy(true);
    QCOMPARE(parent.children().last(), busy);
}

void TestExtendedBusyAnimation::staysCentredWhenTheParentResizes()
{
    QWidget parent;
    parent.resize(400, 300);
    auto *busy = new ExtendedBusyAnimation(movieFile, &parent);
    busy->setExplanation(QStringLiteral("Recomputing Graphs..."));
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    busy->setBusy(true);

    parent.resize(700, 500);
    // A window's new size may be confirmed by the window system later, so the test waits for it
    // before comparing positions.
    QTRY_COMPARE(parent.size(), QSize(700, 500));
    QCOMPARE(busy->pos(), centredIn(&parent, busy));

    // Hidden while the parent changes, centred again when it shows.
    busy->setBusy(false);
    // While hidden the animation may miss the change; what counts is that setBusy(true) computes
    // the position from the parent's current size.
    parent.resize(300, 260);
    QTRY_COMPARE(parent.size(), QSize(300, 260));
    busy->setBusy(true);
    QCOMPARE(busy->pos(), centredIn(&parent, busy));
}

void TestExtendedBusyAnimation::newExplanationRecentres()
{
    QWidget parent;
    parent.resize(600, 300);
    auto *busy = new ExtendedBusyAnimation(movieFile, &parent);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    busy->setExplanation(QStringLiteral("Busy"));
    busy->setBusy(true);
    const int narrow = busy->width();

    busy->setExplanation(QStringLiteral("Recomputing all the graphs of this input..."));
    QCOMPARE(busy->explanation(), QStringLiteral("Recomputing all the graphs of this input..."));
    // Checked without waiting: the new width and position must both be in place when
    // setExplanation() returns, so the animation does not jump after a delay.
    QVERIFY(busy->width() > narrow);
    QCOMPARE(busy->pos(), centredIn(&parent, busy));
}

void TestExtendedBusyAnimation::screenshot()
{
    // Three plots in an accordion, two of them open, under the busy animation
    // as the plot group shows it while curves are recomputed.
    QWidget group;
    // Large enough for two open plots, with room left for the one with stretch 1 to grow.
    group.resize(720, 600);
    auto *layout = new QVBoxLayout(&group);
    auto *accordion = new AccordeonWidget(&group);
    layout->addWidget(accordion);
    CurvePlot *amplitude = frequencyPlot(QStringLiteral("SPL [dB]"), 60, 120);
    CurvePlot *phase = frequencyPlot(QStringLiteral("phase [°]"), -180, 180);
    CurvePlot *delay = frequencyPlot(QStringLiteral("group delay [ms]"), 0, 10);
    accordion->addItem(amplitude, QStringLiteral("Amplitude"), 1);
    accordion->addItem(phase, QStringLiteral("Phase"), 0);
    accordion->addItem(delay, QStringLiteral("Group Delay"), 0);
    // Collapsed through its content widget, which is how a caller that holds the plots and not the
    // sections addresses them.
    accordion->setExpanded(phase, false);

    auto *busy = new ExtendedBusyAnimation(movieFile, &group);
    busy->setExplanation(QStringLiteral("Recomputing Graphs..."));
    busy->setAutoFillBackground(true);
    // The background has an alpha of 180 out of 255, about 71 percent, so the plots stay visible
    // beneath it. The labels are made transparent, or they would paint that background a second
    // time.
    busy->setStyleSheet(QStringLiteral("QWidget {background: rgba(51,43,31,180);border-radius: 2;}"
                                       "QLabel {color: rgb(242, 240, 237);background: transparent;}"));
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    // Called after the group is shown, when its final size is known for the centring.
    busy->setBusy(true);
    QVERIFY(amplitude->isVisible() && delay->isVisible() && !phase->isVisible());
    // Amplitude has stretch 1 and delay 0, so the spare height goes to the amplitude plot although
    // both are open.
    QVERIFY(amplitude->height() > delay->height());
    QVERIFY(!GuiTest::saveScreenshot(&group, QStringLiteral("accordion-with-busy-animation")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestExtendedBusyAnimation)
#include "tst_extendedbusyanimation.moc"
