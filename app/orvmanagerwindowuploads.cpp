// Uploads onto the devices of the manager window's table: device-definition
// files (DDD) chosen by the user, checked for readability, signature, model
// and fit before anything is sent, and the designer project.

#include "orvmanagerwindow.h"

#include "dbmanager.h"
#include "device.h"
#include "modelidentity.h"
#include "orvdeviceoverviewmodel.h"
#include "plaintextprompt.h"
#include "presetmanager.h"
#include "projectdeviceuploader.h"
#include "projectsettings.h"
#include "prompteruploadasker.h"
#include "vendorname.h"

#include <QDebug>
#include <QDir>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Holds the DDD path chosen last, which is also where the next file dialog starts.
const QString dddUploadKey = QStringLiteral("dddUploadFnam");

// The vendor names the upload's questions show and the asker that shows
// them: one of each for the whole run, since an upload's errors come after
// the call that started it.
const AbstractVendorNameLookup *vendorNames()
{
    static const VendorNameFunctionLookup lookup;
    return &lookup;
}

AbstractUploadAsker *uploadAsker()
{
    static PrompterUploadAsker asker;
    return &asker;
}

} // namespace

// Takes the file through its own checks and returns null at the first one that fails. An empty
// path, as from a cancelled file dialog, ends silently; every other refusal has already shown a
// box and left a debug line, so a caller needs no message of its own.
std::unique_ptr<DbManager> OrvManagerWindow::openDddInternal(const QString &path)
{
    if (path.isEmpty())
        return nullptr;
    // Stored before the checks, so the next dialog starts at this file even when it is refused
    // below.
    QSettings().setValue(dddUploadKey, path);

    std::unique_ptr<DbManager> ddd = DbManager::openReadOnly(m_registry, path);
    // The state comes first, since the signature and the model id are read through the same opened
    // file.
    if (ddd->fileState() != DbManager::Valid) {
        askPlainText(this, QMessageBox::Critical, tr("DDD not readable"),
                     tr("Sorry, but I cannot read the selected DDD."));
        qDebug() << "Tried to upload invalid DDD, fnam=" << path << ", fileState" << int(ddd->fileState());
        return nullptr;
    }
    if (!ddd->hasValidDddSignature()) {
        askPlainText(this, QMessageBox::Critical, tr("DDD corrupt"),
                     tr("The signature of the DDD file could not be verified."));
        qDebug() << "Blocked upload: corrupt signature in" << path;
        return nullptr;
    }
    if (ddd->projectSettings()->modelId() == ModelIdentity::noModelId) {
        askPlainText(this, QMessageBox::Critical, tr("DDD corrupt"),
                     tr("The DDD file is not assigned to a valid model id."));
        qDebug() << "Blocked upload: corrupt model id in" << path;
        return nullptr;
    }
    return ddd;
}

// Goes from the file choice through the file's checks, the model comparison and the firmware guard
// to the upload. A row is only a position in the table, so the device found at the start is
// compared with the one at that row again after the steps that may show a box.
void OrvManagerWindow::uploadDdd(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    if (!device)
        return;
    // Without a stored path the dialog starts on the desktop.
    const QString start = QSettings()
                              .value(dddUploadKey,
                                     QStandardPaths::writableLocation(QStandardPaths::DesktopLocation))
                              .toString();
    const QString path =
        Prompter::current().openFileName(this, tr("Upload DDD to \"%1\"").arg(device->name()), start,
                                         tr("Device Definition Data (*.ddd)"));
    const std::unique_ptr<DbManager> ddd = openDddInternal(path);
    // The device may have gone while a box was up.
    if (!ddd || m_deviceModel->deviceAt(row) != device)
        return;

    const ModelIdentity deviceIdentity = ModelIdentity::ofDevice(*m_registry, *device);
    const ModelIdentity dddIdentity = ModelIdentity::ofProject(*ddd->projectSettings());
    if (!ModelIdentity::dddFitsDevice(deviceIdentity, dddIdentity)) {
        // Both places are filled in one pass, so a percent sign in the first value is not taken
        // for a placeholder. The model name is escaped because the line becomes HTML, and the pre
        // element keeps the padding: "Device Model:" with one blank and "DDD Model:" with four are
        // both 14 characters, which aligns the values.
        const auto line = [](const QString &format, const ModelIdentity &identity) {
            return QStringLiteral("<li><pre>%1</pre></li>")
                .arg(format.arg(identity.identityText(), identity.modelName.toHtmlEscaped()));
        };
        PromptMessage message = PromptMessage::withButtons(
            QMessageBox::Critical, tr("DDD incompatible with \"%1\"").arg(device->name()),
            QStringLiteral("<p>%1</p><ul>%2%3</ul>")
                .arg(tr("The selected DDD is not compatible with \"%1\":").arg(device->name().toHtmlEscaped()),
                     line(tr("Device Model: %1 (%2)"), deviceIdentity),
                     line(tr("DDD Model:    %1 (%2)"), dddIdentity)));
        message.textFormat = Qt::RichText;
        Prompter::current().ask(this, message);
        qDebug().noquote() << QStringLiteral("Blocking incompatible upload: dev = %1 (%2), ddd = %3 (%4)")
                                  .arg(deviceIdentity.identityText(), deviceIdentity.modelName,
                                       dddIdentity.identityText(), dddIdentity.modelName);
        return;
    }
    // Comes after the model comparison, so that nobody is asked about firmware for a file that is
    // refused anyway.
    if (!passesFirmwareGuard(FirmwarePrompt::Required, row) || m_deviceModel->deviceAt(row) != device)
        return;
    // The uploader reads what it needs of the file during this call; the
    // file closes when it returns.
    ProjectDeviceUploader::upload(ddd.get(), device, vendorNames(), false, this, uploadAsker());
}

void OrvManagerWindow::uploadDesignerProject(int row)
{
    Device *device = m_deviceModel->deviceAt(row);
    if (!device)
        return;
    if (!passesFirmwareGuard(FirmwarePrompt::Recommended, row))
        return;
    // The callback may run after this method has returned; the guarded pointer turns null when the
    // device is destroyed, and the upload is then dropped.
    const QPointer<Device> guarded(device);
    // The upload waits in the callback so that the working preset's changes are in the database
    // before the project is read from it.
    m_presetManager->writeWorkingPresetChangesToDb([this, guarded] {
        if (guarded)
            ProjectDeviceUploader::upload(m_database.get(), guarded, vendorNames(), true, this, uploadAsker());
    });
}
