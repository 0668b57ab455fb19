/*
 * Replaces the presets and the model identity of a device with those of a project. upload() first
 * runs checks that question the user and send nothing, then copies all presets, and only then
 * issues the requests: deletions, presets, vendor id, model identity, list refresh and recall. A
 * failed request ends in handleFailure(), where a cancel flag shared by one upload lets a single
 * message through. Once started, the uploader stays alive on its own and deletes itself when the
 * last step ends or the device is destroyed.
 */
#include "projectdeviceuploader.h"

#include "abstractdemoprojectdatabase.h"
#include "abstractpresetlist.h"
#include "abstractvendornamelookup.h"
#include "device.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "identityitems.h"
#include "orvdevicehelpers.h"
#include "orvuninstalledinputs.h"
#include "retrievepresetlistrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "uploadasker.h"
#include "versionnumber.h"

#include <QDebug>
#include <QWidget>

namespace {

constexpr quint8 vendorNotSet = 255;
const VersionNumber firstProjectFirmware(1, 0, 0, 5);

using Settings = std::optional<AbstractDemoProjectDatabase::DeviceSettings>;

bool hasVendorColumns(const Settings &settings)
{
    return settings && settings->hasVendorColumns;
}

// Without vendor columns the project counts as having no model, the same value that stands for a
// device without one, so the two compare equal.
quint16 projectModelId(const Settings &settings)
{
    return hasVendorColumns(settings) ? quint16(settings->modelId) : Orv::noModelId;
}

QString projectModelName(const Settings &settings)
{
    return hasVendorColumns(settings) ? settings->modelName : QString();
}

// "0x<vendor>:<device type>:<model>" of the project, as Orv::modelIdText
// writes a device's.
QString projectModelIdText(const Settings &settings)
{
    if (!hasVendorColumns(settings))
        return QStringLiteral("0x??:????:????");
    // Fixed widths and zero padding: vendor 1, device type 0x84 and model 2 give "0x01:0084:0002".
    return QStringLiteral("0x%1:%2:%3")
        .arg(settings->vendorId, 2, 16, QLatin1Char('0'))
        .arg(settings->deviceTypeId, 4, 16, QLatin1Char('0'))
        .arg(settings->modelId, 4, 16, QLatin1Char('0'));
}

QString html(const QString &text)
{
    return text.toHtmlEscaped();
}

QString reasonText(BasicRequest::FailureReason reason, quint16 errorCode)
{
    switch (reason) {
    case BasicRequest::Aborted:
        return ProjectDeviceUploader::tr("The request was aborted.");
    case BasicRequest::Rejected:
        return ProjectDeviceUploader::tr("The request was rejected by device (Code %1).").arg(errorCode);
    case BasicRequest::TimedOut:
        return ProjectDeviceUploader::tr("No answer was received from the device.");
    case BasicRequest::ProcessingError:
        return ProjectDeviceUploader::tr("Application Error.");
    }
    return QString();
}

} // namespace

// The device's name is copied at once so that messages can still name it after the device has
// gone. A passed asker is borrowed and must outlive the uploader; without one the uploader owns a
// message-box asker.
ProjectDeviceUploader::ProjectDeviceUploader(const AbstractDemoProjectDatabase *database, Device *device,
                                             const AbstractVendorNameLookup *vendorNames, QWidget *parent,
                                             AbstractUploadAsker *asker)
    : m_database(database)
    , m_presets(database->projectPresetList())
    , m_vendorNames(vendorNames)
    , m_device(device)
    , m_parentWidget(parent)
    , m_asker(asker)
    , m_deviceName(device->name())
{
    if (!m_asker) {
        m_ownAsker = std::make_unique<MessageBoxUploadAsker>();
        m_asker = m_ownAsker.get();
    }
}

ProjectDeviceUploader::~ProjectDeviceUploader() = default;

void ProjectDeviceUploader::upload(const AbstractDemoProjectDatabase *database, Device *device,
                                   const AbstractVendorNameLookup *vendorNames, bool designerProject,
                                   QWidget *parent, AbstractUploadAsker *asker)
{
    if (!database || !device) {
        qWarning() << "Project upload without" << (database ? "a device" : "a project");
        return;
    }
    // The uploader becomes the parent's child only once the check has
    // passed: the questions run event loops of their own, in which the
    // parent widget (or the device) may be destroyed.
    auto uploader = std::unique_ptr<ProjectDeviceUploader>(
        new ProjectDeviceUploader(database, device, vendorNames, parent, asker));
    // Held by shared pointer because each failure handler captures its own copy and may run after
    // upload() has returned.
    const CancelFlag cancel = std::make_shared<bool>(false);

    PresetCopies copies;
    // The size test comes first, so an oversized project is refused without further questions.
    // Returning here destroys the uploader through its unique_ptr, before anything has been sent.
    if (uploader->refuseOversizedProject()
        || !(designerProject ? uploader->checkDesignerProject() : uploader->checkDdd()))
        return;
    // Tested after the dialogs, since a member whose object was destroyed meanwhile reads as null.
    // A parent that was null from the start still matches and passes.
    if (!uploader->m_device || uploader->m_parentWidget != parent) {
        qWarning() << "Project upload given up: the device or the window went away during the check";
        return;
    }
    // All copies are made before the first request, so an unreadable row stops the upload while
    // the device is still unchanged.
    if (!uploader->copyProjectPresets(copies))
        return;

    // From here no smart pointer owns the uploader. The parent, if there is one, deletes it along
    // with itself; otherwise the deleteLater() calls are what ends it.
    uploader->setParent(parent);
    ProjectDeviceUploader *running = uploader.release();
    connect(device, &QObject::destroyed, running, &QObject::deleteLater);
    // The order matters: user presets go before the base presets they refer to, surplus slots are
    // cleared before the new presets are written, and the list is refreshed after all changes so
    // that it shows the result.
    if (running->m_deleteUserPresets)
        running->deleteAllUserPresets(cancel);
    running->deleteSurplusBasePresets(cancel);
    running->uploadPresets(std::move(copies), cancel);
    running->uploadVendorIdIfNecessary(cancel);
    running->uploadModelIdentIfNecessary(cancel);
    running->updatePresetListAndRecallFirst(cancel, true);
}

bool ProjectDeviceUploader::firmwareUpdateRequired(const DeviceData &data)
{
    return data.firmwareVersion() < firstProjectFirmware;
}

bool ProjectDeviceUploader::ask(const UploadMessage &message) const
{
    return m_asker->ask(m_parentWidget, message);
}

int ProjectDeviceUploader::projectPresetCount() const
{
    return m_database->projectPresetCount();
}

// Returns true when the project is refused; exactly maxProjectPresets still passes. The answer to
// the message is ignored because there is nothing to choose.
bool ProjectDeviceUploader::refuseOversizedProject()
{
    const int count = projectPresetCount();
    if (count <= maxProjectPresets)
        return false;
    qWarning() << "Project of" << count << "presets refused for" << deviceName();
    ask({QMessageBox::Critical, tr("Project Cannot be Uploaded"),
         tr("The project holds %1 presets, but a device takes at most %2 base presets. Nothing was sent to \"%3\".")
             .arg(count)
             .arg(maxProjectPresets)
             .arg(deviceName()),
         Qt::PlainText, QString()});
    return true;
}

// Fills the vector in row order, which uploadPresets() relies on, as it takes an entry's index for
// its slot. On false the vector holds just the rows read so far and must not be uploaded. The
// message counts rows from 1, the log from 0.
bool ProjectDeviceUploader::copyProjectPresets(PresetCopies &copies)
{
    const int count = projectPresetCount();
    copies.reserve(size_t(count));
    for (int row = 0; row < count; ++row) {
        std::unique_ptr<DevicePreset> copy = m_database->projectPresetCopy(row);
        if (!copy) {
            qWarning() << "Preset of project row" << row << "cannot be read; nothing uploaded";
            ask({QMessageBox::Critical, tr("Failed Uploading Project"),
                 tr("The preset in row %1 of the project cannot be read. Nothing was sent to \"%2\".")
                     .arg(row + 1)
                     .arg(deviceName()),
                 Qt::PlainText, QString()});
            return false;
        }
        copies.push_back(std::move(copy));
    }
    return true;
}

// Three gates in turn: lost base presets, the vendor and model identity, then inputs the device
// lacks. The first cannot be overridden, whereas the other two let the upload go on if the user
// agrees.
bool ProjectDeviceUploader::checkDesignerProject()
{
    const QStringList lost = basePresetsToBeLost();
    // Losing base presets matters only while user presets exist, because a user preset runs on the
    // base preset it refers to.
    if (!lost.isEmpty() && !userPresetPositions().isEmpty()) {
        QStringList names;
        // The message is rich text, so markup characters in a preset name must be escaped.
        for (const QString &name : lost)
            names.append(html(name));
        ask({QMessageBox::Critical, tr("Designer Project Cannot be Uploaded"),
             tr("<p>While there are still user presets on the device, a project update needs to maintain all base "
                "presets on the device. The attempted project update would delete the following base presets: "
                "</p><p>%1</p><p>In order to carry out the update, you have two options:</p><ul><li>either remove "
                "all user presets from the device before carrying out the update, e.g. by calling Erase Flash, "
                "<em>or</em></li><li>upload a developer project which contains all base presets that are on the "
                "device now.</li>")
                 .arg(names.join(QStringLiteral(", "))),
             Qt::RichText, QString()});
        return false;
    }

    const Settings settings = m_database->deviceSettings();
    const int vendorId = AbstractDemoProjectDatabase::plainVendorId(settings);
    const quint16 deviceModelId = Orv::modelId(m_device->deviceDataExtension());
    // For this value uploadModelIdentIfNecessary() sends nothing, so the user is asked to agree to
    // an update of the presets alone.
    if (vendorId == vendorNotSet) {
        if (!ask({QMessageBox::Information, tr("Project Vendor Id NOT_SET"),
                  tr("<p>The project has no vendor id assigned, therefore no model information will be uploaded to "
                     "the device.</p>"),
                  Qt::RichText, tr("Update Presets Only")}))
            return false;
    } else if (deviceModelId != Orv::noModelId
               && (deviceModelId != projectModelId(settings) || vendorId != m_device->deviceData().vendorId())) {
        // Reached only when the device already has a model and its model or vendor differs from
        // the project's; a device without a model is given one without this question.
        if (!askModelChange())
            return false;
    }
    return askCompatibility();
}

bool ProjectDeviceUploader::askModelChange()
{
    const Settings settings = m_database->deviceSettings();
    // Each text is escaped on its own, and all four are inserted by one arg() call, so a name
    // containing something like %2 is not taken for a placeholder.
    return ask({QMessageBox::Warning, tr("Model ID Change"),
                tr("<p>The project you are uploading belongs to model id %1 (%2), but the device is currently "
                   "assigned to: %3 (%4)</p><p>Do you want to change the device model?</p>")
                    .arg(html(projectModelIdText(settings)), html(projectModelName(settings)),
                         html(Orv::modelIdText(m_device)), html(Orv::modelName(m_device->deviceDataExtension()))),
                Qt::RichText, tr("Change Device Model")});
}

bool ProjectDeviceUploader::askCompatibility()
{
    // An earlier question may have run an event loop in which the device went away.
    if (!m_device)
        return false;
    if (!m_presets)
        return true;
    const Orv::UninstalledInputReferences references = Orv::uninstalledInputReferences(*m_presets, *m_device);
    if (references.isEmpty())
        return true;
    return ask({QMessageBox::Warning, tr("Project Not Fully Compatible"),
                tr("<p>The presets you are trying to upload to \"%1\" are not fully compatible to the device:</p> %2")
                    .arg(html(deviceName()), Orv::uninstalledInputReferencesHtml(references)),
                Qt::RichText, tr("Continue")});
}

bool ProjectDeviceUploader::checkDdd()
{
    if (!basePresetsToBeLost().isEmpty() && !userPresetPositions().isEmpty()) {
        // Unlike the designer check, this one offers to delete the user presets. The answer is
        // kept for upload(), which issues the deletions later, and it settles the whole check: the
        // identity question below is not put after it.
        m_deleteUserPresets =
            ask({QMessageBox::Warning, tr("Update Breaks User Preset Compatibility"),
                 tr("<p>The DDD you are about to install is not compatible with the User Presets on %1.</p><b>In "
                    "order to install it, we'd need to delete all User Presets...</b>")
                     .arg(html(deviceName())),
                 Qt::RichText, tr("Delete All User Presets and Update")});
        return m_deleteUserPresets;
    }

    const Settings settings = m_database->deviceSettings();
    const quint8 vendorId = AbstractDemoProjectDatabase::clampedVendorId(settings);
    // The device already has this identity, so there is no assignment to confirm.
    if (Orv::modelId(m_device->deviceDataExtension()) == projectModelId(settings)
        && vendorId == m_device->deviceData().vendorId())
        return true;

    const QString vendorName = m_vendorNames ? m_vendorNames->vendorDisplayName(vendorId) : QString();
    return ask({QMessageBox::Information, tr("Assigning Model Identity"),
                tr("\n\t\t\t<p>The DDD you are uploading will assign\n\t\t\t   the following identity to the "
                   "device:\n\t\t\t</p>\n\t\t\t<ul>\n\t\t\t\t<li>%1 (%2)</li>\n\t\t\t</ul>\n\t\t\t<p><strong>\n\t\t\t\t"
                   "This action cannot be undone.\n\t\t\t</strong></p>\n\t\t")
                    .arg(html(projectModelName(settings)), html(vendorName)),
                Qt::RichText, tr("Do it!")});
}

// Works on the device's preset list as it is at the call. These positions carry the user flag and
// those of deleteSurplusBasePresets() do not, so the two deletions cannot overlap.
void ProjectDeviceUploader::deleteAllUserPresets(const CancelFlag &cancel)
{
    deletePresets(userPresetPositions(), cancel);
}

void ProjectDeviceUploader::deleteSurplusBasePresets(const CancelFlag &cancel)
{
    deletePresets(surplusBasePositions(), cancel);
}

void ProjectDeviceUploader::deletePresets(const QList<PresetPosition> &positions, const CancelFlag &cancel)
{
    for (const PresetPosition &position : positions) {
        SimpleCommandRequest *request = m_device->deletePreset(position);
        // The uploader is the connection's context, so the handler is disconnected when it is
        // destroyed; the request is captured because the message needs its error code.
        connect(request, &BasicRequest::failed, this, [this, cancel, request](BasicRequest::FailureReason reason) {
            handleFailure(cancel, DeleteOldPresets, nullptr, request, reason);
        });
    }
}

void ProjectDeviceUploader::uploadPresets(PresetCopies copies, const CancelFlag &cancel)
{
    for (size_t row = 0; row < copies.size(); ++row) {
        DevicePreset *copy = copies[row].get();
        // Row and slot are the same number: row 0 goes to base slot 0. The cast would turn row 256
        // into slot 0, so maxProjectPresets, checked at the start, must not exceed 256.
        SubmitPresetRequest *request = m_device->overwritePreset(copy, PresetPosition(quint8(row), false));
        // The copy goes with the request.
        copy->setParent(request);
        // Ownership has passed to the request, so the vector must let go or the preset would be
        // deleted twice. The failure handler can still read the copy's name, as the copy lives
        // until the request is destroyed.
        copies[row].release();
        connect(request, &BasicRequest::failed, this,
                [this, cancel, request, copy](BasicRequest::FailureReason reason) {
                    handleFailure(cancel, UploadPreset, copy, request, reason);
                });
    }
}

void ProjectDeviceUploader::uploadVendorIdIfNecessary(const CancelFlag &cancel)
{
    const quint8 vendorId = AbstractDemoProjectDatabase::clampedVendorId(m_database->deviceSettings());
    const DeviceData data = m_device->deviceData();
    if (vendorId == vendorNotSet) {
        qDebug() << "Setting vendorId skipped, as project has NOT_SET";
        return;
    }
    if (vendorId == data.vendorId()) {
        qDebug() << "Setting vendorId skipped: identically" << int(data.vendorId());
        return;
    }
    SubmitDeviceDataRequest *request =
        m_device->submitDeviceDataExtension(IdentityItems::vendorData(data.constData(), vendorId));
    connect(request, &BasicRequest::failed, this, [this, cancel, request](BasicRequest::FailureReason reason) {
        qWarning() << "Failed setting vendor id, reason:" << reason;
        handleFailure(cancel, UpdateModelIdent, nullptr, request, reason);
    });
}

void ProjectDeviceUploader::uploadModelIdentIfNecessary(const CancelFlag &cancel)
{
    const Settings settings = m_database->deviceSettings();
    if (AbstractDemoProjectDatabase::plainVendorId(settings) == vendorNotSet) {
        qDebug() << "Skipping upload of model information:"
                 << "No vendor id set on project";
        return;
    }
    const quint16 modelId = projectModelId(settings);
    const QString modelName = projectModelName(settings);
    const DeviceDataExtension extension = m_device->deviceDataExtension();
    // Both parts must match: a model renamed under the same id is sent again.
    if (Orv::modelId(extension) == modelId && Orv::modelName(extension) == modelName) {
        qDebug() << "Upload modelIdent skipped: not necessary";
        return;
    }
    SubmitDeviceDataRequest *request =
        m_device->submitDeviceDataExtension(IdentityItems::modelIdentity(modelName, modelId));
    connect(request, &BasicRequest::failed, this, [this, cancel, request](BasicRequest::FailureReason reason) {
        qWarning() << "Failed setting vendor block, reason:" << reason;
        handleFailure(cancel, UpdateModelIdent, nullptr, request, reason);
    });
}

// The recall is started by the refresh's finished signal, so it works on a list that is already up
// to date. With removeWhenDone the step that ends the chain deletes the uploader: a failed
// refresh, a failed recall or a finished one.
void ProjectDeviceUploader::updatePresetListAndRecallFirst(const CancelFlag &cancel, bool removeWhenDone)
{
    RetrievePresetListRequest *request = m_device->refreshPresetList();
    connect(request, &BasicRequest::failed, this,
            [this, cancel, request, removeWhenDone](BasicRequest::FailureReason reason) {
                handleFailure(cancel, RefreshPresetList, nullptr, request, reason);
                if (removeWhenDone)
                    deleteLater();
            });
    connect(request, &BasicRequest::finished, this,
            [this, cancel, removeWhenDone] { recallFirstPreset(cancel, removeWhenDone); });
}

void ProjectDeviceUploader::recallFirstPreset(const CancelFlag &cancel, bool removeWhenDone)
{
    // The device may have gone while the list was being fetched. Nothing is left to do then, so
    // the uploader deletes itself whatever removeWhenDone says.
    if (!m_device) {
        deleteLater();
        return;
    }
    SimpleCommandRequest *request = m_device->recallPresetAt(0, 0);
    connect(request, &BasicRequest::failed, this,
            [this, cancel, request, removeWhenDone](BasicRequest::FailureReason reason) {
                handleFailure(cancel, RecallFirstPreset, nullptr, request, reason);
                if (removeWhenDone)
                    deleteLater();
            });
    connect(request, &BasicRequest::finished, this, [this, removeWhenDone] {
        qDebug() << "ProjectDeviceUploader finished successfully!";
        if (removeWhenDone)
            deleteLater();
    });
}

void ProjectDeviceUploader::handleFailure(const CancelFlag &cancel, UploadProjectStage stage,
                                          const DevicePreset *preset, BasicRequest *request,
                                          BasicRequest::FailureReason reason)
{
    // Only the first failure of an upload is shown. The flag is set before the message opens,
    // because the dialog may run an event loop in which further requests fail and would open
    // dialogs on top of it.
    if (*cancel)
        return;
    *cancel = true;
    showUploadProjectError(stage, preset, request, reason);
}

QString ProjectDeviceUploader::uploadProjectErrorTitle(UploadProjectStage stage)
{
    return stage == RefreshPresetList || stage == RecallFirstPreset ? tr("Error After Uploading Project")
                                                                    : tr("Failed Uploading Project");
}

QString ProjectDeviceUploader::uploadProjectErrorText(UploadProjectStage stage, const QString &presetName,
                                                      const QString &deviceName,
                                                      BasicRequest::FailureReason reason, quint16 errorCode)
{
    QString text;
    switch (stage) {
    case DeleteOldPresets:
        text = tr("I could not delete old presets on \"%1\": ").arg(deviceName);
        break;
    case UploadPreset:
        text = tr("I could not upload the preset \"%1\" to \"%2\": ").arg(presetName, deviceName);
        break;
    case UpdateModelIdent:
        text = tr("Presets were uploaded, but updating model identification on \"%1\" failed: ").arg(deviceName);
        break;
    case RefreshPresetList:
        text = tr("Refreshing preset list failed after uploading the project to \"%1\": ").arg(deviceName);
        break;
    case RecallFirstPreset:
        text = tr("After uploading the project to \"%1\", I could not recall the first preset: ").arg(deviceName);
        break;
    }
    return text + reasonText(reason, errorCode);
}

void ProjectDeviceUploader::showUploadProjectError(UploadProjectStage stage, const DevicePreset *preset,
                                                   BasicRequest *request, BasicRequest::FailureReason reason) const
{
    // The preset is null in every stage but UploadPreset, whose text is the one that uses the
    // name. Without a request the code is 0xFFFF.
    const QString text =
        uploadProjectErrorText(stage, preset ? preset->name() : QString(), deviceName(), reason,
                               request ? request->errorCode().code() : quint16(0xFFFF));
    qWarning().noquote() << text;
    // Plain text: device and preset names are shown as they are.
    ask({QMessageBox::Critical, uploadProjectErrorTitle(stage), text, Qt::PlainText, QString()});
}

QStringList ProjectDeviceUploader::basePresetsToBeLost() const
{
    const DevicePresetList list = m_device->presetList();
    const int rows = projectPresetCount();
    QStringList lost;
    for (int i = 0; i < list.count(); ++i) {
        if (list.positionAt(i).flag)
            continue;
        const QString name = list.nameAt(i);
        // A base preset is kept only if the project has the same name in the same row. With A, B,
        // C on the device and A, X in the project, B is lost by its name and C because the project
        // has no row 2. Without a project list every base preset counts as lost.
        if (i >= rows || !m_presets || m_presets->presetName(i) != name)
            lost.append(name);
    }
    return lost;
}

QList<PresetPosition> ProjectDeviceUploader::surplusBasePositions() const
{
    const DevicePresetList list = m_device->presetList();
    const int rows = projectPresetCount();
    QList<PresetPosition> positions;
    for (int i = 0; i < list.count(); ++i) {
        const PresetPosition position = list.positionAt(i);
        // Slots below the project's row count are overwritten by the upload and need no deletion.
        // With 3 rows and base presets in slots 0, 1, 2, 3 and 5, the positions returned are 3 and
        // 5.
        if (!position.flag && position.slot >= rows)
            positions.append(position);
    }
    return positions;
}

QList<PresetPosition> ProjectDeviceUploader::userPresetPositions() const
{
    const DevicePresetList list = m_device->presetList();
    QList<PresetPosition> positions;
    for (int i = 0; i < list.count(); ++i) {
        if (list.positionAt(i).flag)
            positions.append(list.positionAt(i));
    }
    return positions;
}

QString ProjectDeviceUploader::deviceName() const
{
    // Reads the live name while the device exists, so a rename during the upload shows up in later
    // messages.
    return m_device ? m_device->name() : m_deviceName;
}
