// The device actions of the manager window's table rows: device information
// and vendor dialogs, refresh, erase, the switch to firmware-update mode, the
// controller windows, and the reports of failed preset recalls and input
// switches that the table started.

#include "orvmanagerwindow.h"

#include "connectionpulser.h"
#include "deviceinfodialog.h"
#include "directlyconnecteddevice.h"
#include "orvcontrollerwindow.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewmodel.h"
#include "plaintextprompt.h"
#include "simplecommandrequest.h"
#include "slipdataexchanger.h"
#include "submitdevicedatarequest.h"
#include "v2devicecommandfactory.h"
#include "vendordatadialog.h"
#include "vendoriddialog.h"

#include <QAction>
#include <QDebug>
#include <QPointer>

namespace {

// The monitoring period a shown controller asks its device for, in ms.
constexpr int controllerMonitoringPeriod = 100;

// The boxes of one kind of failed request: a rejection and a time-out are
// warnings, anything else is an error of ours and critical.
struct FailureBoxes
{
    QString rejectedTitle;
    QString rejected; // %1 device name, %2 the device's error code
    QString timedOutTitle;
    QString timedOut; // %1 device name
    QString otherTitle;
    QString other; // %1 device name, %2 the reason number
};

// Shared by the erase, preset recall and input switch reports. The error code appears only in the
// rejection text; the fallback text shows the numeric reason instead. Name and number go into one
// arg() call, which fills both places in a single pass, so a device name that itself contains "%2"
// is left as it is.
void reportFailure(QWidget *parent, const FailureBoxes &boxes, const QString &deviceName,
                   BasicRequest::FailureReason reason, quint16 errorCode)
{
    switch (reason) {
    case BasicRequest::Rejected:
        askPlainText(parent, QMessageBox::Warning, boxes.rejectedTitle,
                     boxes.rejected.arg(deviceName, QString::number(errorCode)));
        break;
    case BasicRequest::TimedOut:
        askPlainText(parent, QMessageBox::Warning, boxes.timedOutTitle, boxes.timedOut.arg(deviceName));
        break;
    // Every reason besides a rejection and a time-out ends up here, including any added later.
    default:
        askPlainText(parent, QMessageBox::Critical, boxes.otherTitle,
                     boxes.other.arg(deviceName, QString::number(int(reason))));
        break;
    }
}

// Lets a failure be reported even when the request leads to no device.
QString nameOf(const Device *device)
{
    return device ? device->name() : QStringLiteral("?");
}

} // namespace

// Needs m_deviceModel to be set already and must run once per window: the connections are not
// unique, so a second run would make each action fire twice.
void OrvManagerWindow::connectDeviceActions()
{
    OrvDeviceOverviewModel *model = m_deviceModel;
    connect(model, &OrvDeviceOverviewModel::showDeviceInfoRequested, this, &OrvManagerWindow::showDeviceInfo);
    connect(model, &OrvDeviceOverviewModel::openVendorDataDialogRequested, this,
            &OrvManagerWindow::openVendorDataDialog);
    connect(model, &OrvDeviceOverviewModel::openVendorIdDialogRequested, this,
            &OrvManagerWindow::openVendorIdDialog);
    connect(model, &OrvDeviceOverviewModel::refreshDeviceRequested, this, &OrvManagerWindow::refreshDevice);
    connect(model, &OrvDeviceOverviewModel::eraseFlashRequested, this, &OrvManagerWindow::eraseFlash);
    connect(model, &OrvDeviceOverviewModel::switchToFirmwareUploadRequested, this,
            &OrvManagerWindow::switchToFirmwareUpload);
    connect(model, &OrvDeviceOverviewModel::toggleControllerRequested, this, &OrvManagerWindow::toggleController);
    connect(model, &OrvDeviceOverviewModel::presetRecallFailed, this, &OrvManagerWindow::reportPresetRecallFailure);
    connect(model, &OrvDeviceOverviewModel::setInputFailed, this, &OrvManagerWindow::reportInputSwitchFailure);
    connect(model, &OrvDeviceOverviewModel::uploadDddRequested, this, &OrvManagerWindow::uploadDdd);
    connect(model, &OrvDeviceOverviewModel::uploadDeveloperProjectRequested, this,
            &OrvManagerWindow::uploadDesignerProject);
}

void OrvManagerWindow::showDeviceInfo(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    // The row is looked up anew on each call, because the table may have changed since the action
    // was offered.
    if (!device)
        return;
    DeviceInfoDialog dialog(device, m_registry, this);
    dialog.exec();
}

void OrvManagerWindow::openVendorDataDialog(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    // A row without a device takes the same way out as an offline one, so the logged text covers
    // both cases.
    if (!device || !device->isOnline()) {
        qWarning() << "open vendor data: Device is offline.";
        return;
    }
    VendorDataDialog dialog(device, m_registry, this);
    dialog.exec();
}

void OrvManagerWindow::openVendorIdDialog(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    if (!device || !device->isOnline()) {
        qWarning() << "change vendor id: Device is offline.";
        return;
    }
    VendorIdDialog dialog(device, this);
    dialog.exec();
}

void OrvManagerWindow::refreshDevice(int row)
{
    // The cast gives null both for a row without a device and for a device of another type; both
    // then fall through to the serial port below.
    if (auto *device = qobject_cast<DirectlyConnectedDevice *>(m_deviceModel->deviceAt(row))) {
        device->refreshDeviceData();
        return;
    }
    // The address comes from the model's data rather than from a device, so this also works for a
    // row that has only a port.
    const SerialPortInfo port = m_deviceModel->data(m_deviceModel->index(row, 0), OrvDeviceOverviewModel::ConnectionInfoRole)
                                    .value<DeviceAddress>()
                                    .serialPort();
    if (!port.isNull()) {
        m_deviceManager->queryDevice(port);
        return;
    }
    qWarning() << "refreshDevice is not implemented for this type";
}

void OrvManagerWindow::eraseFlash(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    if (!device)
        return;
    // The name is copied now because the failure handler uses it later, when the device may no
    // longer be there to ask.
    const QString name = device->name();
    // "No" is the default button, and anything but an explicit Yes leaves the flash untouched.
    if (askPlainText(this, QMessageBox::Question, tr("Erase Flash"),
                     tr("Are you sure you want to erase all data on %1?").arg(name),
                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;

    SimpleCommandRequest *request = device->eraseFlash();
    // Only a failure is reported; a successful erase shows nothing here. The window is the context
    // object, so the handler is dropped with the window. The error code is read inside the handler
    // because it is known only once the request has failed.
    connect(request, &BasicRequest::failed, this, [this, name, request](BasicRequest::FailureReason reason) {
        // The texts are matched to the fields by position: title and text for rejected, timed out
        // and other, in that order. Keep %1 and %2 in the texts as the struct describes them.
        const FailureBoxes boxes{
            tr("Error Erasing Flash"),
            tr("\"%1\" rejected our request to erase the flash memory. (Error %2)"),
            tr("Timeout Erasing Flash"),
            tr("We couldn't get an answer from \"%1\" to our request to erase the flash memory."),
            tr("Error Erasing Flash"),
            tr("Something went wrong while trying to erase flash on %1. (technical reason #%2). "),
        };
        reportFailure(this, boxes, name, reason, quint16(request->errorCode().code()));
    });
}

void OrvManagerWindow::switchToFirmwareUpload(int row)
{
    const SerialPortInfo port = m_deviceModel->data(m_deviceModel->index(row, 0), OrvDeviceOverviewModel::ConnectionInfoRole)
                                    .value<DeviceAddress>()
                                    .serialPort();
    // The port is also null for a device reached over the network, which therefore cannot be
    // switched this way.
    if (port.isNull()) {
        qWarning() << "switch to fwu: Device is offline.";
        return;
    }
    qDebug() << "Triggering FWU on" << port.portName();
    // Its own numbering from 0: the device takes the command whatever engine
    // numbered the ones before.
    const V2DeviceCommandFactory factory(DeviceAddress(port), 1, 0);
    m_deviceManager->serialExchanger()->queueCmd(factory.switchToFirmwareUploadCmd(false));
}

OrvControllerWindow *OrvManagerWindow::controllerWindow(const Device *device) const
{
    return m_controllerWindows.value(device);
}

// Keeps three things in step: the device's monitoring period, the controller window and, through
// windowClosed, the checked state of the row's action.
void OrvManagerWindow::toggleController(int row, bool shown)
{
    Device *device = m_deviceModel->deviceAt(row);
    if (!device)
        return;
    // Only showing is guarded; hiding works with any firmware. The guard comes before the first
    // change, so a cancelled prompt leaves the monitoring period and the windows as they were.
    if (shown && !passesFirmwareGuard(FirmwarePrompt::Needed, row))
        return;

    ConnectionPulser *pulser = m_deviceModel->pulserFor(device);
    // Set on both the first and later showings, since it runs before the branch on an existing
    // window: 100 ms while shown, 0 once hidden.
    if (pulser)
        pulser->setMonitoringPeriod(shown ? controllerMonitoringPeriod : 0);

    if (OrvControllerWindow *window = m_controllerWindows.value(device)) {
        if (shown) {
            // showNormal also restores a window that was minimised, which show alone would not do.
            window->showNormal();
            window->raise();
        } else {
            window->hide();
        }
        return;
    }
    // Hiding a controller that was never shown must not create one.
    if (!shown)
        return;

    auto *window = new OrvControllerWindow(m_registry, device, pulser, m_developerMode);
    // The window is created without a parent here, so it does not inherit the manager's style
    // sheet and gets a copy.
    window->setStyleSheet(styleSheet());
    // m_controllerWindows keeps the pointer after the user closes the window, and the next showing
    // reuses it. Deleting on close would leave a dangling pointer in the hash.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    // Becomes null when the device is destroyed, so the close handler never passes on a stale
    // pointer.
    const QPointer<Device> guarded(device);
    connect(window, &OrvControllerWindow::windowClosed, this, [this, guarded] {
        if (QAction *action = m_deviceModel->actionAt(guarded, OrvDeviceOverviewModel::ControllerAction))
            action->setChecked(false);
    });
    // The window shows its device: it goes with it.
    connect(device, &QObject::destroyed, this, [this, device] { delete m_controllerWindows.take(device); });
    m_controllerWindows.insert(device, window);
}

void OrvManagerWindow::reportPresetRecallFailure(DeviceRequest *request, BasicRequest::FailureReason reason)
{
    const QString title = tr("Preset Recall Failed");
    const FailureBoxes boxes{
        title,
        tr("\"%1\" rejected our request to recall the preset. (Error %2)"),
        title,
        tr("We couldn't get an answer from \"%1\" to our preset recall request."),
        title,
        tr("Oops! Looks like there is an application error. The preset recall on \"%1\" probably didn't work "
           "(technical reason #%2). Please contact support."),
    };
    reportFailure(this, boxes, nameOf(request->device()), reason, quint16(request->errorCode().code()));
}

void OrvManagerWindow::reportInputSwitchFailure(BasicRequest *request, BasicRequest::FailureReason reason)
{
    // The device is reachable only through the submission type; for any other request the cast
    // gives null and the box names the device "?".
    const auto *submission = qobject_cast<SubmitDeviceDataRequest *>(request);
    const QString title = tr("Input Switch Failed");
    const FailureBoxes boxes{
        title,
        tr("\"%1\" rejected our request to switch the input. (Error %2)"),
        title,
        tr("We couldn't get an answer from \"%1\" to our request to switch the input."),
        title,
        tr("Oops! Looks like there is an application error. The input switch on \"%1\" probably didn't work "
           "(technical reason #%2). Please contact support."),
    };
    reportFailure(this, boxes, nameOf(submission ? submission->device() : nullptr), reason,
                  quint16(request->errorCode().code()));
}
