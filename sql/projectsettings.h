#pragma once

#include "sqlsingeltontable.h"

#include <QJsonObject>

// One stored axis range of the designer's plots: its two REAL columns and the
// range a new project starts with.
struct StoredAxisRangeColumns
{
    QString loColumn;
    QString hiColumn;
    double newProjectLo;
    double newProjectHi;
};

// The one row of "project_settings": the project's device type, device
// configuration, model and vendor, plot ranges and file version. Files of
// older versions lack optional columns; the object finds out which ones it
// has and answers neutral values for the missing ones.
//
// Columns that have no typed reader here ("file_version", the plot ranges
// of SplRange and GroupDelayRange, "ddd_signature") are read and written by
// name through the base.
class ProjectSettings : public SqlSingeltonTable
{
    Q_OBJECT

public:
    static constexpr int NoModelId = 0xFFFF;
    // Columns that callers read, write and watch by name.
    static const QString DeviceTypeIdColumn;
    static const QString VendorIdColumn;
    static const QString ModelIdColumn;
    static const QString ModelNameColumn;
    static const QString DeviceConfigurationColumn;
    // The bridging mode's key in the device configuration.
    static const QString BridgingModeKey;
    // The amplitude plot's range, dB SPL: "spl_range_lo" and "spl_range_hi",
    // 60 to 120 in a new project.
    static const StoredAxisRangeColumns SplRange;
    // The group-delay plot's range, ms: "group_delay_range_lo" and
    // "group_delay_range_hi", 0 to 10 in a new project.
    static const StoredAxisRangeColumns GroupDelayRange;

    explicit ProjectSettings(QSqlDatabase connection, QObject *parent = nullptr);
    ~ProjectSettings() override;

    // Looks at the table's columns again; run once by the constructor, and
    // again after the columns changed (a migration).
    void discoverColumns();

    // "device_configuration" exists (file version 2 and later).
    bool hasDeviceConfiguration() const { return m_hasDeviceConfiguration; }
    // "vendor_id", "model_id" and "model_name" exist (file version 4 and later).
    bool hasVendorColumns() const { return m_hasVendorColumns; }

    int deviceTypeId() const;
    // 0 when the column is missing (after one logged failed read).
    int vendorId() const;
    // NoModelId without vendor columns; the database is then not asked.
    int modelId() const;
    // Empty without vendor columns.
    QString modelName() const;

    // The stored JSON object; empty when the column is missing or holds no
    // JSON object (empty text, NULL, broken JSON). Known key: "bridging_mode"
    // (int, 0 when absent).
    QJsonObject deviceConfiguration() const;
    // Stores the object's indented JSON text (as bytes); writes whether or
    // not the column was found.
    bool setDeviceConfiguration(const QJsonObject &configuration);

private:
    bool m_hasDeviceConfiguration = false;
    bool m_hasVendorColumns = false;
};
