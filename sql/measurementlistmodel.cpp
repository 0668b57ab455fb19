/*
 * Keeps measurements in one SQLite table, each with a name, an .spk blob, an offset in ms and a
 * voltage. The query model holds only ids and names; curves, offsets and voltages are queried by
 * id when asked for. Imports and removals read the list again through refresh() before they emit
 * measurementsChanged(). A failed write goes out as writeFailed(), which the import of an .spk
 * file holds back until its transaction has ended. Row numbers follow the virtual rowCount() and
 * data(), so a subclass can add rows of its own.
 */
#include "measurementlistmodel.h"

#include "projectschema.h"
#include "spectrumhelpers.h"
#include "spkreader.h"
#include "spkwriter.h"
#include "sqlnames.h"
#include "workerlog.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QSet>
#include <QSqlRecord>

#include <utility>

#include <cmath>
#include <sstream>

namespace {

const QString offsetColumn = QStringLiteral("offset_ms");
const QString voltageColumn = QStringLiteral("measurement_voltage");

// Below two bins there is no impulse response to take an offset from.
constexpr int minimumPointCount = 2;

// One channel as a one-channel .spk document.
QByteArray oneChannelSpk(const ZevAlgo::SamplingMetaData &sampling,
                         const std::vector<std::complex<float>> &values)
{
    // The writer shares this stream, so its bytes can still be taken here after the flush.
    auto memory = std::make_shared<std::ostringstream>();
    SpkWriter writer(memory, sampling, 1);
    writer.writeChannel(values);
    writer.flush();
    return QByteArray::fromStdString(memory->str());
}

// The energy centroid of the curve's impulse response in ms, the offset of
// a new measurement; NaN (with a warning) when the curve has none.
double centroidOffsetMs(const SampledResult &curve, const QString &name)
{
    // A non-finite offset is returned as it is; both callers test for it and do not store the
    // curve.
    const double offset = ZevAlgo::energyCentroidTimeMs(curve);
    if (!std::isfinite(offset))
        qWarning() << "Measurement" << name << "has no impulse response to take its offset from.";
    return offset;
}

} // namespace

MeasurementListModel::MeasurementListModel(const QString &tableName, QSqlDatabase database,
                                           QObject *parent)
    : QSqlQueryModel(parent)
    , m_tableName(tableName)
    , m_database(database)
{
    // Fills the list during construction, when virtual calls still resolve to this class and not
    // to a subclass.
    refresh();
}

MeasurementListModel::~MeasurementListModel() = default;

// Also drops the cached impulse starts, because the table may by now hold another curve under the
// same id.
void MeasurementListModel::refresh()
{
    // SQLite does not report result sizes, so the query model would read
    // rows in chunks and announce each chunk as inserted rows in its own
    // numbering. Reading all of them inside one reset keeps subclasses with
    // extra rows consistent for views, and row scans see every measurement.
    m_impulseStarts.clear();
    beginResetModel();
    {
        // The blocker lives only in this inner block: views must hear both the begin and the end
        // of the reset, and just the signals in between are muted.
        const QSignalBlocker blocker(this);
        setQuery(QStringLiteral("SELECT id, name FROM %1 ORDER BY id")
                     .arg(Sql::quotedIdentifier(m_tableName)),
                 m_database);
        while (canFetchMore())
            fetchMore();
    }
    endResetModel();
}

// Scans what the virtual rowCount() and data() show, so the answer includes a subclass's extra
// rows: behind one leading row the first stored measurement is row 1. An id that is not listed
// gives -1.
int MeasurementListModel::rowForId(int measurementId) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (data(index(row, 0)).toInt() == measurementId)
            return row;
    }
    return -1;
}

QString MeasurementListModel::nameForId(int measurementId) const
{
    const int row = rowForId(measurementId);
    return row < 0 ? QString() : data(index(row, 1)).toString();
}

double MeasurementListModel::impulseStartForId(int measurementId) const
{
    // An entry is made at the first question for an id and stays until the next refresh().
    const auto cached = m_impulseStarts.constFind(measurementId);
    if (cached != m_impulseStarts.constEnd())
        return cached.value();
    const SampledResult curve = curveForId(measurementId);
    // curveForId has logged a missing or unreadable curve already.
    const double start = curve.first.size() < minimumPointCount ? 0.0 : ZevAlgo::onsetTimeMs(curve);
    // The 0.0 of an unusable curve is cached too, so its error is logged once between two
    // refreshes and not at each question.
    m_impulseStarts.insert(measurementId, start);
    return start;
}

double MeasurementListModel::offsetMsForId(int measurementId) const
{
    return readDouble(offsetColumn, measurementId);
}

double MeasurementListModel::measurementVoltageForId(int measurementId) const
{
    return readDouble(voltageColumn, measurementId);
}

double MeasurementListModel::readDouble(const QString &column, int measurementId) const
{
    QSqlQuery query(m_database);
    // SQL identifiers cannot be bound as values, so column and table go in quoted and only the id
    // is bound.
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id=?")
                      .arg(Sql::quotedIdentifier(column), Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(measurementId);
    // A failed statement and an unknown id both end in the logged 0.0; a stored NULL becomes 0.0
    // without a message.
    if (!query.exec() || !query.next())
        return notRetrieved(column);
    return query.value(0).toDouble();
}

// Shared with the snapshot below, so that an unknown id gives the same message and value there as
// in the live list.
double MeasurementListModel::notRetrieved(const QString &column)
{
    qCritical() << "Couldn't retrieve" << column << "from database.";
    return 0.0;
}

namespace {

// The answers of a list for every id of its rows and of its table; any
// other id is one the table does not hold.
class MeasurementListSnapshot : public AbstractMeasurementList
{
public:
    struct Answers
    {
        // -1 for an id that the table holds but the list has not read yet.
        int row;
        double offsetMs;
        double volts;
    };

    // Filled once by snapshot() and only read afterwards, through constFind(), which does not
    // detach the hash.
    QHash<int, Answers> byId;

    int rowForId(int measurementId) const override
    {
        const auto found = byId.constFind(measurementId);
        return found == byId.cend() ? -1 : found->row;
    }

    double offsetMsForId(int measurementId) const override
    {
        const auto found = byId.constFind(measurementId);
        return found == byId.cend() ? MeasurementListModel::notRetrieved(offsetColumn) : found->offsetMs;
    }

    double measurementVoltageForId(int measurementId) const override
    {
        const auto found = byId.constFind(measurementId);
        return found == byId.cend() ? MeasurementListModel::notRetrieved(voltageColumn) : found->volts;
    }
};

} // namespace

// Returns null when the ids cannot be queried or when a getter logs anything, so a snapshot that
// is returned holds a retrieved answer for each id in it.
std::unique_ptr<AbstractMeasurementList> MeasurementListModel::snapshot() const
{
    // Joins the ids of the list with those of the table. List ids 0, 1, 2 and table ids 1, 2, 3
    // give 0, 1, 2, 3, where 0 is a subclass's own row and 3 was added since the last refresh.
    QSet<int> ids;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row)
        ids.insert(data(index(row, 0)).toInt());
    // The table may hold rows the list has not read yet.
    QSqlQuery query(m_database);
    if (!query.exec(QStringLiteral("SELECT id FROM %1").arg(Sql::quotedIdentifier(m_tableName))))
        return nullptr;
    while (query.next())
        ids.insert(query.value(0).toInt());

    auto taken = std::make_unique<MeasurementListSnapshot>();
    WorkerLog log;
    {
        WorkerLog::Handler handler;
        WorkerLog::Capture capture(&log);
        // The getters are virtual, so a subclass's answers for its own rows go into the snapshot
        // too. The block ends the capture before the log is examined.
        for (int id : qAsConst(ids))
            taken->byId.insert(id, {rowForId(id), offsetMsForId(id), measurementVoltageForId(id)});
    }
    // Said once here, it would have to be said at each question.
    if (!log.isEmpty())
        return nullptr;
    return taken;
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
            // Only the first channel is returned, however many the document has; one without
            // channels falls through to the error below.
            if (reader.channelCount() > 0) {
                const std::vector<std::complex<float>> channel = reader.readChannel();
                return {QVector<std::complex<float>>(channel.begin(), channel.end()), reader.sampling()};
            }
        } catch (const SpkReadError &) {
            // Reported below like a missing row: the stored bytes are no curve.
        }
    }
    // A failed statement, an unknown id, a document without channels and unreadable bytes all end
    // here, and the caller gets an empty curve instead of an exception.
    qCritical() << "Couldn't retrieve spk from database.";
    return emptySampledResult();
}

QMetaObject::Connection
MeasurementListModel::connectMeasurementVoltageChanged(QObject *receiver, std::function<void(int, double)> slot) const
{
    // The receiver is the context object, so Qt drops the connection when the receiver is
    // destroyed; the returned handle lets the caller end it sooner.
    return connect(this, &MeasurementListModel::measurementVoltageChanged, receiver, std::move(slot));
}

// Unlike the imports this does not call refresh(): the list shows the new row only after the next
// one.
bool MeasurementListModel::insertMeasurement(const QString &name, const QByteArray &spk,
                                             double offsetMs, double voltage)
{
    if (insertRow(name, spk, offsetMs, voltage) < 0)
        return false;
    emit measurementsChanged();
    return true;
}

// Answers the new row's id, or -1 when the insert failed. Refreshing the list and emitting
// measurementsChanged() are left to the caller.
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
        // During an .spk import only the first failure is kept, for the importer to emit once it
        // has rolled back; otherwise the failure goes out at once.
        if (!m_holdingFailure)
            emit writeFailed(query.lastError());
        else if (!m_heldFailure.isValid())
            m_heldFailure = query.lastError();
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

int MeasurementListModel::importMeasurementFromDb(const QSqlDatabase &source, int sourceId,
                                                  int sourceFileVersion)
{
    // Naming a column the source table lacks would fail the whole SELECT. A version 2 file is
    // therefore read without the voltage and gets the default one, while a version 3 file keeps
    // its own.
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
    // The index is -1 when the column was not selected, which picks the default voltage below.
    const int voltageField = record.indexOf(QStringLiteral("measurement_voltage"));
    const double voltage =
        voltageField >= 0 ? read.value(voltageField).toDouble() : ProjectSchema::DefaultMeasurementVoltage;

    // A failed copy must not answer the row of another measurement: the
    // caller maps the source id to the id of the returned row.
    const qint64 newId = insertRow(read.value(0).toString(), read.value(1).toByteArray(),
                                   read.value(2).toDouble(), voltage);
    if (newId < 0)
        return -1;
    // rowForId() scans the list, so without this refresh the new row would not be found and a
    // successful copy would answer -1.
    refresh();
    emit measurementsChanged();
    return rowForId(int(newId));
}

int MeasurementListModel::importCurve(const QString &name, const SampledResult &curve)
{
    const ZevAlgo::SamplingMetaData &sampling = curve.second;
    // Three values for four points are refused, while five values for four points pass and are cut
    // to four below.
    if (sampling.pointCount < minimumPointCount || curve.first.size() < sampling.pointCount) {
        qWarning() << "Measurement" << name << "not stored:" << curve.first.size() << "values for"
                   << sampling.pointCount << "points.";
        return -1;
    }
    // Only the first pointCount values belong to the curve.
    const SampledResult stored{curve.first.mid(0, sampling.pointCount), sampling};
    // Computed before anything is written, so a curve without a usable offset leaves the table
    // untouched.
    const double offset = centroidOffsetMs(stored, name);
    if (!std::isfinite(offset))
        return -1;
    const std::vector<std::complex<float>> values(stored.first.cbegin(), stored.first.cend());
    const qint64 id = insertRow(name, oneChannelSpk(sampling, values), offset,
                                ProjectSchema::DefaultMeasurementVoltage);
    if (id < 0)
        return -1;
    refresh();
    emit measurementsChanged();
    return rowForId(int(id));
}

// Returns the row of the last channel stored, or -1 on any failure. A -1 does not mean that
// nothing was stored: channels read before the file became unreadable are kept.
int MeasurementListModel::importMeasurementFromSpkFile(const QString &path)
{
    QFile file(path);
    // An unreadable file gives no bytes, which the reader refuses; so does a
    // device, which might never end.
    const QByteArray bytes =
        file.open(QIODevice::ReadOnly) && !file.isSequential() ? file.readAll() : QByteArray();
    static const QRegularExpression suffix(QStringLiteral("\\.spk$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Only the last suffix goes, in any case: "Box.v2.SPK" becomes "Box.v2".
    const QString name = QFileInfo(path).fileName().remove(suffix);

    qint64 lastId = -1;
    bool failed = false;
    int stored = 0;
    // The file's channels go in together, unless the file itself stops
    // being readable part way.
    const QString together = QStringLiteral("spk_import");
    const QSqlError notBegun = Sql::beginWrites(m_database, together);
    // From here on insertRow() keeps its failure instead of emitting it, so receivers do not react
    // while the import's transaction is still open.
    m_holdingFailure = true;
    m_heldFailure = QSqlError();
    try {
        // When this throws, lastId stays -1, but the count of channels already inserted has come
        // back through the pointer.
        lastId = importSpkInternal(name, bytes, &failed, &stored);
    } catch (const SpkReadError &error) {
        qWarning() << "Failed to read spk:" << error.what();
        failed = true;
    }
    m_holdingFailure = false;
    // Takes the held failure and clears the member, so that it cannot leak into a later import.
    QSqlError writeFailure = std::exchange(m_heldFailure, QSqlError());
    if (notBegun.isValid()) {
        // A failed insert is the more specific reason and wins over the failure to begin.
        writeFailure = writeFailure.isValid() ? writeFailure : notBegun;
    } else if (!writeFailure.isValid()) {
        // A read error is no write failure, so it still gets here. If the third of three channels
        // is unreadable, the first two are committed; if its insert fails, all three are undone.
        writeFailure = Sql::commitWrites(m_database, together);
    }
    if (writeFailure.isValid()) {
        // Undoes only what was begun; otherwise there is no transaction or savepoint of this
        // import to end.
        if (!notBegun.isValid())
            Sql::undoWrites(m_database, together);
        stored = 0;
        failed = true;
    }
    // Comes after the commit or the undo, so the list shows what the table finally holds, and
    // before both signals, so receivers find it current.
    refresh();
    // Channels stored before a channel that cannot be read stay, and count
    // as a change.
    if (stored > 0)
        emit measurementsChanged();
    if (writeFailure.isValid())
        emit writeFailed(writeFailure);
    if (failed || lastId < 0)
        return -1;
    return rowForId(int(lastId));
}

// Stores each channel as a measurement of its own and stops at the first that cannot be stored. An
// SpkReadError from the reader passes through to the caller, which decides what happens to the
// rows inserted so far.
qint64 MeasurementListModel::importSpkInternal(const QString &name, const QByteArray &spk, bool *failedInsert,
                                               int *stored)
{
    SpkReader reader(std::make_unique<std::istringstream>(spk.toStdString()));
    const ZevAlgo::SamplingMetaData sampling = reader.sampling();
    const int channels = reader.channelCount();
    qint64 lastId = -1;
    // Counts from 1 because the number appears in the measurement's name.
    for (int k = 1; k <= channels; ++k) {
        const std::vector<std::complex<float>> values = reader.readChannel();
        // The sampling is common to the whole file, so this check can only stop the import at the
        // first channel, before any insert.
        if (sampling.pointCount < minimumPointCount) {
            qWarning() << "Measurement" << name << "not stored:" << sampling.pointCount << "points.";
            *failedInsert = true;
            return lastId;
        }
        const double offset =
            centroidOffsetMs({QVector<std::complex<float>>(values.cbegin(), values.cend()), sampling}, name);
        qDebug() << "Importing measurement" << name << "Ch." << k << ", n_samples:" << sampling.pointCount
                 << ", sampling rate:" << sampling.sampleRate << ", offset:" << offset << "ms";
        if (!std::isfinite(offset)) {
            *failedInsert = true;
            return lastId;
        }
        // curveForId() reads just the first channel of a blob, so each channel of a larger file
        // gets its own document and a name like "Box (Ch. 2)". The bytes of a one-channel file are
        // stored unchanged.
        const qint64 id = channels > 1
            ? insertRow(tr("%1 (Ch. %2)").arg(name, QString::number(k)), oneChannelSpk(sampling, values), offset,
                        ProjectSchema::DefaultMeasurementVoltage)
            : insertRow(name, spk, offset, ProjectSchema::DefaultMeasurementVoltage);
        if (id < 0) {
            *failedInsert = true;
            return lastId;
        }
        lastId = id;
        ++*stored;
    }
    // Not flagged as a failed insert; the caller answers -1 because lastId was never set.
    if (channels == 0)
        qWarning() << "The spk file of" << name << "holds no channel.";
    return lastId;
}

void MeasurementListModel::removeMeasurementById(int measurementId)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE id=?").arg(Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(measurementId);
    const bool deleted = query.exec();
    const QSqlError error = query.lastError();
    if (!deleted)
        qCritical() << "DELETE query failed for id" << measurementId << ":" << error.text();
    // Read again whether or not the delete worked, and before either signal. Deleting an id that
    // the table does not hold emits neither.
    refresh();
    if (!deleted)
        emit writeFailed(error);
    else if (query.numRowsAffected() > 0)
        emit measurementsChanged();
}

bool MeasurementListModel::setMeasurementVoltageForId(int measurementId, double volts)
{
    QSqlQuery query(m_database);
    query.prepare(QStringLiteral("UPDATE %1 SET measurement_voltage=? WHERE id=?")
                      .arg(Sql::quotedIdentifier(m_tableName)));
    query.addBindValue(volts);
    query.addBindValue(measurementId);
    // No changed row means no measurement whose curves would change.
    const bool written = query.exec();
    // SQLite counts a matched row as changed even if it already held this voltage, so only an
    // unknown id gives 0 here.
    if (!written || query.numRowsAffected() < 1) {
        qCritical() << "Failed setting measurement voltage" << measurementId << volts
                    << query.lastError().text();
        // An unknown id is no failed write: the caller gets false and writeFailed() stays silent.
        if (!written)
            emit writeFailed(query.lastError());
        return false;
    }
    // No refresh is needed: the list holds no voltages, and the cached impulse starts come from
    // the stored curves, which this update leaves alone.
    emit measurementVoltageChanged(measurementId, volts);
    emit measurementsChanged();
    return true;
}
