#pragma once

#include "abstractmeasurementcurves.h"
#include "abstractmeasurementlist.h"
#include "samplingmetadata.h"

#include <QHash>
#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>

#include <memory>

// The item model over one measurement table of a project database
// ("measurements" or "extra_measurements"): column 0 the id, column 1 the
// name, rows in ascending id order. All data lives in the database; the model
// re-reads its table on refresh().
//
// Row scans go through the virtual rowCount, index and data, so that a
// subclass's extra rows are counted. The curve calculators read it through
// AbstractMeasurementCurves.
//
// Every import answers the row of the measurement it stored (for a file of
// several channels, the last one), counted as the views count it, or -1
// when it stored none; a write that failed is also told by writeFailed. Stored curves are one-channel .spk documents; rows
// made here get the voltage 2.83 V and, as offset, the energy centroid of
// their impulse response in ms. Table and column names reach SQL only from
// the model's own set, quoted; values are bound. GUI thread only.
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
    // row, as one model reset; forgets the cached impulse starts.
    void refresh();

    // Row whose column 0 equals the id, -1 when none.
    int rowForId(int measurementId) const override;
    // Column 1 of the row whose column 0 equals the id; empty when none.
    QString nameForId(int measurementId) const;
    // "offset_ms" of the measurement, ms; 0.0 (critical log) when the table
    // has no such row.
    double offsetMsForId(int measurementId) const override;
    // "measurement_voltage" of the measurement, V; 0.0 (critical log) when
    // the table has no such row.
    double measurementVoltageForId(int measurementId) const override;

    // The time (ms) of the first sample of the measurement's impulse response
    // whose energy exceeds a thousandth of the peak's: where the sound
    // arrives. Computed once per id (an inverse transform of the whole
    // curve) and kept until the next refresh(); a voltage change keeps it.
    // 0.0 for a measurement without a readable curve.
    double impulseStartForId(int measurementId) const;

    // The stored measurement with the id: the first channel of its .spk
    // bytes with their sampling. An empty curve on the default sampling
    // (48000 Hz, 0 points), with a critical log, when the table has no such
    // row or its bytes are no readable .spk curve.
    SampledResult curveForId(int measurementId) const override;
    // Connects measurementVoltageChanged to the slot while the receiver lives.
    QMetaObject::Connection
    connectMeasurementVoltageChanged(QObject *receiver, std::function<void(int, double)> slot) const override;

    // Appends a measurement; the spk bytes are a .spk curve file. False when
    // the insert failed (logged). Does not refresh; measurementsChanged
    // comes all the same.
    bool insertMeasurement(const QString &name, const QByteArray &spk, double offsetMs,
                           double voltage);

    // Stores the curve as a new measurement (a one-channel .spk document)
    // under the name and returns its row; -1 (logged) when the curve has
    // fewer values than its sampling counts, no values at all, or the
    // insert fails (an impulse without energy has no offset to store).
    int importCurve(const QString &name, const SampledResult &curve);
    // Stores every channel of the .spk file as a measurement: one channel
    // under the file's name less ".spk" (any case), byte for byte; several
    // channels as one-channel documents named "<name> (Ch. <k>)", k from 1.
    // Returns the row of the last channel stored; -1 when the file cannot be
    // read (warning "Failed to read spk:" and the reader's text), holds no
    // channel, or an insert fails. Channels stored before a channel that
    // cannot be read stay; an insert that fails takes back the file's
    // channels stored before it (the project could not take the file) and
    // is told by writeFailed once they are gone.
    int importMeasurementFromSpkFile(const QString &path);

    // Copies the measurement with sourceId from the same-named table of
    // another project database; files before version 3 have no voltage,
    // which then becomes 2.83 V. Returns the new row, or
    // -1 when the source row cannot be read or stored.
    int importMeasurementFromDb(const QSqlDatabase &source, int sourceId, int sourceFileVersion);

    // Deletes the measurement (critical log when the statement fails) and
    // re-reads the table in either case; measurementsChanged when a row
    // went.
    void removeMeasurementById(int measurementId);
    // Stores the measurement's drive voltage (V) and emits
    // measurementVoltageChanged, so that curves computed from it are
    // computed again. False (critical log, no signal) when the statement
    // fails or the table has no such measurement. The list is not re-read:
    // it shows no voltages.
    bool setMeasurementVoltageForId(int measurementId, double volts);

    // What the list answers as an AbstractMeasurementList, read once, so
    // that threads other than the list's can ask while nothing writes the
    // table (the preset checks of a read in the thread pool). Null when one
    // of those reads logs something (a table of an older file without
    // voltages, say): then only the list itself answers as it does.
    std::unique_ptr<AbstractMeasurementList> snapshot() const;
    // The answer, with its critical log, for a measurement that the table
    // does not hold.
    static double notRetrieved(const QString &column);

signals:
    // A measurement's drive voltage changed (V).
    void measurementVoltageChanged(int measurementId, double volts);
    // The model changed what its table holds: a measurement was stored,
    // removed or given another voltage. Not emitted by refresh(), which
    // only reads what opening, clearing or importing a project wrote.
    void measurementsChanged();
    // A statement that writes the table failed (an insert, a removal, a
    // voltage), with the database's error: the project could not be
    // written, which is no fault of a file being imported. Emitted before
    // the call that wrote returns its failure.
    void writeFailed(const QSqlError &error);

protected:
    // "SELECT <column> FROM <table> WHERE id=?" as a double.
    double readDouble(const QString &column, int measurementId) const;

    QSqlDatabase database() const { return m_database; }

private:
    // The new row's id, -1 when the insert failed.
    qint64 insertRow(const QString &name, const QByteArray &spk, double offsetMs, double voltage);
    // One row per channel of the .spk bytes (see importMeasurementFromSpkFile);
    // the id of the last row stored, -1 when none was. Throws SpkReadError
    // for a channel that cannot be read; *failedInsert tells an insert
    // failure, *stored counts the rows stored, also when it throws.
    qint64 importSpkInternal(const QString &name, const QByteArray &spk, bool *failedInsert, int *stored);

    QString m_tableName;
    QSqlDatabase m_database;
    // While a file's channels are stored: the first failed write, told
    // once the channels before it are taken back.
    bool m_holdingFailure = false;
    QSqlError m_heldFailure;
    // Impulse starts (ms) by measurement id, until the next refresh().
    mutable QMap<int, double> m_impulseStarts;
};
