/*
 * Reads and writes the project's settings row through the cached get() and set() of the base
 * class. Older files lack some columns, so discoverColumns() records which exist, and readers of
 * optional columns consult those flags before they ask the database.
 */
#include "projectsettings.h"

#include "sqlnames.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

const QString settingsTable = QStringLiteral("project_settings");

} // namespace

const QString ProjectSettings::DeviceTypeIdColumn = QStringLiteral("device_type_id");
const QString ProjectSettings::VendorIdColumn = QStringLiteral("vendor_id");
const QString ProjectSettings::ModelIdColumn = QStringLiteral("model_id");
const QString ProjectSettings::ModelNameColumn = QStringLiteral("model_name");
const QString ProjectSettings::DeviceConfigurationColumn = QStringLiteral("device_configuration");
const QString ProjectSettings::BridgingModeKey = QStringLiteral("bridging_mode");

const StoredAxisRangeColumns ProjectSettings::SplRange{
    QStringLiteral("spl_range_lo"), QStringLiteral("spl_range_hi"), 60.0, 120.0};
const StoredAxisRangeColumns ProjectSettings::GroupDelayRange{
    QStringLiteral("group_delay_range_lo"), QStringLiteral("group_delay_range_hi"), 0.0, 10.0};

ProjectSettings::ProjectSettings(QSqlDatabase connection, QObject *parent)
    : SqlSingeltonTable(connection, settingsTable, parent)
{
    discoverColumns();
}

ProjectSettings::~ProjectSettings() = default;

// vendor_id answers for all three columns of version 4: the migration adds it last, so where it
// exists, model_id and model_name do too. The base's cache is left alone, so values read before a
// migration stay until it is cleared.
void ProjectSettings::discoverColumns()
{
    const QStringList columns = Sql::tableColumns(database(), settingsTable);
    m_hasDeviceConfiguration = columns.contains(DeviceConfigurationColumn);
    m_hasVendorColumns = columns.contains(VendorIdColumn);
}

int ProjectSettings::deviceTypeId() const
{
    return get(DeviceTypeIdColumn).toInt();
}

int ProjectSettings::vendorId() const
{
    return get(VendorIdColumn).toInt();
}

int ProjectSettings::modelId() const
{
    // The flag keeps a missing column apart from a stored 0, which a failed read would also give.
    return m_hasVendorColumns ? get(ModelIdColumn).toInt() : NoModelId;
}

QString ProjectSettings::modelName() const
{
    return m_hasVendorColumns ? get(ModelNameColumn).toString() : QString();
}

QJsonObject ProjectSettings::deviceConfiguration() const
{
    const QByteArray text =
        m_hasDeviceConfiguration ? get(DeviceConfigurationColumn).toByteArray() : QByteArray();
    // Text that does not parse gives a null document, whose object() is empty, so no error check
    // is needed here.
    return QJsonDocument::fromJson(text).object();
}

bool ProjectSettings::setDeviceConfiguration(const QJsonObject &configuration)
{
    // toJson() returns a QByteArray, so the base's check of QString values does not apply. Without
    // the column the UPDATE fails and the result is false.
    return set(DeviceConfigurationColumn, QJsonDocument(configuration).toJson(QJsonDocument::Indented));
}
