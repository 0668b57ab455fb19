// The frame of the configuration pages on a test page, over the real preset
// manager on a temporary working project: outputs as tabs or boxes that
// follow added and removed outputs, the plus/minus pair, titles and enabled
// states, the FIR version overlay, and the copy into stored presets (checked
// with the sqlite3 tool and an independent reader of the stored XML).
#include "abstractconfigurationwidget.h"
#include "configurationglassoverlay.h"
#include "guitest.h"
#include "helddevice.h"
#include "orvoutputorder.h"
#include "pagesetup.h"
#include "plusminuswidget.h"
#include "orvpresetcopy.h"
#include "presetaddresses.h"
#include "scriptedprompter.h"
#include "storedpresets.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <stdexcept>

using namespace SqlTest;

namespace {

// A page that shows a label per output and copies the output gains.
class TestPage : public AbstractConfigurationWidget
{
public:
    // Tabs and blockable go to the base class; the other two flags are only kept here and handed
    // back by the overrides below, so a test row can play pages that treat virtual outputs and
    // outputs with input Off differently.
    TestPage(PresetManager *manager, bool tabs, bool blockable, bool disableVirtual = false,
             bool disableInputOff = true)
        : AbstractConfigurationWidget(manager, tabs, blockable)
        , m_disableVirtual(disableVirtual)
        , m_disableInputOff(disableInputOff)
    {
    }

    QString title() const override { return QStringLiteral("Test"); }

    // Log of the build, update and deactivate calls in the order the frame makes them;
    // frameWithoutTabs compares it entry by entry, so the texts are part of the test.
    QStringList calls;
    // Makes copySettingsTo() throw before it touches the target, which plays a copy that fails.
    bool throwOnCopy = false;

protected:
    void buildOutputWidget(QWidget *container, int output) override
    {
        // Constructing the layout on the container installs it there, and the label added next
        // becomes a child of the container, so nothing needs deleting here.
        auto *layout = new QVBoxLayout(container);
        layout->addWidget(new QLabel(QStringLiteral("Output widget %1").arg(output)));
        calls << QStringLiteral("build %1").arg(output);
    }
    void updateOutputWidget(int output) override { calls << QStringLiteral("update %1").arg(output); }
    void deactivateOutputWidget(int output) override { calls << QStringLiteral("deactivate %1").arg(output); }
    // Runs when the overlay's recompute button is clicked: with the ids back at 0 no version is
    // stored, and blockReason() finds nothing to block.
    void unblock() override { resetFirAlgorithmIds(workingPreset()); }
    Orv::ConfigurationBlockReason blockReason() const override
    {
        // A page made without blockable has no overlay to show a reason on, so it reports NoBlock
        // whatever ids the preset holds.
        return overlay() ? firAlgorithmBlockReason(workingPreset()) : Orv::NoBlock;
    }
    QString copyButtonText() const override { return QStringLiteral("Copy Gains to ..."); }
    void copySettingsTo(DevicePreset *target) override
    {
        if (throwOnCopy)
            throw std::runtime_error("copy refused");
        // The index -1 stands for every output: one address carries the gains of both outputs in
        // copyRewritesOneRow.
        Orv::copyValues(workingPreset(), target, {TreeItemAddress{deviceAddress(), "output", -1, "gain"}});
    }
    bool disableVirtualOutputs() const override { return m_disableVirtual; }
    bool disableOutputsWithInputOff() const override { return m_disableInputOff; }

private:
    bool m_disableVirtual;
    bool m_disableInputOff;
};

// A working project of the device type with stored presets (name,
// outputs), its working preset with two outputs.
struct Setup : PageSetup
{
    // A working preset of two outputs; the stored presets with their
    // output counts.
    explicit Setup(int deviceType, const QList<QPair<QString, int>> &presets = {})
        : PageSetup(deviceType)
    {
        // The base is built without preset names because it gives all stored presets the same
        // output count; the loop below adds them with a count of their own.
        working()->setOutputCount(2);
        for (const auto &preset : presets)
            project.addPreset(preset.first, preset.second);
    }
};

QStringList tabTexts(const QTabWidget *tabs)
{
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i)
        texts << tabs->tabText(i);
    return texts;
}

// Address of one value in the crossover-fir element of an output, for example "active" or
// "algorithm-id"; the output index is zero-based.
TreeItemAddress firAddress(int output, const char *tag)
{
    return TreeItemAddress{outputAddress(output), "crossover-fir", tag};
}

// Sets the FIR's state as a design leaves it (setValue reports false for a
// value that was there already).
void setFir(DevicePreset *preset, int output, bool active, int algorithmId)
{
    // The results of both setValue calls are ignored on purpose; the values are read back instead,
    // so setting a state that is already there passes too.
    preset->setValue(firAddress(output, "active"), active);
    preset->setValue(firAddress(output, "algorithm-id"), algorithmId);
    // A failing QCOMPARE returns from this helper only. The calling test is marked as failed but
    // runs on with a FIR that may be half set.
    QCOMPARE(preset->value(firAddress(output, "active")).toBool(), active);
    QCOMPARE(preset->value(firAddress(output, "algorithm-id")).toInt(), algorithmId);
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the slot
// of the same name. Each test makes its own Setup, so none depends on what another left behind.
// Because the class has Q_OBJECT in a .cpp file, the moc include at the end must stay.
class TestAbstractConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void frameWithoutTabs();
    void frameWithTabs();
    void plusMinusByDeviceType_data();
    void plusMinusByDeviceType();
    void outputsFollowAddAndRemove();
    void removeKeepsVirtualOutputs();
    void titlesAndEnabledStates_data();
    void titlesAndEnabledStates();
    void blockReason_data();
    void blockReason();
    void overlayAndRecompute();
    void copyMenuRows_data();
    void copyMenuRows();
    void copyRewritesOneRow();
    void copyRefusedWhenTheRowChanged_data();
    void copyRefusedWhenTheRowChanged();
    void copyFailureKeepsTheRow();
    void otherPresetTypesRefresh_data();
    void otherPresetTypesRefresh();
    void pictureUnderOverlay();
};

void TestAbstractConfigurationWidget::frameWithoutTabs()
{
    Setup setup(143);
    TestPage page(setup.project.manager(), false, false);
    // The constructor builds no output widgets: a base class constructor cannot reach the
    // overrides of TestPage, so building waits for init(). A page must be initialised before its
    // containers are used.
    QCOMPARE(page.calls, QStringList());
    page.init();
    QVERIFY(!page.outputTabWidget());
    QVERIFY(!page.plusMinusWidget());
    QVERIFY(!page.overlay());
    // Without tabs there is no current output, which the page reports as -1.
    QCOMPARE(page.currentOutput(), -1);
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy Gains to ..."));
    QCOMPARE(page.copyButton()->menu(), page.copyMenu());
    QCOMPARE(page.scrollArea()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(page.scrollArea()->widgetResizable());
    // Six boxes built once, the two present updated, the others deactivated
    // from the last down.
    QCOMPARE(page.calls.mid(0, 6), (QStringList{"build 0", "build 1", "build 2", "build 3", "build 4", "build 5"}));
    // Taking the rest of the log from entry 6 also proves that nothing follows: six builds, two
    // updates and four deactivations make exactly twelve calls.
    QCOMPARE(page.calls.mid(6), (QStringList{"update 0", "update 1", "deactivate 5", "deactivate 4",
                                            "deactivate 3", "deactivate 2"}));
    for (int output = 0; output < AbstractConfigurationWidget::maxOutputs; ++output) {
        auto *box = qobject_cast<QGroupBox *>(page.outputContainer(output));
        QVERIFY(box);
        // The page is never shown here, so isVisible() would be false for every box. isHidden()
        // tells whether the box itself was hidden, which is the case from index 2 on.
        QCOMPARE(box->isHidden(), output >= 2);
    }
    // Titles count from one while indexes count from zero, so container 1 reads "Out 2".
    QCOMPARE(qobject_cast<QGroupBox *>(page.outputContainer(1))->title(), QStringLiteral("Out 2"));
}

void TestAbstractConfigurationWidget::frameWithTabs()
{
    Setup setup(135);
    {
        // Built but never initialised: its parts go with it (the sanitizer
        // builds watch).
        TestPage unused(setup.project.manager(), true, true);
        // The tab widget exists from construction on, but it has no current output before init().
        QVERIFY(unused.outputTabWidget());
        QCOMPARE(unused.currentOutput(), -1);
    }
    TestPage page(setup.project.manager(), true, true);
    page.init();
    QVERIFY(page.outputTabWidget());
    QCOMPARE(page.outputTabWidget()->cornerWidget(Qt::TopRightCorner), page.plusMinusWidget());
    QCOMPARE(tabTexts(page.outputTabWidget()), (QStringList{"Out 1", "Out 2"}));
    // The tab index and the output index are the same; the page's users rely on that when they go
    // from a tab to its output.
    QCOMPARE(page.outputTabWidget()->widget(1), page.outputContainer(1));
    QVERIFY(page.overlay());
    // A blockable page has its overlay from the start and keeps it hidden as long as the working
    // preset gives no reason to block.
    QVERIFY(page.overlay()->isHidden());

    // The spy is set up after init(), so tab changes made while the tabs are filled do not count;
    // only the one from setCurrentOutput(1) does.
    QSignalSpy changed(&page, &AbstractConfigurationWidget::currentOutputTabChanged);
    page.setCurrentOutput(1);
    QCOMPARE(page.currentOutput(), 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toInt(), 1);
}

void TestAbstractConfigurationWidget::plusMinusByDeviceType_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("plus");
    QTest::addColumn<bool>("minus");
    QTest::newRow("generic, 2 outputs") << 135 << 2 << true << true << true;
    // Six is AbstractConfigurationWidget::maxOutputs, so only removing is left; the next row is
    // the other end, where the last output cannot be removed.
    QTest::newRow("generic, at the maximum") << 135 << 6 << true << false << true;
    QTest::newRow("generic, at the minimum") << 135 << 1 << true << true << false;
    QTest::newRow("VT3 FIR export") << 134 << 2 << true << true << true;
    // For rows with a hidden pair the plus and minus columns are never read; their values only
    // fill the table.
    QTest::newRow("amplifier") << 143 << 2 << false << false << false;
    QTest::newRow("WMBR") << 64 << 2 << false << false << false;
}

void TestAbstractConfigurationWidget::plusMinusByDeviceType()
{
    QFETCH(int, deviceType);
    QFETCH(int, outputs);
    QFETCH(bool, shown);
    Setup setup(deviceType);
    // The count is set before the page exists, so init() has to take it from the preset rather
    // than from a change signal.
    setup.working()->setOutputCount(outputs);
    TestPage page(setup.project.manager(), true, false);
    page.init();
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    QCOMPARE(!page.plusMinusWidget()->isHidden(), shown);
    if (shown) {
        // QTEST fetches the column itself, which is why "plus" and "minus" are not among the
        // QFETCH lines above.
        QTEST(page.plusMinusWidget()->plusButton()->isEnabled(), "plus");
        QTEST(page.plusMinusWidget()->minusButton()->isEnabled(), "minus");
    }
}

void TestAbstractConfigurationWidget::outputsFollowAddAndRemove()
{
    Setup setup(135);
    TestPage page(setup.project.manager(), true, false);
    page.init();
    PlusMinusWidget *buttons = page.plusMinusWidget();
    // The preset starts with two outputs, so the first click gives 3 and the fourth gives 6. After
    // each click the preset and the tabs must agree.
    for (int outputs = 3; outputs <= 6; ++outputs) {
        buttons->plusButton()->click();
        QCOMPARE(setup.working()->outputCount(), outputs);
        QCOMPARE(page.outputTabWidget()->count(), outputs);
        QCOMPARE(page.outputTabWidget()->widget(outputs - 1), page.outputContainer(outputs - 1));
        QCOMPARE(page.outputTabWidget()->tabText(outputs - 1), QStringLiteral("Out %1").arg(outputs));
    }
    QVERIFY(!buttons->plusButton()->isEnabled());
    // A disabled button adds nothing.
    buttons->plusButton()->click();
    // click() on a disabled button does nothing in Qt, so the count stays at 6 and the limit
    // holds.
    QCOMPARE(setup.working()->outputCount(), 6);

    // Five clicks take the count from 6 down to 1, where the minus button turns itself off and
    // plus is available again.
    for (int outputs = 5; outputs >= 1; --outputs) {
        buttons->minusButton()->click();
        QCOMPARE(setup.working()->outputCount(), outputs);
        QCOMPARE(page.outputTabWidget()->count(), outputs);
    }
    QVERIFY(!buttons->minusButton()->isEnabled());
    QVERIFY(buttons->plusButton()->isEnabled());
    // Containers without a tab stay alive for later.
    QVERIFY(page.outputContainer(5));
    // A removed tab's container is still a descendant of the tab widget, so it is deleted with it
    // and can be shown again when the output returns.
    QVERIFY(page.outputTabWidget()->isAncestorOf(page.outputContainer(5)));
}

void TestAbstractConfigurationWidget::removeKeepsVirtualOutputs()
{
    Setup setup(135);
    Orv::prependVirtualOutput(setup.working());
    Orv::appendVirtualOutput(setup.working());
    TestPage page(setup.project.manager(), true, false);
    page.init();
    // Two real outputs between one virtual output at each end: indexes 0 and 3 are virtual, 1 and
    // 2 are real.
    QCOMPARE(setup.working()->outputCount(), 4);
    const QStringList before = tabTexts(page.outputTabWidget());

    // Removing must take a real output, not simply the last one. The four outputs become three,
    // with the virtual ones now at 0 and 2 and the remaining real one at 1.
    page.removeOutput();
    QCOMPARE(Orv::realOutputCount(setup.working()), 1);
    QCOMPARE(Orv::lowerVirtualOutputCount(setup.working()), 1);
    QCOMPARE(Orv::upperVirtualOutputCount(setup.working()), 1);
    QVERIFY(!Orv::isRealOutput(setup.working(), 0));
    QVERIFY(!Orv::isRealOutput(setup.working(), 2));
    // Tabs shrink from the end; the titles follow the outputs.
    QCOMPARE(page.outputTabWidget()->count(), 3);
    QCOMPARE(tabTexts(page.outputTabWidget()),
             (QStringList{Orv::outputName(setup.working(), 0), Orv::outputName(setup.working(), 1),
                          Orv::outputName(setup.working(), 2)}));
    // The last tab now shows what the fourth one showed before: the tab at the end went away, but
    // the title of the upper virtual output moved to index 2.
    QCOMPARE(tabTexts(page.outputTabWidget()).first(), before.first());
    QCOMPARE(tabTexts(page.outputTabWidget()).last(), before.last());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(page.outputTabWidget()->widget(i), page.outputContainer(i));
}

void TestAbstractConfigurationWidget::titlesAndEnabledStates_data()
{
    QTest::addColumn<bool>("tabs");
    QTest::addColumn<bool>("disableVirtual");
    QTest::addColumn<bool>("disableInputOff");
    // One flag per output, by index; on a page with boxes, "enabled" means that the box is shown.
    QTest::addColumn<QList<bool>>("enabled");
    // Outputs: a virtual one, a real one, a real one whose input is Off.
    QTest::newRow("Inputs page") << false << false << false << QList<bool>{true, true, true};
    QTest::newRow("EQ page") << false << false << true << QList<bool>{true, true, false};
    QTest::newRow("Speakers page") << true << false << true << QList<bool>{true, true, false};
    // The one row that also disables virtual outputs, so only the real output in the middle stays
    // enabled.
    QTest::newRow("Limiter page") << true << true << true << QList<bool>{false, true, false};
}

void TestAbstractConfigurationWidget::titlesAndEnabledStates()
{
    QFETCH(bool, tabs);
    QFETCH(QList<bool>, enabled);
    QFETCH(bool, disableVirtual);
    QFETCH(bool, disableInputOff);
    Setup setup(64);
    Orv::prependVirtualOutput(setup.working());
    TestPage page(setup.project.manager(), tabs, false, disableVirtual, disableInputOff);
    page.init();
    // The virtual output is put in front of the two real ones, so it has index 0 and the output
    // set to Off below is the second real one, index 2.
    QCOMPARE(setup.working()->outputCount(), 3);
    // The title watch: an output's input set to Off.
    QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(2), "inputtype"}, int(Orv::InputOff)));
    // The page is not told to refresh after this change; it has to follow the preset by itself for
    // the states read below to be right.
    QVERIFY(Orv::isOutputInputOff(setup.working(), 2));

    QList<bool> states;
    QStringList titles;
    for (int output = 0; output < 3; ++output) {
        if (tabs) {
            // The two layouts disable an output in different ways: a tab stays in place but is
            // greyed out, while a box disappears.
            states << page.outputTabWidget()->isTabEnabled(output);
            titles << page.outputTabWidget()->tabText(output);
        } else {
            auto *box = qobject_cast<QGroupBox *>(page.outputContainer(output));
            states << !box->isHidden();
            titles << box->title();
        }
    }
    QCOMPARE(states, enabled);
    QCOMPARE(titles, (QStringList{Orv::outputName(setup.working(), 0), Orv::outputName(setup.working(), 1),
                                  Orv::outputName(setup.working(), 2)}));

    // Turned real again, the first output is enabled on every page.
    QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(0), "virtual"}, false));
    // In the Limiter row this output was disabled for being virtual, so here the flag turns from
    // false to true; in the other rows it stays true. The title must change along with it.
    const bool firstEnabled = tabs ? page.outputTabWidget()->isTabEnabled(0) : !page.outputContainer(0)->isHidden();
    QVERIFY(firstEnabled);
    QCOMPARE(tabs ? page.outputTabWidget()->tabText(0) : qobject_cast<QGroupBox *>(page.outputContainer(0))->title(),
             QStringLiteral("Out 1"));
}

void TestAbstractConfigurationWidget::blockReason_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<bool>>("active");
    // The expected block reason as a number. As the rows show, 0 is no block, 1 older, 2 newer and
    // 3 different versions.
    QTest::addColumn<int>("reason");
    QTest::newRow("2, 1: older") << QList<int>{2, 1} << QList<bool>{true, true} << 1;
    // The same ids as in the row above, in the other order and with another result: {2, 1} is
    // older, {1, 2} is different. The order of the outputs matters, so a rewrite must not just
    // look at the set of ids.
    QTest::newRow("1, 2: different") << QList<int>{1, 2} << QList<bool>{true, true} << 3;
    QTest::newRow("3, 3: newer") << QList<int>{3, 3} << QList<bool>{true, true} << 2;
    QTest::newRow("3, 1: different") << QList<int>{3, 1} << QList<bool>{true, true} << 3;
    QTest::newRow("1, 1, 3: different") << QList<int>{1, 1, 3} << QList<bool>{true, true, true} << 3;
    QTest::newRow("2, 3: newer") << QList<int>{2, 3} << QList<bool>{true, true} << 2;
    QTest::newRow("2, 2: current") << QList<int>{2, 2} << QList<bool>{true, true} << 0;
    // An id of 0 counts as no stored version and is passed over, even on an active FIR; in the
    // next row only the 1 decides.
    QTest::newRow("none stored") << QList<int>{0, 0} << QList<bool>{true, true} << 0;
    QTest::newRow("0, 1: older") << QList<int>{0, 1} << QList<bool>{true, true} << 1;
    // Inactive FIRs are left out. Ids 1 and 3 would be different versions if both counted; with
    // neither active there is no block, and with only the 3 active the next row gives newer.
    QTest::newRow("inactive FIRs") << QList<int>{1, 3} << QList<bool>{false, false} << 0;
    QTest::newRow("inactive old FIR beside a new one") << QList<int>{1, 3} << QList<bool>{false, true} << 2;
}

void TestAbstractConfigurationWidget::blockReason()
{
    QFETCH(QList<int>, ids);
    QFETCH(QList<bool>, active);
    Setup setup(135);
    // The preset needs as many outputs as the row has ids, since one row uses three.
    setup.working()->setOutputCount(ids.size());
    for (int output = 0; output < ids.size(); ++output)
        setFir(setup.working(), output, active.at(output), ids.at(output));
    QTEST(int(AbstractConfigurationWidget::firAlgorithmBlockReason(setup.working())), "reason");
}

void TestAbstractConfigurationWidget::overlayAndRecompute()
{
    Setup setup(135, {{QStringLiteral("Stored"), 2}});
    // Both ids are 1, below the current 2, so the page opens blocked as older.
    for (int output = 0; output < 2; ++output)
        setFir(setup.working(), output, true, 1);
    TestPage page(setup.project.manager(), true, true);
    page.resize(410, 690);
    page.init();
    page.show();
    ConfigurationGlassOverlay *overlay = page.overlay();
    QVERIFY(!overlay->isHidden());
    QVERIFY(overlay->message().contains(QLatin1String("computed with an older version of the algorithm")));
    QCOMPARE(page.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The overlay must cover the whole page, or controls beside it could still be used while the
    // page is blocked.
    QCOMPARE(overlay->size(), page.size());

    // A newer version on one output: a different version.
    setFir(setup.working(), 1, true, 3);
    // The ids are now {1, 3}, an older version followed by a newer one, which gives the message
    // for different versions.
    page.refreshFromPreset();
    QVERIFY(overlay->message().contains(QLatin1String("computed with a different version")));

    // The click ends in unblock(), which sets both ids to 0; the overlay then goes and the page
    // can scroll again.
    overlay->recomputeButton()->click();
    QVERIFY(overlay->isHidden());
    QCOMPARE(page.scrollArea()->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    for (int output = 0; output < 2; ++output)
        QCOMPARE(setup.working()->value(firAddress(output, "algorithm-id")).toInt(), 0);

    // A preset loaded with old FIRs blocks again; once its ids are current,
    // the refresh on request lifts the overlay.
    std::unique_ptr<DevicePreset> old(setup.working()->clone());
    // The clone has ids {0, 0}; with 3 on the first output, the 0 is passed over and the preset
    // counts as newer.
    old->setValue(firAddress(0, "algorithm-id"), 3);
    // Loading into the working preset must block the page without a call from the test, as a
    // user's switch of presets would.
    setup.working()->copyFrom(*old);
    QVERIFY(!overlay->isHidden());
    QVERIFY(overlay->message().contains(QLatin1String("a newer version")));
    // With the id still at 3 this call must leave the overlay up; it lifts it only after the id is
    // set to 2 below.
    page.refreshIfUnblocked();
    QVERIFY(!overlay->isHidden());
    setup.working()->setValue(firAddress(0, "algorithm-id"), 2);
    page.refreshIfUnblocked();
    QVERIFY(overlay->isHidden());
}

void TestAbstractConfigurationWidget::copyMenuRows_data()
{
    QTest::addColumn<bool>("fromDevice");
    QTest::addColumn<QStringList>("names");
    // A target is enabled only when its output count equals that of the working preset: "Three"
    // has 3 against 2 and is greyed out, but stays in the list.
    QTest::addColumn<QList<bool>>("enabled");
    // Rows: the new project's preset (the working one), "Two", "Three" (3
    // outputs), "Also Two".
    QTest::newRow("project preset") << false << QStringList{"Two", "Three", "Also Two"}
                                    << QList<bool>{true, false, true};
    // With a device's preset as the working one, row 0 of the project is an ordinary target and
    // appears first; in the row above it is the source itself and is left out.
    QTest::newRow("device preset") << true << QStringList{"<Unnamed Preset>", "Two", "Three", "Also Two"}
                                   << QList<bool>{true, true, false, true};
}

void TestAbstractConfigurationWidget::copyMenuRows()
{
    QFETCH(bool, fromDevice);
    Setup setup(135, {{"Two", 2}, {"Three", 3}, {"Also Two", 2}});
    HeldDevice device;
    if (fromDevice)
        setup.project.manager()->setWorkingPresetAddr({&device, 0});
    TestPage page(setup.project.manager(), false, false);
    page.init();
    // The expected flags hold only for a working preset of two outputs, so this is checked for the
    // device's preset too.
    QCOMPARE(setup.working()->outputCount(), 2);
    // The menu is filled on aboutToShow; emitting it by hand gives the entries without opening a
    // popup that would wait for input.
    emit page.copyMenu()->aboutToShow();
    QStringList names;
    QList<bool> enabled;
    for (QAction *action : page.copyMenu()->actions()) {
        names << action->text();
        enabled << action->isEnabled();
    }
    QTEST(names, "names");
    QTEST(enabled, "enabled");
    // Built anew each time it shows.
    emit page.copyMenu()->aboutToShow();
    // If the second show appended to the old entries, three would become six.
    QCOMPARE(page.copyMenu()->actions().size(), names.size());
}

void TestAbstractConfigurationWidget::copyRewritesOneRow()
{
    Setup setup(135, {{"Target", 2}, {"Other", 2}});
    // The two gains differ, so outputs that were swapped or copied twice would show. The QVERIFY
    // also proves a real change, as setValue reports false for a value already there.
    QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(0), "gain"}, -3.5));
    QVERIFY(setup.working()->setValue(TreeItemAddress{outputAddress(1), "gain"}, 4.0));
    TestPage page(setup.project.manager(), false, false);
    page.init();
    const QString path = setup.project.path();
    const QList<QByteArray> before = StoredPresets::storedXml(path);
    // Row 0 is the project's own new preset; "Target" is row 1 and "Other" row 2.
    QCOMPARE(before.size(), 3);

    // Created after the gains were set, so only the signal of the copy is counted.
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    emit page.copyMenu()->aboutToShow();
    // Entry 0 of the menu is row 1 of the list, because the working preset in row 0 is not
    // offered.
    QAction *target = page.copyMenu()->actions().at(0);
    QCOMPARE(target->text(), QStringLiteral("Target"));
    target->trigger();
    QCOMPARE(smudged.size(), 1);

    const QList<QByteArray> after = StoredPresets::storedXml(path);
    QCOMPARE(after.size(), 3);
    QCOMPARE(StoredPresets::changedRows(before, after), QList<int>{1});

    // The three stored rows come first and the working preset, saved as plain XML, last; hence
    // four entries with the source at index 3.
    const QJsonArray fields = StoredPresets::fields(path, setup.working());
    QCOMPARE(fields.size(), 4);
    const QJsonObject stored = fields.at(1).toObject();
    const QJsonObject source = fields.at(3).toObject();
    // The stored document keeps its own name; the list's stays.
    QCOMPARE(stored.value("name").toString(), fields.at(0).toObject().value("name").toString());
    QCOMPARE(setup.project.list()->presetName(1), QStringLiteral("Target"));
    const QJsonArray storedOutputs = stored.value("outputs").toArray();
    const QJsonArray sourceOutputs = source.value("outputs").toArray();
    QCOMPARE(storedOutputs.size(), 2);
    for (int output = 0; output < 2; ++output) {
        // The first comparison shows that the stored text equals the source's; the second ties it
        // to the numbers set above, so two equally wrong values would not pass.
        QCOMPARE(storedOutputs.at(output)["gain"].toString(), sourceOutputs.at(output)["gain"].toString());
        QCOMPARE(storedOutputs.at(output)["gain"].toString().toDouble(), output == 0 ? -3.5 : 4.0);
    }
    // The model's parsed preset is the stored one.
    QCOMPARE(setup.project.list()->presetAt(1)->value(TreeItemAddress{outputAddress(0), "gain"}).toDouble(), -3.5);
}

void TestAbstractConfigurationWidget::copyRefusedWhenTheRowChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("row deleted") << QStringLiteral("delete");
    QTest::newRow("outputs changed") << QStringLiteral("outputs");
    QTest::newRow("row unreadable") << QStringLiteral("unreadable");
}

void TestAbstractConfigurationWidget::copyRefusedWhenTheRowChanged()
{
    QFETCH(QString, change);
    Setup setup(135, {{"Target", 2}});
    TestPage page(setup.project.manager(), false, false);
    page.init();
    emit page.copyMenu()->aboutToShow();
    QAction *target = page.copyMenu()->actions().at(0);
    // The entry is enabled while the row still fits. The row is changed only afterwards, so the
    // trigger below runs on an outdated menu and the copy has to check the row again.
    QVERIFY(target->isEnabled());

    PresetListSqlModel *list = setup.project.list();
    if (change == QLatin1String("delete")) {
        setup.project.manager()->deletePreset(1);
        list->select();
    } else if (change == QLatin1String("outputs")) {
        // The change is made on a copy and written back with updatePreset, so the row now has
        // three outputs against the two of the working preset.
        std::unique_ptr<DevicePreset> three = list->presetCopy(1, false);
        three->setOutputCount(3);
        QVERIFY(list->updatePreset(1, three.get()));
    } else {
        QString error;
        // The sqlite3 tool writes past the model, so select() is needed afterwards for the model
        // to see the broken row.
        runSqlite({setup.project.path(), QStringLiteral("UPDATE presets SET xml = 'broken' WHERE name = 'Target';")},
                  &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        list->select();
    }
    // Read after the change, so that any difference below can only come from the trigger.
    const QList<QByteArray> before = StoredPresets::storedXml(setup.project.path());
    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    // The prompter and the log recorder must exist before the trigger, since they can only catch
    // what happens during it.
    ScriptedPrompter prompts;
    MessageRecorder log;
    target->trigger();
    QCOMPARE(StoredPresets::storedXml(setup.project.path()), before);
    QCOMPARE(smudged.size(), 0);
    // A refusal shows no message box: one warning in the log is the only trace, the file stays as
    // it was and the project is not marked as changed.
    QCOMPARE(prompts.messages().size(), 0);
    QCOMPARE(log.count(QtWarningMsg), 1);
}

void TestAbstractConfigurationWidget::copyFailureKeepsTheRow()
{
    Setup setup(135, {{"Target", 2}});
    TestPage page(setup.project.manager(), false, false);
    page.init();
    page.throwOnCopy = true;
    const QList<QByteArray> before = StoredPresets::storedXml(setup.project.path());
    ScriptedPrompter prompts;
    // The answer is queued before the trigger because the message box opens and is answered within
    // that call.
    prompts.pressNext(QMessageBox::Ok);
    emit page.copyMenu()->aboutToShow();
    page.copyMenu()->actions().at(0)->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Copy Failed"));
    // The message carries both the text of the exception and the name of the target row, so the
    // user can tell which copy failed and why.
    QVERIFY(prompts.messages().first().text.contains(QLatin1String("copy refused")));
    QVERIFY(prompts.messages().first().text.contains(QLatin1String("Target")));
    // The exception must stop the copy before anything is written to the row.
    QCOMPARE(StoredPresets::storedXml(setup.project.path()), before);
}

void TestAbstractConfigurationWidget::otherPresetTypesRefresh_data()
{
    PageFixture::addOtherPresetTypeRows(true);
}

void TestAbstractConfigurationWidget::otherPresetTypesRefresh()
{
    QFETCH(int, presetType);
    Setup setup(135);
    TestPage tabs(setup.project.manager(), true, true);
    // This page disables virtual outputs as well as those with input Off, so both rules run on the
    // foreign presets too.
    TestPage boxes(setup.project.manager(), false, false, true, true);
    tabs.init();
    boxes.init();
    const std::unique_ptr<DevicePreset> other = PageFixture::otherPreset(setup.project, presetType);
    QVERIFY(other);
    try {
        // Copying into the working preset replaces its content under two live pages, which have to
        // follow at once; adding and removing an output then tries the changed preset further.
        setup.working()->copyFrom(*other);
        tabs.addOutput();
        tabs.removeOutput();
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    QCOMPARE(tabs.copyButton()->text(), QStringLiteral("Copy Gains to ..."));
    // A page has containers for six outputs only, so a preset with more still gets six tabs.
    const int outputs = qMin(setup.working()->outputCount(), 6);
    QCOMPARE(tabs.outputTabWidget()->count(), outputs);
    int shownBoxes = 0;
    for (int output = 0; output < 6; ++output)
        shownBoxes += boxes.outputContainer(output)->isHidden() ? 0 : 1;
    // Not an equality, because this page also hides the boxes of disabled outputs.
    QVERIFY(shownBoxes <= outputs);
}

void TestAbstractConfigurationWidget::pictureUnderOverlay()
{
    Setup setup(135);
    // One active FIR of an older version is enough to block the page; the second output is left as
    // it is.
    setFir(setup.working(), 0, true, 1);
    TestPage page(setup.project.manager(), true, true);
    page.setStyleSheet(loadStyleSheet());
    const double s = uiScaleFactor(&page);
    // The size is scaled by the same factor as the interface, so the picture shows the same part
    // of the page on any screen.
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    page.show();
    // The window must be on screen before it is captured, otherwise the picture could be empty.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(!page.overlay()->isHidden());
    // Only checks that a picture was saved; its content is not compared with anything.
    QVERIFY(!GuiTest::saveScreenshot(&page, QStringLiteral("configuration-page-overlay")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestAbstractConfigurationWidget)

#include "tst_abstractconfigurationwidget.moc"
