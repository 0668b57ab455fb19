/*
 * Holds the project file's layout as data: which column came with which version, how the current
 * tables are created and which steps lift an older file. columns() filters the history by version,
 * so that a copy names just the columns its source has. createStatements() leaves existing tables
 * as they are, so older ones get their new columns from migrationStatements(). A new column
 * therefore needs an entry in the history, in the CREATE statement and in the migration steps.
 */
#include "projectschema.h"

#include <QString>
#include <QVector>

namespace ProjectSchema {

namespace {

QString voltageDefault()
{
    // QString::number() ignores the locale, so 2.83 becomes "2.83" with a point, as SQL needs it.
    return QString::number(DefaultMeasurementVoltage, 'g', 6);
}

// Both measurement tables get their definition here, so their columns cannot drift apart.
QString measurementTable(const QString &name)
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                          "spk BLOB NOT NULL, offset_ms REAL NOT NULL, "
                          "measurement_voltage REAL NOT NULL DEFAULT %2);")
        .arg(name, voltageDefault());
}

// When each column came: (name, first file version that holds it).
struct Column
{
    const char *name;
    int since;
};

// The entries stand in the column order of createStatements(). The lists are function statics, so
// the returned reference stays valid; an unknown table gets the empty list.
const QVector<Column> &columnHistory(const QString &table)
{
    static const QVector<Column> presets{{"id", 0}, {"name", 0}, {"xml", 0}, {"pos", 1}};
    static const QVector<Column> measurements{
        {"id", 0}, {"name", 0}, {"spk", 0}, {"offset_ms", 0}, {"measurement_voltage", 3}};
    static const QVector<Column> settings{
        {"id", 0},           {"file_version", 0},         {"device_type_id", 0},       {"spl_range_lo", 0},
        {"spl_range_hi", 0}, {"group_delay_range_lo", 0}, {"group_delay_range_hi", 0}, {"device_configuration", 2},
        {"model_id", 4},     {"model_name", 4},           {"vendor_id", 4}};
    static const QVector<Column> demoDevices{
        {"id", 5}, {"name", 5}, {"has_analog2", 5}, {"has_aes", 5}, {"has_dante", 5}};
    static const QVector<Column> none;
    if (table == QLatin1String("presets"))
        return presets;
    if (table == QLatin1String("measurements") || table == QLatin1String("extra_measurements"))
        return measurements;
    if (table == QLatin1String("project_settings"))
        return settings;
    if (table == QLatin1String("demo_devices"))
        return demoDevices;
    return none;
}

} // namespace

QStringList columns(const QString &table, int fileVersion)
{
    QStringList names;
    for (const Column &column : columnHistory(table)) {
        // The second condition gives negative versions the columns of version 0. For
        // project_settings, version 2 yields the first eight columns, up to device_configuration,
        // and version 3 the same eight; version 4 adds the last three.
        if (column.since <= fileVersion || (fileVersion < 0 && column.since == 0))
            names.append(QLatin1String(column.name));
    }
    return names;
}

QString columnList(const QStringList &columns)
{
    return columns.join(QStringLiteral(", "));
}

QStringList requiredTables()
{
    return {QStringLiteral("presets"), QStringLiteral("measurements"),
            QStringLiteral("extra_measurements"), QStringLiteral("project_settings")};
}

// IF NOT EXISTS makes the statements repeatable, but adds no column to a table that is already
// there. They also supply demo_devices to files from before version 5, for which no migration step
// exists.
QStringList createStatements()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                       "xml TEXT NOT NULL, pos INTEGER);"),
        measurementTable(QStringLiteral("measurements")),
        measurementTable(QStringLiteral("extra_measurements")),
        QStringLiteral("CREATE TABLE IF NOT EXISTS project_settings (id INTEGER PRIMARY KEY, "
                       "file_version INTEGER NOT NULL, device_type_id INTEGER NOT NULL, "
                       "spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, "
                       "group_delay_range_lo REAL NOT NULL, group_delay_range_hi REAL NOT NULL, "
                       "device_configuration TEXT, model_id INTEGER NOT NULL DEFAULT 1, "
                       "model_name TEXT NOT NULL DEFAULT '%1', "
                       "vendor_id INTEGER NOT NULL DEFAULT %2);")
            .arg(QString(), QString::number(NoVendorId)),
        QStringLiteral("CREATE TABLE IF NOT EXISTS demo_devices (id INTEGER PRIMARY KEY, "
                       "name TEXT NOT NULL, has_analog2 INTEGER NOT NULL, has_aes INTEGER NOT NULL, "
                       "has_dante INTEGER NOT NULL);"),
    };
}

// The steps add up: version 3 gets three statements, version 2 five, version 1 six and version 0
// eight. They must run in list order, and none of them writes file_version.
QStringList migrationStatements(int fromVersion)
{
    QStringList statements;
    // Each version falls through to the steps of the next one.
    switch (fromVersion) {
    case -1:
    case 0:
        // The column has to exist before the UPDATE fills it. Existing presets take their id as
        // position, which keeps them in id order.
        statements << QStringLiteral("ALTER TABLE presets ADD COLUMN pos INTEGER;")
                   << QStringLiteral("UPDATE presets SET pos=id;");
        Q_FALLTHROUGH();
    case 1:
        statements << QStringLiteral("ALTER TABLE project_settings ADD COLUMN device_configuration TEXT;");
        Q_FALLTHROUGH();
    case 2:
        // SQLite adds a NOT NULL column only with a non-null default; the rows already stored then
        // read as measured at that voltage.
        statements << QStringLiteral("ALTER TABLE measurements ADD COLUMN measurement_voltage REAL "
                                     "NOT NULL DEFAULT %1;")
                          .arg(voltageDefault())
                   << QStringLiteral("ALTER TABLE extra_measurements ADD COLUMN measurement_voltage "
                                     "REAL NOT NULL DEFAULT %1;")
                          .arg(voltageDefault());
        Q_FALLTHROUGH();
    case 3:
        statements << QStringLiteral("ALTER TABLE project_settings ADD COLUMN model_id INTEGER NOT NULL "
                                     "DEFAULT 1;")
                   << QStringLiteral("ALTER TABLE project_settings ADD COLUMN model_name TEXT NOT NULL "
                                     "DEFAULT '%1';")
                          .arg(QString())
                   << QStringLiteral("ALTER TABLE project_settings ADD COLUMN vendor_id INTEGER NOT NULL "
                                     "DEFAULT %1;")
                          .arg(NoVendorId);
        break;
    // Version 4 lacks no column, just the table demo_devices, so it gets an empty list like the
    // current version and unknown ones.
    default:
        break;
    }
    return statements;
}

} // namespace ProjectSchema
