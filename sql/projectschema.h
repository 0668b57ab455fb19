#pragma once

#include <QStringList>

class QSqlDatabase;

// The project file's tables at the current file version and the statements
// that bring an older working project up to it.
//
// Versions: 0 presets (id, name, xml), the two measurement tables (id, name,
// spk, offset_ms) and project_settings up to group_delay_range_hi; 1 adds
// presets.pos; 2 project_settings.device_configuration; 3
// measurement_voltage in both measurement tables; 4 model_id, model_name and
// vendor_id; 5 the table demo_devices. -1 is a version of its own that is
// treated like 0.
namespace ProjectSchema {

constexpr int CurrentFileVersion = 5;
constexpr double DefaultMeasurementVoltage = 2.83; // V
constexpr int NoVendorId = 255;

// The tables a project file must have; "demo_devices" is optional.
QStringList requiredTables();

// The columns that a table of a project file holds at the file version, in
// the order of the current schema (version -1 holds those of 0; every
// version above the current one those of the current one); empty for tables
// of no project file and for "demo_devices" before version 5. Files are
// copied by these names, never by position: other writers may leave the
// columns in another order.
QStringList columns(const QString &table, int fileVersion);

// The columns joined for SQL text ("id, name, ...").
QString columnList(const QStringList &columns);

// "CREATE TABLE IF NOT EXISTS" of the five tables, in creation order.
QStringList createStatements();

// The statements that migrate a file of the version to the current one, in
// order; empty for the current version, 4, and versions below -1.
QStringList migrationStatements(int fromVersion);

} // namespace ProjectSchema
