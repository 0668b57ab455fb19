/*
 * Tests the delay editor from three sides: its freshly built form, values set through its
 * interface, and numbers typed into its boxes. The delay is kept as an even count of samples, and
 * the millisecond, millimetre and foot boxes show that count converted. Each test and each data
 * row gets a new editor from init, finds the boxes by object name and mostly watches valueChanged,
 * which must carry the corrected count and come once for a change. Tests that type must show the
 * editor first, because the keys go to the widget that has the focus.
 */
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "delayeditor.h"
#include "guitest.h"

#include <QApplication>
#include <QHBoxLayout>

#include <memory>

class TestDelayEditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void setValueShowsEveryUnit_data();
    void setValueShowsEveryUnit();
    void setValueEmitsOnlyOnChange();
    void rangeReachesOneAboveTheMaximum();
    void shrinkingTheRangeReshowsTheUnits();
    void typedOddCountEmitsTheShownCount_data();
    void typedOddCountEmitsTheShownCount();
    void typedUnitSetsTheSamples_data();
    void typedUnitSetsTheSamples();
    void unitBoxesEditableAndVisible();
    void screenshot();

private:
    CautiousSpinBox *samplesBox() const;
    CautiousDoubleSpinBox *unitBox(const char *name) const;
    void showEditor();
    void typeInto(QAbstractSpinBox *box, const QString &text);

    std::unique_ptr<DelayEditor> m_editor;
};

void TestDelayEditor::init()
{
    m_editor = std::make_unique<DelayEditor>();
}

void TestDelayEditor::cleanup()
{
    m_editor.reset();
}

CautiousSpinBox *TestDelayEditor::samplesBox() const
{
    // The lookup goes by object name, so renaming a box breaks it. A missing box ends the whole
    // run through qFatal, because QVERIFY returns without a value and cannot be used in a function
    // that returns a pointer.
    auto *box = m_editor->findChild<CautiousSpinBox *>(QStringLiteral("delaySamplesBox"));
    if (!box)
        qFatal("no samples box");
    return box;
}

CautiousDoubleSpinBox *TestDelayEditor::unitBox(const char *name) const
{
    auto *box = m_editor->findChild<CautiousDoubleSpinBox *>(QLatin1String(name));
    if (!box)
        qFatal("no unit box %s", name);
    return box;
}

void TestDelayEditor::showEditor()
{
    m_editor->resize(360, 28);
    // A failed QVERIFY leaves only this helper; the calling test still goes on.
    QVERIFY(GuiTest::showActive(m_editor.get()));
}

void TestDelayEditor::typeInto(QAbstractSpinBox *box, const QString &text)
{
    // Focus needs an active window, so showEditor must have run. selectAll leaves out the suffix,
    // so the typed text replaces the number alone, and Enter commits it.
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
}

void TestDelayEditor::form()
{
    QCOMPARE(m_editor->objectName(), QStringLiteral("DelayEditor"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(m_editor->size(), QSize(311, 28));

    auto *layout = qobject_cast<QHBoxLayout *>(m_editor->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout_2"));
    QCOMPARE(layout->spacing(), 2);
    QCOMPARE(layout->contentsMargins(), QMargins());
    QCOMPARE(layout->count(), 4);
    const QStringList order{"delaySamplesBox", "delayMsBox", "delayMmBox", "delayFtBox"};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(layout->itemAt(i)->widget()->objectName(), order.at(i));

    CautiousSpinBox *samples = samplesBox();
    QCOMPARE(samples->suffix(), QStringLiteral(" smp"));
    QCOMPARE(samples->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(samples->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(samples->minimumSize(), QSize(70, 0));
    QVERIFY(!samples->isReadOnly());
    // Without keyboard tracking, typing 1000 reports one value at the end instead of 1, 10, 100
    // and 1000 in turn.
    QVERIFY(!samples->keyboardTracking());
    // A step of 2 keeps an even count even when the arrows are used.
    QCOMPARE(samples->singleStep(), 2);

    struct Unit
    {
        const char *name;
        const char *suffix;
        int decimals;
    };
    for (const Unit &unit : {Unit{"delayMsBox", " ms", 2}, Unit{"delayMmBox", " mm", 0},
                             Unit{"delayFtBox", " ft", 2}}) {
        CautiousDoubleSpinBox *box = unitBox(unit.name);
        QCOMPARE(box->suffix(), QLatin1String(unit.suffix));
        QCOMPARE(box->decimals(), unit.decimals);
        QCOMPARE(box->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(!box->keyboardTracking());
    }
    QCOMPARE(unitBox("delayMsBox")->singleStep(), 0.1);
    // This limit holds before a range is set; a range up to 9548 samples raises it to 68342 mm.
    QCOMPARE(unitBox("delayMmBox")->maximum(), 1000.0);
}

void TestDelayEditor::setValueShowsEveryUnit_data()
{
    // The minimum is a column because the negative row needs a range that reaches below zero; with
    // a minimum of 0 its value could not be shown.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("ms");
    QTest::addColumn<double>("mm");
    QTest::addColumn<double>("ft");

    // The units follow from the corrected count, not from the given one: at 48 samples per
    // millisecond, 1000 / 48 is 20.83 ms.
    QTest::newRow("odd count made even") << 0.0 << QVariant(1001) << 1000 << 20.83 << 7158.0 << 23.48;
    // Cutting off the fraction instead of rounding would give 7 and then 6, not 8.
    QTest::newRow("double rounded, then even") << 0.0 << QVariant(7.6) << 8 << 0.17 << 57.0 << 0.19;
    QTest::newRow("zero") << 0.0 << QVariant(0) << 0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("the maximum") << 0.0 << QVariant(9548) << 9548 << 198.92 << 68342.0 << 224.22;
    // Going down to the next even count would give -10 here; the expected result is -8.
    QTest::newRow("negative odd count toward zero")
        << -100.0 << QVariant(-9) << -8 << -0.17 << -57.0 << -0.19;
}

void TestDelayEditor::setValueShowsEveryUnit()
{
    QFETCH(double, minimum);
    QFETCH(QVariant, value);
    QFETCH(int, samples);

    // The range has to come first, since a value is limited by the range in force when it is set.
    m_editor->setRange(minimum, 9548);
    m_editor->setValue(value);
    QCOMPARE(samplesBox()->value(), samples);
    QCOMPARE(m_editor->value(), double(samples));
    // QTEST compares with the column of that name in the current row, so these three columns need
    // no QFETCH.
    QTEST(unitBox("delayMsBox")->value(), "ms");
    QTEST(unitBox("delayMmBox")->value(), "mm");
    QTEST(unitBox("delayFtBox")->value(), "ft");
}

void TestDelayEditor::setValueEmitsOnlyOnChange()
{
    m_editor->setRange(0, 9548);
    QSignalSpy changed(m_editor.get(), &AbstractPresetValueEditor::valueChanged);
    m_editor->setValue(1001);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(1000));
    // Two QVariants holding an int and a double of the same number compare equal, so the type
    // needs a check of its own.
    QCOMPARE(changed.at(0).at(0).userType(), int(QMetaType::Int));

    // 1000 is already shown and 1001 is corrected to it, so neither call changes the count.
    m_editor->setValue(1000);
    m_editor->setValue(1001);
    QCOMPARE(changed.count(), 1);
}

void TestDelayEditor::rangeReachesOneAboveTheMaximum()
{
    m_editor->setRange(0, 9548);
    QCOMPARE(samplesBox()->minimum(), 0);
    // The box takes one more than the maximum, so 9549 can be entered and is then corrected to the
    // even 9548.
    QCOMPARE(samplesBox()->maximum(), 9549);
    // The unit boxes stop at the values of 9548 samples.
    QCOMPARE(unitBox("delayMsBox")->maximum(), 198.92);
    QCOMPARE(unitBox("delayMmBox")->maximum(), 68342.0);
    QCOMPARE(unitBox("delayFtBox")->maximum(), 224.22);
    QCOMPARE(unitBox("delayMsBox")->minimum(), 0.0);

    // Beyond the range: the box stops at 9549, which is made even.
    QSignalSpy changed(m_editor.get(), &AbstractPresetValueEditor::valueChanged);
    m_editor->setValue(20000);
    QCOMPARE(samplesBox()->value(), 9548);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(9548));
    QCOMPARE(unitBox("delayMsBox")->value(), 198.92);
}

void TestDelayEditor::shrinkingTheRangeReshowsTheUnits()
{
    m_editor->setRange(0, 9548);
    m_editor->setValue(1000);
    QSignalSpy changed(m_editor.get(), &AbstractPresetValueEditor::valueChanged);
    // The box now ends at 501, one above the new maximum. The old 1000 is therefore cut to an odd
    // count that still has to be made even, and only the final 500 may be reported.
    m_editor->setRange(0, 500);
    QCOMPARE(samplesBox()->value(), 500);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(500));
    QCOMPARE(unitBox("delayMsBox")->value(), 10.42);
    QCOMPARE(unitBox("delayMmBox")->value(), 3579.0);
    QCOMPARE(unitBox("delayFtBox")->value(), 11.74);
}

void TestDelayEditor::typedOddCountEmitsTheShownCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("ms");
    QTest::addColumn<double>("mm");

    QTest::newRow("odd count") << "9" << 8 << 0.17 << 57.0;
    QTest::newRow("one above the maximum") << "9549" << 9548 << 198.92 << 68342.0;
    QTest::newRow("even count") << "1000" << 1000 << 20.83 << 7158.0;
}

// The preset must receive the count that the samples box finally shows, once:
// the odd count typed by the user must not be emitted after its correction.
void TestDelayEditor::typedOddCountEmitsTheShownCount()
{
    QFETCH(int, samples);
    QFETCH(QString, typed);

    m_editor->setRange(0, 9548);
    // The start of 2 differs from the result of each row, so each row must produce a signal.
    m_editor->setValue(2);
    showEditor();
    QSignalSpy changed(m_editor.get(), &AbstractPresetValueEditor::valueChanged);
    typeInto(samplesBox(), typed);

    QCOMPARE(samplesBox()->value(), samples);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(samples));
    QTEST(unitBox("delayMsBox")->value(), "ms");
    QTEST(unitBox("delayMmBox")->value(), "mm");
}

void TestDelayEditor::typedUnitSetsTheSamples_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("samples");
    QTest::addColumn<double>("ms");
    QTest::addColumn<double>("mm");
    QTest::addColumn<double>("ft");

    QTest::newRow("1 ms") << "delayMsBox" << "1" << 48 << 1.0 << 344.0 << 1.13;
    // One sample is about 7.16 mm, so 1000 mm comes to 139.7 samples and becomes 140. The box that
    // was typed into is then rewritten too, to the 1002 mm of 140 samples.
    QTest::newRow("1000 mm") << "delayMmBox" << "1000" << 140 << 2.92 << 1002.0 << 3.29;
    QTest::newRow("3.28 ft") << "delayFtBox" << "3.28" << 140 << 2.92 << 1002.0 << 3.29;
}

void TestDelayEditor::typedUnitSetsTheSamples()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(int, samples);

    m_editor->setRange(0, 9548);
    // The unit boxes start read-only and would ignore the typed keys without this call.
    m_editor->setUnitBoxesEditable(true);
    showEditor();
    QSignalSpy changed(m_editor.get(), &AbstractPresetValueEditor::valueChanged);
    typeInto(unitBox(qPrintable(box)), typed);

    QCOMPARE(samplesBox()->value(), samples);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0), QVariant(samples));
    QTEST(unitBox("delayMsBox")->value(), "ms");
    QTEST(unitBox("delayMmBox")->value(), "mm");
    QTEST(unitBox("delayFtBox")->value(), "ft");
}

void TestDelayEditor::unitBoxesEditableAndVisible()
{
    m_editor->setUnitBoxesEditable(true);
    for (const char *name : {"delayMsBox", "delayMmBox", "delayFtBox"}) {
        QVERIFY2(!unitBox(name)->isReadOnly(), name);
        QCOMPARE(unitBox(name)->buttonSymbols(), QAbstractSpinBox::UpDownArrows);
    }
    m_editor->setUnitBoxesEditable(false);
    for (const char *name : {"delayMsBox", "delayMmBox", "delayFtBox"}) {
        QVERIFY2(unitBox(name)->isReadOnly(), name);
        QCOMPARE(unitBox(name)->buttonSymbols(), QAbstractSpinBox::NoButtons);
    }

    // The flags stand for the ms, mm and ft boxes in this order; the samples box has no flag and
    // stays visible.
    m_editor->setUnitBoxesVisible(true, false, true);
    // The editor itself is not shown in this test, so isVisible would be false for each box;
    // isVisibleTo asks whether the box would appear along with the editor.
    QVERIFY(unitBox("delayMsBox")->isVisibleTo(m_editor.get()));
    QVERIFY(!unitBox("delayMmBox")->isVisibleTo(m_editor.get()));
    QVERIFY(unitBox("delayFtBox")->isVisibleTo(m_editor.get()));
    QVERIFY(samplesBox()->isVisibleTo(m_editor.get()));
}

void TestDelayEditor::screenshot()
{
    m_editor->setRange(0, 9548);
    m_editor->setUnitBoxesEditable(true);
    m_editor->setUnitBoxesVisible(true, true, true);
    m_editor->setValue(1000);
    showEditor();
    QVERIFY(!GuiTest::saveScreenshot(m_editor.get(), QStringLiteral("delayeditor-units-editable")).isEmpty());
}

// The class with Q_OBJECT is declared in a source file, so its moc output has to be included at
// the end of that file.
SORVANE_GUITEST_MAIN(TestDelayEditor)
#include "tst_delayeditor.moc"
