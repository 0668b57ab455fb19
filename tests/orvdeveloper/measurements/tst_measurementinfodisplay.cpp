// The measurement information frame over the project's measurement list in
// a real working project: the flat row, the sampling and microphone
// warnings, the voltage box writing through and following other frames;
// pictures of the check and both warnings.
#include "defaultflatmeasurementlistmodel.h"
#include "guitest.h"
#include "measurementinfodisplay.h"
#include "measurementpeer.h"
#include "sqltestsupport.h"
#include "stylesheet.h"
#include "workingproject.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalSpy>

namespace {

// Held as paths, not as pixmaps: a QPixmap needs the running application object, which does not
// exist yet when these constants are set up.
const QString block = QStringLiteral("://resources/mono/block32.png");
const QString warning = QStringLiteral("://resources/mono/warning32.png");
const QString check = QStringLiteral("://resources/mono/check32.png");
// Compared word for word, line breaks included. The 48.0 kHz and 8193 samples are the preset a new
// project has here, since no test sets one; the woofer matches it, the other two measurements each
// miss one of the values.
const QString samplingTip = QStringLiteral("The sampling data of this measurement do not match\nthe current preset "
                                           "(48.0 kHz, 8193 samples).\nIt will be interpolated for FIR calculation.");
const QString distanceTip = QStringLiteral("The detected offset is smaller than\nthe specified microphone distance.");

} // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so a voltage
// written in one test never reaches the next. The frames are locals built over the project's model
// and are gone before cleanup() deletes the project.
class TestMeasurementInfoDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void flatRowShowsDashes();
    void samplingWarning_data();
    void samplingWarning();
    void microphoneDistance_data();
    void microphoneDistance();
    void voltageWritesThroughAndFollows();
    void loadingWritesNothing();
    void pictures();

private:
    int addMeasurement(const QString &name, double rate, int points, int delay);
    // Looks the label up by its object name in the form. A name changed there has to change here
    // too, since findChild returns null for an unknown one.
    QLabel *label(const MeasurementInfoDisplay &frame, const char *name) const
    {
        return frame.findChild<QLabel *>(QLatin1String(name));
    }
    QDoubleSpinBox *voltageBox(const MeasurementInfoDisplay &frame) const
    {
        return frame.findChild<QDoubleSpinBox *>(QStringLiteral("voltageBox"));
    }
    // Compares pixels, not paths. The null check matters because a missing resource and a label
    // without a pixmap both give null images, which compare equal and would pass.
    static bool shows(const QLabel *icon, const QString &picture)
    {
        const QImage expected = QPixmap(picture).toImage();
        return !expected.isNull() && icon->pixmap(Qt::ReturnByValue).toImage() == expected;
    }
    // Usable only between init() and cleanup(), while m_project is set.
    DefaultFlatMeasurementListModel *model() const { return m_project->db()->measurementListModel(); }

    std::unique_ptr<WorkingProject> m_project;
    int m_woofer = -1;   // rows: 48 kHz, 8193 points, impulse at 154 samples (3.2 ms)
    int m_tweeter = -1;  // 44.1 kHz
    int m_short = -1;    // 4097 points
};

void TestMeasurementInfoDisplay::init()
{
    m_project = std::make_unique<WorkingProject>();
    QVERIFY(m_project->isValid());
    m_woofer = addMeasurement(QStringLiteral("Woofer"), 48000.0, 8193, 154);
    m_tweeter = addMeasurement(QStringLiteral("Tweeter"), 44100.0, 8193, 30);
    m_short = addMeasurement(QStringLiteral("Short"), 48000.0, 4097, 30);
    // Pins the rows to 1, 2 and 3, with the flat row at 0. samplingWarning_data() relies on this
    // with its literal row numbers.
    QCOMPARE(m_short, 3);
}

void TestMeasurementInfoDisplay::cleanup()
{
    m_project.reset();
}

int TestMeasurementInfoDisplay::addMeasurement(const QString &name, double rate, int points, int delay)
{
    // The delay counts samples, so its time depends on the rate: 30 samples are about 0.68 ms at
    // 44.1 kHz and 0.63 ms at 48 kHz.
    return model()->importCurve(name, {MeasurementPeer::delayedResponse(points, delay),
                                       ZevAlgo::SamplingMetaData(rate, points)});
}

void TestMeasurementInfoDisplay::form()
{
    MeasurementInfoDisplay frame(model());
    QCOMPARE(frame.size(), QSize(331, 66));
    QCOMPARE(frame.frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(label(frame, "label")->text(), QStringLiteral("Sampling Rate:"));
    QCOMPARE(label(frame, "label_2")->text(), QStringLiteral("Samples:"));
    QCOMPARE(label(frame, "label_3")->text(), QStringLiteral("Impulse Centre:"));
    QCOMPARE(label(frame, "label_4")->text(), QStringLiteral("Impulse Start:"));
    QCOMPARE(label(frame, "label_5")->text(), QStringLiteral("Voltage:"));
    QCOMPARE(label(frame, "samplingRateLabel")->text(), QStringLiteral("- kHz"));
    QVERIFY(shows(label(frame, "statusIcon"), block));
    QDoubleSpinBox *box = voltageBox(frame);
    QCOMPARE(box->suffix(), QStringLiteral(" V"));
    QCOMPARE(box->minimum(), 0.01);
    QCOMPARE(box->singleStep(), 0.1);
    QCOMPARE(box->value(), 1.0);
    // Without keyboard tracking, typing 12.5 reports one value when editing ends instead of 1, 12
    // and 12.5 on the way, each of which would be written through.
    QVERIFY(!box->keyboardTracking());
    QCOMPARE(frame.measurementId(), 0);
    // If these pictures were alike, the icon checks in the other tests would prove nothing.
    QVERIFY(QPixmap(block).toImage() != QPixmap(check).toImage());
    QVERIFY(QPixmap(warning).toImage() != QPixmap(check).toImage());
}

void TestMeasurementInfoDisplay::flatRowShowsDashes()
{
    MeasurementInfoDisplay frame(model());
    // Starts from a real measurement so that the flat row has something to clear and an enabled
    // box to disable.
    frame.setMeasurementRow(m_woofer);
    QVERIFY(voltageBox(frame)->isEnabled());
    QCOMPARE(voltageBox(frame)->value(), 2.83);

    frame.setMeasurementRow(0);
    QCOMPARE(frame.measurementId(), 0);
    QCOMPARE(label(frame, "offsetLabel")->text(), QStringLiteral("- ms"));
    QCOMPARE(label(frame, "impulseStartLabel")->text(), QStringLiteral("- ms"));
    QCOMPARE(label(frame, "samplesLabel")->text(), QStringLiteral("-"));
    QCOMPARE(label(frame, "samplingRateLabel")->text(), QStringLiteral("- kHz"));
    QVERIFY(shows(label(frame, "statusIcon"), block));
    QCOMPARE(label(frame, "statusIcon")->toolTip(), QString());
    QVERIFY(!voltageBox(frame)->isEnabled());
    // 0.01 is the box's minimum, the lowest value it can show.
    QCOMPARE(voltageBox(frame)->value(), 0.01);

    // A negative row (an emptied combo box) changes nothing.
    frame.setMeasurementRow(-1);
    QCOMPARE(frame.measurementId(), 0);
    frame.setMeasurementRow(m_tweeter);
    QVERIFY(voltageBox(frame)->isEnabled());
    QCOMPARE(voltageBox(frame)->value(), 2.83);
    frame.setMeasurementRow(-1);
    // The id still belongs to the tweeter, so the negative row did not fall back to the flat one.
    QCOMPARE(frame.measurementId(), model()->data(model()->index(m_tweeter, 0)).toInt());
}

void TestMeasurementInfoDisplay::samplingWarning_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("samples");
    // Literal rows, because Qt Test calls the data function before init() has filled the row
    // members.
    QTest::newRow("44.1 kHz") << 2 << "44.1 kHz" << "8193";
    QTest::newRow("4097 points") << 3 << "48.0 kHz" << "4097";
}

void TestMeasurementInfoDisplay::samplingWarning()
{
    QFETCH(int, row);
    QFETCH(QString, rate);
    QFETCH(QString, samples);
    MeasurementInfoDisplay frame(model());
    frame.setMeasurementRow(row);
    QCOMPARE(label(frame, "samplingRateLabel")->text(), rate);
    QCOMPARE(label(frame, "samplesLabel")->text(), samples);
    QVERIFY(shows(label(frame, "statusIcon"), warning));
    QCOMPARE(label(frame, "statusIcon")->toolTip(), samplingTip);
    // The sampling outranks the distance.
    frame.setMeasurementDistance(100.0);
    // Both measurements start well under 1 ms, so 100 ms would call for the distance warning as
    // well; the tip must stay the sampling one.
    QCOMPARE(label(frame, "statusIcon")->toolTip(), samplingTip);
}

void TestMeasurementInfoDisplay::microphoneDistance_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<bool>("warns");
    QTest::newRow("3.0 ms: check") << 3.0 << false;
    // 154 / 48 is about 3.208 ms, which the label rounds to 3.2. A distance equal to the start
    // does not warn yet, only a larger one does.
    QTest::newRow("at the impulse start: check") << 154 / 48.0 << false;
    QTest::newRow("3.5 ms: warning") << 3.5 << true;
}

void TestMeasurementInfoDisplay::microphoneDistance()
{
    QFETCH(double, distance);
    QFETCH(bool, warns);
    MeasurementInfoDisplay frame(model());
    frame.setMeasurementRow(m_woofer);
    const int id = frame.measurementId();
    QCOMPARE(label(frame, "impulseStartLabel")->text(), QStringLiteral("3.2 ms"));
    QCOMPARE(label(frame, "offsetLabel")->text(), QString::number(model()->offsetMsForId(id), 'f', 1) + " ms");
    // Compares the unrounded centre, as both labels show just one decimal.
    QVERIFY(model()->offsetMsForId(id) > 3.2);
    QCOMPARE(label(frame, "samplingRateLabel")->text(), QStringLiteral("48.0 kHz"));
    QCOMPARE(label(frame, "samplesLabel")->text(), QStringLiteral("8193"));
    // The check shows before any distance is set, so a later warning comes from the distance
    // alone.
    QVERIFY(shows(label(frame, "statusIcon"), check));

    frame.setMeasurementDistance(distance);
    QCOMPARE(frame.measurementDistance(), distance);
    QVERIFY(shows(label(frame, "statusIcon"), warns ? warning : check));
    QCOMPARE(label(frame, "statusIcon")->toolTip(), warns ? distanceTip : QString());
}

void TestMeasurementInfoDisplay::voltageWritesThroughAndFollows()
{
    MeasurementInfoDisplay first(model());
    MeasurementInfoDisplay second(model());
    MeasurementInfoDisplay other(model());
    first.setMeasurementRow(m_woofer);
    second.setMeasurementRow(m_woofer);
    other.setMeasurementRow(m_tweeter);
    const int id = first.measurementId();
    // Attached after the rows are set, so that only the edit below is counted.
    QSignalSpy changes(model(), &MeasurementListModel::measurementVoltageChanged);
    SqlTest::StatementCounter statements(m_project->db()->database());
    QVERIFY(statements.isAttached());

    voltageBox(first)->setValue(4.5);
    // The second frame's box changes too, but following must not write again: one signal here and
    // one UPDATE below.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(voltageBox(second)->value(), 4.5);
    QCOMPARE(voltageBox(other)->value(), 2.83);
    QCOMPARE(statements.statements().filter(QStringLiteral("UPDATE")).size(), 1);
    // Reads the stored value with its own query, not through the model that has just taken the
    // edit.
    QCOMPARE(SqlTest::selectRows(m_project->db()->databaseName(),
                                 QStringLiteral("SELECT measurement_voltage AS v FROM measurements WHERE id=%1;").arg(id),
                                 {QStringLiteral("v")}),
             QStringList{"4.5"});

    // The flat row writes nothing.
    first.setMeasurementRow(0);
    // A disabled box stops the user but not setValue(), which still signals the change, so the
    // frame itself has to hold back the write.
    voltageBox(first)->setValue(7.0);
    QCOMPARE(changes.count(), 1);
}

void TestMeasurementInfoDisplay::loadingWritesNothing()
{
    MeasurementInfoDisplay frame(model());
    SqlTest::StatementCounter statements(m_project->db()->database());
    QSignalSpy changes(model(), &MeasurementListModel::measurementVoltageChanged);
    // The box really changes on the way, from 1.0 to 2.83, to 0.01 on the flat row and back to
    // 2.83, so a load mistaken for an edit would show up as a write.
    for (int row : {m_woofer, 0, m_tweeter, m_short, m_woofer})
        frame.setMeasurementRow(row);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(statements.statements().filter(QStringLiteral("UPDATE")), QStringList());
}

void TestMeasurementInfoDisplay::pictures()
{
    MeasurementInfoDisplay frame(model());
    frame.setStyleSheet(loadStyleSheet());
    frame.setMeasurementRow(m_woofer);
    frame.setMeasurementDistance(3.0);
    QVERIFY(GuiTest::showActive(&frame));
    QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("measurementinfodisplay-check")).isEmpty());
    frame.setMeasurementDistance(3.5);
    QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("measurementinfodisplay-distance")).isEmpty());
    // The distance is still 3.5 ms, beyond the tweeter's start, so this picture also depends on
    // the sampling warning taking precedence.
    frame.setMeasurementRow(m_tweeter);
    QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("measurementinfodisplay-sampling")).isEmpty());
    frame.setMeasurementRow(0);
    QVERIFY(!GuiTest::saveScreenshot(&frame, QStringLiteral("measurementinfodisplay-flat")).isEmpty());
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file, not in a header.
SORVANE_GUITEST_MAIN(TestMeasurementInfoDisplay)
#include "tst_measurementinfodisplay.moc"
