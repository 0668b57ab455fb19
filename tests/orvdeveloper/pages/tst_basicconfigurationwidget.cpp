// The "Speakers" page over the real preset manager on a temporary working
// project: the microphone distance in three views and its mark against the
// measurements' impulse starts, the measurement boxes storing
// "measurement-id" (an unknown id kept), the pre-FIR delay editors' state,
// channel EQ edits resetting the FIR algorithm id, "New" importing a real
// .spk file chosen through the scripted prompter, "Clean Up" running its
// dialog, the copy into a stored preset (read back with sqlite3 and an
// independent reader of the stored XML), foreign presets, and pictures.
#include "basicconfigurationwidget.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "configurationglassoverlay.h"
#include "defaultflatmeasurementlistmodel.h"
#include "developereqtablemodel.h"
#include "eqeditor.h"
#include "guitest.h"
#include "measurementcleanupdialog.h"
#include "measurementinfodisplay.h"
#include "measurementpeer.h"
#include "pagesetup.h"
#include "prefirdelaycomponent.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "scriptedprompter.h"
#include "storedpresets.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Common ground of the tests here: a working project behind a real preset manager, opened for a
// given device type number and, in the copy test, with named stored presets. It adds the project's
// measurement list and a way to fill it. Each test builds its own, so presets and measurements
// never carry over from one test to the next.
struct Setup : PageSetup
{
    using PageSetup::PageSetup;
    DefaultFlatMeasurementListModel *measurements() const { return project.manager()->measurementModel(); }
    // A stored measurement at 48 kHz whose sound arrives `delay` samples in;
    // its id.
    int addMeasurement(const QString &name, int delay) const
    {
        // The point count is handed both to the generated response and to its sampling data, so
        // the two must agree. At 48 kHz a delay of 48 samples is one millisecond: 576 samples give
        // an impulse start of 12.0 ms.
        const int points = 8193;
        const int row = measurements()->importCurve(
            name, {MeasurementPeer::delayedResponse(points, delay), ZevAlgo::SamplingMetaData(48000.0, points)});
        // importCurve() answers with a row, but presets store ids. Column 0 of that row holds the
        // id; the combo boxes show column 1. A row can shift when the list shrinks, so tests keep
        // the id and ask rowForId() whenever they need a row.
        return measurements()->index(row, 0).data().toInt();
    }
};

TreeItemAddress measurementIdOf(int output)
{
    return TreeItemAddress{outputAddress(output), "measurement-id"};
}

TreeItemAddress algorithmIdOf(int output)
{
    return TreeItemAddress{outputAddress(output), "crossover-fir", "algorithm-id"};
}

// Replaces the whole text of a spin box as a user would and commits it. Return is needed because
// the page's distance boxes have keyboard tracking off and so report no value while typing. The
// box has to be on a shown page, and on the current tab if it sits in one, to take the focus.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Reads the dynamic property that carries the range mark. A box on which it was never set yields
// an invalid variant, which reads as false, so "not marked" covers both cases.
bool marked(const QWidget *box)
{
    return box->property("isRangeViolated").toBool();
}

// Runs `step` on the modal dialog once its event loop runs.
void whenModal(std::function<void(QWidget *)> step)
{
    // Has to be called before the click that opens the dialog: that click returns only once the
    // dialog has closed, and meanwhile the dialog's own event loop fires this timer. The step is
    // copied into the timer, while locals it refers to stay alive because the test function is
    // still inside the click. If no modal widget is up, the step receives null.
    QTimer::singleShot(0, qApp, [step] { step(QApplication::activeModalWidget()); });
}

} // namespace

// Drives the page through its widgets and checks the working preset, and the other way round.
// QtTest runs the slots in declared order and feeds a slot from the one of the same name ending in
// _data. Apart from the fixture directory and the default locale, which cleanup() restores, the
// tests share no state, so they can be run singly or reordered.
class TestBasicConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void form();
    void distanceInThreeViews_data();
    void distanceInThreeViews();
    void distanceCoversTheWholeRange();
    void distanceMark_data();
    void distanceMark();
    void distanceMarkGoesWithTheLastMeasurement();
    void measurementBoxStoresTheId();
    void unknownMeasurementIdIsKept();
    void preFirDelayState();
    void channelEqResetsAlgorithmId();
    void channelEqFollowsTheDescription();
    void importsARealSpkFile();
    void cancelledImportChangesNothing();
    void importThroughTheHandedFunction();
    void cleanUpRunsTheDialog();
    void copyTakesSpeakerSettings();
    void otherPresetTypesRefresh_data();
    void otherPresetTypesRefresh();
    void deviceTypeSwitchesRefresh();
    void pictures();

private:
    // Lives as long as the test object and is removed with it. It is filled once in
    // initTestCase(); importsARealSpkFile() reads its file from here.
    QTemporaryDir m_files;
};

void TestBasicConfigurationWidget::initTestCase()
{
    // A failure in this function makes QtTest skip the test functions, so a missing fixture shows
    // up here rather than as a confusing import failure later.
    QVERIFY(m_files.isValid());
    // The reader fixtures of the measurement tests, written by their script.
    QVERIFY(MeasurementPeer::writeFixtures(m_files.path()).contains(QStringLiteral("spk_one_channel.spk")));
}

void TestBasicConfigurationWidget::cleanup()
{
    // Runs after every test function and every data row, even a failed one. Without it the German
    // or French default locale set by distanceInThreeViews() would leak into later tests and
    // change how their spin boxes read and print numbers.
    QLocale::setDefault(QLocale::c());
}

void TestBasicConfigurationWidget::form()
{
    Setup setup(135);
    BasicConfigurationWidget page(setup.project.manager(), setup.project.db()->projectSettings());
    page.init();
    QCOMPARE(page.title(), QStringLiteral("Speakers"));
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy Speaker Settings to ..."));
    QVERIFY(page.outputTabWidget());
    QVERIFY(page.overlay());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for any
    // child here, because this page is never shown.
    QVERIFY(page.overlay()->isHidden());
    QCOMPARE(page.projectSettings(), setup.project.db()->projectSettings());
    QCOMPARE(page.findChild<QGroupBox *>("generalBox")->title(), QStringLiteral("General"));
    QCOMPARE(page.automaticPreDelayButton()->text(), QStringLiteral("Automatic Pre-FIR delay"));
    QVERIFY(page.automaticPreDelayButton()->isCheckable());
    const QList<QPair<CautiousDoubleSpinBox *, QString>> boxes{
        {page.metresBox(), " m"}, {page.feetBox(), " ft"}, {page.millisecondsBox(), " ms"}};
    for (const auto &box : boxes) {
        QCOMPARE(box.first->suffix(), box.second);
        QCOMPARE(box.first->decimals(), 2);
        // With tracking on, every keystroke would change the value and rewrite the two other views
        // in the middle of typing.
        QVERIFY(!box.first->keyboardTracking());
    }
    QCOMPARE(page.feetBox()->singleStep(), 0.05);
    QCOMPARE(page.metresBox()->singleStep(), 0.1);
    QCOMPARE(page.metresBox()->maximum(), 100.0);
    // The description's default, 4 m.
    QCOMPARE(page.metresBox()->value(), 4.0);
    // The same distance as sound travel time: the page's figures give 2.9106 ms per metre, so 4 m
    // make 11.642 ms, shown with two decimals as 11.64.
    QCOMPARE(page.millisecondsBox()->value(), 11.64);

    const int outputs = setup.working()->outputCount();
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    // The page holds widgets for six outputs whatever the device has. Those past the preset's
    // output count still exist, and can be asked for below, but their containers are not in the
    // tab widget, where indexOf() then gives -1.
    for (int output = 0; output < 6; ++output) {
        QCOMPARE(page.outputTabWidget()->indexOf(page.outputContainer(output)) >= 0, output < outputs);
        CautiousComboBox *combo = page.measurementCombo(output);
        QCOMPARE(combo->modelColumn(), 1);
        QCOMPARE(combo->model(), static_cast<QAbstractItemModel *>(setup.measurements()));
        QCOMPARE(combo->property("OutputNo").toInt(), output);
        QCOMPARE(page.newButton(output)->toolTip(), QStringLiteral("Add new measurement from file..."));
        QCOMPARE(page.cleanUpButton(output)->toolTip(), QStringLiteral("Remove unused measurements from project"));
        QVERIFY(page.newButton(output)->minimumWidth() >= 70);
        QCOMPARE(page.newButton(output)->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(page.channelEqBox(output)->title(), QStringLiteral("Channel EQ"));
        QCOMPARE(page.channelEqEditor(output)->channelAddress(), outputAddress(output));
        // The widths are shares of the table's width and add up to 1.0.
        QCOMPARE(page.channelEqEditor(output)->columnWidths(), (QList<double>{0.09, 0.30, 0.22, 0.15, 0.15, 0.09}));
    }
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Flat, 94 dB"));

    // The copy lists, in order; the pre-FIR delay right after "delay".
    QStringList values;
    for (const TreeItemAddress &address : BasicConfigurationWidget::copyValuePatterns())
        values << address.toString();
    // Comparing whole lists pins the order as well as the content. The index -1 stands for every
    // output, and for every EQ band in the item pattern below; copyTakesSpeakerSettings() shows
    // the effect on two outputs.
    QCOMPARE(values, (QStringList{"/device[0]/output[-1]/delay[0]", "/device[0]/output[-1]/pre-fir-delay[0]",
                                  "/device[0]/auto-pre-delay[0]", "/device[0]/output[-1]/measurement-id[0]",
                                  "/device[0]/measurement-mic-distance[0]"}));
    QCOMPARE(BasicConfigurationWidget::copyItemPatterns().size(), 1);
    QCOMPARE(BasicConfigurationWidget::copyItemPatterns().first().toString(), QStringLiteral("/device[0]/output[-1]/eq[-1]"));
}

void TestBasicConfigurationWidget::distanceInThreeViews_data()
{
    QTest::addColumn<QString>("locale"); // the user's
    QTest::addColumn<QString>("box"); // the view typed into
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("metres");
    QTest::addColumn<double>("feet");
    QTest::addColumn<double>("milliseconds");
    QTest::newRow("metres") << "C" << "metresBox" << "1.00" << 1.00 << 3.28 << 2.91;
    // The typed value is first turned into metres and rounded to two decimals, then the views are
    // derived from that. 10 ft are 3.048 m, stored as 3.05 m, which reads back as 10.01 ft and
    // 8.88 ms. The box typed into therefore may not keep the typed number.
    QTest::newRow("feet") << "C" << "feetBox" << "10.00" << 3.05 << 10.01 << 8.88;
    // The same rounding from the time side: 10 ms are 3.4357 m, stored as 3.44 m, which is 11.29
    // ft and 10.01 ms.
    QTest::newRow("milliseconds") << "C" << "millisecondsBox" << "10.00" << 3.44 << 11.29 << 10.01;
    // Under a decimal comma a typed dot stands for the comma ("0.9" once
    // gave 9 m); the page's default distance is 4 m.
    for (const char *locale : {"de_DE", "fr_FR"}) {
        QTest::addRow("metres, %s, 0.9", locale) << locale << "metresBox" << "0.9" << 0.90 << 2.95 << 2.62;
        QTest::addRow("metres, %s, 2,5", locale) << locale << "metresBox" << "2,5" << 2.50 << 8.20 << 7.28;
        // In German a dot before three digits groups thousands, so this text is not read as 1 m.
        // The edit is expected to be dropped, leaving the default 4 m in all three views and in
        // the preset.
        QTest::addRow("metres, %s, 1.000", locale) << locale << "metresBox" << "1.000" << 4.00 << 13.12 << 11.64;
    }
}

void TestBasicConfigurationWidget::distanceInThreeViews()
{
    QFETCH(QString, locale);
    QFETCH(QString, box);
    QFETCH(QString, typed);
    // Set before the page is built, so that its spin boxes are created under the user's locale.
    QLocale::setDefault(QLocale(locale));
    Setup setup(135);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    page.show();
    // Keyboard input needs an exposed window; without the wait the keys could be sent before the
    // box can take the focus.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    typeInto(page.findChild<CautiousDoubleSpinBox *>(box), typed);
    QTEST(page.metresBox()->value(), "metres");
    QTEST(page.feetBox()->value(), "feet");
    QTEST(page.millisecondsBox()->value(), "milliseconds");
    // The preset holds the metre value only, already rounded; feet and milliseconds are views of
    // it and are not stored.
    QTEST(setup.working()->value(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}).toDouble(), "metres");

    // And from the preset into all three.
    QVERIFY(setup.working()->setValue(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, 2.0));
    // 2.0 m give 6.5617 ft and 5.821 ms. No call on the page is made in between: the change of the
    // preset alone has to update the boxes.
    QCOMPARE(page.feetBox()->value(), 6.56);
    QCOMPARE(page.millisecondsBox()->value(), 5.82);
}

void TestBasicConfigurationWidget::distanceCoversTheWholeRange()
{
    // Far distances must not be clamped by the derived views and written
    // back shorter.
    Setup setup(135);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    QVERIFY(setup.working()->setValue(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}, 100.0));
    // At the metre box's maximum the other views need far larger ranges than QDoubleSpinBox's
    // default limit of 99.99. A feet box stopping there would stand for about 30.48 m, and writing
    // that back would shorten the stored 100 m, which the last check rules out.
    QCOMPARE(page.millisecondsBox()->value(), 291.06);
    QCOMPARE(page.feetBox()->value(), 328.08);
    QCOMPARE(setup.working()->value(TreeItemAddress{deviceAddress(), "measurement-mic-distance"}).toDouble(), 100.0);
}

void TestBasicConfigurationWidget::distanceMark_data()
{
    QTest::addColumn<double>("milliseconds");
    QTest::addColumn<bool>("isMarked");
    QTest::addColumn<QString>("tip");
    // The earliest start among the chosen measurements is 9.5 ms, and the accepted window reaches
    // 2 ms back from it, to 7.5 ms. So 10.0 ms is too late even though it lies before the other
    // start at 12.0 ms.
    QTest::newRow("later than the earliest start") << 10.0 << true << "It is greater than the calculated Impulse Start.";
    // 9.5 - 7.0 = 2.5 ms, more than the 2 ms allowed. The next row, 8.0 ms, is only 1.5 ms early
    // and stays unmarked.
    QTest::newRow("over 2 ms early") << 7.0 << true << "It is over 2 ms less than the calculated Impulse Start.";
    QTest::newRow("fits") << 8.0 << false << "The Measurement Mic Distance is needed";
}

void TestBasicConfigurationWidget::distanceMark()
{
    QFETCH(double, milliseconds);
    QFETCH(bool, isMarked);
    QFETCH(QString, tip);
    Setup setup(135);
    setup.working()->setOutputCount(3);
    // Impulse starts 12.0 ms and 9.5 ms at 48 kHz.
    const int late = setup.addMeasurement(QStringLiteral("Late"), 576);
    const int early = setup.addMeasurement(QStringLiteral("Early"), 456);
    QCOMPARE(setup.measurements()->impulseStartForId(early), 9.5);
    QVERIFY(setup.working()->setValue(measurementIdOf(0), late));
    // The early measurement goes to the third output and the second stays on "Flat, 94 dB". The
    // mark must therefore look past an output without a real measurement and must not simply take
    // the first start it finds.
    QVERIFY(setup.working()->setValue(measurementIdOf(2), early));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Late"));
    QCOMPARE(page.measurementCombo(1)->currentText(), QStringLiteral("Flat, 94 dB"));

    // Set in one view only; the mark and the tool tip are then expected on all three, since they
    // show one and the same distance.
    page.millisecondsBox()->setValue(milliseconds);
    for (QWidget *box : QList<QWidget *>{page.metresBox(), page.feetBox(), page.millisecondsBox()}) {
        QCOMPARE(marked(box), isMarked);
        QVERIFY2(box->toolTip().contains(tip), qPrintable(box->toolTip()));
        QVERIFY(box->toolTip().endsWith(QStringLiteral("for latency normalisation in the FIR algorithm.")));
    }
}

void TestBasicConfigurationWidget::distanceMarkGoesWithTheLastMeasurement()
{
    Setup setup(135);
    const int late = setup.addMeasurement(QStringLiteral("Late"), 576);
    QVERIFY(setup.working()->setValue(measurementIdOf(0), late));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    // 20 ms is later than the 12.0 ms start, so the mark is surely there before the measurement is
    // taken away.
    page.millisecondsBox()->setValue(20.0);
    QVERIFY(marked(page.feetBox()));

    // Every output on "Flat, 94 dB": no mark stays, no tool tip.
    page.measurementCombo(0)->setCurrentIndex(0);
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 0);
    for (QWidget *box : QList<QWidget *>{page.metresBox(), page.feetBox(), page.millisecondsBox()}) {
        QVERIFY(!marked(box));
        QCOMPARE(box->toolTip(), QString());
    }
}

void TestBasicConfigurationWidget::measurementBoxStoresTheId()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    const int tweeter = setup.addMeasurement(QStringLiteral("Tweeter"), 140);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    CautiousComboBox *combo = page.measurementCombo(1);
    // Two imported measurements and the fixed "Flat, 94 dB" entry, which sits in row 0 and is
    // stored as id 0.
    QCOMPARE(combo->count(), 3);
    combo->setCurrentIndex(combo->findText(QStringLiteral("Tweeter")));
    QCOMPARE(setup.working()->value(measurementIdOf(1)).toInt(), tweeter);
    // A choice on the second tab must write to its own output only.
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 0);
    QCOMPARE(page.infoDisplay(1)->measurementId(), tweeter);

    // The preset's id selects the row; a loaded preset too.
    QVERIFY(setup.working()->setValue(measurementIdOf(0), woofer));
    // Emitted by hand in place of loading a preset, after which the page has to read every
    // output's id again.
    emit setup.working()->presetChanged();
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Woofer"));
    QCOMPARE(page.infoDisplay(0)->measurementId(), woofer);
    QCOMPARE(combo->currentText(), QStringLiteral("Tweeter"));
}

void TestBasicConfigurationWidget::unknownMeasurementIdIsKept()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    // 77 is not in the list. The box can only show row 0 for it, yet must not store that row's id
    // 0, or opening the page would lose the reference.
    QVERIFY(setup.working()->setValue(measurementIdOf(0), 77));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    QCOMPARE(page.measurementCombo(0)->currentIndex(), 0);
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Flat, 94 dB"));
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 77);

    // A refreshed list (as after an import or a clean-up) keeps it too.
    setup.measurements()->refresh();
    QCOMPARE(page.measurementCombo(0)->currentIndex(), 0);
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 77);
    emit setup.working()->presetChanged();
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 77);

    // Until the user picks a row.
    page.measurementCombo(0)->setCurrentIndex(page.measurementCombo(0)->findText(QStringLiteral("Woofer")));
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), woofer);
    // Row 0 can be picked here only because "Woofer" was picked first: a combo box already on row
    // 0 reports no change when set to 0, so nothing would be stored.
    page.measurementCombo(0)->setCurrentIndex(0);
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 0);
}

void TestBasicConfigurationWidget::preFirDelayState()
{
    Setup setup(135);
    setup.working()->setOutputCount(3);
    setup.working()->setValue(TreeItemAddress{outputAddress(0), "crossover-fir", "active"}, true);
    setup.working()->setValue(TreeItemAddress{outputAddress(1), "crossover-fir", "active"}, false);
    setup.working()->setValue(TreeItemAddress{outputAddress(2), "crossover-fir", "active"}, true);
    // An editor is enabled only if its output's FIR is active and the automatic delay is off.
    // Switching the automatic off here leaves the FIR flags true, false, true as the only
    // difference between the outputs.
    setup.working()->setValue(TreeItemAddress{deviceAddress(), "auto-pre-delay"}, false);
    // The setValue() calls above are unchecked, so the mixed state is read back before the page is
    // built on it.
    QCOMPARE(setup.working()->value(TreeItemAddress{outputAddress(1), "crossover-fir", "active"}).toBool(), false);
    QCOMPARE(setup.working()->value(TreeItemAddress{outputAddress(2), "crossover-fir", "active"}).toBool(), true);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.resize(500, 900);
    page.init();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const auto enabled = [&page] {
        QList<bool> states;
        for (int output = 0; output < 3; ++output)
            states << page.preFirDelayEditor(output)->isEnabled();
        return states;
    };
    QCOMPARE(enabled(), (QList<bool>{true, false, true}));

    QTest::mouseClick(page.automaticPreDelayButton(), Qt::LeftButton);
    QVERIFY(setup.working()->value(TreeItemAddress{deviceAddress(), "auto-pre-delay"}).toBool());
    QCOMPARE(enabled(), (QList<bool>{false, false, false}));
    QTest::mouseClick(page.automaticPreDelayButton(), Qt::LeftButton);
    // Leaving automatic mode must restore the state of each output, not enable all three: the
    // second output's FIR is still inactive.
    QCOMPARE(enabled(), (QList<bool>{true, false, true}));
    QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(1), "crossover-fir", "active"}, true));
    QCOMPARE(enabled(), (QList<bool>{true, true, true}));

    // The enabled editor writes its output's pre-FIR delay.
    auto *samples = page.preFirDelayEditor(1)->findChild<CautiousSpinBox *>();
    QVERIFY(samples);
    // The editor's tab has to be the current one, or its spin box could not take the focus and the
    // typed keys.
    page.setCurrentOutput(1);
    typeInto(samples, QStringLiteral("64"));
    QCOMPARE(setup.working()->value(TreeItemAddress{outputAddress(1), "pre-fir-delay"}).toInt(), 64);
    QCOMPARE(setup.working()->value(TreeItemAddress{outputAddress(0), "pre-fir-delay"}).toInt(), 0);
}

void TestBasicConfigurationWidget::channelEqResetsAlgorithmId()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    for (int output = 0; output < 2; ++output) {
        QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(output), "crossover-fir", "active"}, true));
        // A nonzero id on both outputs makes a reset to 0 visible, and lets the test tell the
        // edited output from the untouched one.
        QVERIFY(setup.working()->setValue(algorithmIdOf(output), 2));
    }
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.resize(500, 900);
    page.init();
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(page.overlay()->isHidden());

    page.setCurrentOutput(1);
    QTest::mouseClick(page.channelEqEditor(1)->addEqButton(), Qt::LeftButton);
    QCOMPARE(setup.working()->childCount(outputAddress(1), "eq"), 1);
    QCOMPARE(setup.working()->value(algorithmIdOf(1)).toInt(), 0);
    QCOMPARE(setup.working()->value(algorithmIdOf(0)).toInt(), 2);

    // A FIR of an older algorithm covers the page; an EQ change designs it
    // anew and so uncovers it.
    QVERIFY(setup.working()->setValue(algorithmIdOf(0), 1));
    // The overlay is looked at after the preset announces a change. In this test id 1 covers the
    // page, while 2 and 0 leave it uncovered.
    emit setup.working()->presetChanged();
    QVERIFY(!page.overlay()->isHidden());
    QAbstractItemModel *model = page.channelEqEditor(0)->model();
    page.channelEqEditor(0)->addElement();
    QCOMPARE(setup.working()->value(algorithmIdOf(0)).toInt(), 0);
    QVERIFY(page.overlay()->isHidden());

    // An edit of an active band's gain in the table.
    QVERIFY(setup.working()->setValue(algorithmIdOf(0), 2));
    QVERIFY(model->setData(model->index(0, EqTableModel::GainColumn), -3.0));
    QCOMPARE(setup.working()->value(algorithmIdOf(0)).toInt(), 0);
}

void TestBasicConfigurationWidget::channelEqFollowsTheDescription()
{
    Setup setup(135);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    // Makes sure the starting type does have channel EQ, so the visible box is a real starting
    // point for the switches below.
    QVERIFY(setup.working()->description()->maxChildren("output", "eq") > 0);
    QVERIFY(!page.channelEqBox(0)->isHidden());

    // A description without EQ items under outputs hides every box.
    for (int type : {2000, 6401, 6500}) {
        std::unique_ptr<DevicePreset> other(setup.project.registry()->createPreset(type, nullptr));
        other->setContext(setup.project.db()->presetContext());
        setup.working()->copyFrom(*other);
        // The expectation is read from the new description instead of being written down per type,
        // so the test holds if a type gains or loses EQ items.
        const bool expected = setup.working()->description()->maxChildren("output", "eq") > 0;
        for (int output = 0; output < 6; ++output)
            QCOMPARE(!page.channelEqBox(output)->isHidden(), expected);
    }
}

void TestBasicConfigurationWidget::importsARealSpkFile()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    QVERIFY(setup.working()->setValue(measurementIdOf(0), woofer));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    page.setCurrentOutput(1);

    ScriptedPrompter prompts;
    // The answer is queued before the click because the file dialog is asked for, and answered,
    // within the click itself.
    prompts.chooseFileNext(m_files.filePath(QStringLiteral("spk_one_channel.spk")));
    QTest::mouseClick(page.newButton(1), Qt::LeftButton);
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(prompts.fileDialogs().at(0).caption, QStringLiteral("Import Measurement"));
    QVERIFY(prompts.fileDialogs().at(0).hasParent);
    QCOMPARE(prompts.messages().size(), 0);

    // "Flat, 94 dB", "Woofer" and the import. The new entry is named after the file without its
    // extension and is selected for the output whose button was clicked.
    QCOMPARE(setup.measurements()->rowCount(), 3);
    const int id = setup.working()->value(measurementIdOf(1)).toInt();
    QCOMPARE(setup.measurements()->nameForId(id), QStringLiteral("spk_one_channel"));
    QCOMPARE(page.measurementCombo(1)->currentText(), QStringLiteral("spk_one_channel"));
    QCOMPARE(page.infoDisplay(1)->measurementId(), id);
    // The other output kept its measurement through the list's refresh.
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), woofer);
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Woofer"));
    QCOMPARE(setup.measurements()->curveForId(id).first.size(), 8193);
}

void TestBasicConfigurationWidget::cancelledImportChangesNothing()
{
    Setup setup(135);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    QVERIFY(setup.working()->setValue(measurementIdOf(0), woofer));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    // Both the stored data and the signal spy are taken after init(), so only what the import
    // attempt does can count as a change.
    const QList<QByteArray> before = StoredPresets::storedXml(setup.project.path());
    QSignalSpy values(setup.working(), &DevicePreset::valueChanged);

    ScriptedPrompter prompts;
    prompts.chooseFileNext(QString());
    QTest::mouseClick(page.newButton(0), Qt::LeftButton);
    QCOMPARE(prompts.fileDialogs().size(), 1);
    QCOMPARE(setup.measurements()->rowCount(), 2);
    QCOMPARE(values.size(), 0);
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), woofer);
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Woofer"));
    QCOMPARE(StoredPresets::storedXml(setup.project.path()), before);
}

void TestBasicConfigurationWidget::importThroughTheHandedFunction()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    QStringList calls;
    int answer = -1;
    MeasurementListModel *handedModel = nullptr;
    QWidget *handedParent = nullptr;
    // The function stands in for the built-in import. It returns the row of the new measurement,
    // or -1 if nothing was imported; the page then has to turn the row into the id that it stores.
    page.setImportFunction([&](const QString &title, MeasurementListModel *model, QWidget *parent) -> int {
        calls << title;
        handedModel = model;
        handedParent = parent;
        if (answer < 0)
            return -1;
        return setup.measurements()->rowForId(setup.addMeasurement(QStringLiteral("Handed"), 100));
    });
    QTest::mouseClick(page.newButton(1), Qt::LeftButton);
    QCOMPARE(calls, QStringList{"Import Measurement"});
    QCOMPARE(handedModel, static_cast<MeasurementListModel *>(setup.measurements()));
    QCOMPARE(handedParent, static_cast<QWidget *>(&page));
    // The answer -1 must not be stored, neither as a row nor as an id.
    QCOMPARE(setup.working()->value(measurementIdOf(1)).toInt(), 0);

    answer = 1;
    QTest::mouseClick(page.newButton(1), Qt::LeftButton);
    QCOMPARE(calls.size(), 2);
    QCOMPARE(setup.measurements()->nameForId(setup.working()->value(measurementIdOf(1)).toInt()),
             QStringLiteral("Handed"));
    QCOMPARE(setup.working()->value(measurementIdOf(0)).toInt(), 0);
}

void TestBasicConfigurationWidget::cleanUpRunsTheDialog()
{
    Setup setup(135);
    setup.working()->setOutputCount(2);
    const int used = setup.addMeasurement(QStringLiteral("Used"), 150);
    const int unused = setup.addMeasurement(QStringLiteral("Unused"), 140);
    QVERIFY(setup.working()->setValue(measurementIdOf(1), used));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();

    bool seen = false;
    QWidget *parent = nullptr;
    whenModal([&](QWidget *modal) {
        // Results are only noted here and checked after the click, because a failing QVERIFY would
        // leave just this lambda and not the test.
        seen = qobject_cast<MeasurementCleanUpDialog *>(modal);
        auto *dialog = qobject_cast<MeasurementCleanUpDialog *>(modal);
        if (!dialog)
            return;
        parent = dialog->parentWidget();
        // Accepted once the unused measurements are listed.
        auto *poll = new QTimer(dialog);
        QObject::connect(poll, &QTimer::timeout, dialog, [dialog] {
            if (!dialog->unusedIds().isEmpty())
                dialog->accept();
        });
        poll->start(10);
    });
    QTest::mouseClick(page.cleanUpButton(0), Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(parent, static_cast<QWidget *>(&page));
    // -1 means the id is no longer in the list. The used measurement survives because the second
    // output of the working preset refers to it, though the button clicked belongs to the first.
    QCOMPARE(setup.measurements()->rowForId(unused), -1);
    QVERIFY(setup.measurements()->rowForId(used) > 0);
    // The boxes follow the shorter list.
    QCOMPARE(page.measurementCombo(1)->currentText(), QStringLiteral("Used"));
    QCOMPARE(setup.working()->value(measurementIdOf(1)).toInt(), used);
    QCOMPARE(page.measurementCombo(0)->currentText(), QStringLiteral("Flat, 94 dB"));
}

void TestBasicConfigurationWidget::copyTakesSpeakerSettings()
{
    Setup setup(135, {QStringLiteral("Target"), QStringLiteral("Other")});
    DevicePreset *working = setup.working();
    working->setOutputCount(2);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    page.measurementCombo(0)->setCurrentIndex(setup.measurements()->rowForId(woofer));
    page.metresBox()->setValue(2.5);
    QVERIFY(working->setValue(TreeItemAddress{deviceAddress(), "auto-pre-delay"}, false));
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(1), "pre-fir-delay"}, 120));
    // Post-FIR delay and gain are made to differ from the target's on purpose. They are not among
    // the copied settings, so the target must keep its own values.
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(1), "post-fir-delay"}, 30));
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(0), "gain"}, -6.0));
    page.channelEqEditor(1)->addElement();
    page.channelEqEditor(1)->addElement();
    QVERIFY(working->setValue(TreeItemAddress{outputAddress(1), "eq", 1, "frequency"}, 3150.0));

    const QString path = setup.project.path();
    const QList<QByteArray> rawBefore = StoredPresets::storedXml(path);
    const QJsonObject before = StoredPresets::leaves(path).at(1).toObject();
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    // The menu is never opened, so the signal is sent by hand; the entries are read only after it.
    emit page.copyMenu()->aboutToShow();
    QAction *action = page.copyMenu()->actions().first();
    QCOMPARE(action->text(), QStringLiteral("Target"));
    action->trigger();
    QCOMPARE(smudged.size(), 1);

    // sqlite3: only the target's row changed.
    const QList<QByteArray> rawAfter = StoredPresets::storedXml(path);
    QCOMPARE(rawAfter.size(), 3);
    // Row 1 is "Target". "Other" and the remaining row must stay byte for byte the same.
    QCOMPARE(StoredPresets::changedRows(rawBefore, rawAfter), QList<int>{1});

    // With the working preset passed along, its leaves follow the three stored rows as entry 3 and
    // serve as the source of the comparison.
    const QJsonArray all = StoredPresets::leaves(path, working);
    QCOMPARE(all.size(), 4);
    const QJsonObject after = all.at(1).toObject();
    const QJsonObject source = all.at(3).toObject();
    // "delay" is left out although it is in the copy list: it is derived from two parts of which
    // only one is copied, so source and target may rightly differ there. It is checked on its own
    // below.
    const QString copied = QStringLiteral(
        "output\\[\\d+\\]/(pre-fir-delay|measurement-id)\\[0\\]|auto-pre-delay\\[0\\]"
        "|measurement-mic-distance\\[0\\]|output\\[\\d+\\]/eq\\[\\d+\\]/.*");
    const QJsonObject afterCopied = StoredPresets::selectLeaves(after, copied);
    QCOMPARE(afterCopied, StoredPresets::selectLeaves(source, copied));
    // Guards against an empty proof: the target must have differed from the source before the
    // copy.
    QVERIFY(StoredPresets::selectLeaves(before, copied) != afterCopied);
    QCOMPARE(afterCopied.value("output[0]/measurement-id[0]").toString().toInt(), woofer);
    QCOMPARE(afterCopied.value("output[1]/pre-fir-delay[0]").toString().toInt(), 120);
    QCOMPARE(afterCopied.value("output[1]/eq[1]/frequency[0]").toString().toDouble(), 3150.0);
    QCOMPARE(afterCopied.value("measurement-mic-distance[0]").toString().toDouble(), 2.5);
    // The derived "delay" of the target is its own post-FIR delay after the
    // copied pre-FIR delay: the two still add up.
    for (const QString output : {"output[0]/", "output[1]/"}) {
        QCOMPARE(after.value(output + "delay[0]").toString().toInt(),
                 after.value(output + "pre-fir-delay[0]").toString().toInt()
                     + after.value(output + "post-fir-delay[0]").toString().toInt());
    }
    // 120 samples copied plus the target's own post-FIR delay of 0. Had the source's 30 come
    // along, this would be 150.
    QCOMPARE(after.value("output[1]/delay[0]").toString().toInt(), 120);
    const QString kept = QStringLiteral("output\\[\\d+\\]/(gain|post-fir-delay)\\[0\\]");
    QCOMPARE(StoredPresets::selectLeaves(after, kept), StoredPresets::selectLeaves(before, kept));
    // Shows that the kept values really differ from the source; otherwise the comparison above
    // would also pass after an unwanted copy.
    QVERIFY(StoredPresets::selectLeaves(after, kept) != StoredPresets::selectLeaves(source, kept));
}

void TestBasicConfigurationWidget::otherPresetTypesRefresh_data()
{
    PageFixture::addOtherPresetTypeRows(false);
}

void TestBasicConfigurationWidget::otherPresetTypesRefresh()
{
    QFETCH(int, presetType);
    Setup setup(135);
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer"), 150);
    QVERIFY(setup.working()->setValue(measurementIdOf(0), woofer));
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    const std::unique_ptr<DevicePreset> other = PageFixture::otherPreset(setup.project, presetType);
    QVERIFY(other);
    try {
        // The working preset takes on another type while the page is open. An exception on the way
        // is turned into a test failure carrying its text.
        setup.working()->copyFrom(*other);
        // Drives the write from a derived view on the foreign type as well; the only demand is
        // that it does not throw.
        page.millisecondsBox()->setValue(5.0);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    // The page has six output slots, so a type with more outputs fills only six tabs.
    const int outputs = qMin(setup.working()->outputCount(), 6);
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    for (int output = 0; output < outputs; ++output)
        QVERIFY(page.measurementCombo(output)->currentIndex() >= 0);
}

void TestBasicConfigurationWidget::pictures()
{
    Setup setup(136);
    DevicePreset *preset = setup.working();
    const int woofer = setup.addMeasurement(QStringLiteral("Woofer 12in"), 576);
    const int tweeter = setup.addMeasurement(QStringLiteral("Tweeter 1in"), 456);
    QVERIFY(preset->setValue(measurementIdOf(0), woofer));
    // The mark checked at the end depends on this second measurement. Against the woofer's 12.0 ms
    // alone, 11.64 ms would be only 0.36 ms early and not marked; against the tweeter's 9.5 ms it
    // is too late.
    if (preset->outputCount() > 1)
        QVERIFY(preset->setValue(measurementIdOf(1), tweeter));
    QVERIFY(preset->setValue(TreeItemAddress{outputAddress(0), "crossover-fir", "active"}, true));
    QVERIFY(preset->setValue(TreeItemAddress{deviceAddress(), "auto-pre-delay"}, false));
    // 4 m is later than the tweeter's sound: the distance is marked.
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    // As in the designer window, which marks a distance out of range.
    page.setStyleSheet(loadStyleSheet() + developerWindowStyleSheet);
    // The size is scaled so that the picture shows the same layout at any display scale; the style
    // is set before the factor is taken.
    const double s = uiScaleFactor(&page);
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    page.channelEqEditor(0)->addElement();
    page.channelEqEditor(0)->addElement();
    preset->setValue(TreeItemAddress{outputAddress(0), "eq", 1, "frequency"}, 250.0);
    preset->setValue(TreeItemAddress{outputAddress(0), "eq", 1, "gain"}, -3.0);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(marked(page.metresBox()));
    // An empty result counts as a picture that was not saved.
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("speakers-page")).isEmpty());
}

void TestBasicConfigurationWidget::deviceTypeSwitchesRefresh()
{
    // Through the preset manager, as the device-type selector switches: the
    // VT3 FIR export, WMBR, T-Row and back.
    Setup setup(135);
    BasicConfigurationWidget page(setup.project.manager(), nullptr);
    page.init();
    for (int type : {134, 64, 154, 136}) {
        try {
            // Unlike copyFrom() in otherPresetTypesRefresh(), this goes through the manager. The
            // working preset is asked for anew after each switch instead of being held in a
            // pointer across it.
            setup.project.manager()->setCurrentDeviceTypeId(type);
        } catch (const std::exception &error) {
            QFAIL(error.what());
        }
        QCOMPARE(page.outputTabWidget()->count(), qMin(setup.working()->outputCount(), 6));
        for (int output = 0; output < page.outputTabWidget()->count(); ++output)
            QVERIFY(page.measurementCombo(output)->currentIndex() >= 0);
    }
}

// The include after this line is needed because the test class, with its Q_OBJECT, is declared in
// a source file and not in a header.
SORVANE_GUITEST_MAIN(TestBasicConfigurationWidget)

#include "tst_basicconfigurationwidget.moc"
