#include "measurementlistmodel.h"

#include "projectschema.h"
#include "spkreader.h"
#include "sqlnames.h"

#include <QDebug>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sstream>

MeasurementListModel::MeasurementListModel(const QString &tableName, QSqlDatabase database,
                                           QObject *parent)
    : QSqlQueryModel(parent)
    , m_tableName(tableName)
    , m_database(database)
{
    refresh();
}

MeasurementListModel::~MeasurementListModel() = default;

void MeasurementListModel::refresh()
{
    // SQLite does not report result sizes, so the query model would read
    // rows in chunks and announce each chunk as inserted rows in its own
    // numbering. Reading all of them inside one reset keeps subclasses with
    // extra rows consistent for views, and row scans see every measurement.
    beginResetModel();
    {
        const QSignalBlocker blocker(this);
        setQuery(QStringLiteral("SELECT id, name FROM %1 ORDER BY id")
                     .arg(Sql::quotedIdentifier(m_tableName)),
                 m_database);
        while (canFetchMore())
            fetchMore();
    }
    endResetModel();
}

int MeasurementListModel::rowForId(int measurementId) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (data(index(row, 0)).toInt() == measurementId)
            return row;
    }
    return -1;
}

double MeasurementListModel::offsetMsForId(int measurementId) const
{
    return readDouble(QStringLiteral("offset_ms"), measurementId);
}

double MeasurementListModel::measurementVoltageForId(int measurementId) const
{
    return readDouble(QStringLiteral("measurement_voltage"), measurementId);
}

double MeasurementListModel::readDouble(const QString &column, int measurementId) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id=?")
                      .arg(Sql::quotedIdentifier(column), Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(measurementId);
    if (!query.exec() || !query.next()) {
        qCritical() << "Couldn't retrieve" << column << "from database.";
        return 0.0;
    }
    return query.value(0).toDouble();
}

SampledResult MeasurementListModel::curveForId(int measurementId) const
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("SELECT spk FROM %1 WHERE id=?").arg(Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(measurementId);
    if (query.exec() && query.next()) {
        const QByteArray spk = query.value(0).toByteArray();
        try {
            SpkReader reader(std::make_unique<std::istringstream>(spk.toStdString()));
            if (reader.channelCount() > 0) {
                const std::vector<std::complex<float>> channel = reader.readChannel();
                return {QVector<std::complex<float>>(channel.begin(), channel.end()), reader.sampling()};
            }
        } catch (const SpkReadError &) {
            // Reported below like a missing row: the stored bytes are no curve.
        }
    }
    qCritical() << "Couldn't retrieve spk from database.";
    return emptySampledResult();
}

QMetaObject::Connection
MeasurementListModel::connectMeasurementVoltageChanged(QObject *receiver, std::function<void(int, double)> slot) const
{
    return connect(this, &MeasurementListModel::measurementVoltageChanged, receiver, std::move(slot));
}

bool MeasurementListModel::insertMeasurement(const QString &name, const QByteArray &spk,
                                             double offsetMs, double voltage)
{
    return insertRow(name, spk, offsetMs, voltage) >= 0;
}

qint64 MeasurementListModel::insertRow(const QString &name, const QByteArray &spk, double offsetMs,
                                       double voltage)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("INSERT INTO %1 (name, spk, offset_ms, measurement_voltage) "
                                 "VALUES (?, ?, ?, ?)")
                      .arg(Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(name);
    query.addBindValue(spk);
    query.addBindValue(offsetMs);
    query.addBindValue(voltage);
    if (!query.exec()) {
        qCritical() << "Failed inserting measurement" << name << ":" << query.lastError().text();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

int MeasurementListModel::importMeasurementFromDb(const QSqlDatabase &source, int sourceId,
                                                  int sourceFileVersion)
{
    const bool hasVoltage = sourceFileVersion >= 3;
    QSqlQuery read(source);
    read.prepare(QStringLiteral("SELECT name, spk, offset_ms%1 FROM %2 WHERE id=?")
                     .arg(hasVoltage ? QStringLiteral(", measurement_voltage") : QString(),
                          Sql::quotedIdentifier(m_tableName)));
    read.addBindValue(sourceId);
    if (!read.exec() || !read.next()) {
        qWarning() << "Couldn't import spk from database.";
        return -1;
    }
    const QSqlRecord record = read.record();
    const int voltageField = record.indexOf(QStringLiteral("measurement_voltage"));
    const double voltage =
        voltageField >= 0 ? read.value(voltageField).toDouble() : ProjectSchema::DefaultMeasurementVoltage;

    // A failed copy must not answer the row of another measurement: the
    // caller maps the source id to the id of the returned row.
    const qint64 newId = insertRow(read.value(0).toString(), read.value(1).toByteArray(),
                                   read.value(2).toDouble(), voltage);
    if (newId < 0)
        return -1;
    refresh();
    return rowForId(int(newId));
}
