#pragma once

#include "deviceconfigrepo.h"
#include "orvpresetaddr.h"
#include "presetissue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <functional>
#include <memory>

class AmplifierCharacteristic;
class DbManager;
class DefaultFlatMeasurementListModel;
class DevicePreset;
class FirDesignStatus;
class ORVDeviceConfigRepo;
class PresetListSqlModel;
class QJsonObject;
class QProcess;
class QTimer;
class RoutingSimulation;

// The one object through which the designer edits the presets of the working
// project. It owns the working preset (the single DevicePreset that editors,
// plots and the routing simulation look at) and knows which row of the
// project's preset list it stands for. It writes the working preset back
// before another preset becomes the working one, before the project is
// saved or exported, and when the application quits; while FIR designs run,
// that write and the work queued behind it wait for their completion, since
// the designed taps are stored with the preset.
//
// Edits of the working preset also reach its row shortly after the user
// pauses (storeEditsDelayMs after the last edit), through the same write,
// so that a run that ends abruptly (killed, crashed, its display gone)
// loses at most the last moment's edits. That write waits for running FIR
// designs without holding anything up: no overlay, nothing queued behind
// it.
//
// It also holds the built-in default presets, switches the project's device
// type and configuration, loads, clears and imports projects, repairs
// stored presets, builds the flash image of the project with srec_cat and
// writes it into a DSP module's flash with flashrom.
//
// A write of the working project that fails ends the program
// (stopAfterFailedWrite): going on would show the user presets or
// measurements that are not stored. Every write that fails is told by the
// database (DbManager::writeFailed or a WriteScope), whoever made it, so
// none is left to its caller to remember. A user action that writes more
// than once (a rename, a device type, an import, a delete, a move, a new
// project) is stored whole or not at all (storeWhole): its writes share
// one transaction, and after a failure the lists show again what the file
// holds before the box tells it. The project counts as changed
// (projectSmudged) only by what was stored.
//
// GUI thread only.
class PresetManager : public QObject
{
    Q_OBJECT

public:
    using Continuation = std::function<void()>;

    enum DefaultPresetKind { OneWay, TwoWay, ThreeWay, FourWay, Vt3, Wmbr, DefaultPresetCount };

    // Neither the registry nor the database is owned; both must outlive the
    // manager. The FIR designs are read from the routing simulation unless
    // firDesigns is given (then it becomes a Qt child when it has no parent).
    PresetManager(ORVDeviceConfigRepo *registry, DbManager *database, int flashSizeMbit,
                  QObject *parent = nullptr, FirDesignStatus *firDesigns = nullptr);
    ~PresetManager() override;

    ORVDeviceConfigRepo *registry() const { return m_registry; }
    DbManager *database() const { return m_database; }
    PresetListSqlModel *presetList() const { return m_presetList; }
    RoutingSimulation *routingSimulation() const { return m_routingSimulation; }
    DevicePreset *workingPreset() const { return m_workingPreset.get(); }
    const DevicePreset *defaultPresetOf(DefaultPresetKind kind) const { return m_defaultPresets.at(size_t(kind)); }

    // The project's device type; 0 without project settings.
    int deviceTypeId() const;
    const AmplifierCharacteristic *amplifierCharacteristic() const;
    DefaultFlatMeasurementListModel *measurementModel() const;
    int presetCount() const;
    // Owned by the caller; null where the preset list holds no parsed preset.
    std::unique_ptr<DevicePreset> presetCopy(int row, bool withName) const;
    QString workingPresetName() const;
    // The default preset that fits the project's device type and amplifier.
    const DevicePreset *defaultPreset() const;

    Orv::PresetAddr workingPresetAddr() const { return m_workingPresetAddr; }
    bool isWorkingPresetDirty() const { return m_workingPresetDirty; }
    bool isWritePending() const { return m_writePending; }

    // The exit code of a run that a failed write of the working project
    // ended.
    static constexpr int WriteFailureExitCode = 3;
    // Ends the program after a write of the working project failed, without
    // a crash: the working project takes no further write (the database
    // refuses them), the work waiting for the write is dropped, the file
    // and the database's reason go to standard error and into a critical
    // box, which says that the last change is lost; then every event loop
    // is told to end with WriteFailureExitCode. Only the first call acts.
    void stopAfterFailedWrite(const QSqlError &error);
    // Whether stopAfterFailedWrite() ended the run: nothing is written and
    // no continuation runs any more.
    bool isStopped() const { return m_stopped; }
    // Runs the writes of one user action in one transaction of the working
    // project (inside an action that runs already, as part of it). True
    // when they answered true and all of them were stored. When a write
    // failed (or the commit), nothing of the action is stored: the lists,
    // the settings, the device type and the working preset show what the
    // file holds again, and then the run ends (stopAfterFailedWrite). When
    // `writes` answers false without a failed write (a refusal), its writes
    // are undone the same way and nothing is told. The project is marked
    // changed only once the action is stored.
    bool storeWhole(const std::function<bool()> &writes);
    // A change of the project was stored: it counts as changed at once, or
    // when the action that runs is stored; never once the run is stopped.
    void smudge();
    // Whether a write of the working project failed in this run, during it
    // or while quitting: the run's exit code is then WriteFailureExitCode,
    // whatever ended its event loop.
    bool hasFailedWrite() const { return m_writeFailed; }
    // The database's error of the write that ended the run; invalid before.
    QSqlError failedWrite() const { return m_failedWrite; }
    // Why the first preset of a project without presets, which the manager
    // stores when it is made, could not be stored; invalid when it was (or
    // the project had presets). That preset belongs to making the project,
    // not to the user's work: no box tells of it, the manager takes no
    // further write, and its owner ends what it was starting.
    QSqlError firstPresetFailure() const { return m_firstPresetFailure; }
    // Writes a changed working preset at once, as quitting does, while the
    // user is still there to be told: the last window is closing. A write
    // that fails ends the run as any failed write does (the box included),
    // instead of being lost in the write at quitting, which shows none.
    void writeBeforeQuitting();

    // Working preset.
    void setWorkingPresetAddr(const Orv::PresetAddr &addr, bool omitLoading = false);
    void reloadWorkingPreset();
    // Writes the working preset when it has changes, then runs the
    // continuation: at once, or once the FIR designs are complete.
    void writeWorkingPresetChangesToDb(Continuation continuation);
    // How long after the last edit of the working preset its edits are
    // written on their own.
    static constexpr int storeEditsDelayMs = 1000;
    // Whether the edits wait to be written on their own (the pause after
    // the last edit, or the FIR designs it waits for).
    bool areEditsWaitingToBeStored() const;
    void loadDefaultPreset();

    // Project. Each of these is a user action of its own (storeWhole), or
    // part of the one that runs; false when nothing of it was stored.
    bool clearProject();
    // Reads the file into the working project; its transaction stays open
    // until finishProjectLoad(), which the caller makes next (else it is
    // committed when the event loop runs again).
    bool loadProject(const QString &path);
    // Repairs and commits the read. True when stored presets had to be
    // repaired; false as well when the commit failed, which leaves the
    // project as it was before the read (projectLoadStored() tells).
    bool finishProjectLoad();
    // Whether the last finishProjectLoad() stored the file's presets.
    bool projectLoadStored() const { return m_projectLoadStored; }
    void saveProject(const QString &path, Continuation ok, Continuation fail);
    void exportDdd(const QString &path, Continuation ok, Continuation fail);
    // The presets with the measurements they use, all of them or none.
    bool importPresetsFromDb(const DbManager *source, const QSet<int> &presetIds);
    // The type together with the presets adapted and repaired for it.
    bool setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId id);
    bool setDeviceConfiguration(const QJsonObject &configuration);
    bool hasSamePresetType(int deviceTypeId) const;
    bool adaptPresetsToAmpCharacteristic();
    // True when any stored preset was repaired (and written: the project
    // then counts as changed, projectSmudged).
    bool tryRepairPresets();
    bool renamePreset(int row, const QString &name);
    bool deletePreset(int row);
    bool swapPresets(int rowA, int rowB);
    // The callback receives the ids of the stored measurements no preset uses.
    void unusedMeasurementIds(std::function<void(QList<int>)> callback);

    // Flash image and flashing. The tools ("srec_cat", "flashrom") are run
    // by absolute path from the tool folder, with it as their working
    // directory, so that the loader and layout files beside them resolve
    // there. Default: the application's folder.
    QString toolDirectory() const { return m_toolDirectory; }
    void setToolDirectory(const QString &path) { m_toolDirectory = path; }
    // How long srec_cat may run before it is killed (ms; default 30000) and
    // how long flashrom may take to start (ms; default 100).
    void setImageBuildTimeout(int ms) { m_imageBuildTimeoutMs = ms; }
    void setFlashStartTimeout(int ms) { m_flashStartTimeoutMs = ms; }
    int flashSizeMbit() const { return m_flashSizeMbit; }
    QString temporaryDirectoryPath() const { return m_temporaryDirectory.path(); }

    // Builds the flash image of every stored preset at the path, after the
    // pending write of the working preset; exactly one callback runs.
    void exportBinaryProject(const QString &path, Continuation ok, Continuation fail);
    // Why the last image build (export or flashing) failed, for the user: the
    // tool, its path and the reason, or what else stopped it; empty after a
    // build that succeeded or where no cause is known.
    QString lastImageBuildFailure() const { return m_lastImageBuildFailure; }
    // Builds the image and starts flashrom, once the pending write of the
    // working preset is done; logOutputAvailable carries the tool's output
    // and the manager's status lines (each ending in a line break),
    // flashProjectFinished the end (-1: no image, no tool started, or
    // cancelled before it started). One flashing at a time (the flash log
    // box is modal): one started while another waits takes its place.
    void flashProject();
    // Kills the running flashrom, or ends a flashing that still waits for
    // the write; otherwise nothing happens.
    void cancelFlashing();
    // The working preset at once, with the FIR designs as they are now.
    bool exportWorkingPresetToBinary(const QString &path);
    // Throws PresetSaveFailed when the file cannot be written.
    void exportWorkingPresetToXml(const QString &path);

    // The srec_cat arguments of the image of the project (the preset images
    // named by row in imageFolder), as exportBinaryProject passes them.
    QStringList imageBuildArguments(const QString &imageFolder, const QString &outputPath) const;

    static QString srecCatProgramName();
    static QString flashromProgramName();

signals:
    void deviceTypeChanged(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    void workingPresetAddrChanged(Orv::PresetAddr addr);
    // The project changed: the working preset was first edited, stored
    // presets were added, imported, deleted, moved or repaired, or the
    // measurements, the settings row or the demo device changed.
    void projectSmudged();
    // A change of the project reached the file: a stored action, a
    // measurement or setting, the working preset's edits written.
    void changeStored();
    // A failed write ended the run: what was not written is lost, and the
    // project is changed only by what reached the file.
    void stopped();
    // The working project was started anew or read from a file: nothing in
    // it is unsaved.
    void projectLoaded();
    void projectStateChanged();
    void logOutputAvailable(QString logOutput);
    void flashProjectFinished(int errorCode);
    void savingPreset(QString name);
    void finishedSavingPreset();
    void downloadingPreset(QString name);
    void finishedDownloadingPreset(bool success);
    void finishedImportingPresets();

private slots:
    void onWorkingPresetEdited();
    void onFirsCompleted();
    void onAboutToQuit();

private:
    // The working preset stands for a row appended to the list and not
    // stored yet: whoever appended it stores it, once it is named.
    bool workingPresetIsPending() const;
    void actuallyWriteWorkingPresetChangesToDb();
    // The write of the working preset's edits: the designed FIRs, then the
    // row; false when it failed (and ended the run).
    bool writeWorkingPreset();
    // The edits written once the user paused, if nothing else wrote them.
    void storeEditsAfterPause();
    // After an action was rolled back: every list, the settings, the device
    // type and the working preset read again from the file.
    // True when the working preset was read again from its row.
    bool showStoredProject(int typeBefore, int typeAfter);
    // After the pending write: the work, then ok when it succeeded, else fail.
    void runAfterWrite(std::function<bool()> work, Continuation ok, Continuation fail);
    // Ends the program when the write failed; false then.
    bool storeWorkingPresetOrStop();
    static void tellOnStandardError(const QString &text);
    void storeDesignedFirs();
    void adaptWorkingPresetToDeviceType();
    void repairWorkingPreset();
    bool startNewProjectPreset();
    // Repairs and writes the stored presets that need it; true when any did.
    bool repairStoredPresets();
    void setAddress(const Orv::PresetAddr &addr);
    // False with the cause in failure (see lastImageBuildFailure).
    bool buildFlashImage(const QString &path, QString *failure);
    void startFlashrom(const QString &imagePath);
    void emitStatusLine(const QString &line);
    // The tool's absolute path in the tool folder.
    QString toolPath(const QString &program) const;
    // The system environment with the folder appended to PATH.
    static QProcessEnvironment toolEnvironment(const QString &extraSearchFolder);
    static QList<int> usedMeasurementIds(const DevicePreset &preset, bool withZero);
    QHash<int, int> copyMeasurements(const DbManager *source, const QSet<int> &ids);

    ORVDeviceConfigRepo *m_registry;
    DbManager *m_database;
    PresetListSqlModel *m_presetList;
    RoutingSimulation *m_routingSimulation = nullptr;
    std::array<DevicePreset *, DefaultPresetCount> m_defaultPresets{};
    std::unique_ptr<DevicePreset> m_workingPreset;
    QPointer<QProcess> m_flashProcess;
    // Each flashing is numbered; the one still waiting for the write, or 0.
    quint64 m_lastFlashing = 0;
    quint64 m_waitingFlashing = 0;
    QString m_lastImageBuildFailure;
    QTemporaryDir m_temporaryDirectory;
    Orv::PresetAddr m_workingPresetAddr;
    bool m_workingPresetDirty = false;
    bool m_projectLoadStored = true;
    bool m_writePending = false;
    bool m_stopped = false;
    bool m_writeFailed = false;
    QSqlError m_failedWrite;
    // The manager is storing the first preset of its project.
    bool m_storingFirstPreset = false;
    QSqlError m_firstPresetFailure;
    // The user action that runs (storeWhole): nesting depth, whether it
    // marked the project changed and whether it changed the working preset.
    int m_actionDepth = 0;
    bool m_smudgedInAction = false;
    bool m_newProjectInAction = false;
    bool m_workingPresetReplacedInAction = false;
    QList<Continuation> m_pendingContinuations;
    // The pause after the last edit: the timer runs while edits wait, the
    // clock tells how long ago the last one came.
    QTimer *m_storeEditsTimer = nullptr;
    QElapsedTimer m_sinceLastEdit;
    // The pause has come, and the write waits for the FIR designs.
    bool m_storeEditsAfterFirs = false;
    int m_flashSizeMbit;
    FirDesignStatus *m_firDesigns = nullptr;
    QString m_toolDirectory;
    int m_imageBuildTimeoutMs = 30000;
    int m_flashStartTimeoutMs = 100;
};
