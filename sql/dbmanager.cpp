#include "dbmanager.h"

#include "abstractmeasurementlist.h"
#include "amplifiercharacteristic.h"
#include "commonconstants.h"
#include "dddsignature.h"
#include "defaultflatmeasurementlistmodel.h"
#include "demodevicesingletontable.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "presetlistsqlmodel.h"
#include "projectfiles.h"
#include "projectschema.h"
#include "projectsettings.h"
#include "replacementfile.h"
#include "sqlnames.h"
#include "workerlog.h"
#include "writebatchingvfs.h"

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTimer>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace {

const QString fileVersionColumn = QStringLiteral("file_version");
const QString dddSignatureColumn = QStringLiteral("ddd_signature");
const QString dddExportConnectionName = QStringLiteral("ddd_export");
// Qt's SQLite driver waits this long for a lock in every statement.
constexpr int busyTimeoutMs = 5000;

// A stored vendor id as the byte that devices carry; out of range is none.
quint8 vendorByte(int vendorId)
{
    return vendorId < 0 || vendorId > 255 ? quint8(ProjectSchema::NoVendorId) : quint8(vendorId);
}

bool exec(const QSqlDatabase &database, const QString &statement, QString *error = nullptr)
{
    QSqlQuery query(database);
    const bool ok = query.exec(statement);
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

// A project's presets are large enciphered texts that overflow their pages,
// and the list reads them in position order, a column stored after the
// text: with SQLite's default page cache (2 MB) and a sorter on disk, every
// read walked each overflow chain again, and an import or a repair spilled
// to the file before it committed. Settings of the connection, not the file.
void cacheWholeProjects(const QSqlDatabase &database)
{
    exec(database, QStringLiteral("PRAGMA cache_size=-65536;"));
    exec(database, QStringLiteral("PRAGMA temp_store=MEMORY;"));
}

// Whether a failed statement's SQLite result code (primary or extended)
// means that the file is locked, or that the system refused to open or
// write it, rather than anything about what it holds.
DbManager::AccessProblem accessProblemOf(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbManager::AccessProblem::Locked;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_NOLFS:
        return DbManager::AccessProblem::Refused;
    default:
        return DbManager::AccessProblem::None;
    }
}

// The system's reason when a path cannot be opened: the file unreadable, or
// a new one's folder closed to writing. Empty when the system allows both.
QString openRefusal(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    if (QFileInfo(path).isDir())
        return qt_error_string(EISDIR);
    if (QFileInfo::exists(path))
        return ::access(file.constData(), R_OK | W_OK) == 0 ? QString() : qt_error_string(errno);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    return ::access(folder.constData(), W_OK | X_OK) == 0 ? QString() : qt_error_string(errno);
}

} // namespace

// The open's wait for other connections' locks: one time limit for all of
// its statements, and the caller's word to stop. Once it gave up, later
// statements of the open do not wait again.
struct DbManager::LockWait
{
    std::function<bool()> stop;
    QElapsedTimer clock;
    bool gaveUp = false;

    static int onBusy(void *data, int)
    {
        auto *wait = static_cast<LockWait *>(data);
        if (!wait->gaveUp && !wait->clock.isValid()) {
            wait->clock.start();
            qDebug() << "The working project is locked by another connection; waiting up to"
                     << DbManager::workingProjectLockWaitMs << "ms";
        }
        if (wait->gaveUp || (wait->stop && wait->stop())
            || wait->clock.elapsed() >= DbManager::workingProjectLockWaitMs) {
            wait->gaveUp = true;
            return 0;
        }
        sqlite3_sleep(20);
        return 1;
    }
};

const QString DbManager::WorkingProjectConnectionName = QStringLiteral("working_project");

DbManager::DbManager(const QString &connectionName, const ORVDeviceConfigRepo *registry,
                     QObject *parent)
    : QObject(parent)
    , m_database(QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName))
    , m_amplifierCharacteristic(std::make_unique<AmplifierCharacteristic>(registry))
    , m_registry(registry)
    , m_presetContext(std::make_unique<OrvPresetContext>(this))
    , m_connectionName(connectionName)
{
}

DbManager::~DbManager()
{
    // Closing would roll it back.
    commitImport();
    m_database.close();
    m_presetContext.reset();
    m_amplifierCharacteristic.reset();
    // The table objects hold copies of the connection; they go before its
    // name is removed, so that Qt does not find it still in use.
    delete m_extraMeasurementList;
    delete m_measurementList;
    delete m_presetList;
    delete m_projectSettings;
    delete m_demoDeviceTable;
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QString DbManager::workingProjectPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .absoluteFilePath(QStringLiteral("project"));
}

std::unique_ptr<DbManager> DbManager::openWorkingProject(const ORVDeviceConfigRepo *registry,
                                                        const std::function<bool()> &stopWaiting)
{
    std::unique_ptr<DbManager> db(new DbManager(WorkingProjectConnectionName, registry));
    const QString path = workingProjectPath();
    db->m_newFile = !QFileInfo(path).exists() && !QFileInfo(path).isSymLink();
    db->m_lockWait = std::make_unique<LockWait>();
    db->m_lockWait->stop = stopWaiting;
    db->createSchemaIfNecessary(path);
    db->buildTableObjects();
    if (db->m_database.isOpen() && db->m_accessProblem == AccessProblem::None)
        db->performSchemaUpdateIfNecessary();
    if (sqlite3 *handle = db->m_database.isOpen() ? ProjectFiles::nativeHandle(db->m_database) : nullptr)
        sqlite3_busy_timeout(handle, busyTimeoutMs);
    db->m_lockWait.reset();

    // A new file that did not become a whole project was cut short (a full
    // disk, a folder closed to writing): it goes, and the reason is told.
    if (db->m_newFile && db->m_accessProblem == AccessProblem::None && db->m_database.isOpen()
        && verifyApplicationDatabase(db->m_database) != Valid) {
        db->m_accessProblem = AccessProblem::Refused;
        db->m_accessError = QStringLiteral("the new file could not be completed");
    }
    if (db->m_accessProblem != AccessProblem::None || !db->m_database.isOpen()) {
        if (db->m_accessProblem == AccessProblem::None) {
            db->m_accessProblem = AccessProblem::Refused;
            db->m_accessError = db->m_database.lastError().databaseText();
        }
        qCritical().noquote() << "The working project" << path << "cannot be used:"
                              << (db->m_accessProblem == AccessProblem::Locked ? "locked," : "refused,")
                              << db->m_accessError;
        db->abandonWorkingProject();
        return db;
    }
    db->refreshTableObjects();
    if (sqlite3 *handle = ProjectFiles::nativeHandle(db->m_database))
        sqlite3_commit_hook(handle, &DbManager::beforeCommit, db.get());
    return db;
}

int DbManager::beforeCommit(void *database)
{
    emit static_cast<DbManager *>(database)->aboutToCommit();
    // Zero: the commit goes on.
    return 0;
}

void DbManager::abandonWorkingProject()
{
    m_database.close();
    if (!m_newFile)
        return;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile file(m_path + QLatin1String(suffix));
        if (file.exists() && !file.remove())
            qCritical() << "Could not remove" << file.fileName() << ":" << file.errorString();
    }
}

void DbManager::abandonAfterStartWrite(const QSqlError &error)
{
    if (!noteAccessFailure(error) && m_accessProblem == AccessProblem::None)
        m_accessError = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // A lock met now was not there when the file opened; the start ends
    // on it as on any other refusal.
    m_accessProblem = AccessProblem::Refused;
    qCritical().noquote() << "The working project" << m_path << "cannot be made:" << m_accessError;
    abandonWorkingProject();
}

bool DbManager::noteAccessFailure(const QSqlError &error)
{
    const AccessProblem problem = accessProblemOf(error.nativeErrorCode().toInt());
    if (problem == AccessProblem::None)
        return false;
    if (m_accessProblem == AccessProblem::None) {
        m_accessProblem = problem;
        m_accessError = error.databaseText();
        sqlite3 *handle = ProjectFiles::nativeHandle(m_database);
        const int systemError = handle ? sqlite3_system_errno(handle) : 0;
        if (systemError != 0)
            m_accessError += QStringLiteral(" (%1)").arg(qt_error_string(systemError));
    }
    return true;
}

bool DbManager::isLockedByOthers()
{
    QSqlQuery begin(m_database);
    if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE;"))) {
        // A read-only file cannot begin writing either; that is found out
        // where something is written.
        const QSqlError error = begin.lastError();
        return accessProblemOf(error.nativeErrorCode().toInt()) == AccessProblem::Locked && noteAccessFailure(error);
    }
    exec(m_database, QStringLiteral("ROLLBACK"));
    return false;
}

std::unique_ptr<DbManager> DbManager::openReadOnly(const ORVDeviceConfigRepo *registry,
                                                   const QString &path)
{
    return openReadOnly(registry, path, false);
}

std::unique_ptr<DbManager> DbManager::openReadOnly(const ORVDeviceConfigRepo *registry, const QString &path,
                                                   bool verdictOnly)
{
    static QAtomicInt nextNumber;
    const int number = nextNumber.fetchAndAddRelaxed(1);
    std::unique_ptr<DbManager> db(
        new DbManager(QStringLiteral("readonly_db_%1").arg(number), registry));

    // SQLite would open an empty temporary or in-memory database for some
    // names that are no file; those must not pass as an empty project.
    if (!QFileInfo(path).isFile())
        return db;
    db->m_database.setDatabaseName(path);
    db->m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db->m_database.open())
        return db;
    // Views and triggers of an outside file may not call functions with
    // side effects.
    exec(db->m_database, QStringLiteral("PRAGMA trusted_schema=OFF;"));
    cacheWholeProjects(db->m_database);

    const FileState state = verifyApplicationDatabase(db->m_database);
    if (state == Valid || state == VersionMinusOne) {
        db->buildTableObjects();
        if (verdictOnly) {
            db->m_presetList->selectForVerdict();
        } else {
            db->refreshTableObjects();
        }
    }
    return db;
}

ProjectFileInfo DbManager::readProjectFileInfo(const ORVDeviceConfigRepo *registry,
                                               const QString &path)
{
    // Opening the file follows the verdict: its presets are parsed once, for
    // the verdict, and wait for the working project's list.
    const std::unique_ptr<DbManager> db = openReadOnly(registry, path, true);
    ProjectFileInfo info;
    if (const ProjectSettings *settings = db->projectSettings()) {
        const bool vendorColumns = settings->hasVendorColumns();
        info.vendorId = vendorColumns ? vendorByte(settings->vendorId()) : quint8(ProjectSchema::NoVendorId);
        info.deviceTypeId = settings->deviceTypeId();
        info.modelId = vendorColumns ? settings->modelId() : int(ProjectSettings::NoModelId);
    }
    info.state = db->fileState();
    return info;
}

void DbManager::createSchemaIfNecessary(const QString &path)
{
    const QFileInfo file(path);
    std::error_code folderError;
    std::filesystem::create_directories(QFile::encodeName(file.absolutePath()).toStdString(), folderError);
    if (folderError) {
        qCritical() << "Failed to create the folder of the working project" << file.absolutePath() << ":"
                    << folderError.message().c_str();
        m_accessProblem = AccessProblem::Refused;
        m_accessError = QString::fromLocal8Bit(folderError.message().c_str());
        return;
    }
    // A project open journals and writes thousands of pages: the working
    // project's writes go to the system in runs (WriteBatchingVfs), its
    // file and journal are as SQLite writes them. Project files are
    // attached through read-only URIs (readProject).
    m_path = path;
    m_database.setDatabaseName(WriteBatchingVfs::uri(path));
    m_database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    if (!m_database.open()) {
        qCritical() << "Failed to open the working project" << path << ":"
                    << m_database.lastError().text();
        m_accessProblem = AccessProblem::Refused;
        const QString refusal = openRefusal(path);
        m_accessError = m_database.lastError().databaseText()
                        + (refusal.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(refusal));
        return;
    }
    // Until the open is done, a lock of another connection is waited for
    // as the open's caller allows (openWorkingProject()), and looked for
    // before anything is read or written.
    if (m_lockWait) {
        if (sqlite3 *handle = ProjectFiles::nativeHandle(m_database))
            sqlite3_busy_handler(handle, &LockWait::onBusy, m_lockWait.get());
        if (isLockedByOthers())
            return;
    }
    // Imports read outside files through this connection.
    exec(m_database, QStringLiteral("PRAGMA trusted_schema=OFF;"));
    cacheWholeProjects(m_database);

    const QStringList statements = ProjectSchema::createStatements();
    for (const QString &statement : statements) {
        QSqlQuery create(m_database);
        if (!create.exec(statement) && noteAccessFailure(create.lastError()))
            return;
    }

    // The columns are named: a project that carries the device-definition
    // signature (the demo project copied in as the working project) has one
    // more. An older working project lacks some of them; it keeps its row,
    // which the migration brings up to date.
    const QString settingsTable = QStringLiteral("project_settings");
    QSqlQuery insert(m_database);
    const QString columns =
        ProjectSchema::columnList(ProjectSchema::columns(settingsTable, ProjectSchema::CurrentFileVersion));
    const bool prepared = insert.prepare(
        QStringLiteral("INSERT OR IGNORE INTO project_settings (%1) VALUES (1, ?, 0, ?, ?, ?, ?, '', 0, ?, ?);")
            .arg(columns));
    insert.addBindValue(ProjectSchema::CurrentFileVersion);
    insert.addBindValue(ProjectSettings::SplRange.newProjectLo);
    insert.addBindValue(ProjectSettings::SplRange.newProjectHi);
    insert.addBindValue(ProjectSettings::GroupDelayRange.newProjectLo);
    insert.addBindValue(ProjectSettings::GroupDelayRange.newProjectHi);
    insert.addBindValue(QString(QLatin1String("")));
    insert.addBindValue(ProjectSchema::NoVendorId);
    // A statement that did not prepare would answer a parameter count
    // instead of its own error. Without its row the file is no project: a
    // write refused on the way (a full disk) is the reason, not the file.
    if ((!prepared || !insert.exec()) && !hasRow(settingsTable)) {
        qCritical() << "Failed inserting project settings:" << insert.lastError().text();
        if (noteAccessFailure(insert.lastError()))
            return;
    }

    // A file this open makes is made whole; an older file without the row
    // is still used. A file that has it takes no write (it may be
    // read-only).
    QSqlError demoFailure;
    if (!hasRow(QStringLiteral("demo_devices")) && !insertOrIgnoreDemoDevice(&demoFailure) && m_newFile)
        noteAccessFailure(demoFailure);
}

bool DbManager::insertOrIgnoreDemoDevice(QSqlError *error)
{
    QSqlQuery insert(m_database);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO demo_devices VALUES (1, 'DEMO', 1, 1, 1)"));
    if (!insert.exec()) {
        qCritical() << "Failed inserting demo devices:" << insert.lastError().text();
        if (error)
            *error = insert.lastError();
        return false;
    }
    return true;
}

void DbManager::buildTableObjects()
{
    m_projectSettings = new ProjectSettings(m_database, this);
    m_demoDeviceTable = new DemoDeviceSingletonTable(m_database, this);
    m_presetList = new PresetListSqlModel(QStringLiteral("presets"), m_registry, m_presetContext.get(), this,
                                          m_database);
    m_presetList->setEditStrategy(QSqlTableModel::OnFieldChange);
    m_presetList->setContextReadsFreezer([this] { return freezeContextReads(); });
    m_measurementList = new DefaultFlatMeasurementListModel(QStringLiteral("measurements"), m_database, this);
    m_extraMeasurementList = new MeasurementListModel(QStringLiteral("extra_measurements"), m_database, this);
    connect(m_projectSettings, &SqlSingeltonTable::somethingChanged, m_presetContext.get(),
            &OrvPresetContext::onProjectSettingChanged);
    connect(m_projectSettings, &SqlSingeltonTable::writeFailed, this, &DbManager::reportWriteFailure);
    connect(m_demoDeviceTable, &SqlSingeltonTable::writeFailed, this, &DbManager::reportWriteFailure);
    connect(m_presetList, &PresetListSqlModel::writeFailed, this, &DbManager::reportWriteFailure);
    connect(m_measurementList, &MeasurementListModel::writeFailed, this, &DbManager::reportWriteFailure);
    connect(m_extraMeasurementList, &MeasurementListModel::writeFailed, this, &DbManager::reportWriteFailure);
}

void DbManager::performSchemaUpdateIfNecessary()
{
    // A version that could not be read is no version 0: migrating a file
    // that is only busy would fail, or change what it is not.
    QSqlQuery versionQuery(m_database);
    if (!versionQuery.exec(QStringLiteral("SELECT file_version FROM project_settings;")) || !versionQuery.next()) {
        qWarning() << "Failed to read the file version; not migrating:" << versionQuery.lastError().text();
        noteAccessFailure(versionQuery.lastError());
        return;
    }
    const int version = versionQuery.value(0).toInt();
    versionQuery.finish();
    if (version >= ProjectSchema::CurrentFileVersion)
        return;
    qDebug() << "Migrating FileVersion" << version << "to" << ProjectSchema::CurrentFileVersion << "...";

    // All steps or none: a half-migrated file would claim columns it lacks.
    QSqlError error;
    bool ok = m_database.transaction();
    if (!ok)
        error = m_database.lastError();
    const QStringList statements = ProjectSchema::migrationStatements(version);
    for (int i = 0; ok && i < statements.size(); ++i) {
        QSqlQuery step(m_database);
        ok = step.exec(statements.at(i));
        if (!ok)
            error = step.lastError();
    }
    if (ok) {
        ok = m_projectSettings->set(fileVersionColumn, ProjectSchema::CurrentFileVersion);
        if (!ok)
            error = m_database.lastError();
    }
    if (ok) {
        ok = m_database.commit();
        if (!ok)
            error = m_database.lastError();
    }
    if (!ok) {
        m_database.rollback();
        // A lock or a refused write says nothing about the file: it stays
        // as it was and is no reason to reset it.
        if (!noteAccessFailure(error))
            m_migrationFailed = true;
        qCritical() << "File upgrade failed:" << error.text();
    }
    // The columns (and so the row's values) may differ from what was read.
    m_projectSettings->discoverColumns();
    m_projectSettings->clearCache();
    m_presetList->reinitTable();
}

DbManager::FileState DbManager::verifyApplicationDatabase(const QSqlDatabase &database)
{
    if (!database.isOpen())
        return NotOpen;

    const QStringList required = ProjectSchema::requiredTables();
    QSet<QString> missing(required.cbegin(), required.cend());
    QSqlQuery tables(database);
    if (tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"))) {
        while (tables.next())
            missing.remove(tables.value(0).toString());
    }
    if (!missing.isEmpty()) {
        qDebug() << "Missing tables:" << missing;
        return Invalid;
    }

    // Rows and their marks are told apart by their ids: a presets table
    // without the columns read from it, or whose ids are missing or shared,
    // is no project this program wrote.
    QSqlQuery idsQuery(database);
    if (!idsQuery.exec(QStringLiteral("SELECT COUNT(*) = COUNT(DISTINCT id) FROM (SELECT id, name, xml FROM presets);"))
        || !idsQuery.next() || !idsQuery.value(0).toBool()) {
        qDebug() << "Presets without distinct ids:" << idsQuery.lastError().text();
        return Invalid;
    }

    // Without its settings row a file has no version, and an import could
    // not read one; a settings table that cannot be read at all (a damaged
    // file) is no usable project either.
    QSqlQuery versionQuery(database);
    if (!versionQuery.exec(QStringLiteral("SELECT file_version FROM project_settings;")) || !versionQuery.next()) {
        qDebug() << "Failed to read file version." << versionQuery.lastError().text();
        return Invalid;
    }
    const int version = versionQuery.value(0).toInt();
    versionQuery.finish();
    if (version < -1 || version > ProjectSchema::CurrentFileVersion) {
        qDebug() << "Unsupported file version" << version;
        return Invalid;
    }
    if (!hasColumnsOfVersion(database, version))
        return Invalid;
    return version == -1 ? VersionMinusOne : Valid;
}

bool DbManager::hasColumnsOfVersion(const QSqlDatabase &database, int version)
{
    // Tables are read and copied by column name: every column of the version
    // must be there. A column of a later version means that the version was
    // lowered (or never raised): the file would be read as what it is not,
    // and migrating it would fail on the column it already has.
    QStringList tables = ProjectSchema::requiredTables();
    if (version >= ProjectSchema::CurrentFileVersion)
        tables.append(QStringLiteral("demo_devices"));
    for (const QString &table : qAsConst(tables)) {
        const QStringList held = Sql::tableColumns(database, table);
        // The table is optional; the required ones are known to be there.
        if (held.isEmpty())
            continue;
        const QStringList needed = ProjectSchema::columns(table, version);
        QStringList missing;
        for (const QString &column : needed) {
            if (!held.contains(column))
                missing.append(column);
        }
        if (!missing.isEmpty()) {
            qDebug() << "Missing columns:" << table << missing;
            return false;
        }
        QStringList later;
        for (const QString &column : ProjectSchema::columns(table, ProjectSchema::CurrentFileVersion)) {
            if (!needed.contains(column) && held.contains(column))
                later.append(column);
        }
        if (!later.isEmpty()) {
            qDebug() << "Unsupported file version" << version << "for the columns" << table << later;
            return false;
        }
    }
    return true;
}

DbManager::FileState DbManager::fileState() const
{
    if (!m_database.isOpen())
        return NotOpen;
    if (m_migrationFailed)
        return Invalid;
    const FileState state = verifyApplicationDatabase(m_database);
    if ((state == Valid || state == VersionMinusOne) && m_presetList && !m_presetList->allPresetsParsed())
        return PresetsUnreadable;
    return state;
}

int DbManager::fileVersion() const
{
    return m_projectSettings ? m_projectSettings->get(fileVersionColumn).toInt() : 0;
}

QString DbManager::databaseName() const
{
    return m_path.isEmpty() ? m_database.databaseName() : m_path;
}

AbstractDemoProjectDatabase::DemoDeviceRecord DbManager::demoDeviceRecord() const
{
    DemoDeviceRecord record{QStringLiteral("DEMO"), true, true, true};
    if (!m_demoDeviceTable || !hasRow(QStringLiteral("demo_devices")))
        return record;
    record.name = m_demoDeviceTable->get(QStringLiteral("name")).toString();
    record.hasAnalog2 = m_demoDeviceTable->get(QStringLiteral("has_analog2")).toBool();
    record.hasAes = m_demoDeviceTable->get(QStringLiteral("has_aes")).toBool();
    record.hasDante = m_demoDeviceTable->get(QStringLiteral("has_dante")).toBool();
    return record;
}

std::optional<AbstractDemoProjectDatabase::DeviceSettings> DbManager::deviceSettings() const
{
    if (!m_projectSettings || !hasRow(m_projectSettings->tableName()))
        return std::nullopt;
    DeviceSettings settings;
    settings.deviceTypeId = m_projectSettings->deviceTypeId();
    settings.hasVendorColumns = m_projectSettings->hasVendorColumns();
    if (settings.hasVendorColumns) {
        settings.vendorId = m_projectSettings->vendorId();
        settings.modelId = m_projectSettings->modelId();
        settings.modelName = m_projectSettings->modelName();
    }
    return settings;
}

int DbManager::projectPresetCount() const
{
    return m_presetList ? m_presetList->rowCount() : 0;
}

bool DbManager::allProjectPresetsValid() const
{
    return !m_presetList || m_presetList->allPresetsValid();
}

std::unique_ptr<DevicePreset> DbManager::projectPresetCopy(int row) const
{
    return m_presetList ? m_presetList->presetCopy(row, true) : nullptr;
}

const AbstractPresetList *DbManager::projectPresetList() const
{
    return m_presetList;
}

bool DbManager::hasRow(const QString &table) const
{
    // The table names are our own constants.
    QSqlQuery query(m_database);
    return query.exec(QStringLiteral("SELECT 1 FROM `%1` LIMIT 1;").arg(table)) && query.next();
}

bool DbManager::setDeviceTypeId(int deviceTypeId)
{
    if (!m_projectSettings)
        return false;
    const bool ok = m_projectSettings->set(ProjectSettings::DeviceTypeIdColumn, deviceTypeId);
    updateAmplifierCharacteristic();
    return ok;
}

bool DbManager::setDeviceConfiguration(const QJsonObject &configuration)
{
    if (!m_projectSettings)
        return false;
    const bool ok = m_projectSettings->setDeviceConfiguration(configuration);
    updateAmplifierCharacteristic();
    return ok;
}

void DbManager::updateAmplifierCharacteristic()
{
    int deviceTypeId = 0;
    int bridgingMode = 0;
    if (m_projectSettings) {
        deviceTypeId = m_projectSettings->deviceTypeId();
        bridgingMode = m_projectSettings->deviceConfiguration().value(ProjectSettings::BridgingModeKey).toInt();
    }
    m_amplifierCharacteristic->setDeviceType(deviceTypeId, bridgingMode);
    m_presetContext->notifyAmplifierCharacteristicChanged();
}

void DbManager::refreshTableObjects()
{
    // The measurement lists first: the amplifier characteristic's change
    // has the working preset's rules ask the preset context for the delays
    // of its measurements, which the context finds by the list's rows and
    // reads from the table. A list still showing the rows of the project
    // before (a new or opened project) would send it after measurements
    // the table no longer holds.
    if (m_measurementList)
        m_measurementList->refresh();
    if (m_extraMeasurementList)
        m_extraMeasurementList->refresh();
    updateAmplifierCharacteristic();
    if (m_presetList)
        m_presetList->select();
    if (m_demoDeviceTable)
        m_demoDeviceTable->clearCache();
}

QSqlError DbManager::clearTables()
{
    for (const char *table : {"presets", "measurements", "extra_measurements", "demo_devices"}) {
        QSqlQuery clear(m_database);
        if (!clear.exec(QStringLiteral("DELETE FROM %1;").arg(QLatin1String(table)))) {
            qCritical() << "Clearing the table" << table << "failed:" << clear.lastError().text();
            return clear.lastError();
        }
    }

    quint8 vendor = ProjectSchema::NoVendorId;
    if (m_projectSettings) {
        m_projectSettings->clearCache();
        if (m_projectSettings->hasVendorColumns())
            vendor = vendorByte(m_projectSettings->vendorId());
    }
    const int modelId = genericModelVendorIds.contains(vendor) ? int(ProjectSettings::NoModelId) : 1;
    QSqlQuery update(m_database);
    update.prepare(QStringLiteral("UPDATE project_settings SET model_name=?, model_id=?;"));
    update.addBindValue(QString(QLatin1String("")));
    update.addBindValue(modelId);
    if (!update.exec()) {
        qCritical() << "Resetting the model of the project failed:" << update.lastError().text();
        return update.lastError();
    }

    QSqlError failure;
    insertOrIgnoreDemoDevice(&failure);
    if (m_demoDeviceTable)
        m_demoDeviceTable->clearCache();
    return failure;
}

std::shared_ptr<void> DbManager::freezeContextReads()
{
    if (m_frozenReads)
        return std::make_shared<int>();
    auto frozen = std::make_unique<FrozenReads>();
    WorkerLog log;
    {
        WorkerLog::Handler handler;
        WorkerLog::Capture capture(&log);
        frozen->deviceTypeId = projectDeviceTypeId();
    }
    if (!log.isEmpty())
        return nullptr;
    if (m_measurementList) {
        frozen->measurements = m_measurementList->snapshot();
        if (!frozen->measurements)
            return nullptr;
    }
    m_frozenReads = std::move(frozen);
    return std::shared_ptr<void>(this, [](DbManager *db) { db->m_frozenReads.reset(); });
}

int DbManager::projectDeviceTypeId() const
{
    if (m_frozenReads)
        return m_frozenReads->deviceTypeId;
    return m_projectSettings ? m_projectSettings->deviceTypeId() : 0;
}

const AbstractMeasurementList *DbManager::measurementList() const
{
    if (m_frozenReads)
        return m_frozenReads->measurements.get();
    return m_measurementList;
}

const AmplifierCharacteristic *DbManager::amplifierCharacteristic() const
{
    return m_amplifierCharacteristic.get();
}

bool DbManager::readProject(const QString &path, ImportEnd end)
{
    // Its file is still attached, under the name this import needs.
    if (m_openImport)
        commitImport();
    m_importFailure = QSqlError();
    // Without URI names "?mode=ro" would become part of a new file's name.
    if (!ProjectFiles::readsUris(m_database)) {
        qCritical() << "Failed attach:" << m_connectionName << "does not attach files read-only";
        return false;
    }
    {
        QSqlQuery attach(m_database);
        attach.prepare(QStringLiteral("ATTACH DATABASE ? AS loadme;"));
        attach.addBindValue(ProjectFiles::readOnlyUri(path));
        if (!attach.exec()) {
            qCritical() << "Failed attach:" << attach.lastError().text();
            return false;
        }
    }

    bool result = false;
    bool keptOpen = false;
    if (!m_database.transaction()) {
        // Clearing outside a transaction could not be undone.
        qCritical() << "Failed to begin the import of" << path << ":" << m_database.lastError().text();
        m_importFailure = m_database.lastError();
    } else {
        m_importFailure = clearTables();
        result = !m_importFailure.isValid() && readProjectInternal();
        if (result && end == ImportEnd::KeepOpen) {
            keptOpen = true;
        } else if (result) {
            QSqlQuery commit(m_database);
            result = commit.exec(QStringLiteral("COMMIT"));
            if (!result) {
                qCritical() << "Failed to commit the import of" << path << ":" << commit.lastError().text();
                m_importFailure = commit.lastError();
            }
        }
        if (!result)
            m_database.rollback();
    }

    forgetCachedSettings();

    if (keptOpen) {
        // The file stays attached: SQLite detaches no file that the open
        // transaction has read.
        m_openImport = true;
        m_openImportPath = path;
        // Whoever kept it open ends it before the event loop runs again; if
        // not, it ends there, as an import that was committed at once.
        QTimer::singleShot(0, this, [this] {
            if (m_openImport) {
                qWarning() << "The import of" << m_openImportPath << "was left open; committing it.";
                if (!commitImport())
                    refreshTableObjects();
            }
        });
        return true;
    }
    detachImportedFile();
    return result;
}

bool DbManager::commitImport()
{
    if (!m_openImport)
        return true;
    m_openImport = false;
    // By statement, not the driver's commit: its error carries no result
    // code, which names the reason.
    QSqlQuery commit(m_database);
    const bool committed = commit.exec(QStringLiteral("COMMIT"));
    if (!committed) {
        qCritical() << "Failed to commit the import of" << m_openImportPath << ":" << commit.lastError().text();
        m_importFailure = commit.lastError();
        m_database.rollback();
        forgetCachedSettings();
    }
    m_openImportPath.clear();
    detachImportedFile();
    return committed;
}

QSqlError DbManager::importWriteFailure() const
{
    // What the working project refused: the file read is attached
    // read-only and gives none of these (an I/O error may be either's).
    bool numeric = false;
    switch (m_importFailure.nativeErrorCode().toInt(&numeric) & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return numeric ? m_importFailure : QSqlError();
    default:
        return QSqlError();
    }
}

void DbManager::forgetCachedSettings()
{
    if (m_projectSettings)
        m_projectSettings->clearCache();
    if (m_demoDeviceTable)
        m_demoDeviceTable->clearCache();
}

void DbManager::detachImportedFile()
{
    QSqlQuery detach(m_database);
    if (!detach.exec(QStringLiteral("DETACH DATABASE loadme;")))
        qCritical() << "Failed to detach db:" << detach.lastError().text();
}

bool DbManager::readProjectInternal()
{
    int version = 0;
    {
        QSqlQuery read(m_database);
        if (!read.exec(QStringLiteral("SELECT file_version FROM loadme.project_settings;")) || !read.next()) {
            qWarning() << "Failed to read file version." << read.lastError().text();
            return false;
        }
        version = read.value(0).toInt();
    }
    if (version > ProjectSchema::CurrentFileVersion) {
        qCritical() << "Attempting to load file of version" << version << ", ours is"
                    << ProjectSchema::CurrentFileVersion;
        return false;
    }

    QSqlQuery query(m_database);
    QString refusal;
    const auto failed = [this, &query, &refusal](QtMsgType type, const char *message) {
        const QString reason = refusal.isEmpty() ? query.lastError().text() : refusal;
        if (refusal.isEmpty())
            m_importFailure = query.lastError();
        if (type == QtCriticalMsg)
            qCritical() << message << reason;
        else
            qWarning() << message << reason;
        return false;
    };
    // Rows are copied by column name: another writer may have left the
    // columns in another order. A column that the version does not hold
    // would be lost on the way (a device-definition file's signature, say):
    // such a file is not taken.
    const auto copy = [&](const QString &table) {
        const QStringList columns = ProjectSchema::columns(table, version);
        QSqlQuery file(m_database);
        if (!file.exec(QStringLiteral("SELECT * FROM loadme.%1 LIMIT 0;").arg(table))) {
            refusal = file.lastError().text();
            return false;
        }
        const QSqlRecord fields = file.record();
        QStringList extra;
        for (int i = 0; i < fields.count(); ++i) {
            if (!columns.contains(fields.fieldName(i)))
                extra.append(fields.fieldName(i));
        }
        if (!extra.isEmpty()) {
            refusal = QStringLiteral("the file's table %1 holds columns that a file of version %2 does not have: %3")
                          .arg(table, QString::number(version), extra.join(QStringLiteral(", ")));
            return false;
        }
        const QString list = ProjectSchema::columnList(columns);
        return query.exec(QStringLiteral("INSERT INTO %1(%2) SELECT %2 FROM loadme.%1;").arg(table, list));
    };

    // Files before version 3 have no voltages, before version 1 no positions:
    // those columns take their defaults, and positions follow the ids.
    if (!copy(QStringLiteral("measurements")))
        return failed(QtWarningMsg, "Failed insert meas:");
    if (!copy(QStringLiteral("extra_measurements")))
        return failed(QtCriticalMsg, "Failed to insert extra_meas:");
    if (!copy(QStringLiteral("presets"))
        || (version < 1 && !query.exec(QStringLiteral("UPDATE presets SET pos=id;"))))
        return failed(QtWarningMsg, "Failed insert preset:");
    // The table is optional: without it the demo row of clearTables() stays.
    if (version == ProjectSchema::CurrentFileVersion && hasAttachedTable(QStringLiteral("demo_devices"))
        && !(query.exec(QStringLiteral("DELETE FROM demo_devices;")) && copy(QStringLiteral("demo_devices"))))
        return failed(QtWarningMsg, "Failed updating demo_devices:");

    // Before version 4 model and vendor take their column defaults: no model.
    const bool settingsStored = query.exec(QStringLiteral("DELETE FROM project_settings;"))
        && copy(QStringLiteral("project_settings"))
        && (version >= 4 || query.exec(QStringLiteral("UPDATE project_settings SET model_id = 0xffff;")))
        && query.exec(QStringLiteral("UPDATE project_settings SET file_version = %1;")
                          .arg(ProjectSchema::CurrentFileVersion));
    if (!settingsStored)
        return failed(QtWarningMsg, "Failed updating project settings:");
    return true;
}

bool DbManager::hasAttachedTable(const QString &table) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT 1 FROM loadme.sqlite_master WHERE type='table' AND name=?;"));
    query.addBindValue(table);
    return query.exec() && query.next();
}

bool DbManager::backupDb(const QString &path)
{
    sqlite3 *source = ProjectFiles::nativeHandle(m_database);
    if (!source)
        return false;
    const QString destination = ProjectFiles::destinationFile(path);
    const QFileInfo target(destination);
    if (target.isDir()) {
        qCritical() << "Failed to open db:" << destination << "is a folder";
        return false;
    }

    // The copy is made beside the destination and renamed over it only when
    // complete: a failed save leaves the old file as it was. Copies that
    // saves cut short left there go first.
    ReplacementFile copy(destination);
    // Held open (and locked) until the end: closing it would also drop
    // SQLite's locks on the file, which are per process.
    if (!copy.open(0644)) {
        qCritical() << "Failed to open db: cannot write in" << target.absolutePath() << ":" << copy.errorString();
        return false;
    }

    sqlite3 *copyDb = nullptr;
    const int opened = sqlite3_open_v2(copy.fileName().toUtf8().constData(), &copyDb, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        qCritical() << "Failed to open db:" << opened;
        sqlite3_close(copyDb);
        return false;
    }
    // A new file that replaces the destination only when complete (and then
    // flushed): a journal beside it would only be one more file to leave
    // behind when the save is cut short.
    sqlite3_exec(copyDb, "PRAGMA journal_mode=OFF;", nullptr, nullptr, nullptr);
    sqlite3_backup *backup = sqlite3_backup_init(copyDb, "main", source, "main");
    if (!backup) {
        qCritical() << "Failed to create backup object:" << sqlite3_errmsg(copyDb);
        sqlite3_close(copyDb);
        return false;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    const int closed = sqlite3_close(copyDb);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK || closed != SQLITE_OK) {
        qCritical() << "Failed to copy the project to" << destination << ": result codes" << stepped << finished
                    << closed;
        return false;
    }
    return copy.commit();
}

bool DbManager::exportProject(const QString &path)
{
    const QString destination = ProjectFiles::destinationFile(path);
    if (QFileInfo(destination).isDir()) {
        qWarning() << "Failed to open db" << destination << "(a folder)";
        return false;
    }
    // Always a new file, so that nothing of the user's is written into; it
    // replaces the destination only when complete. What exports cut short
    // left beside the destination goes first.
    ReplacementFile written(destination);
    if (!written.open(0644)) {
        qWarning() << "Failed to open db" << destination << written.errorString();
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase target = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), dddExportConnectionName);
        target.setDatabaseName(written.fileName());
        target.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
        if (target.open())
            ok = writeDeviceDefinition(target);
        else
            qWarning() << "Failed to open db" << written.fileName() << target.lastError().text();
        target.close();
    }
    QSqlDatabase::removeDatabase(dddExportConnectionName);
    return ok && written.commit();
}

bool DbManager::writeDeviceDefinition(QSqlDatabase &target)
{
    if (!m_projectSettings)
        return false;
    QSqlQuery query(target);
    const auto failed = [&query](const char *message) {
        qWarning() << message << query.lastError().text();
        return false;
    };

    // A new file that replaces the destination only when complete: neither
    // syncs nor a journal on disk are needed while it is written.
    if (!query.exec(QStringLiteral("PRAGMA synchronous=OFF;"))
        || !query.exec(QStringLiteral("PRAGMA journal_mode=MEMORY;")))
        return failed("Failed setting pragmas:");
    QStringList statements = ProjectSchema::createStatements();
    statements << QStringLiteral("ALTER TABLE project_settings ADD COLUMN ddd_signature BLOB;");
    for (const QString &statement : qAsConst(statements)) {
        if (!query.exec(statement))
            return failed("Failed creating tables:");
    }
    query.prepare(QStringLiteral("ATTACH DATABASE ? AS src;"));
    query.addBindValue(ProjectFiles::readOnlyUri(databaseName()));
    if (!query.exec())
        return failed("Failed attaching db:");

    const int vendorId = m_projectSettings->vendorId();
    const int deviceTypeId = m_projectSettings->deviceTypeId();
    const int modelId = m_projectSettings->modelId();
    const QString modelName = m_projectSettings->modelName();
    bool inserted = target.transaction()
        && query.exec(QStringLiteral("INSERT INTO presets SELECT * FROM src.presets;"))
        && query.exec(QStringLiteral("INSERT INTO demo_devices SELECT * FROM src.demo_devices;"));
    if (inserted) {
        // Signed are the presets as the file holds them, in the order a
        // reader of the file lists them.
        DddSignature signature(modelId, modelName, vendorId, deviceTypeId);
        QSqlQuery rows(target);
        inserted = rows.exec(QStringLiteral("SELECT name, xml, pos FROM presets ORDER BY pos;"));
        while (inserted && rows.next()) {
            signature.addPreset(PresetListSqlModel::plainPresetXml(rows.value(1).toByteArray()),
                                rows.value(0).toString(), rows.value(2).toInt());
        }
        rows.finish();
        query.prepare(QStringLiteral(
            "INSERT INTO project_settings (id, file_version, vendor_id, device_type_id, model_id, model_name, "
            "ddd_signature, spl_range_lo, spl_range_hi, group_delay_range_lo, group_delay_range_hi) "
            "VALUES (1, ?, ?, ?, ?, ?, ?, 0, 0, 0, 0);"));
        query.addBindValue(ProjectSchema::CurrentFileVersion);
        query.addBindValue(vendorId);
        query.addBindValue(deviceTypeId);
        query.addBindValue(modelId);
        query.addBindValue(modelName);
        query.addBindValue(signature.result());
        inserted = inserted && query.exec() && target.commit();
    }
    if (!inserted) {
        const QString error = query.lastError().isValid() ? query.lastError().text() : target.lastError().text();
        target.rollback();
        qWarning() << "Failed inserting data:" << error;
        return false;
    }
    query.finish();
    if (!query.exec(QStringLiteral("DETACH DATABASE src;")))
        return failed("Failed detaching db:");
    return true;
}

QByteArray DbManager::computeDddSignature() const
{
    if (!m_projectSettings || !m_presetList)
        return {};
    // The vendor of a file without vendor columns counts as 0 (the model id
    // then reads as none).
    const int vendorId = m_projectSettings->hasVendorColumns() ? m_projectSettings->vendorId() : 0;
    DddSignature signature(m_projectSettings->modelId(), m_projectSettings->modelName(), vendorId,
                           m_projectSettings->deviceTypeId());
    const int rows = m_presetList->rowCount();
    for (int row = 0; row < rows; ++row) {
        signature.addPreset(m_presetList->rawPresetXml(row), m_presetList->presetName(row),
                            m_presetList->presetPosition(row));
    }
    return signature.result();
}

bool DbManager::hasValidDddSignature() const
{
    if (!m_projectSettings
        || !Sql::tableColumns(m_database, QStringLiteral("project_settings")).contains(dddSignatureColumn))
        return false;
    const QByteArray stored = m_projectSettings->get(dddSignatureColumn).toByteArray();
    const QByteArray computed = computeDddSignature();
    return !computed.isEmpty() && stored == computed;
}

void DbManager::reportWriteFailure(const QSqlError &error)
{
    if (!m_innermostScope) {
        emit writeFailed(error);
        return;
    }
    if (m_innermostScope->m_failure.isValid())
        return;
    m_innermostScope->m_failure = error;
    // A full disk or an I/O error has SQLite roll the transaction back by
    // itself, and what the action wrote next would be stored at once, on
    // its own: the action writes nothing more. A scope inside one that
    // holds the writes already leaves the hold to it.
    if (!m_writesRefused && !m_writesHeld && exec(m_database, QStringLiteral("PRAGMA query_only=ON;"))) {
        m_writesHeld = true;
        m_innermostScope->m_holdsWrites = true;
    }
}

bool DbManager::isInTransaction() const
{
    return Sql::insideTransaction(m_database);
}

namespace {

qint64 totalChanges(const QSqlDatabase &database)
{
    sqlite3 *handle = database.isOpen() ? ProjectFiles::nativeHandle(database) : nullptr;
    return handle ? sqlite3_total_changes64(handle) : 0;
}

} // namespace

DbManager::WriteScope::WriteScope(DbManager *database)
    : m_database(database)
    , m_outer(database->m_innermostScope)
    , m_changesBefore(totalChanges(database->m_database))
{
    m_database->m_innermostScope = this;
    if (m_database->isInTransaction())
        m_savepoint = QStringLiteral("action_%1").arg(++m_database->m_scopesBegun);
    m_failure = Sql::beginWrites(m_database->m_database, m_savepoint);
    m_open = !m_failure.isValid();
    if (!m_open)
        qCritical() << "Cannot begin storing a change of" << m_database->databaseName() << ":" << m_failure.text();
}

DbManager::WriteScope::~WriteScope()
{
    rollback();
    m_database->m_innermostScope = m_outer;
    if (m_holdsWrites) {
        m_database->m_writesHeld = false;
        if (!m_database->m_writesRefused)
            exec(m_database->m_database, QStringLiteral("PRAGMA query_only=OFF;"));
    }
}

bool DbManager::WriteScope::hasWritten() const
{
    return totalChanges(m_database->m_database) != m_changesBefore;
}

QSqlError DbManager::WriteScope::commit()
{
    if (!m_failure.isValid() && m_open) {
        m_failure = Sql::commitWrites(m_database->m_database, m_savepoint);
        if (!m_failure.isValid()) {
            m_open = false;
            return {};
        }
        qCritical() << "Cannot store a change of" << m_database->databaseName() << ":" << m_failure.text();
    }
    rollback();
    return m_failure;
}

void DbManager::WriteScope::rollback()
{
    if (!m_open)
        return;
    m_open = false;
    const QSqlError failed = Sql::undoWrites(m_database->m_database, m_savepoint);
    if (failed.isValid())
        qCritical() << "Cannot undo a change of" << m_database->databaseName() << ":" << failed.text();
    // The settings rows may hold what was undone.
    m_database->forgetCachedSettings();
}

void DbManager::refuseWrites()
{
    m_writesRefused = true;
    QString error;
    if (!exec(m_database, QStringLiteral("PRAGMA query_only=ON;"), &error))
        qCritical() << "Cannot stop the writes to" << databaseName() << ":" << error;
}

QString DbManager::writeFailureReason(const QSqlError &error)
{
    const QString own = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    bool numeric = false;
    // The primary result code, also where the extended one is reported.
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    QString reason;
    if (numeric) {
        switch (code) {
        case SQLITE_READONLY:
            reason = tr("the file or its folder is read-only");
            break;
        case SQLITE_PERM:
            reason = tr("the file may not be written");
            break;
        case SQLITE_CANTOPEN:
            // The rollback journal is made beside the file at each write.
            reason = tr("no file can be made beside it, its folder may be read-only");
            break;
        case SQLITE_FULL:
            reason = tr("the disk is full");
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            reason = tr("the file is busy: another program is using it");
            break;
        case SQLITE_IOERR:
            reason = tr("the disk reported an error");
            break;
        default:
            break;
        }
    }
    if (reason.isEmpty())
        return own.isEmpty() ? tr("unknown error") : own;
    return own.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, own);
}
