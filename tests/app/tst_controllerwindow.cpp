// The controller window as the manager window opens it on a demo device
// running the demo project: the overlay while the first synchronisation
// runs, an output gain reaching the device's working image and its next
// meter levels, a new user preset saved and listed with its icon after
// recalls, the device lost and regained with "Synchronize", "Submit"
// uploading the whole preset, a user preset file read by Python's
// xml.etree and imported again, and the demo preset's released EQ bands and
// crossover filters on the input and output tabs, edited into the device.

#include "binaryconverter.h"
#include "devicepreset.h"
#include "guitest.h"
#include "managerwindowfixture.h"
#include "monitoringdata.h"
#include "monochromeicon.h"
#include "ocglassoverlay.h"
#include "octabmain.h"
#include "octoolbar.h"
#include "orvcontrollerwindow.h"
#include "orvmockdevice.h"
#include "demodevicecontroller.h"
#include "scriptedprompter.h"
#include "syncmanager.h"
#include "treeitemaddress.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Address of one value of an output, such as device/output[0]/gain for outputItem(0, "gain"). k
// counts from zero, while the widgets count from one: outSlider1 belongs to output 0.
TreeItemAddress outputItem(int k, const char *tag)
{
    return TreeItemAddress{QStringLiteral("device"), QStringLiteral("output"), k, QLatin1String(tag)};
}

// Address of a whole channel rather than one of its values. Callers count its children or extend
// it with subAddress, for instance to eq[1]/gain.
TreeItemAddress channelItem(const char *channel, int n)
{
    return TreeItemAddress{QStringLiteral("device"), QLatin1String(channel), n};
}

// The condition the waits poll before they read the device's image. It tells nothing about which
// preset runs or which change has arrived, so where that matters a test checks it as well.
bool inSync(const OrvControllerWindow *window)
{
    return window->syncManager()->linkState() == SyncManager::LinkInSync;
}

} // namespace

// Each test function gets a fresh manager window, demo device and synchronised controller window
// from init, so no edit, recall or import carries over to the next. The tests compare two sides:
// m_window->preset(), which changes with the edit itself, and workingPreset(), decoded from the
// device and read once the link is in sync again.
class TestControllerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSynchronisation();
    void outputGainReachesTheDevice();
    void newUserPresetAfterRecalls();
    void lostAndSynchronisedAgain();
    void submitUploadsThePreset();
    void userPresetFileRoundTrip();
    void tabsShowTheReleasedBandsAndFilters();
    void bandAndFilterEditsReachTheDevice();

private:
    std::unique_ptr<DevicePreset> workingPreset() const;

    // Owns the setup of one test. The two raw pointers below are taken from its window and are
    // valid only until cleanup resets it; nothing here deletes them.
    std::unique_ptr<ManagerWindowFixture> m_fixture;
    OrvMockDevice *m_device = nullptr;
    OrvControllerWindow *m_window = nullptr;
    QVector<bool> m_coveredWhileOpening;
};

void TestControllerWindow::initTestCase()
{
    // Makes the pointer type known to Qt under this name, which signal arguments need when they
    // are queued or recorded. Once per process is enough, so it is not in init.
    qRegisterMetaType<Device *>("Device*");
}

// Runs before every test function. If a check here fails, QtTest does not run the test function,
// so the tests use m_device and m_window without checking them.
void TestControllerWindow::init()
{
    m_fixture = std::make_unique<ManagerWindowFixture>();
    m_fixture->window()->demoDevicesAction()->trigger();
    // The devices appear some time after the action was triggered. first() on an empty list is not
    // allowed, hence the wait before it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_fixture->window()->demoDeviceController()->demoDevices().isEmpty(), 20000);
    m_device = m_fixture->window()->demoDeviceController()->demoDevices().first();
    // Later steps count on these presets by position: "Speech" is selected at first and "Music" is
    // at index 1.
    QTRY_VERIFY_WITH_TIMEOUT(m_device->presetList().count() == 3 && m_device->secondPosition().has_value(), 20000);
    QAction *controller = m_fixture->model()->actionAt(m_device, OrvDeviceOverviewModel::ControllerAction);
    QVERIFY(controller);
    // Checking the action opens the window within this call; the next lines fetch it and expect it
    // visible without a wait.
    controller->setChecked(true);
    m_window = m_fixture->window()->controllerWindow(m_device);
    QVERIFY(m_window && m_window->isVisible());
    // Taken before the event loop runs again, because the wait below ends only when the
    // synchronisation is over and the overlay has gone. The first flag says that the overlay was
    // visible, the second that it showed the right text; firstSynchronisation checks both.
    m_coveredWhileOpening = {m_window->overlay()->isVisible(),
                             m_window->overlay()->stateLabel()->text() == QLatin1String("Synchronizing...")};
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
}

// Clears the borrowed pointers before the fixture goes, so neither is left pointing at destroyed
// objects.
void TestControllerWindow::cleanup()
{
    m_window = nullptr;
    m_device = nullptr;
    m_fixture.reset();
}

// Decodes the image stored at the device's working position into a preset of its own, which the
// caller owns. It is a snapshot: a later edit shows only in a new call, made after the link is in
// sync again.
std::unique_ptr<DevicePreset> TestControllerWindow::workingPreset() const
{
    return m_fixture->registry()->binaryConverter()->toPreset(m_device->storedImage(PresetPosition::workingPreset()));
}

void TestControllerWindow::firstSynchronisation()
{
    QCOMPARE(m_coveredWhileOpening, (QVector<bool>{true, true}));
    // isHidden is true only for a widget hidden itself, whereas isVisible would also be false
    // because of a hidden parent.
    QVERIFY(m_window->overlay()->isHidden());
    QVERIFY(!m_window->overlay()->isCovering());
    QCOMPARE(m_window->toolbar()->presetSelector()->currentText(), QStringLiteral("Speech"));
    QCOMPARE(m_window->toolbar()->deviceNameEdit()->text(), m_device->name());
    // The demo's first preset releases its outputs to the user.
    QVERIFY(m_window->preset()->outputCount() > 0);
    QVERIFY(m_window->mainTab()->findChild<QSlider *>(QStringLiteral("outSlider1"))->isEnabled());
}

void TestControllerWindow::outputGainReachesTheDevice()
{
    // Done before each of the two readings, so both start from the same level index and their
    // ratio shows the gain alone.
    OrvMockDevice::resetLevelIndex();
    const float before = MonitoringData(m_device->monitoringMessage()).outputLevels().at(0);
    const double oldGain = workingPreset()->value(outputItem(0, "gain")).toDouble();

    auto *slider = m_window->mainTab()->findChild<QSlider *>(QStringLiteral("outSlider1"));
    QVERIFY(slider);
    // 60 slider steps are 6 dB, a tenth of a dB each. The slider has to have that much room below
    // its value, since QSlider clamps at its minimum.
    slider->setValue(slider->value() - 60);
    const double newGain = m_window->preset()->value(outputItem(0, "gain")).toDouble();
    // The window's own preset has the new gain at once; the device's copy is compared only after
    // the wait.
    QCOMPARE(newGain, oldGain - 6.0);
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
    QCOMPARE(workingPreset()->value(outputItem(0, "gain")).toDouble(), newGain);

    OrvMockDevice::resetLevelIndex();
    const float after = MonitoringData(m_device->monitoringMessage()).outputLevels().at(0);
    // Checked first because it is the divisor below.
    QVERIFY(before > 0);
    // Levels are linear, so 6 dB less is a factor of 10^(-6/20), about 0.501: a level of 0.2 would
    // drop to about 0.1. Ratios from about 0.500 to 0.502 pass.
    QVERIFY(std::abs(after / before - std::pow(10.0, -6.0 / 20.0)) < 1e-3);
}

void TestControllerWindow::newUserPresetAfterRecalls()
{
    OcToolbar *toolbar = m_window->toolbar();
    toolbar->saveNewAction()->trigger();
    toolbar->presetNameEdit()->setText(QStringLiteral("Club Night"));
    // setText does not emit editingFinished, which comes from Return or from losing the focus, so
    // the test emits it to complete the naming.
    emit toolbar->presetNameEdit()->editingFinished();
    QTRY_VERIFY_WITH_TIMEOUT(toolbar->presetSelector()->currentText() == QLatin1String("Club Night"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
    // Read only once the new preset is the selected one. The same number serves as the selector's
    // row and as the device's preset index below.
    const int club = toolbar->presetSelector()->currentIndex();

    // Away to another preset and back: the user preset keeps its icon.
    toolbar->presetSelector()->setCurrentIndex(1);
    // Both in one condition: the link state alone could still be the one from before the recall,
    // and the index alone would not show that the window has caught up.
    QTRY_VERIFY_WITH_TIMEOUT(m_device->activePresetIndex() == 1 && inSync(m_window), 30000);
    QCOMPARE(toolbar->presetSelector()->currentText(), QStringLiteral("Music"));
    toolbar->presetSelector()->setCurrentIndex(club);
    QTRY_VERIFY_WITH_TIMEOUT(m_device->activePresetIndex() == club && inSync(m_window), 30000);
    QCOMPARE(toolbar->presetSelector()->currentText(), QStringLiteral("Club Night"));
    // QIcon has no comparison, so both icons are drawn at the same size and their pixels compared.
    const QImage icon = toolbar->presetSelector()->itemIcon(club).pixmap(16, 16).toImage();
    QCOMPARE(icon, monochromeIcon(QStringLiteral("smile32"), 0).pixmap(16, 16).toImage());
    QCOMPARE(toolbar->presetSelector()->itemIcon(0).pixmap(16, 16).toImage(),
             monochromeIcon(QStringLiteral("factory32"), 0).pixmap(16, 16).toImage());
    QVERIFY(toolbar->deleteAction()->isEnabled());
}

void TestControllerWindow::lostAndSynchronisedAgain()
{
    m_device->setOnline(false);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->syncManager()->linkState() == SyncManager::LinkOutOfSync, 30000);
    OcGlassOverlay *overlay = m_window->overlay();
    QVERIFY(overlay->isVisible());
    QCOMPARE(overlay->stateLabel()->text(), QStringLiteral("No Connection to \"%1\"").arg(m_device->name()));
    QVERIFY(!overlay->syncButton()->isEnabled());

    m_device->setOnline(true);
    // Expected without a wait, so the return of the device has to reach the overlay within
    // setOnline. A disabled button would ignore the click that follows.
    QVERIFY(overlay->syncButton()->isEnabled());
    QTest::mouseClick(overlay->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
    QVERIFY(overlay->isHidden());
}

void TestControllerWindow::submitUploadsThePreset()
{
    // What the output tabs' "Submit" calls. A value changed without the
    // live synchroniser seeing it reaches the device only with the whole
    // preset.
    {
        // Suppresses the preset's change signals until the end of this block. They have to work
        // again before the submit, which is why the block closes first.
        const QSignalBlocker quiet(m_window->preset());
        m_window->preset()->setValue(outputItem(1, "mute"), true);
    }
    // That nothing is sent cannot be polled for, so a fixed time gives the live synchroniser its
    // chance before the device is found unchanged.
    QTest::qWait(300);
    QCOMPARE(workingPreset()->value(outputItem(1, "mute")).toBool(), false);
    const QStringList listed = m_device->presetList().names();
    m_window->syncManager()->submitPreset();
    // Checked directly after the call: with the link known to have left the in-sync state, the
    // next wait can only end with this upload.
    QCOMPARE(m_window->syncManager()->linkState(), int(SyncManager::LinkSynchronizing));
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
    // The user preset goes to the working position with the user flag: the
    // device runs it on its base preset and stores or lists nothing new.
    QCOMPARE(workingPreset()->value(outputItem(1, "mute")).toBool(), true);
    // The working slot with the user flag is a position of its own, apart from the one
    // workingPreset() reads, and it has to stay empty.
    QVERIFY(m_device->storedImage(PresetPosition(PresetPosition::workingSlot, true)).isEmpty());
    QCOMPARE(m_device->presetList().names(), listed);
    QCOMPARE(m_window->toolbar()->presetSelector()->count(), listed.size());
}

void TestControllerWindow::userPresetFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("speech.oxp"));
    ScriptedPrompter prompts;
    // The answer has to be queued before the action is triggered, since the file is asked for
    // during trigger().
    prompts.chooseFileNext(path);
    m_window->toolbar()->exportAction()->trigger();
    QVERIFY(prompts.messages().isEmpty());

    QProcess python;
    // The path becomes sys.argv[1]. A good file gives the line "configuration|6501|Speech"; if the
    // device or its name is missing, the script raises an exception and the exit code is not 0.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.etree.ElementTree as E\n"
                                 "r = E.parse(sys.argv[1]).getroot()\n"
                                 "d = r.find('.//device')\n"
                                 "print(r.tag, r.get('preset-type-id'), d.findtext('name').strip(), sep='|')\n"),
                  path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QStringList fields = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(QLatin1Char('|'));
    // Guards the at() calls below, which need all three fields.
    QCOMPARE(fields.size(), 3);
    QCOMPARE(fields.at(0), QStringLiteral("configuration"));
    QVERIFY2(fields.at(1) == QLatin1String("6501"), qPrintable(fields.join(QLatin1Char(' '))));
    QCOMPARE(fields.at(2), QStringLiteral("Speech"));

    const int presets = m_device->presetList().count();
    prompts.chooseFileNext(path);
    m_window->toolbar()->importAction()->trigger();
    QVERIFY(prompts.messages().isEmpty());
    // Importing adds an entry even though "Speech" is already listed: with three presets before,
    // the new one is the fourth, at index 3.
    QTRY_VERIFY_WITH_TIMEOUT(m_device->presetList().count() == presets + 1, 30000);
    QCOMPARE(m_device->presetList().nameAt(presets), QStringLiteral("Speech"));
    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
}

void TestControllerWindow::tabsShowTheReleasedBandsAndFilters()
{
    const DevicePreset *preset = m_window->preset();
    QTabWidget *tabs = m_window->tabs();
    const int inputs = preset->childCount(TreeItemAddress{QStringLiteral("device")}, QStringLiteral("input"));
    QVERIFY(inputs >= 1);
    for (int n = 0; n < inputs; ++n) {
        // Input tabs start at index 1 and output tabs at 5, which leaves room for four inputs.
        QVERIFY(tabs->isTabEnabled(1 + n));
        // As a user looks at it: a tab is built when it first comes to the
        // front, long after the synchronisation filled the preset.
        tabs->setCurrentIndex(1 + n);
        QWidget *tab = tabs->currentWidget();
        const int bands = preset->childCount(channelItem("input", n), QStringLiteral("eq"));
        QVERIFY2(bands >= 3, qPrintable(QString::number(n)));
        // One table column per band.
        QCOMPARE(tab->findChild<QTableView *>(QStringLiteral("eqTableView"))->model()->columnCount(), bands);
    }

    // The window's preset and the one the device runs have to agree on the outputs before the loop
    // relies on the count.
    QCOMPARE(preset->outputCount(), m_device->activePreset()->outputCount());
    for (int k = 0; k < preset->outputCount(); ++k) {
        const QString where = QStringLiteral("output %1").arg(k + 1);
        QVERIFY2(tabs->isTabEnabled(5 + k), qPrintable(where));
        tabs->setCurrentIndex(5 + k);
        QWidget *tab = tabs->currentWidget();
        const int bands = preset->childCount(channelItem("output", k), QStringLiteral("eq"));
        QVERIFY2(bands >= 3, qPrintable(where));
        QCOMPARE(tab->findChild<QTableView *>(QStringLiteral("eqTableView"))->model()->columnCount(), bands);
        // The demo's ways: high pass first, then low pass, both switched on.
        for (const char *side : {"hiPass", "loPass"}) {
            // Position of the filter in the output's list, matching the order of the two sides.
            // The same side name also forms the object names, such as hiPassBox and hiPassFreqBox.
            const int filter = QLatin1String(side) == QLatin1String("hiPass") ? 0 : 1;
            auto *box = tab->findChild<QGroupBox *>(QLatin1String(side) + QStringLiteral("Box"));
            auto *frequency = tab->findChild<QDoubleSpinBox *>(QLatin1String(side) + QStringLiteral("FreqBox"));
            auto *order = tab->findChild<QComboBox *>(QLatin1String(side) + QStringLiteral("OrderBox"));
            const TreeItemAddress item = channelItem("output", k).subAddress(QStringLiteral("filter"), filter);
            QVERIFY2(box->isEnabled() && box->isChecked(), qPrintable(where + QLatin1Char(' ') + side));
            QCOMPARE(frequency->value(), preset->value(item.subAddress(QStringLiteral("frequency"))).toDouble());
            // The order is kept as the entry's data; the row number says nothing about it.
            QCOMPARE(order->currentData().toInt(), preset->value(item.subAddress(QStringLiteral("order"))).toInt());
            // bandAndFilterEditsReachTheDevice needs a second entry to switch to.
            QVERIFY2(order->count() >= 2, qPrintable(where + QLatin1Char(' ') + side));
        }
    }
}

void TestControllerWindow::bandAndFilterEditsReachTheDevice()
{
    QTabWidget *tabs = m_window->tabs();
    // Input 1's second band, its gain row, through the band table.
    tabs->setCurrentIndex(1);
    QAbstractItemModel *table = tabs->widget(1)->findChild<QTableView *>(QStringLiteral("eqTableView"))->model();
    // Rows are the band's values and columns its bands, so row 3, column 1 is the gain of eq[1].
    QVERIFY(table->setData(table->index(3, 1), -4.5, Qt::EditRole));
    const TreeItemAddress bandGain = channelItem("input", 0).subAddress(QStringLiteral("eq[1]/gain"));
    QCOMPARE(m_window->preset()->value(bandGain).toDouble(), -4.5);

    // Output 1's high pass, moved and made steeper in its boxes.
    tabs->setCurrentIndex(5);
    QWidget *out = tabs->widget(5);
    auto *frequency = out->findChild<QDoubleSpinBox *>(QStringLiteral("hiPassFreqBox"));
    auto *order = out->findChild<QComboBox *>(QStringLiteral("hiPassOrderBox"));
    const double newFrequency = frequency->value() + 10;
    frequency->setValue(newFrequency);
    // setValue alone does not emit editingFinished, so the end of the user's typing is emitted
    // here.
    emit frequency->editingFinished();
    const int newOrder = order->itemData(order->count() - 1).toInt();
    // Selecting the row that is already current would change nothing, and the comparisons below
    // would then prove nothing.
    QVERIFY(newOrder != order->currentData().toInt());
    order->setCurrentIndex(order->count() - 1);
    // Without an index this names the first filter, the high pass, which the tabs test addresses
    // as filter 0.
    const TreeItemAddress highPass = channelItem("output", 0).subAddress(QStringLiteral("filter"));
    QCOMPARE(m_window->preset()->value(highPass.subAddress(QStringLiteral("order"))).toInt(), newOrder);

    QTRY_VERIFY_WITH_TIMEOUT(inSync(m_window), 30000);
    // One snapshot taken after the wait serves all comparisons, so the band and both filter values
    // are checked in the same image.
    const std::unique_ptr<DevicePreset> working = workingPreset();
    QCOMPARE(working->value(bandGain).toDouble(), -4.5);
    QCOMPARE(working->value(highPass.subAddress(QStringLiteral("frequency"))).toDouble(), newFrequency);
    QCOMPARE(working->value(highPass.subAddress(QStringLiteral("order"))).toInt(), newOrder);
    // The band that was not touched keeps its value.
    QCOMPARE(working->value(channelItem("input", 0).subAddress(QStringLiteral("eq[0]/gain"))).toDouble(),
             m_window->preset()->value(channelItem("input", 0).subAddress(QStringLiteral("eq[0]/gain"))).toDouble());
}

SORVANE_GUITEST_MAIN(TestControllerWindow)
#include "tst_controllerwindow.moc"
