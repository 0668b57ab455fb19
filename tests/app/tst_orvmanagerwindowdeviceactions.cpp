// The manager window's device actions against simulated devices in its
// table: the dialogs and their guard, refresh and the switch to
// firmware-update mode per kind of row, the erase question, and the failure
// boxes of erase, preset recall and input switch per reason.

#include "devicecommand.h"
#include "devicerequest.h"
#include "directlyconnecteddevice.h"
#include "guitest.h"
#include "logcapture.h"
#include "managerwindowfixture.h"
#include "scriptedprompter.h"
#include "connectionpulser.h"
#include "orvcontrollerwindow.h"
#include "slipdataexchanger.h"

#include <QtTest>

#include <memory>

using Outcome = RecordingDevice::Outcome;
// Test data columns travel in a QVariant, so addColumn<Outcome>() and QFETCH(Outcome, ...) need
// the enum known to the meta-type system. The alias is the same type, so declaring the full name
// covers both spellings.
Q_DECLARE_METATYPE(RecordingDevice::Outcome)

namespace {

// What failureBoxes() makes fail: Erase goes through the window's eraseFlash(), Recall and Input
// through an edit of the row's cell in the model.
enum class Action { Erase, Recall, Input };

// Markup and a place marker: the name is shown as it is, never read.
const QString stageName = QStringLiteral("Stage <Left> %2");

// The device was asked for this after it had been erased.
bool readAfterErase(const RecordingDevice &device, int type)
{
    // Once set, this stays set for the rest of the walk, so a read counts only if it stands behind
    // the erase in the list. With a list read followed by the erase the result is false; one more
    // list read after that makes it true.
    bool erased = false;
    for (const RecordingDevice::Seen &command : device.seen) {
        // An entry is either a read or a write, so the erase itself can never satisfy the check
        // below it.
        erased = erased || (!command.read && command.type == V2DeviceCommandFactory::EraseFlashMsg);
        if (erased && command.read && command.type == type)
            return true;
    }
    return false;
}

// A transport that keeps what it is given and answers nothing.
class KeepingCommunicator : public DeviceCommunicator
{
public:
    // No signal is emitted here, so a command put in stays unanswered and the sender's state does
    // not move on. Tests look into the queue instead.
    void queueCmd(DeviceCommand command) override { queued << command; }
    QList<DeviceCommand> queued;
};

} // namespace

// The macro specialises a template at global scope, which is why it stands behind the closed
// unnamed namespace and not next to the enum.
Q_DECLARE_METATYPE(Action)

class TestOrvManagerWindowDeviceActions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogsOpenForTheRow_data();
    void dialogsOpenForTheRow();
    void refreshPerKindOfRow();
    void switchToFirmwareUpload();
    void eraseQuestion_data();
    void eraseQuestion();
    void failureBoxes_data();
    void failureBoxes();
    void controllerBehindTheFirmware_data();
    void controllerBehindTheFirmware();
    void controllerShownHiddenKept();

private:
    std::unique_ptr<ManagerWindowFixture> m_fixture;
};

void TestOrvManagerWindowDeviceActions::initTestCase()
{
    // QSignalSpy can only record arguments whose types are registered. The spy on cmdTimedOut
    // hands back a DeviceCommand, and a queued connection needs the name of its argument type as
    // well.
    qRegisterMetaType<Device *>("Device*");
    qRegisterMetaType<DeviceCommand>("DeviceCommand");
    // A default-constructed QSettings finds its storage by these two names, so they are set before
    // the first window is built.
    QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
}

void TestOrvManagerWindowDeviceActions::init()
{
    // Qt Test calls this before each data row too, so a row starts with a new window and table and
    // sees no devices or boxes of the row before.
    m_fixture = std::make_unique<ManagerWindowFixture>();
}

void TestOrvManagerWindowDeviceActions::cleanup()
{
    // This also runs after a failed check has left the test function early, so the window is gone
    // before the next row builds its own.
    m_fixture.reset();
}

void TestOrvManagerWindowDeviceActions::dialogsOpenForTheRow_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("online");
    QTest::addColumn<QString>("dialog"); // empty: none opens
    QTest::addColumn<QString>("warning");

    const int info = OrvDeviceOverviewModel::ShowDeviceInfoAction;
    const int vendorData = OrvDeviceOverviewModel::SendVendorDataAction;
    const int vendorId = OrvDeviceOverviewModel::ChangeVendorIdAction;
    // Device info is the one action here that opens for an offline device as well; the two vendor
    // actions expect a logged refusal instead, with the dialog column left empty.
    QTest::newRow("device info") << info << true << "DeviceInfoDialog" << QString();
    QTest::newRow("device info, off line") << info << false << "DeviceInfoDialog" << QString();
    QTest::newRow("vendor data") << vendorData << true << "VendorDataDialog" << QString();
    QTest::newRow("vendor data, off line") << vendorData << false << QString()
                                           << "open vendor data: Device is offline.";
    QTest::newRow("vendor id") << vendorId << true << "VendorIdDialog" << QString();
    QTest::newRow("vendor id, off line") << vendorId << false << QString() << "change vendor id: Device is offline.";
}

void TestOrvManagerWindowDeviceActions::dialogsOpenForTheRow()
{
    QFETCH(int, action);
    QFETCH(bool, online);
    QFETCH(QString, dialog);
    QFETCH(QString, warning);

    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(stageName));
    // The device is already in the table when its state changes, so the row has to follow the
    // change and not just read the state on being added.
    device->setOnline(online);
    LogCapture log;
    if (dialog.isEmpty()) {
        // The table disables these off line; the window refuses them all the same.
        const int row = m_fixture->rowOf(device);
        // Both device info rows name a dialog, so only the two vendor actions get here. A disabled
        // QAction emits nothing on trigger(), and going through the menu entry would therefore
        // never reach the refusal being tested.
        if (action == OrvDeviceOverviewModel::SendVendorDataAction)
            m_fixture->window()->openVendorDataDialog(row);
        else
            m_fixture->window()->openVendorIdDialog(row);
        QCOMPARE(log.count(warning), 1);
        QCOMPARE(device->writes(), QList<int>());
        return;
    }
    QString shown;
    QWidget *parent = nullptr;
    // This has to be in place before trigger(), which does not return until the modal dialog is
    // closed. The parent is noted while the dialog is up, because the widget may be gone
    // afterwards.
    onNextModalDialog(&shown, [&parent](QWidget *widget) { parent = widget->parentWidget(); });
    // Triggered as the row's menu does.
    QAction *entry = m_fixture->model()->actionAt(device, action);
    // A disabled or absent entry would make trigger() do nothing or crash; checked here, it is
    // reported as what it is.
    QVERIFY(entry && entry->isEnabled());
    entry->trigger();
    QCOMPARE(shown, dialog);
    QCOMPARE(parent, m_fixture->window());
    // Closed without a change: nothing sent.
    QCOMPARE(device->writes(), QList<int>());
}

void TestOrvManagerWindowDeviceActions::refreshPerKindOfRow()
{
    OrvManagerWindow *window = m_fixture->window();
    LogCapture log;

    // A directly connected device reads its data again.
    KeepingCommunicator line;
    // The device is given a pointer to the transport. Declared after it, the device is destroyed
    // first and never outlives the line it sends on.
    DirectlyConnectedDevice direct(&line, DeviceAddress(), 4711, 1);
    direct.init(RecordingDevice::record(QStringLiteral("Direct")), nullptr, nullptr, 1, DeviceDataExtension());
    window->deviceManager()->announceDevice(&direct);
    // Work that the announcement has put into the event loop runs now, and the queue is emptied
    // after it. Otherwise a read belonging to the announcement could pass for the one that
    // refreshDevice() has to cause.
    QCoreApplication::processEvents();
    line.queued.clear();
    window->refreshDevice(m_fixture->rowOf(&direct));
    const auto readsDeviceData = [&line] {
        for (const DeviceCommand &command : line.queued) {
            // The header is parsed again from its raw bytes to get at type and flag. Both must
            // match: a device data message without the REQ flag is not a request to read.
            const BasicHeader header(command.header()->bytes());
            if (header.msgType() == V2DeviceCommandFactory::DeviceDataMsg && header.flag(BasicHeader::REQ))
                return true;
        }
        return false;
    };
    // The command may be queued only from the event loop, so the queue is polled for a while
    // instead of being looked at once.
    QTRY_VERIFY(readsDeviceData());

    // A row known only by its port: the port is queried again.
    const int portRow = m_fixture->addPortRow(QStringLiteral("ttyACM7"));
    QVERIFY(portRow >= 0);
    // Having a row but no device behind it is what sends refreshDevice() down the port branch.
    QVERIFY(!m_fixture->model()->deviceAt(portRow));
    // The spy is set up before the refresh. wait() then succeeds only on a signal emitted while it
    // is waiting, so the failure has to arrive through the event loop and not from inside
    // refreshDevice().
    QSignalSpy failed(window->deviceManager(), &OrvDeviceManager::deviceInitFailed);
    window->refreshDevice(portRow);
    QVERIFY(failed.wait(5000));
    // The expected port is taken from the row's own connection data, so the check holds whatever
    // path the fixture has put in front of the name.
    QCOMPARE(failed.at(0).at(0).value<SerialPortInfo>(), m_fixture->model()->data(m_fixture->model()->index(portRow, 0), OrvDeviceOverviewModel::ConnectionInfoRole).value<DeviceAddress>().serialPort());

    // A simulated device has neither.
    RecordingDevice *simulated = m_fixture->addDevice(RecordingDevice::record(stageName));
    window->refreshDevice(m_fixture->rowOf(simulated));
    QCOMPARE(log.count(QStringLiteral("refreshDevice is not implemented for this type")), 1);
    QCOMPARE(simulated->writes(), QList<int>());
}

void TestOrvManagerWindowDeviceActions::switchToFirmwareUpload()
{
    OrvManagerWindow *window = m_fixture->window();
    LogCapture log;
    RecordingDevice *simulated = m_fixture->addDevice(RecordingDevice::record(stageName));
    window->switchToFirmwareUpload(m_fixture->rowOf(simulated));
    QCOMPARE(log.count(QStringLiteral("switch to fwu: Device is offline.")), 1);
    QCOMPARE(simulated->writes(), QList<int>());

    const int portRow = m_fixture->addPortRow(QStringLiteral("ttyACM3"));
    QVERIFY(portRow >= 0);
    // Nothing answers on the port: the command comes back as timed out.
    QSignalSpy timedOut(window->deviceManager()->serialExchanger(), &DeviceCommunicator::cmdTimedOut);
    window->switchToFirmwareUpload(portRow);
    QTRY_VERIFY(!timedOut.isEmpty());
    // Polling stopped at the first timeout; this makes sure the command was not reported twice by
    // then.
    QCOMPARE(timedOut.size(), 1);
    const auto command = timedOut.at(0).at(0).value<DeviceCommand>();
    // A failed QVERIFY leaves the function, so the header is not dereferenced below when it is
    // null.
    QVERIFY(command.header());
    const BasicHeader header(command.header()->bytes());
    QCOMPARE(header.msgType(), int(V2DeviceCommandFactory::FirmwareModeMsg));
    QCOMPARE(int(header.component()), 255);
    QCOMPARE(int(header.seqNo()), 0);
    // Only the first payload byte is fixed, the rest may be anything. An empty payload fails too,
    // since left(1) of it is empty and not one zero byte.
    QCOMPARE(header.payload().left(1), QByteArray(1, '\0'));
    // The row was added with the bare name "ttyACM3", while address and log carry the full path.
    // The folder does not exist, so opening the port cannot succeed.
    const QString port = QStringLiteral("/nonexistent-sorvane-ports/ttyACM3");
    QCOMPARE(command.deviceAddress().serialPort().portName(), port);
    QCOMPARE(log.count(QStringLiteral("Triggering FWU on \"%1\"").arg(port)), 1);
}

void TestOrvManagerWindowDeviceActions::eraseQuestion_data()
{
    QTest::addColumn<int>("answer"); // -1: the box closed
    QTest::addColumn<bool>("erased");
    QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no") << int(QMessageBox::No) << false;
    // -1 is no button value; eraseQuestion() turns it into closeNext(). Closing the box must count
    // as No.
    QTest::newRow("closed") << -1 << false;
}

void TestOrvManagerWindowDeviceActions::eraseQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, erased);
    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(stageName));
    ScriptedPrompter prompts;
    // The answer is scripted first because the box is modal: trigger() only returns once the
    // question has been answered.
    if (answer < 0)
        prompts.closeNext();
    else
        prompts.pressNext(QMessageBox::StandardButton(answer));
    m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::EraseFlashAction)->trigger();

    QCOMPARE(prompts.messages().size(), 1);
    const ScriptedPrompter::Message &box = prompts.messages().at(0);
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.title, QStringLiteral("Erase Flash"));
    QCOMPARE(box.text, QStringLiteral("Are you sure you want to erase all data on Stage <Left> %2?"));
    // Plain text keeps "<Left>" visible, which a rich text box would swallow as a tag. The "%2" in
    // the expected text likewise shows that the name is not taken as a place marker by a later
    // arg().
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, (QStringList{"Yes", "No"}));
    QCOMPARE(box.defaultButton, QStringLiteral("No"));
    if (erased) {
        // Erased, then the list read again; success shows nothing.
        QTRY_COMPARE(device->writes(), QList<int>{V2DeviceCommandFactory::EraseFlashMsg});
        // Then the list is read again.
        QTRY_VERIFY(readAfterErase(*device, V2DeviceCommandFactory::PresetListMsg));
    }
    // After No or a closed box there is no event to wait for, so the event loop gets a short while
    // in which a wrongly sent erase could show up. After Yes, the same pause would bring out a
    // late failure box, which the count below excludes.
    QTest::qWait(20);
    QCOMPARE(device->writes().contains(V2DeviceCommandFactory::EraseFlashMsg), erased);
    QCOMPARE(prompts.messages().size(), 1);
}

void TestOrvManagerWindowDeviceActions::failureBoxes_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    const auto warning = QMessageBox::Warning;
    const auto critical = QMessageBox::Critical;
    // The device refuses with error code 0x000C.
    QTest::newRow("erase rejected") << Action::Erase << Outcome::Rejected << warning << "Error Erasing Flash"
                                    << "\"Stage <Left> %2\" rejected our request to erase the flash memory. (Error 12)";
    QTest::newRow("erase timed out")
        << Action::Erase << Outcome::TimedOut << warning << "Timeout Erasing Flash"
        << "We couldn't get an answer from \"Stage <Left> %2\" to our request to erase the flash memory.";
    QTest::newRow("erase aborted")
        << Action::Erase << Outcome::Aborted << critical << "Error Erasing Flash"
        << "Something went wrong while trying to erase flash on Stage <Left> %2. (technical reason #0). ";
    QTest::newRow("recall rejected") << Action::Recall << Outcome::Rejected << warning << "Preset Recall Failed"
                                     << "\"Stage <Left> %2\" rejected our request to recall the preset. (Error 12)";
    QTest::newRow("recall timed out") << Action::Recall << Outcome::TimedOut << warning << "Preset Recall Failed"
                                      << "We couldn't get an answer from \"Stage <Left> %2\" to our preset recall "
                                         "request.";
    QTest::newRow("recall aborted") << Action::Recall << Outcome::Aborted << critical << "Preset Recall Failed"
                                    << "Oops! Looks like there is an application error. The preset recall on "
                                       "\"Stage <Left> %2\" probably didn't work (technical reason #0). Please "
                                       "contact support.";
    QTest::newRow("input rejected") << Action::Input << Outcome::Rejected << warning << "Input Switch Failed"
                                    << "\"Stage <Left> %2\" rejected our request to switch the input. (Error 12)";
    QTest::newRow("input timed out") << Action::Input << Outcome::TimedOut << warning << "Input Switch Failed"
                                     << "We couldn't get an answer from \"Stage <Left> %2\" to our request to switch "
                                        "the input.";
    // This row uses Unprocessable where the other critical rows use Aborted, and the reason in the
    // text changes with it: #3 here, #0 there.
    QTest::newRow("input not processed")
        << Action::Input << Outcome::Unprocessable << critical << "Input Switch Failed"
        << "Oops! Looks like there is an application error. The input switch on \"Stage <Left> %2\" probably didn't "
           "work (technical reason #3). Please contact support.";
}

void TestOrvManagerWindowDeviceActions::failureBoxes()
{
    QFETCH(Action, action);
    QFETCH(Outcome, outcome);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QString, title);
    QFETCH(QString, text);

    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(stageName));
    // Only the Rejected rows show this code, and in decimal: 0x000C appears as "Error 12".
    device->errorCode = 0x000C;
    const int row = m_fixture->rowOf(device);
    ScriptedPrompter prompts;
    // Meant for the erase question. Recall and input ask nothing beforehand; their first box is
    // already the failure.
    prompts.pressNext(QMessageBox::Yes);
    // The outcome is set before the action below, since the device must know how to answer when
    // the command arrives.
    device->setOutcome(outcome);
    OrvDeviceOverviewModel *model = m_fixture->model();
    switch (action) {
    case Action::Erase:
        m_fixture->window()->eraseFlash(row);
        break;
    case Action::Recall:
        // True only means that the model took the edit. The failure comes later and is waited for
        // below.
        QVERIFY(model->setData(model->index(row, OrvDeviceOverviewModel::PresetColumn), 0));
        break;
    case Action::Input:
        QVERIFY(model->setData(model->index(row, OrvDeviceOverviewModel::InputColumn), 2));
        break;
    }
    // Erase shows two boxes, the question and then the failure, so the wait is for 1 + 1 = 2.
    // Recall and input show the failure alone: 0 + 1 = 1. In both cases the failure is the last
    // box.
    const int before = action == Action::Erase ? 1 : 0;
    QTRY_COMPARE_WITH_TIMEOUT(prompts.messages().size(), before + 1, 5000);
    const ScriptedPrompter::Message &box = prompts.messages().last();
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.textFormat, Qt::PlainText);
    QCOMPARE(box.buttons, QStringList{QStringLiteral("Ok")});
    QVERIFY(box.hasParent);
}

void TestOrvManagerWindowDeviceActions::controllerBehindTheFirmware_data()
{
    QTest::addColumn<quint32>("firmware");
    QTest::addColumn<bool>("asked");
    // The version word holds one part per byte: 0x00090966 is 00, 09, 09, 66, and 0x66 is 102,
    // hence 0.9.9.102. The next word ends in 0x67, which is 103 and the first version that opens
    // without a question.
    QTest::newRow("0.9.9.102: asked first") << 0x00090966u << true;
    QTest::newRow("0.9.9.103: opens directly") << 0x00090967u << false;
}

void TestOrvManagerWindowDeviceActions::controllerBehindTheFirmware()
{
    QFETCH(quint32, firmware);
    QFETCH(bool, asked);
    RecordingDevice *device =
        m_fixture->addDevice(RecordingDevice::record(stageName, 0x84, 1, 1, 0, firmware));
    QAction *controller = m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::ControllerAction);
    ConnectionPulser *pulser = m_fixture->model()->pulserFor(device);
    QVERIFY(controller && pulser);
    ScriptedPrompter prompts;
    // Scripted for both rows. In the row that opens directly it stays unused, as the empty message
    // list confirms.
    prompts.pressNext(QMessageBox::Cancel);
    // Toggling the action runs the question or opens the window before setChecked() returns, so
    // the results are read right away without waiting.
    controller->setChecked(true);

    OrvControllerWindow *window = m_fixture->window()->controllerWindow(device);
    if (!asked) {
        QVERIFY(prompts.messages().isEmpty());
        QVERIFY(window && window->isVisible());
        QCOMPARE(pulser->monitoringPeriod(), 100 / 10);
        return;
    }
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().at(0).title, QStringLiteral("Firmware Update Needed"));
    QVERIFY(!window);
    // The pulser monitors only for a window that is shown; with the question cancelled, its period
    // stays at 0.
    QCOMPARE(pulser->monitoringPeriod(), 0);
    // The action stayed checked; unchecking it makes no window either.
    QVERIFY(controller->isChecked());
    controller->setChecked(false);
    QVERIFY(!m_fixture->window()->controllerWindow(device));
    QCOMPARE(prompts.messages().size(), 1);
}

void TestOrvManagerWindowDeviceActions::controllerShownHiddenKept()
{
    RecordingDevice *device = m_fixture->addDevice(RecordingDevice::record(stageName));
    QAction *controller = m_fixture->model()->actionAt(device, OrvDeviceOverviewModel::ControllerAction);
    ConnectionPulser *pulser = m_fixture->model()->pulserFor(device);
    controller->setChecked(true);
    // A QPointer turns null when its object is destroyed. The checks on it further down therefore
    // tell a hidden window from a deleted one, which a plain pointer could not.
    QPointer<OrvControllerWindow> window = m_fixture->window()->controllerWindow(device);
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->device(), device);
    QCOMPARE(window->connectionPulser(), pulser);
    QCOMPARE(window->styleSheet(), m_fixture->window()->styleSheet());
    QVERIFY(!window->testAttribute(Qt::WA_DeleteOnClose));
    // The period is 10 while the window is visible and goes back to 0 each time it is hidden,
    // whether by the action or by its close button.
    QCOMPARE(pulser->monitoringPeriod(), 100 / 10);

    // Unchecked: hidden, kept; checked again: the same window.
    controller->setChecked(false);
    QVERIFY(window && !window->isVisible());
    QCOMPARE(pulser->monitoringPeriod(), 0);
    controller->setChecked(true);
    // Comparing the pointers shows that checking the action again brought back the kept window and
    // did not build a second one.
    QCOMPARE(m_fixture->window()->controllerWindow(device), window.data());
    QVERIFY(window->isVisible());

    // Closed with its own close button: the table's action follows.
    window->close();
    QVERIFY(window);
    QVERIFY(!window->isVisible());
    // So the link works both ways: the action shows and hides the window, and closing the window
    // unchecks the action.
    QVERIFY(!controller->isChecked());
    QCOMPARE(pulser->monitoringPeriod(), 0);
}

// The macro supplies main() for the class. The .moc file is included below because a class with
// Q_OBJECT is defined in this .cpp and not in a header.
SORVANE_GUITEST_MAIN(TestOrvManagerWindowDeviceActions)
#include "tst_orvmanagerwindowdeviceactions.moc"
