#include "dbmanager.h"

#include "amplifiercharacteristic.h"
#include "commonconstants.h"
#include "defaultflatmeasurementlistmodel.h"
#include "demodevicesingletontable.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "projectschema.h"
#include "projectsettings.h"

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace {

const QString fileVersionColumn = QStringLiteral("file_version");
const QString deviceTypeIdColumn = QStringLiteral("device_type_id");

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

} // namespace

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
    m_database.close();
    m_presetContext.reset();
    m_amplifierCharacteristic.reset();
    // The table objects hold copies of the connection; they go before its
    // name is removed, so that Qt does not find it still in use.
    delete m_extraMeasurementList;
    delete m_measurementList;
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

std::unique_ptr<DbManager> DbManager::openWorkingProject(const ORVDeviceConfigRepo *registry)
{
    std::unique_ptr<DbManager> db(new DbManager(WorkingProjectConnectionName, registry));
    db->createSchemaIfNecessary(workingProjectPath());
    db->buildTableObjects();
    if (!db->m_database.isOpen())
        return db;
    db->performSchemaUpdateIfNecessary();
    db->refreshTableObjects();
    return db;
}

std::unique_ptr<DbManager> DbManager::openReadOnly(const ORVDeviceConfigRepo *registry,
                                                   const QString &path)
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

    const FileState state = verifyApplicationDatabase(db->m_database);
    if (state == Valid || state == VersionMinusOne) {
        db->buildTableObjects();
        db->refreshTableObjects();
    }
    return db;
}

ProjectFileInfo DbManager::readProjectFileInfo(const ORVDeviceConfigRepo *registry,
                                               const QString &path)
{
    const std::unique_ptr<DbManager> db = openReadOnly(registry, path);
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
    if (!QDir().mkpath(file.absolutePath()))
        qCritical() << "Failed to create the folder of the working project" << file.absolutePath();
    m_database.setDatabaseName(path);
    if (!m_database.open()) {
        qCritical() << "Failed to open the working project" << path << ":"
                    << m_database.lastError().text();
        return;
    }

    const QStringList statements = ProjectSchema::createStatements();
    for (const QString &statement : statements)
        exec(m_database, statement);

    // An older working project whose row has fewer columns fails here and
    // keeps its row; the migration brings it up to date.
    QSqlQuery insert(m_database);
    insert.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO project_settings VALUES (1, ?, 0, ?, ?, ?, ?, '', 0, ?, ?);"));
    insert.addBindValue(ProjectSchema::CurrentFileVersion);
    insert.addBindValue(ProjectSettings::SplRange.newProjectLo);
    insert.addBindValue(ProjectSettings::SplRange.newProjectHi);
    insert.addBindValue(ProjectSettings::GroupDelayRange.newProjectLo);
    insert.addBindValue(ProjectSettings::GroupDelayRange.newProjectHi);
    insert.addBindValue(QString(QLatin1String("")));
    insert.addBindValue(ProjectSchema::NoVendorId);
    if (!insert.exec())
        qCritical() << "Failed inserting project settings:" << m_database.lastError().text();

    insertOrIgnoreDemoDevice();
}

bool DbManager::insertOrIgnoreDemoDevice()
{
    QSqlQuery insert(m_database);
    insert.prepare(QStringLiteral("INSERT OR IGNORE INTO demo_devices VALUES (1, 'DEMO', 1, 1, 1)"));
    if (!insert.exec()) {
        qCritical() << "Failed inserting demo devices:" << m_database.lastError().text();
        return false;
    }
    return true;
}

void DbManager::buildTableObjects()
{
    m_projectSettings = new ProjectSettings(m_database, this);
    m_demoDeviceTable = new DemoDeviceSingletonTable(m_database, this);
    m_measurementList = new DefaultFlatMeasurementListModel(QStringLiteral("measurements"), m_database, this);
    m_extraMeasurementList = new MeasurementListModel(QStringLiteral("extra_measurements"), m_database, this);
    connect(m_projectSettings, &SqlSingeltonTable::somethingChanged, m_presetContext.get(),
            &OrvPresetContext::onProjectSettingChanged);
}

void DbManager::performSchemaUpdateIfNecessary()
{
    const int version = m_projectSettings->get(fileVersionColumn).toInt();
    if (version >= ProjectSchema::CurrentFileVersion)
        return;
    qDebug() << "Migrating FileVersion" << version << "to" << ProjectSchema::CurrentFileVersion << "...";

    // All steps or none: a half-migrated file would claim columns it lacks.
    QString error;
    bool ok = m_database.transaction();
    if (!ok)
        error = m_database.lastError().text();
    const QStringList statements = ProjectSchema::migrationStatements(version);
    for (int i = 0; ok && i < statements.size(); ++i)
        ok = exec(m_database, statements.at(i), &error);
    if (ok) {
        ok = m_projectSettings->set(fileVersionColumn, ProjectSchema::CurrentFileVersion);
        if (!ok)
            error = m_database.lastError().text();
    }
    if (ok) {
        ok = m_database.commit();
        if (!ok)
            error = m_database.lastError().text();
    }
    if (!ok) {
        m_database.rollback();
        m_migrationFailed = true;
        qCritical() << "File upgrade failed:" << error;
    }
    // The columns (and so the row's values) may differ from what was read.
    m_projectSettings->discoverColumns();
    m_projectSettings->clearCache();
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

    // An empty settings table reads as version 0; a settings table that
    // cannot be read at all (a damaged file) is no usable project.
    QSqlQuery versionQuery(database);
    const bool read = versionQuery.exec(QStringLiteral("SELECT file_version FROM project_settings;"));
    const bool hasRow = read && versionQuery.next();
    if (!read || (!hasRow && versionQuery.lastError().isValid())) {
        qDebug() << "Unreadable file version:" << versionQuery.lastError().text();
        return Invalid;
    }
    const int version = hasRow ? versionQuery.value(0).toInt() : 0;
    if (version >= 0 && version <= ProjectSchema::CurrentFileVersion)
        return Valid;
    if (version == -1)
        return VersionMinusOne;
    qDebug() << "Unsupported file version" << version;
    return Invalid;
}

DbManager::FileState DbManager::fileState() const
{
    if (!m_database.isOpen())
        return NotOpen;
    if (m_migrationFailed)
        return Invalid;
    return verifyApplicationDatabase(m_database);
}

int DbManager::fileVersion() const
{
    return m_projectSettings ? m_projectSettings->get(fileVersionColumn).toInt() : 0;
}

QString DbManager::databaseName() const
{
    return m_database.databaseName();
}

bool DbManager::setDeviceTypeId(int deviceTypeId)
{
    if (!m_projectSettings)
        return false;
    const bool ok = m_projectSettings->set(deviceTypeIdColumn, deviceTypeId);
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
        bridgingMode = m_projectSettings->deviceConfiguration().value(QStringLiteral("bridging_mode")).toInt();
    }
    m_amplifierCharacteristic->setDeviceType(deviceTypeId, bridgingMode);
    m_presetContext->notifyAmplifierCharacteristicChanged();
}

void DbManager::refreshTableObjects()
{
    updateAmplifierCharacteristic();
    if (m_measurementList)
        m_measurementList->refresh();
    if (m_extraMeasurementList)
        m_extraMeasurementList->refresh();
    if (m_demoDeviceTable)
        m_demoDeviceTable->clearCache();
}

void DbManager::clearTables()
{
    for (const char *table : {"presets", "measurements", "extra_measurements", "demo_devices"})
        exec(m_database, QStringLiteral("DELETE FROM %1;").arg(QLatin1String(table)));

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
    update.exec();

    insertOrIgnoreDemoDevice();
    if (m_demoDeviceTable)
        m_demoDeviceTable->clearCache();
}

int DbManager::projectDeviceTypeId() const
{
    return m_projectSettings ? m_projectSettings->deviceTypeId() : 0;
}

const AbstractMeasurementList *DbManager::measurementList() const
{
    return m_measurementList;
}

const AmplifierCharacteristic *DbManager::amplifierCharacteristic() const
{
    return m_amplifierCharacteristic.get();
}
