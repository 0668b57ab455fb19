/*
 * Compares the box texts of the pre-FIR delay and limiter threshold editors with answers worked
 * out by a Python script. cases() feeds both sides: initTestCase() sends its input lines to the
 * script in a single run and files the answers in m_expected, then unitBoxes() replays each line
 * on a fresh editor. The input line is both the request and the lookup key, so its wording and
 * field order have to suit the script as well as the parser in unitBoxes().
 */
#include "guitest.h"
#include "limiterthresholdcomponent.h"
#include "prefirdelaycomponent.h"
#include "pythontool.h"

#include <QAbstractSpinBox>
#include <QApplication>

// The unit boxes of the two value editors against the conversion formulas,
// computed independently by data/unitviews.py.
class TestUnitViews : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unitBoxes_data();
    void unitBoxes();

private:
    struct Case
    {
        const char *name;
        // Fields split by single spaces: delay, count and an optional minimum and maximum; or
        // threshold, watts, impedance, rms or peak, minimum and maximum.
        QString input; // a line of unitviews.py
    };
    static const QVector<Case> &cases();
    QHash<QString, QString> m_expected;
};

const QVector<TestUnitViews::Case> &TestUnitViews::cases()
{
    static const QVector<Case> list = {
        {"48 samples", "delay 48 0 65534"},
        {"100 samples", "delay 100 0 65534"},
        {"zero samples", "delay 0 0 65534"},
        {"odd count toward zero", "delay 7 0 65534"},
        {"negative odd count toward zero", "delay -7 -100 100"},
        {"the element's maximum", "delay 65534 0 65534"},
        {"beyond the maximum", "delay 70000 0 65534"},
        {"odd lower bound", "delay -100 -99 100"},
        {"a second", "delay 48000 0 65534"},
        {"before a range is set", "delay 65534"},
        {"100 W into 8 ohm, RMS", "threshold 100 8 rms 1 65000"},
        {"100 W into 8 ohm, peak", "threshold 100 8 peak 1 65000"},
        {"0 W", "threshold 0 8 rms 0 65000"},
        {"0 W, peak", "threshold 0 8 peak 0 65000"},
        {"impedance not set", "threshold 100 999999 rms 1 65000"},
        {"impedance not set, peak", "threshold 100 999999 peak 1 65000"},
        {"65000 W into 2 ohm, peak", "threshold 65000 2 peak 1 65000"},
        {"1 W into 600 ohm", "threshold 1 600 rms 1 65000"},
        {"fraction of a watt", "threshold 2.5 4 rms 1 65000"},
        {"below the range", "threshold 0 8 rms 1 65000"},
        {"zero impedance", "threshold 500 0 peak 1 65000"},
        {"negative impedance", "threshold 500 -8 rms 1 65000"},
    };
    return list;
}

void TestUnitViews::initTestCase()
{
    QByteArray input;
    for (const Case &c : cases())
        input += c.input.toUtf8() + '\n';
    const QStringList lines = QString::fromUtf8(
        runPython({QStringLiteral(SORVANE_TEST_DATA_DIR "/unitviews.py")}, input)).split(QLatin1Char('\n'));
    // With a newline after each answer, 22 answers split into 23 parts, the last one empty. Asking
    // for more parts than cases stops the run before lines.at(i) could go past the end.
    QVERIFY2(lines.size() > cases().size(), "unitviews.py gave no answer");
    // Answers are matched by position, so the script has to keep the order of the input.
    for (int i = 0; i < cases().size(); ++i)
        m_expected.insert(cases().at(i).input, lines.at(i));
}

void TestUnitViews::unitBoxes_data()
{
    QTest::addColumn<QString>("input");
    for (const Case &c : cases())
        QTest::newRow(c.name) << c.input;
}

void TestUnitViews::unitBoxes()
{
    QFETCH(QString, input);
    const QStringList fields = input.split(QLatin1Char(' '));
    QStringList shown;
    if (fields.at(0) == QLatin1String("delay")) {
        PreFirDelayComponent editor;
        // "delay 65534" has only two fields and skips setRange(), which tests the editor with its
        // starting limits.
        if (fields.size() == 4)
            editor.setRange(fields.at(2).toDouble(), fields.at(3).toDouble());
        editor.setValue(fields.at(1).toInt());
        for (const char *name : {"delaySamplesBox", "delayMsBox", "delayMmBox", "delayFtBox"})
            shown << editor.findChild<QAbstractSpinBox *>(QLatin1String(name))->text();
    } else {
        LimiterThresholdComponent editor;
        editor.setRange(fields.at(4).toDouble(), fields.at(5).toDouble());
        editor.setImpedance(fields.at(2).toDouble());
        editor.setVoltageMode(fields.at(3) == QLatin1String("peak") ? LimiterThresholdComponent::Peak
                                                                     : LimiterThresholdComponent::Rms);
        editor.setValue(fields.at(1).toDouble());
        for (const char *name : {"wattBox", "voltBox", "dbuBox"})
            shown << editor.findChild<QAbstractSpinBox *>(QLatin1String(name))->text();
    }
    // An input without an answer gives an empty string here, which cannot match, since the shown
    // texts are joined by bars.
    QCOMPARE(shown.join(QLatin1Char('|')), m_expected.value(input));
}

SORVANE_GUITEST_MAIN(TestUnitViews)
#include "tst_unitviews.moc"
