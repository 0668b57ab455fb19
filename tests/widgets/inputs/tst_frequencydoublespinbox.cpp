/*
 * Checks a spin box for frequencies: the step it derives from its value, the text it shows with
 * and without the focus, and the moment typed text becomes its value. Qt Test runs init and
 * cleanup around each test function and each data row, so every run gets a new window with the box
 * and a line edit. Tests that depend on focus set the value first, then call showForm, which parks
 * the focus in the line edit so that the box starts unfocused. The step tables are tested directly
 * and through a plain QDoubleSpinBox, without that window.
 */
#include "frequencydoublespinbox.h"
#include "guitest.h"
#include "stepadaptation.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>

#include <limits>
#include <memory>

// QVariant has to know the pointer type, because it carries the "table" column from the data
// function to QFETCH.
Q_DECLARE_METATYPE(const StepTable *)

class TestFrequencyDoubleSpinBox : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void construction();
    void stepTables();
    void adaptSingleStepPicksFirstHigherBound_data();
    void adaptSingleStepPicksFirstHigherBound();
    void unfocusedText_data();
    void unfocusedText();
    void unfocusedTextFollowsTheLocale();
    void stepsGrowWithTheValue();
    void focusShowsPlainHertz();
    void typingAndEnter();
    void typedValueSurvivesFocusOut_data();
    void typedValueSurvivesFocusOut();
    void screenshots();

private:
    void showForm();

    std::unique_ptr<QWidget> m_window;
    FrequencyDoubleSpinBox *m_box = nullptr;
    QLineEdit *m_other = nullptr;
};

void TestFrequencyDoubleSpinBox::init()
{
    m_window = std::make_unique<QWidget>();
    // The layout belongs to the window, and addRow makes the box and the line edit children of the
    // window, so the window owns them all.
    auto *form = new QFormLayout(m_window.get());
    m_box = new FrequencyDoubleSpinBox;
    // setValue clamps to this range, so the upper limit must stay above 123456789, the largest
    // value the display rows set.
    m_box->setRange(10, 1e9);
    m_other = new QLineEdit;
    form->addRow(QStringLiteral("Band Cutoff Frequency"), m_box);
    form->addRow(QStringLiteral("Name"), m_other);
    m_window->resize(300, 70);
}

void TestFrequencyDoubleSpinBox::cleanup()
{
    // This deletes the box and the line edit too; both raw pointers are invalid until the next
    // init sets them.
    m_window.reset();
}

void TestFrequencyDoubleSpinBox::showForm()
{
    QVERIFY(GuiTest::showActive(m_window.get()));
    // The focus must be off the box before a test reads its text, since the unit shown depends on
    // it.
    m_other->setFocus();
    QTRY_VERIFY(m_other->hasFocus());
}

void TestFrequencyDoubleSpinBox::construction()
{
    FrequencyDoubleSpinBox box;
    QVERIFY(!box.keyboardTracking());
    QCOMPARE(box.decimals(), 0);
    QCOMPARE(box.suffix(), QStringLiteral(" Hz"));
    // Until the first value change the step is the base class's.
    QCOMPARE(box.singleStep(), 1.0);
}

void TestFrequencyDoubleSpinBox::stepTables()
{
    // Pairs let one QCOMPARE check the bounds, the steps and their order together.
    const auto pairs = [](const StepTable &table) {
        QList<QPair<double, double>> out;
        for (const StepTableEntry &entry : table)
            out.append({entry.upperBound, entry.step});
        return out;
    };
    // Both tables end with the largest double as bound, so a value beyond the other bounds still
    // finds an entry.
    const double last = std::numeric_limits<double>::max();
    QCOMPARE(pairs(frequencyStepTable),
             (QList<QPair<double, double>>{{100, 5}, {200, 10}, {500, 20}, {1000, 50}, {2000, 100},
                                           {5000, 200}, {10000, 500}, {last, 1000}}));
    QCOMPARE(pairs(fineStepTable),
             (QList<QPair<double, double>>{{1, 0.05}, {2, 0.1}, {5, 0.2}, {10, 0.5}, {20, 1},
                                           {50, 2}, {100, 5}, {200, 10}, {500, 20}, {last, 50}}));
}

void TestFrequencyDoubleSpinBox::adaptSingleStepPicksFirstHigherBound_data()
{
    QTest::addColumn<const StepTable *>("table");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("step");

    QTest::newRow("frequency 0") << &frequencyStepTable << 0.0 << 5.0;
    QTest::newRow("frequency 99") << &frequencyStepTable << 99.0 << 5.0;
    // Bounds are exclusive: 100 is not below 100, so the entry {200, 10} applies and the step is
    // 10, while 99 still gets 5.
    QTest::newRow("frequency 100 is on the next entry") << &frequencyStepTable << 100.0 << 10.0;
    QTest::newRow("frequency 999") << &frequencyStepTable << 999.0 << 50.0;
    QTest::newRow("frequency 1000") << &frequencyStepTable << 1000.0 << 100.0;
    QTest::newRow("frequency 9999") << &frequencyStepTable << 9999.0 << 500.0;
    QTest::newRow("frequency 12000") << &frequencyStepTable << 12000.0 << 1000.0;
    QTest::newRow("frequency 1e300") << &frequencyStepTable << 1e300 << 1000.0;
    QTest::newRow("fine 0.5") << &fineStepTable << 0.5 << 0.05;
    QTest::newRow("fine 1") << &fineStepTable << 1.0 << 0.1;
    QTest::newRow("fine 7") << &fineStepTable << 7.0 << 0.5;
    QTest::newRow("fine 499") << &fineStepTable << 499.0 << 20.0;
    QTest::newRow("fine 500") << &fineStepTable << 500.0 << 50.0;
}

void TestFrequencyDoubleSpinBox::adaptSingleStepPicksFirstHigherBound()
{
    QFETCH(const StepTable *, table);
    QFETCH(double, value);
    QFETCH(double, step);

    QDoubleSpinBox box;
    // The range must hold 1e300, or setValue would clamp it and the last frequency row would test
    // another value.
    box.setRange(-1e308, 1e308);
    box.setValue(value);
    // 123 is a step of neither table, so the comparison fails if adaptSingleStep leaves the step
    // as it was.
    box.setSingleStep(123);
    adaptSingleStep(&box, *table);
    QCOMPARE(box.singleStep(), step);
}

void TestFrequencyDoubleSpinBox::unfocusedText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("hertz") << 500.0 << "500 Hz";
    QTest::newRow("just below 1 kHz") << 999.0 << "999 Hz";
    QTest::newRow("1 kHz") << 1000.0 << "1 kHz";
    QTest::newRow("fractional kHz") << 1250.0 << "1.25 kHz";
    QTest::newRow("20 kHz") << 20000.0 << "20 kHz";
    // Kilohertz is the largest unit: a million hertz is not shown in megahertz.
    QTest::newRow("one million hertz") << 1e6 << "1000 kHz";
    // 1234567 Hz is 1234.567 kHz, which six significant digits round to 1234.57.
    QTest::newRow("six significant digits") << 1234567.0 << "1234.57 kHz";
    // 123456.789 kHz has six digits before the point already, so the decimals are rounded away.
    QTest::newRow("large value rounded") << 123456789.0 << "123457 kHz";
}

void TestFrequencyDoubleSpinBox::unfocusedText()
{
    QFETCH(double, value);
    // The window is not shown in this test, so the box has no focus and picks its unit by the
    // value.
    m_box->setValue(value);
    QTEST(m_box->text(), "text");
}

void TestFrequencyDoubleSpinBox::unfocusedTextFollowsTheLocale()
{
    // German swaps the marks: a comma before the decimals and a dot between thousands.
    m_box->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_box->setValue(1250);
    QCOMPARE(m_box->text(), QStringLiteral("1,25 kHz"));
    m_box->setValue(1234567);
    QCOMPARE(m_box->text(), QStringLiteral("1.234,57 kHz"));
}

void TestFrequencyDoubleSpinBox::stepsGrowWithTheValue()
{
    m_box->setValue(999);
    QCOMPARE(m_box->singleStep(), 50.0);
    QCOMPARE(m_box->text(), QStringLiteral("999 Hz"));
    // The step in force before the move is used: 999 + 50 = 1049. Only then does the new value,
    // now past 1000, raise the step to 100.
    m_box->stepUp();
    QCOMPARE(m_box->value(), 1049.0);
    QCOMPARE(m_box->singleStep(), 100.0);

    m_box->setValue(1000);
    QCOMPARE(m_box->singleStep(), 100.0);
    // From exactly 1000 the step is already 100, so one step down lands on 900, where the step
    // falls back to 50.
    m_box->stepDown();
    QCOMPARE(m_box->value(), 900.0);
    QCOMPARE(m_box->singleStep(), 50.0);
    QCOMPARE(m_box->text(), QStringLiteral("900 Hz"));
}

void TestFrequencyDoubleSpinBox::focusShowsPlainHertz()
{
    m_box->setValue(1250);
    showForm();
    QCOMPARE(m_box->text(), QStringLiteral("1.25 kHz"));

    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    QCOMPARE(m_box->text(), QStringLiteral("1250 Hz"));
    QCOMPARE(m_box->suffix(), QStringLiteral(" Hz"));

    m_other->setFocus();
    QTRY_VERIFY(!m_box->hasFocus());
    QCOMPARE(m_box->text(), QStringLiteral("1.25 kHz"));
    QCOMPARE(m_box->suffix(), QStringLiteral(" kHz"));
    // Gaining and losing the focus changes the unit of the display only; the value stays in hertz.
    QCOMPARE(m_box->value(), 1250.0);
}

void TestFrequencyDoubleSpinBox::typingAndEnter()
{
    m_box->setValue(500);
    showForm();
    QSignalSpy changed(m_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    // selectAll leaves the suffix out of the selection, so the typed digits replace just the
    // number.
    m_box->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1250"));
    // With keyboard tracking off, the values on the way (1, 12, 125) are not reported; Enter takes
    // the finished text.
    QCOMPARE(changed.count(), 0);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_box->value(), 1250.0);
    // Still being edited: plain hertz, and the step of the new value.
    QCOMPARE(m_box->text(), QStringLiteral("1250 Hz"));
    QCOMPARE(m_box->singleStep(), 100.0);

    m_other->setFocus();
    QTRY_COMPARE(m_box->text(), QStringLiteral("1.25 kHz"));
    // Enter has already taken the value, so leaving the box changes the unit shown without a
    // second signal.
    QCOMPARE(changed.count(), 1);
}

// The rows cover an unchanged unit and a change in each direction, as the suffix is rewritten on
// focus out in different ways. In "kHz to Hz", 800 typed over 2000 must give 800 Hz, neither the
// old 2000 nor 800 kHz.
void TestFrequencyDoubleSpinBox::typedValueSurvivesFocusOut_data()
{
    QTest::addColumn<double>("before");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("after");
    QTest::addColumn<QString>("text");

    QTest::newRow("kHz to kHz") << 1000.0 << "2500" << 2500.0 << "2.5 kHz";
    QTest::newRow("kHz to Hz") << 2000.0 << "800" << 800.0 << "800 Hz";
    QTest::newRow("Hz to kHz") << 500.0 << "12000" << 12000.0 << "12 kHz";
}

// Leaving the box must take the typed text before the unit of the display
// changes: a new suffix first would rewrite the text from the old value.
void TestFrequencyDoubleSpinBox::typedValueSurvivesFocusOut()
{
    QFETCH(double, before);
    QFETCH(QString, typed);
    QFETCH(double, after);

    m_box->setValue(before);
    showForm();
    QSignalSpy changed(m_box, QOverload<double>::of(&QDoubleSpinBox::valueChanged));
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    m_box->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), typed);

    m_other->setFocus();
    QTRY_VERIFY(!m_box->hasFocus());
    QCOMPARE(m_box->value(), after);
    QTEST(m_box->text(), "text");
    // A single signal with the final value shows that the old value was not set again in between.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toDouble(), after);
}

void TestFrequencyDoubleSpinBox::screenshots()
{
    // 1250 looks different in the two pictures: 1.25 kHz unfocused and 1250 Hz focused.
    m_box->setValue(1250);
    showForm();
    QVERIFY(!GuiTest::saveScreenshot(m_window.get(), QStringLiteral("frequencydoublespinbox-unfocused")).isEmpty());
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus());
    QVERIFY(!GuiTest::saveScreenshot(m_window.get(), QStringLiteral("frequencydoublespinbox-focused")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestFrequencyDoubleSpinBox)
#include "tst_frequencydoublespinbox.moc"
