#pragma once

#include "abstractdemoprojectdatabase.h"
#include "abstractprojectdatabase.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

#include <functional>
#include <memory>

class AbstractMeasurementList;
class AmplifierCharacteristic;
class DefaultFlatMeasurementListModel;
class DemoDeviceSingletonTable;
class MeasurementListModel;
class ORVDeviceConfigRepo;
class OrvPresetContext;
class PresetListSqlModel;
class ProjectSettings;
class QJsonObject;
struct ProjectFileInfo;

// The project database object: one SQLite connection, the table objects that
// read and write the project's tables, the project's preset context and its
// amplifier characteristic.
//
// Two kinds exist: the working project, a read-write file "project" in the
// application's local data folder (connection "working_project"), created
// and migrated to the current file version when opened; and read-only
// instances on other files ("readonly_db_<n>"), which never write, create or
// migrate the file. Callers ask fileState() before they use an instance.
//
// GUI thread only, except what the preset context reads while its reads are
// frozen (freezeContextReads()).
class DbManager : public QObject, public AbstractProjectDatabase, public AbstractDemoProjectDatabase
{
    Q_OBJECT

public:
    enum FileState {
        Valid = 0,           // the required tables exist, file version 0 to 5
        VersionMinusOne = 1, // the required tables exist, file version -1
        Invalid = 2,         // a required table or the version is unusable
        PresetsUnreadable = 3,
        NotOpen = 4,         // the connection is not open
    };
    Q_ENUM(FileState)

    static const QString WorkingProjectConnectionName;

    // Registers the connection; the table objects stay null until built. The
    // registry is not owned and must outlive the object.
    DbManager(const QString &connectionName, const ORVDeviceConfigRepo *registry,
              QObject *parent = nullptr);
    // Closes the connection and removes its name from Qt's registry.
    ~DbManager() override;

    // What kept the working project from being opened, read or brought up
    // to date, apart from what it holds. With either, the file is left as
    // it was (one that this open made is removed again, with its journal)
    // and the connection is closed: fileState() answers NotOpen.
    enum class AccessProblem {
        None,
        // Another connection (another program) holds the file locked, for
        // longer than the open waits: nothing was read, written or migrated.
        Locked,
        // The system refused: a folder that cannot be made, a file or folder
        // that cannot be opened or written, a full disk, an I/O error.
        Refused,
    };
    Q_ENUM(AccessProblem)

    // How long opening the working project waits in all for other
    // connections' locks, where every statement later waits 5 s: brief
    // writes of other programs pass, a file held for longer is reported.
    static constexpr int workingProjectLockWaitMs = 2000;

    // The working project, created with its parent folders when missing and
    // migrated when older. A migration that fails for what the file holds
    // leaves it as it was and the instance Invalid, so that the caller
    // resets it; one that fails on a lock or a refused write is an access
    // problem. A version that cannot be read is never migrated.
    // `stopWaiting`, asked while the open waits for a lock, ends the wait
    // at once (Locked) when it answers true.
    static std::unique_ptr<DbManager> openWorkingProject(const ORVDeviceConfigRepo *registry,
                                                          const std::function<bool()> &stopWaiting = {});
    AccessProblem accessProblem() const { return m_accessProblem; }
    // Why, in the database's words with the system's reason where it gave
    // one ("unable to open database file (Permission denied)"); empty
    // without an access problem.
    QString accessError() const { return m_accessError; }
    // No file was there before this open of the working project.
    bool isNewFile() const { return m_newFile; }
    // A write that belongs to making the working project at start (the new
    // project's first preset) failed: the failure is the access problem
    // the start names (a refusal, in the database's words), and the
    // connection closes; a file this open made goes with its journals.
    void abandonAfterStartWrite(const QSqlError &error);
    // A read-only instance on the file; a path that is no existing file gives
    // NotOpen. Table objects exist only when the file verifies as Valid or
    // VersionMinusOne.
    static std::unique_ptr<DbManager> openReadOnly(const ORVDeviceConfigRepo *registry,
                                                   const QString &path);
    // Opens the file read-only, summarises it and closes it again. The
    // presets it parses for the verdict wait for the next preset list's
    // select() (PresetListSqlModel::selectForVerdict()).
    static ProjectFileInfo readProjectFileInfo(const ORVDeviceConfigRepo *registry,
                                               const QString &path);
    // "project" in the application's local data folder, absolute.
    static QString workingProjectPath();

    // Valid, VersionMinusOne, Invalid or NotOpen for any connection.
    static FileState verifyApplicationDatabase(const QSqlDatabase &database);
    // The verdict on this instance's database; PresetsUnreadable when the
    // file is usable but the preset list holds a preset it could not read.
    FileState fileState() const;
    // "file_version" of the settings row; 0 without project settings.
    int fileVersion() const;
    // The file of the connection.
    QString databaseName() const override;
    QSqlDatabase database() const { return m_database; }

    // Table objects, owned by this object; null until built.
    DemoDeviceSingletonTable *demoDeviceTable() const { return m_demoDeviceTable; }
    ProjectSettings *projectSettings() const { return m_projectSettings; }
    PresetListSqlModel *presetList() const { return m_presetList; }
    DefaultFlatMeasurementListModel *measurementListModel() const { return m_measurementList; }
    MeasurementListModel *extraMeasurementListModel() const { return m_extraMeasurementList; }
    OrvPresetContext *presetContext() const { return m_presetContext.get(); }

    // Write through the project settings, then select the amplifier
    // characteristic again. False when the write failed.
    bool setDeviceTypeId(int deviceTypeId);
    bool setDeviceConfiguration(const QJsonObject &configuration);

    // Selects the amplifier characteristic of the project's device type and
    // "bridging_mode" and tells the preset context.
    void updateAmplifierCharacteristic();
    // After the rows changed under the table objects: both measurement
    // lists, the amplifier characteristic (once the lists show the table's
    // rows), the preset list and the cached settings rows.
    void refreshTableObjects();
    // Empties the project: presets, measurements and the demo device row go
    // (the default demo row comes back), the model becomes none (65535) for
    // the vendors without models and 1 otherwise. The error of the first
    // statement that failed, after which nothing more is written; an
    // invalid error when every one went through.
    QSqlError clearTables();

    // How an import that succeeded ends.
    enum class ImportEnd {
        Commit,
        // Its transaction stays open (hasOpenImport()), so that what the
        // caller writes next (the repairs of a project open) shares its one
        // commit: commitImport() ends it. Until then the file still holds
        // the project as before the import, and a crash or a rollback
        // returns to it.
        KeepOpen,
    };
    // Imports the project file (file version -1 to 5) into this working
    // project, replacing its presets, measurements, settings and, from files
    // of version 5, demo devices: all of it in one transaction, or nothing.
    // The file is attached read-only and never written. The caller refreshes
    // the table objects afterwards. An import still open is committed first.
    bool readProject(const QString &path, ImportEnd end = ImportEnd::Commit);
    bool hasOpenImport() const { return m_openImport; }
    // Commits the open import with whatever was written after it, and
    // detaches its file. When the commit fails, everything since the import
    // began is rolled back and false returned: the caller reads the tables
    // again. True when no import is open.
    bool commitImport();
    // Why the last import (readProject() or commitImport()) failed when it
    // was this working project that could not be written (read-only, full,
    // busy, ...), not the file read; invalid otherwise. The project is
    // then as it was before the import.
    QSqlError importWriteFailure() const;
    // Saves a copy of this database, page for page, at the path: written
    // beside it under a temporary name and renamed over it when complete. On
    // failure an existing file at the path is left as it was.
    bool backupDb(const QString &path);
    // Writes the device-definition file of this working project at the path:
    // its presets and demo devices, its model, vendor and device type, no
    // measurements, and the signature. Written under the first free "~" name
    // beside the path and renamed over it when complete; a failed export
    // leaves nothing behind.
    bool exportProject(const QString &path);
    // The signature over this instance's model, vendor, device type and
    // presets in list order; empty without project settings.
    QByteArray computeDddSignature() const;
    // Whether the stored "ddd_signature" equals computeDddSignature(); false
    // for a file without the column.
    bool hasValidDddSignature() const;

    // Where every write of the working project that fails is told: by the
    // table objects (preset list, settings rows, measurement lists) and by
    // whoever writes through the connection. Inside a WriteScope the
    // innermost scope keeps the first failure, for its owner to roll back
    // and tell; outside any, writeFailed() carries it to whoever ends the
    // run for it (the preset manager).
    void reportWriteFailure(const QSqlError &error);

    // The writes of one user action, stored whole or not at all: one
    // transaction, or a savepoint inside one that is open already (a
    // project open's import, an outer scope). The scope rolls back what it
    // did not commit when it goes. GUI thread only, nested as blocks are.
    class WriteScope
    {
    public:
        explicit WriteScope(DbManager *database);
        ~WriteScope();
        WriteScope(const WriteScope &) = delete;
        WriteScope &operator=(const WriteScope &) = delete;

        // The first write that failed inside the scope (beginning it
        // included); invalid while none did.
        QSqlError failure() const { return m_failure; }
        // Stores the scope's writes. Invalid on success; else the failure
        // (the scope's own or that of the commit), and nothing stored.
        QSqlError commit();
        // Undoes the scope's writes (nothing when SQLite has rolled the
        // transaction back itself, as it does on a full disk).
        void rollback();
        // Whether a statement inside the scope changed a row.
        bool hasWritten() const;

    private:
        friend class DbManager;
        DbManager *m_database;
        WriteScope *m_outer;
        QSqlError m_failure;
        QString m_savepoint;
        qint64 m_changesBefore = 0;
        bool m_open = false;
        // This scope stopped the connection's writes at its failure.
        bool m_holdsWrites = false;
    };

    // From now on the connection writes nothing (SQLite's query_only): for
    // the end of a run after a write of the working project failed, whose
    // user was told that the last change is lost.
    void refuseWrites();
    // Why a statement could not write, in the user's words where SQLite's
    // code tells (the file is read-only, the disk is full, another program
    // holds the file), followed by SQLite's own text in parentheses.
    static QString writeFailureReason(const QSqlError &error);

    // While the token lives, the preset context's reads (the members of
    // AbstractProjectDatabase) answer from what the project held when it
    // was taken, and any thread may make them: the preset list checks
    // presets in the thread pool so. Nothing may write the project
    // meanwhile. Null when those reads cannot be taken ahead (one of them
    // logs): then they stay in the GUI thread. Tokens taken while one lives
    // change nothing.
    std::shared_ptr<void> freezeContextReads();

    // Whether the connection is inside a transaction (an open import, a
    // WriteScope).
    bool isInTransaction() const;

signals:
    // A write of the working project failed outside any WriteScope.
    void writeFailed(const QSqlError &error);
    // A write of the working project is about to be committed (a
    // transaction, or a statement on its own): what is kept outside the
    // file about its content (the settings' unsaved flag) is stored now,
    // so that no end of the run finds it older than the file. Emitted from
    // inside SQLite's commit: receivers connect directly, return quickly,
    // and neither use the connection nor run an event loop. The commit
    // goes on whatever they do.
    void aboutToCommit();

public:
    // AbstractProjectDatabase
    int projectDeviceTypeId() const override;
    const AbstractMeasurementList *measurementList() const override;
    const AmplifierCharacteristic *amplifierCharacteristic() const override;

    // AbstractDemoProjectDatabase: what a demo device is made of.
    DemoDeviceRecord demoDeviceRecord() const override;
    // Nothing without settings table object or without its row.
    std::optional<DeviceSettings> deviceSettings() const override;
    int projectPresetCount() const override;
    bool allProjectPresetsValid() const override;
    std::unique_ptr<DevicePreset> projectPresetCopy(int row) const override;
    const AbstractPresetList *projectPresetList() const override;

private:
    // verdictOnly: the preset list only learns which presets read
    // (PresetListSqlModel::selectForVerdict()); the measurement lists stay
    // unread.
    static std::unique_ptr<DbManager> openReadOnly(const ORVDeviceConfigRepo *registry, const QString &path,
                                                   bool verdictOnly);
    // SQLite's commit hook of the working connection: aboutToCommit().
    static int beforeCommit(void *database);
    // The table holds at least one row.
    bool hasRow(const QString &table) const;
    // The tables hold every column of the file version and none of a later
    // one (logged when not).
    static bool hasColumnsOfVersion(const QSqlDatabase &database, int version);
    void createSchemaIfNecessary(const QString &path);
    // Whether another connection holds the file locked (found with a
    // write transaction begun and rolled back, which writes nothing).
    bool isLockedByOthers();
    // Takes the failure as the access problem when it is one (the first one
    // counts): true then.
    bool noteAccessFailure(const QSqlError &error);
    // Closes the connection; a file this open made goes with its journals.
    void abandonWorkingProject();
    bool insertOrIgnoreDemoDevice(QSqlError *error = nullptr);
    void buildTableObjects();
    void performSchemaUpdateIfNecessary();
    bool readProjectInternal();
    void detachImportedFile();
    // The settings and demo devices are read from the tables again.
    void forgetCachedSettings();
    // The file attached for an import has the table.
    bool hasAttachedTable(const QString &table) const;
    // Fills the open export connection from this working project.
    bool writeDeviceDefinition(QSqlDatabase &target);

    QSqlDatabase m_database;
    DemoDeviceSingletonTable *m_demoDeviceTable = nullptr;
    ProjectSettings *m_projectSettings = nullptr;
    PresetListSqlModel *m_presetList = nullptr;
    DefaultFlatMeasurementListModel *m_measurementList = nullptr;
    MeasurementListModel *m_extraMeasurementList = nullptr;
    std::unique_ptr<AmplifierCharacteristic> m_amplifierCharacteristic;
    const ORVDeviceConfigRepo *m_registry = nullptr;
    std::unique_ptr<OrvPresetContext> m_presetContext;
    QString m_connectionName;
    // The working project's file; its connection names it by URI.
    QString m_path;
    bool m_migrationFailed = false;
    AccessProblem m_accessProblem = AccessProblem::None;
    QString m_accessError;
    bool m_newFile = false;
    struct LockWait;
    std::unique_ptr<LockWait> m_lockWait;
    bool m_openImport = false;
    QSqlError m_importFailure;
    QString m_openImportPath;
    struct FrozenReads
    {
        int deviceTypeId = 0;
        std::unique_ptr<AbstractMeasurementList> measurements;
    };
    std::unique_ptr<FrozenReads> m_frozenReads;
    WriteScope *m_innermostScope = nullptr;
    int m_scopesBegun = 0;
    bool m_writesRefused = false;
    // A scope's failure holds every write until that scope ends.
    bool m_writesHeld = false;
};

// What the project open dialog needs to know of a project file.
struct ProjectFileInfo
{
    DbManager::FileState state = DbManager::NotOpen;
    quint8 vendorId = 255;
    int deviceTypeId = 0;
    int modelId = 0xFFFF;
};
