// The firmware side of the manager window: the prompts that guard actions
// needing newer firmware, and the updates they lead to.

#include "orvmanagerwindow.h"

#include "device.h"
#include "orvcontrollerwindow.h"
#include "orvdeviceoverviewmodel.h"
#include "prompter.h"
#include "versionnumber.h"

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

} // namespace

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
    if (!(device->deviceData().firmwareVersion() < promptThreshold(prompt)))
        return true;
    const PromptMessage message = firmwarePromptMessage(prompt, row);
    const int chosen = Prompter::current().ask(this, message);
    if (chosen == message.indexOf(QMessageBox::Ok))
        return guidedFirmwareUpdate(row);
    return chosen >= 0 && chosen == message.indexOf(QMessageBox::Ignore);
}

bool OrvManagerWindow::guidedFirmwareUpdate(int row)
{
    Q_UNUSED(row)
    Prompter::current().critical(this, tr("Firmwareupdate unsupported"),
                                 tr("This software is not able to update the firmware on this device."));
    return false;
}
