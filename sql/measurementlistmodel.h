#pragma once

#include "abstractmeasurementcurves.h"
#include "abstractmeasurementlist.h"
#include "samplingmetadata.h"

#include <QSqlDatabase>
#include <QSqlQueryModel>

// The item model over one measurement table of a project database
// ("measurements" or "extra_measurements"): column 0 the id, column 1 the
// name, rows in ascending id order. All data lives in the database; the model
// re-reads its table on refresh().
//
// Row scans go through the virtual rowCount, index and data, so that a
// subclass's extra rows are counted. The curve calculators read it through
// AbstractMeasurementCurves.
class MeasurementListModel : public QSqlQueryModel,
                             public AbstractMeasurementList,
                             public AbstractMeasurementCurves
{
    Q_OBJECT

public:
    // Runs refresh() at once.
    MeasurementListModel(const QString &tableName, QSqlDatabase database, QObject *parent = nullptr);
    ~MeasurementListModel() override;

    QString tableName() const { return m_tableName; }

    // Runs "SELECT id, name FROM <table> ORDER BY id" again and reads every
    // row, as one model reset.
    void refresh();

    // Row whose column 0 equals the id, -1 when none.
    int rowForId(int measurementId) const override;
    // "offset_ms" of the measurement, ms; 0.0 (critical log) when the table
    // has no such row.
    double offsetMsForId(int measurementId) const override;
    // "measurement_voltage" of the measurement, V; 0.0 (critical log) when
    // the table has no such row.
    double measurementVoltageForId(int measurementId) const override;

    // Appends a measurement; the spk bytes are a .spk curve file. False when
    // the insert failed. Does not refresh.
    // The stored measurement with the id: the first channel of its .spk
    // bytes with their sampling. An empty curve on the default sampling
    // (48000 Hz, 0 points), with a critical log, when the table has no such
    // row or its bytes are no readable .spk curve.
    SampledResult curveForId(int measurementId) const override;
    // Connects measurementVoltageChanged to the slot while the receiver lives.
    QMetaObject::Connection
    connectMeasurementVoltageChanged(QObject *receiver, std::function<void(int, double)> slot) const override;

    bool insertMeasurement(const QString &name, const QByteArray &spk, double offsetMs,
                           double voltage);

    // Copies the measurement with sourceId from the same-named table of
    // another project database; files before version 3 have no voltage,
    // which then becomes 2.83 V. Returns the new row, or
    // -1 when the source row cannot be read or stored.
    int importMeasurementFromDb(const QSqlDatabase &source, int sourceId, int sourceFileVersion);

signals:
    // A measurement's drive voltage changed (V).
    void measurementVoltageChanged(int measurementId, double volts);

protected:
    // "SELECT <column> FROM <table> WHERE id=?" as a double.
    double readDouble(const QString &column, int measurementId) const;

    QSqlDatabase database() const { return m_database; }

private:
    // The new row's id, -1 when the insert failed.
    qint64 insertRow(const QString &name, const QByteArray &spk, double offsetMs, double voltage);

    QString m_tableName;
    QSqlDatabase m_database;
};
