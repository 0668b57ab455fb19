#pragma once

#include "basicrequest.h"
#include "presetposition.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class AbstractDemoProjectDatabase;
class AbstractPresetList;
class AbstractUploadAsker;
class AbstractVendorNameLookup;
class Device;
class DeviceData;
class DevicePreset;
class QWidget;
struct UploadMessage;

// Puts the presets and the identity of a project onto a connected amplifier:
// a designer project, or a device-definition file (DDD) that assigns the
// device its model identity and base presets. Project row i becomes base
// preset slot i.
//
// The upload has two halves. A check in modal messages decides whether it may
// go ahead and asks where the device would lose something; nothing is sent
// while it runs, and a refused or failed check sends nothing at all. Then the
// requests of five stages are handed to the device at once, in order: surplus
// base presets deleted (after every user preset, when the user let a DDD
// delete them), the presets written, the vendor id and the model identity set
// where they differ, the preset list read again and the first preset
// recalled. No stage waits for another or is withheld after a failure; the
// first failure shows one error and the others stay silent.
//
// Callers do not keep the uploader: it lives as a child of the parent widget
// while its requests run and deletes itself once the last has ended, or when
// the device goes away. GUI thread only.
class ProjectDeviceUploader : public QObject
{
    Q_OBJECT

public:
    enum UploadProjectStage {
        DeleteOldPresets = 0,
        UploadPreset = 1,
        UpdateModelIdent = 2,
        RefreshPresetList = 3,
        RecallFirstPreset = 4,
    };
    Q_ENUM(UploadProjectStage)

    // Slots are 8 bits wide and slot 255 without flag is the working preset,
    // so a project gives a device at most 255 base presets (rows 0 to 254). A
    // larger project is refused before anything is sent.
    static constexpr int maxProjectPresets = 255;

    // Checks the project against the device and, when the check passes,
    // sends the stages. `designerProject` chooses the designer check (true)
    // or the DDD check. The asker shows questions and errors (message boxes
    // over `parent` when null); the database, the lookup and a given asker
    // are not owned, and the asker must outlive the upload.
    static void upload(const AbstractDemoProjectDatabase *database, Device *device,
                       const AbstractVendorNameLookup *vendorNames, bool designerProject, QWidget *parent,
                       AbstractUploadAsker *asker = nullptr);

    ~ProjectDeviceUploader() override;

    // The device runs firmware older than 1.0.0.5 and must be updated before
    // a project is uploaded.
    static bool firmwareUpdateRequired(const DeviceData &data);

    // Title and text of the error shown when a stage fails; the preset name
    // is read only for UploadPreset, the error code only for Rejected.
    static QString uploadProjectErrorTitle(UploadProjectStage stage);
    static QString uploadProjectErrorText(UploadProjectStage stage, const QString &presetName,
                                          const QString &deviceName, BasicRequest::FailureReason reason,
                                          quint16 errorCode);

    // Logs the stage's error and shows it in a critical box with OK.
    void showUploadProjectError(UploadProjectStage stage, const DevicePreset *preset, BasicRequest *request,
                                BasicRequest::FailureReason reason) const;

private:
    // Set by the first stage that reports a failure; shared by every error
    // handler of one upload.
    using CancelFlag = std::shared_ptr<bool>;
    using PresetCopies = std::vector<std::unique_ptr<DevicePreset>>;

    // Without a Qt parent until the check has passed; `parent` is the parent
    // of the messages.
    ProjectDeviceUploader(const AbstractDemoProjectDatabase *database, Device *device,
                          const AbstractVendorNameLookup *vendorNames, QWidget *parent, AbstractUploadAsker *asker);

    bool ask(const UploadMessage &message) const;
    int projectPresetCount() const;
    bool refuseOversizedProject();
    // A copy of every row's preset with the row's name; false, with an error
    // shown, when a row cannot be read.
    bool copyProjectPresets(PresetCopies &copies);

    bool checkDesignerProject();
    // Consent to delete the user presets is remembered in
    // m_deleteUserPresets; they are deleted as the first stage.
    bool checkDdd();
    bool askModelChange();
    bool askCompatibility();

    void deleteAllUserPresets(const CancelFlag &cancel);
    void deleteSurplusBasePresets(const CancelFlag &cancel);
    void deletePresets(const QList<PresetPosition> &positions, const CancelFlag &cancel);
    void uploadPresets(PresetCopies copies, const CancelFlag &cancel);
    void uploadVendorIdIfNecessary(const CancelFlag &cancel);
    void uploadModelIdentIfNecessary(const CancelFlag &cancel);
    void updatePresetListAndRecallFirst(const CancelFlag &cancel, bool removeWhenDone);
    void recallFirstPreset(const CancelFlag &cancel, bool removeWhenDone);

    // The stage error handler: silent once the flag is set, else sets it and
    // shows the error.
    void handleFailure(const CancelFlag &cancel, UploadProjectStage stage, const DevicePreset *preset,
                       BasicRequest *request, BasicRequest::FailureReason reason);

    // Read from the device's current preset list, component 0, in list order.
    QStringList basePresetsToBeLost() const;
    QList<PresetPosition> surplusBasePositions() const;
    QList<PresetPosition> userPresetPositions() const;

    QString deviceName() const;

    const AbstractDemoProjectDatabase *m_database;
    const AbstractPresetList *m_presets;
    const AbstractVendorNameLookup *m_vendorNames;
    QPointer<Device> m_device;
    QPointer<QWidget> m_parentWidget;
    AbstractUploadAsker *m_asker;
    std::unique_ptr<AbstractUploadAsker> m_ownAsker;
    // The device's name when the upload began, for errors that arrive after
    // the device has gone.
    QString m_deviceName;
    bool m_deleteUserPresets = false;
};
