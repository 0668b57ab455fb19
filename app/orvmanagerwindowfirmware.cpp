// The firmware side of the manager window: the prompts that guard actions
// needing newer firmware, and the updates they lead to.

#include "orvmanagerwindow.h"

#include "device.h"
#include "deviceaddress.h"
#include "directlyconnecteddevice.h"
#include "firmwareupdatedialog.h"
#include "firmwareuploader.h"
#include "orvcontrollerwindow.h"
#include "orvdeviceoverviewmodel.h"
#include "orvfirmwarerepository.h"
#include "plaintextprompt.h"
#include "prompter.h"
#include "serialdrivefwudialog.h"
#include "versionnumber.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

namespace {

VersionNumber promptThreshold(OrvManagerWindow::FirmwarePrompt prompt)
{
    switch (prompt) {
    case OrvManagerWindow::FirmwarePrompt::Needed:
        return VersionNumber(0, 9, 9, 103);
    case OrvManagerWindow::FirmwarePrompt::Required:
    case OrvManagerWindow::FirmwarePrompt::Recommended:
        break;
    }
    return VersionNumber(1, 0, 0, 5);
}

// From this version on a device on a serial port is updated by the
// firmware uploader; below it through its update drive.
const VersionNumber uploaderFirmware(0, 128, 0, 100);
// A device reached over the network needs at least this firmware for the
// guided update.
const VersionNumber networkUpdateFirmware(1, 0, 2, 0);
// Devices of this type take the family-4 images wherever they are connected.
constexpr int familyFourDeviceType = 154;
constexpr double deviceReturnSeconds = 60;

// Where the file choosers start as long as no earlier firmware file is remembered in the settings.
QString desktopFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

} // namespace

// Only builds the box, without asking or checking versions. The button roles matter to
// passesFirmwareGuard, which looks up Ok and Ignore in this message to interpret the answer.
PromptMessage OrvManagerWindow::firmwarePromptMessage(FirmwarePrompt prompt, int row) const
{
    const Device *device = m_deviceModel->deviceAt(row);
    const QString name = device ? device->name() : QString();
    PromptMessage message;
    message.icon = QMessageBox::Information;
    // Device names come from the device: never let one be read as markup.
    message.textFormat = Qt::PlainText;
    switch (prompt) {
    case FirmwarePrompt::Needed:
        message.title = tr("Firmware Update Needed");
        // Both values go into one arg() call, so a "%1" or "%2" inside the title or the device
        // name is not replaced in turn.
        message.text = tr("In order to work with this version of %1, the firmware on \"%2\" needs an update.")
                           .arg(OrvControllerWindow::titleForDevice(*m_registry, device), name);
        message.buttons = {PromptButton::standard(QMessageBox::Ok, tr("Update Firmware Now")),
                           PromptButton::standard(QMessageBox::Cancel)};
        break;
    case FirmwarePrompt::Required:
        message.title = tr("Firmware Update Required");
        message.text = tr("Before I can upload a DDD to \"%1\", the firmware on the device needs an update.").arg(name);
        message.buttons = {PromptButton::standard(QMessageBox::Ok, tr("Update Firmware Now")),
                           PromptButton::standard(QMessageBox::Cancel)};
        break;
    case FirmwarePrompt::Recommended:
        message.title = tr("Firmware Update Recommended");
        message.text = tr("The current firmware on \"%1\" doesn't support all features needed by our software. "
                          "This means that uploading the project without firmware update may lead to malfunction. "
                          "Therefore, we strongly recommend updating the firmware first.")
                           .arg(name);
        // The only prompt with an Ignore button, and so the only one that lets the action go on
        // with the old firmware.
        message.buttons = {PromptButton::standard(QMessageBox::Ok, tr("Update Firmware Now (Recommended)")),
                           PromptButton::standard(QMessageBox::Ignore, tr("Skip the update - I know what I'm doing!")),
                           PromptButton::standard(QMessageBox::Cancel)};
        break;
    }
    return message;
}

bool OrvManagerWindow::passesFirmwareGuard(FirmwarePrompt prompt, int row)
{
    const Device *device = m_deviceModel->deviceAt(row);
    if (!device)
        return false;
    // Equal versions pass, since only a strictly lower one is held back.
    if (!(device->deviceData().firmwareVersion() < promptThreshold(prompt)))
        return true;
    const PromptMessage message = firmwarePromptMessage(prompt, row);
    // The answer is an index into the message's buttons, not a button code, hence the comparisons
    // with indexOf below.
    const int chosen = Prompter::current().ask(this, message);
    if (chosen == message.indexOf(QMessageBox::Ok))
        return guidedFirmwareUpdate(row);
    // Needed and Required have no Ignore button. Requiring a non-negative index keeps an
    // unanswered box from matching a negative "not found" index and passing as a skip.
    return chosen >= 0 && chosen == message.indexOf(QMessageBox::Ignore);
}

// Returns false in every case so that callers can show the reason and leave with a single return
// statement.
bool OrvManagerWindow::refuseFirmwareUpdate(const QString &title, const QString &text)
{
    // The texts name files and devices, which may hold anything, markup included.
    askPlainText(this, QMessageBox::Critical, title, text);
    return false;
}

bool OrvManagerWindow::guidedFirmwareUpdate(int row)
{
    // An empty row and a device that is not directly connected both give null here and are
    // refused.
    auto *device = qobject_cast<DirectlyConnectedDevice *>(m_deviceModel->deviceAt(row));
    if (!device)
        return refuseFirmwareUpdate(tr("Firmwareupdate unsupported"),
                                    tr("This software is not able to update the firmware on this device."));
    const SerialPortInfo port = device->address().serialPort();
    if (port.isNull() && device->firmwareVersion() < networkUpdateFirmware) {
        PromptMessage message = PromptMessage::withButtons(
            QMessageBox::Critical, tr("Automatic Update Not Supported"),
            tr("The current firmware on \"%1\" does not support automatic updating. Please contact your technical "
               "support on what to do.")
                .arg(device->name()));
        // The name comes from the device: never let it be read as markup.
        message.textFormat = Qt::PlainText;
        Prompter::current().ask(this, message);
        return false;
    }
    // One copy of the device data picks both the file and its delivered version, so the two belong
    // together.
    const DeviceData data = device->deviceData();
    const QString file = m_firmwareRepository->firmwareFile(data);
    qDebug() << "Got FW file for:" << Qt::hex << Qt::showbase << "vid" << int(data.vendorId()) << "dti"
             << int(data.deviceTypeId()) << "variant" << int(data.variant()) << "  -->  " << file;
    if (file.isEmpty())
        return refuseFirmwareUpdate(tr("Failed Initializing Automatic Update"),
                                    tr("The proper firmware file for this device could not be identified."));
    if (!port.isNull() && device->firmwareVersion() < uploaderFirmware)
        return carryOutUsbDriveFwu(port, file);
    // Passing the delivered version makes uploadFirmwareFile ask before a reinstall or a
    // downgrade.
    return uploadFirmwareFile(device, file, m_firmwareRepository->firmwareVersion(data));
}

void OrvManagerWindow::uploadCustomFirmware(int row)
{
    const SerialPortInfo port = m_deviceModel->index(row, OrvDeviceOverviewModel::NameColumn)
                                    .data(OrvDeviceOverviewModel::ConnectionInfoRole)
                                    .value<DeviceAddress>()
                                    .serialPort();
    auto *device = qobject_cast<DirectlyConnectedDevice *>(m_deviceModel->deviceAt(row));
    QSettings settings;
    // A row with a port but no directly connected device has no firmware version to compare, so it
    // takes the drive path, as does a device below 0.128.0.100.
    if (!port.isNull() && (!device || device->firmwareVersion() < uploaderFirmware)) {
        const QString file = Prompter::current().openFileName(
            this, tr("USB Firmware Update"), settings.value(QStringLiteral("firmwareFnam"), desktopFolder()).toString(),
            tr("Firmware (*.bin);;Secure Firmware Update (*.sfwu)"));
        // An empty name means the chooser was cancelled. The order of the conditions keeps the
        // update from starting then, and the path is stored only after a successful run, so a
        // refused file does not become the next starting point.
        if (!file.isEmpty() && carryOutUsbDriveFwu(port, file))
            settings.setValue(QStringLiteral("firmwareFnam"), file);
        return;
    }
    if (!device) {
        // Neither a port for the drive update nor a device for the uploader.
        refuseFirmwareUpdate(tr("Firmwareupdate unsupported"),
                             tr("This software is not able to update the firmware on this device."));
        return;
    }
    const QString file = Prompter::current().openFileName(
        this, tr("Choose %1 Firmware...").arg(QCoreApplication::applicationName()),
        settings.value(QStringLiteral("sfwuFnam"), desktopFolder()).toString(),
        tr("Secure Firmware Update (*.sfwu)"));
    // The default version is invalid, which skips the reinstall and downgrade question for a file
    // the user picked. The call returns true once its dialog has run, whatever the dialog's
    // outcome, and the file is then remembered.
    if (!file.isEmpty() && uploadFirmwareFile(device, file, VersionNumber()))
        settings.setValue(QStringLiteral("sfwuFnam"), file);
}

bool OrvManagerWindow::carryOutUsbDriveFwu(const SerialPortInfo &port, const QString &firmwareFile)
{
    // Declared at function level because its destructor removes the folder with the unpacked
    // image, which must exist until runFirmwareUpdate has returned.
    const QTemporaryDir temporary;
    QString image = firmwareFile;
    if (firmwareFile.endsWith(QLatin1String(".sfwu"))) {
        // The suffix alone is not enough: the file must also be identified as a secure update
        // before it is unpacked. A file with another ending skips this block and is handed to the
        // dialog unchanged.
        if (FirmwareUploader::identifyFirmwareFile(firmwareFile) != FirmwareUploader::SecureFirmwareUpdate)
            return refuseFirmwareUpdate(
                tr("Failed Identifying SFWU"),
                tr("The file \"%1\" could not be identified as a Secure Firmware Update.").arg(firmwareFile));
        // Checked only here, since a plain image needs no temporary folder and can go on without
        // one.
        if (!temporary.isValid())
            return refuseFirmwareUpdate(tr("Failed Preparing Firmware Update"),
                                        tr("Ouch! I failed to prepare the update. Details: A temporary directory "
                                           "could not be created"));
        // The unpacked image gets the name the drive dialog defines for firmware files.
        const QString target = temporary.filePath(SerialDriveFwuDialog::firmwareFileName());
        qDebug() << "dropping FW to" << target;
        if (!FirmwareUploader::extractFirmware(firmwareFile, target))
            return refuseFirmwareUpdate(tr("Failed Preparing Firmware Update"),
                                        tr("Ouch! I failed to prepare the update. Details: The firmware couldn't be "
                                           "extracted from \"%1\"")
                                            .arg(firmwareFile));
        image = target;
    }
    SerialDriveFwuDialog dialog(this);
    dialog.setVolumeLister(m_driveVolumeLister);
    if (m_drivePollInterval > 0)
        dialog.setPollInterval(m_drivePollInterval);
    return dialog.runFirmwareUpdate(image, port, m_deviceManager);
}

bool OrvManagerWindow::uploadFirmwareFile(Device *device, const QString &firmwareFile,
                                          const VersionNumber &deliveredVersion)
{
    // Declared before the dialog that holds a pointer to it, so it is destroyed after the dialog.
    FirmwareUploader uploader(QStringLiteral("orv_tftp_tmp"), m_firmwareRepository, this);
    uploader.setTimeout(deviceReturnSeconds);
    uploader.setFirmwareFile(firmwareFile);
    const QString application = QCoreApplication::applicationName();
    // Read after setFirmwareFile, since the family is that of the chosen file.
    const FirmwareUploader::Family family = uploader.family();
    // An unrecognised file is turned away first, so that the user can tell "not a firmware" from
    // "firmware for another device" further down.
    if (family != FirmwareUploader::ORV && family != FirmwareUploader::WUX && family != FirmwareUploader::TEZ)
        return refuseFirmwareUpdate(
            tr("Not a %1 firmware").arg(application),
            tr("The selected file could not be identified as a %1 firmware update.").arg(application));
    // Device type 154 needs TEZ on any connection. For other types the connection decides: WUX on
    // a serial port, ORV over the network.
    FirmwareUploader::Family needed = FirmwareUploader::TEZ;
    if (device->deviceTypeId() != familyFourDeviceType)
        needed = device->address().serialPort().isNull() ? FirmwareUploader::ORV : FirmwareUploader::WUX;
    if (family != needed)
        return refuseFirmwareUpdate(tr("Firmware incompatible with device"),
                                    tr("The selected firmware is not compatible with the device."));

    FirmwareUpdateDialog dialog(&uploader, device, this);
    // An invalid version means nothing is known about the file's version: no question is asked and
    // the dialog gets no target version.
    if (deliveredVersion.isValid()) {
        const VersionNumber installed = device->firmwareVersion();
        if (!(deliveredVersion > installed)) {
            const bool same = deliveredVersion == installed;
            const QString verb = same ? tr("Reinstall") : tr("Downgrade");
            PromptMessage question;
            question.icon = QMessageBox::Warning;
            question.title = tr("Firmware %1").arg(verb);
            // This text relies on markup for its paragraphs, so it holds only a version string and
            // translated words. A device or file name added here would be read as markup too.
            question.text = tr("<p>The firmware version %1 delivered with this software seems to be %2 the one "
                               "installed on the device.</p><p>Are you sure you want to upload it?</p>")
                                .arg(deliveredVersion.toFirmwareString(), same ? tr("the same as") : tr("older than"));
            question.buttons = {PromptButton::standard(QMessageBox::Yes, tr("Yes, Please %1").arg(verb)),
                                PromptButton::standard(QMessageBox::No, tr("No, Forget It!"))};
            // Index 1 is the "No" button.
            question.defaultButton = 1;
            // Only index 0, the "Yes" button, goes on. Any other answer returns false before the
            // dialog, though already constructed, has been run.
            if (Prompter::current().ask(this, question) != 0)
                return false;
        }
        dialog.setTargetVersion(deliveredVersion);
    }
    dialog.exec();
    // Tells the caller that the dialog ran, not that the update succeeded: the result of exec is
    // not looked at.
    return true;
}
