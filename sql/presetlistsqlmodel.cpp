#include "presetlistsqlmodel.h"

#include "aescrypt.h"
#include "commonconstants.h"
#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "orvpresetrepairs.h"
#include "presetcontext.h"
#include "presetxmlreader.h"
#include "presetxmlwriter.h"
#include "resourceset.h"
#include "sqlnames.h"
#include "storabletext.h"
#include "stylecolours.h"
#include "treeitem.h"
#include "widgetresources.h"
#include "workerlog.h"
#include "zevexception.h"

#include <QBuffer>
#include <QDebug>
#include <QIcon>
#include <QPointer>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>


#include <exception>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

const QString idField = QStringLiteral("id");
const QString nameField = QStringLiteral("name");
const QString xmlField = QStringLiteral("xml");
const QString positionField = QStringLiteral("pos");

const QByteArray plainXmlStart = QByteArrayLiteral("<?xml version=\"1.0\"");

} // namespace

PresetListSqlModel::PresetListSqlModel(const QString &table, const DeviceConfigRepo *registry,
                                       PresetContext *context, QObject *parent, QSqlDatabase database)
    : QSqlTableModel(parent, database)
    , m_registry(registry)
    , m_context(context)
{
    initWidgetResources();
    setTable(table);
    detectPositionColumn();
}

PresetListSqlModel::~PresetListSqlModel() = default;

void PresetListSqlModel::detectPositionColumn()
{
    m_hasPositionColumn = Sql::tableColumns(database(), tableName()).contains(positionField);
    m_idColumn = fieldIndex(idField);
    m_nameColumn = fieldIndex(nameField);
    m_xmlColumn = fieldIndex(xmlField);
    m_positionColumn = fieldIndex(positionField);
}

void PresetListSqlModel::reinitTable()
{
    setTable(tableName());
    detectPositionColumn();
}

QString PresetListSqlModel::orderByClause() const
{
    return m_hasPositionColumn ? QStringLiteral("ORDER BY pos") : QStringLiteral("ORDER BY id");
}

namespace {

// Stored texts run to tens of kilobytes, which qHash reads byte by byte.
struct StoredTextHash
{
    size_t operator()(const QByteArray &text) const
    {
        return std::hash<std::string_view>()(std::string_view(text.constData(), size_t(text.size())));
    }
};

// The presets of the last verdict that no select() has taken yet, by
// registry and stored text (one entry per row: equal texts appear as often
// as their rows). GUI thread only, like the lists. The presets point into
// their registry's descriptions: once it is gone, none is taken.
struct VerifiedPresets
{
    QPointer<const DeviceConfigRepo> registry;
    std::unordered_map<QByteArray, std::vector<std::unique_ptr<DevicePreset>>, StoredTextHash> byStoredText;
    int count = 0;

    std::unique_ptr<DevicePreset> take(const DeviceConfigRepo *reader, const QByteArray &stored)
    {
        if (!registry || reader != registry || count == 0)
            return nullptr;
        const auto entry = byStoredText.find(stored);
        if (entry == byStoredText.end() || entry->second.empty())
            return nullptr;
        std::unique_ptr<DevicePreset> preset = std::move(entry->second.back());
        entry->second.pop_back();
        --count;
        return preset;
    }
};

VerifiedPresets &waitingVerifiedPresets()
{
    static VerifiedPresets waiting;
    return waiting;
}

bool readingInPool = true;

// Runs task(i) for every i of `indices`, each keeping its messages in
// logs[i]: the calling thread takes the tasks one by one, and threads of the
// global pool that are free (FIR designs may hold others) join in. It never
// waits for a thread to become free, at the end only for the tasks under way.
void inPool(const QVector<int> &indices, std::vector<WorkerLog> &logs, const std::function<void(int)> &task)
{
    if (indices.isEmpty())
        return;
    WorkerLog::Handler handler;
    QAtomicInt next(0);
    const int count = indices.size();
    const auto work = [&] {
        for (int k; (k = next.fetchAndAddRelaxed(1)) < count;) {
            const int i = indices.at(k);
            WorkerLog::Capture capture(&logs[size_t(i)]);
            task(i);
        }
    };
    QThreadPool *pool = QThreadPool::globalInstance();
    QSemaphore finished;
    int helpers = 0;
    while (helpers < std::min(pool->maxThreadCount() - 1, count - 1)
           && pool->tryStart([&work, &finished] {
                  work();
                  finished.release();
              }))
        ++helpers;
    work();
    // At most the task each helper is on.
    finished.acquire(helpers);
}

void moveItems(TreeItem *item, QThread *thread)
{
    item->moveToThread(thread);
    for (TreeItem *child : item->allChildren())
        moveItems(child, thread);
}

// Hands a preset made in a worker to `thread` with its routing matrix (a
// child) and every tree item: their signals and the deferred deletion of
// items removed later go through that thread's event loop.
void moveTree(DevicePreset *preset, QThread *thread)
{
    preset->moveToThread(thread);
    if (preset->rootItem())
        moveItems(preset->rootItem(), thread);
}

// Presets no list shows any more, freed on the thread pool: a project's
// presets are hundreds of thousands of objects, whose deletion the GUI
// thread need not wait for. They first leave the context, the only object
// outside them that they are connected to, so that nothing the GUI thread
// does reaches them meanwhile.
void freeInPool(std::vector<std::unique_ptr<DevicePreset>> presets)
{
    if (presets.empty())
        return;
    for (const std::unique_ptr<DevicePreset> &preset : presets) {
        if (preset)
            preset->setContext(nullptr);
    }
    auto batch = std::make_shared<std::vector<std::unique_ptr<DevicePreset>>>(std::move(presets));
    QThreadPool::globalInstance()->start([batch] { batch->clear(); });
}

void freeInPool(VerifiedPresets &verified)
{
    std::vector<std::unique_ptr<DevicePreset>> left;
    for (auto &entry : verified.byStoredText) {
        for (std::unique_ptr<DevicePreset> &preset : entry.second)
            left.push_back(std::move(preset));
    }
    verified = VerifiedPresets();
    freeInPool(std::move(left));
}

} // namespace

int PresetListSqlModel::waitingVerifiedPresetCount()
{
    return waitingVerifiedPresets().count;
}

void PresetListSqlModel::setReadsInPool(bool on)
{
    readingInPool = on;
}

bool PresetListSqlModel::readsInPool()
{
    return readingInPool;
}

bool PresetListSqlModel::select()
{
    // Taken whole: what this select() does not use is dropped with it.
    VerifiedPresets verified = std::move(waitingVerifiedPresets());
    waitingVerifiedPresets() = VerifiedPresets();
    const bool inPoolNow = readingInPool;
    std::vector<std::unique_ptr<DevicePreset>> read;
    std::vector<WorkerLog> logs;
    std::vector<Check> checks;
    bool checkedInPool = false;
    const auto prepare = [&](int rows) {
        if (!inPoolNow)
            return;
        // The verdict's presets in row order; the others are parsed in the
        // pool, and every preset is checked there when the context's reads
        // can be made there.
        read.resize(size_t(rows));
        logs.resize(size_t(rows));
        QVector<QByteArray> stored(rows);
        std::vector<char> toParse(size_t(rows), 0);
        QVector<int> tasks;
        for (int row = 0; row < rows; ++row) {
            stored[row] = storedValue(row, m_xmlColumn).toByteArray();
            read[size_t(row)] = verified.take(m_registry, stored.at(row));
            if (read[size_t(row)])
                read[size_t(row)]->setContext(m_context);
            else
                toParse[size_t(row)] = 1;
        }
        const std::shared_ptr<void> frozen = freezeContextReads();
        checkedInPool = frozen != nullptr;
        if (checkedInPool)
            checks.resize(size_t(rows));
        for (int row = 0; row < rows; ++row) {
            if (toParse[size_t(row)] || checkedInPool)
                tasks.append(row);
        }
        QThread *gui = QThread::currentThread();
        inPool(tasks, logs, [&, gui, registry = m_registry, context = m_context](int row) {
            std::unique_ptr<DevicePreset> &preset = read[size_t(row)];
            if (toParse[size_t(row)]) {
                preset = parseStored(stored.at(row), row, registry);
                if (preset)
                    preset->setContext(context);
            }
            if (preset && checkedInPool)
                checks[size_t(row)] = check(*preset);
            if (preset && toParse[size_t(row)])
                moveTree(preset.get(), gui);
        });
    };
    const bool selected = selectRows(prepare, [&](int row) {
        std::unique_ptr<DevicePreset> parsed;
        if (inPoolNow) {
            logs[size_t(row)].replay();
            parsed = std::move(read[size_t(row)]);
        } else {
            parsed = verified.take(m_registry, storedValue(row, m_xmlColumn).toByteArray());
            if (!parsed)
                parsed = parseRow(row);
        }
        if (parsed && parsed->context() != m_context)
            parsed->setContext(m_context);
        if (parsed && checkedInPool)
            applyRowStatus(row, checks[size_t(row)]);
        else
            updateRowStatus(row, parsed.get());
        if (!parsed)
            qCritical() << "Failed to parse preset at row" << row;
        m_presets.push_back(std::move(parsed));
    });
    if (inPoolNow)
        freeInPool(verified);
    return selected;
}

bool PresetListSqlModel::selectForVerdict()
{
    VerifiedPresets verified;
    verified.registry = m_registry;
    const bool inPoolNow = readingInPool;
    std::vector<std::unique_ptr<DevicePreset>> read;
    std::vector<WorkerLog> logs;
    const auto prepare = [&](int rows) {
        if (!inPoolNow)
            return;
        read.resize(size_t(rows));
        logs.resize(size_t(rows));
        QVector<QByteArray> stored(rows);
        QVector<int> all(rows);
        for (int row = 0; row < rows; ++row) {
            stored[row] = storedValue(row, m_xmlColumn).toByteArray();
            all[row] = row;
        }
        QThread *gui = QThread::currentThread();
        inPool(all, logs, [&read, &stored, gui, registry = m_registry](int row) {
            std::unique_ptr<DevicePreset> parsed = parseStored(stored.at(row), row, registry);
            if (parsed)
                moveTree(parsed.get(), gui);
            read[size_t(row)] = std::move(parsed);
        });
    };
    const bool selected = selectRows(prepare, [&](int row) {
        std::unique_ptr<DevicePreset> parsed;
        if (inPoolNow) {
            logs[size_t(row)].replay();
            parsed = std::move(read[size_t(row)]);
        } else {
            parsed = parseRow(row);
        }
        if (!parsed) {
            m_unreadableMarks.insert(presetId(row));
            qCritical() << "Failed to parse preset at row" << row;
            return;
        }
        m_unreadableMarks.remove(presetId(row));
        verified.byStoredText[storedValue(row, m_xmlColumn).toByteArray()].push_back(std::move(parsed));
        ++verified.count;
    });
    if (inPoolNow)
        freeInPool(waitingVerifiedPresets());
    waitingVerifiedPresets() = std::move(verified);
    return selected;
}

bool PresetListSqlModel::selectRows(const std::function<void(int)> &prepare, const std::function<void(int)> &readRow)
{
    beginResetModel();
    m_resourceMarks.clear();
    m_writtenXml.clear();
    if (readingInPool)
        freeInPool(std::exchange(m_presets, {}));
    else
        m_presets.clear();
    // The row it stood for goes with the cache.
    m_hasPendingRow = false;
    if (!QSqlTableModel::select()) {
        endResetModel();
        return false;
    }
    // SQLite reports no result size, so the table model would hold only its
    // first chunk of rows; every row needs its parsed preset.
    while (canFetchMore())
        fetchMore();

    m_selecting = true;
    const int rows = rowCount();
    m_presets.reserve(size_t(rows));
    prepare(rows);
    for (int row = 0; row < rows; ++row)
        readRow(row);
    m_selecting = false;
    endResetModel();
    return true;
}

QVariant PresetListSqlModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid() && role == Qt::DecorationRole) {
        const QList<PresetIssue> issues = m_issues.value(presetId(index.row()));
        for (const PresetIssue &issue : issues) {
            if (issue.kind == PresetIssue::RecommendedRangeViolation)
                return QIcon(QStringLiteral("://resources/warning_16x14.png"));
        }
    } else if (index.isValid() && role == Qt::ForegroundRole && rowStatus(index.row()) != PresetFine) {
        return styleRed;
    } else if (index.isValid() && index.column() == m_xmlColumn && (role == Qt::DisplayRole || role == Qt::EditRole)
               && m_writtenXml.contains(index.row())) {
        return storedValue(index.row(), m_xmlColumn);
    }
    return QSqlTableModel::data(index, role);
}

QVariant PresetListSqlModel::storedValue(int row, int column) const
{
    // Not index(): the table model counts its rows by walking its cache of
    // written rows, and ids are looked up row by row (a repair walks the
    // cache rows times rows times). A row past the end reads as nothing
    // either way.
    if (row < 0 || column < 0 || column >= columnCount())
        return QVariant();
    if (column == m_xmlColumn && !m_writtenXml.isEmpty()) {
        const auto written = m_writtenXml.constFind(row);
        if (written != m_writtenXml.constEnd())
            return written.value();
    }
    return QSqlTableModel::data(createIndex(row, column), Qt::EditRole);
}

DevicePreset *PresetListSqlModel::presetAt(int row) const
{
    return row >= 0 && size_t(row) < m_presets.size() ? m_presets[size_t(row)].get() : nullptr;
}

std::unique_ptr<DevicePreset> PresetListSqlModel::presetCopy(int row, bool withName) const
{
    const DevicePreset *parsed = presetAt(row);
    if (!parsed)
        return nullptr;
    std::unique_ptr<DevicePreset> copy(parsed->clone());
    if (withName) {
        try {
            copy->setName(DevicePreset::sanitizeName(presetName(row)));
        } catch (const ZevException &error) {
            qWarning() << "Cannot give the copy of the preset at row" << row
                       << "its listed name:" << error.what();
        }
    }
    return copy;
}

std::unique_ptr<DevicePreset> PresetListSqlModel::presetCopyById(int id, bool withName) const
{
    return presetCopy(rowForId(id), withName);
}

QString PresetListSqlModel::presetName(int row) const
{
    return storedValue(row, m_nameColumn).toString();
}

int PresetListSqlModel::presetId(int row) const
{
    return storedValue(row, m_idColumn).toInt();
}

int PresetListSqlModel::presetPosition(int row) const
{
    return m_positionColumn < 0 ? 0 : storedValue(row, m_positionColumn).toInt();
}

int PresetListSqlModel::rowForId(int id) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (storedValue(row, m_idColumn).isValid() && presetId(row) == id)
            return row;
    }
    return -1;
}

PresetListSqlModel::RowStatus PresetListSqlModel::rowStatus(int row) const
{
    const int id = presetId(row);
    if (m_unreadableMarks.contains(id))
        return PresetUnreadable;
    if (m_resourceMarks.contains(id))
        return PresetExceedsResources;
    return PresetFine;
}

bool PresetListSqlModel::allPresetsValid() const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (rowStatus(row) != PresetFine)
            return false;
    }
    return true;
}

bool PresetListSqlModel::allPresetsParsed() const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (m_unreadableMarks.contains(presetId(row)))
            return false;
    }
    return true;
}

bool PresetListSqlModel::appendEmptyRow()
{
    if (!insertRow(rowCount()))
        return false;
    m_hasPendingRow = true;
    return true;
}

bool PresetListSqlModel::savePresetToNewRow(const QString &name, const DevicePreset *preset)
{
    // Without the appended row the last row would be a stored preset, which
    // the record below would overwrite.
    if (!m_hasPendingRow || !preset) {
        qCritical() << "No appended row to store the preset" << name << "in.";
        return false;
    }
    if (!StorableText::isStorable(name)) {
        qWarning() << "Refusing the preset name" << name << ": the database would store it changed";
        return false;
    }
    QSqlQuery query(database());
    int position = 0;
    if (query.exec(QStringLiteral("SELECT MAX(pos)+1 FROM %1;").arg(Sql::quotedIdentifier(tableName())))
        && query.next()) {
        position = query.value(0).toInt();
    } else {
        qCritical() << "Failed to determine position for inserted preset." << query.lastError().text();
    }
    query.finish();

    std::unique_ptr<DevicePreset> copy(preset->clone());
    copy->setContext(m_context);
    m_presets.push_back(std::move(copy));

    QSqlRecord values = record();
    values.setValue(nameField, name);
    values.setValue(xmlField, storedPresetXml(*preset));
    values.setValue(positionField, position);
    // The table numbers the row; the model then reads back its id.
    values.setGenerated(idField, false);
    m_hasPendingRow = false;
    const int row = rowCount() - 1;
    if (setRecord(row, values) && submitAll())
        return true;
    const QSqlError error = lastError();
    qCritical() << "Storing the preset" << name << "failed:" << error.text();
    // The row waits, unstored, for the next select(): taking it back here
    // would move the list's current row while the write is still being
    // told, and the views' reactions would write into the model meanwhile.
    m_presets.pop_back();
    emit writeFailed(error);
    return false;
}

bool PresetListSqlModel::updatePreset(int row, const DevicePreset *preset)
{
    if (!preset || row < 0 || size_t(row) >= m_presets.size())
        return false;
    std::unique_ptr<DevicePreset> copy(preset->clone());
    copy->setContext(m_context);
    std::unique_ptr<DevicePreset> before = std::exchange(m_presets[size_t(row)], std::move(copy));
    updateRowStatus(row, preset);
    QSqlError failure;
    if (writeField(row, xmlField, storedPresetXml(*preset), &failure))
        return true;
    // Told once the row holds its preset again.
    m_presets[size_t(row)] = std::move(before);
    updateRowStatus(row, m_presets[size_t(row)].get());
    emit writeFailed(failure);
    return false;
}

bool PresetListSqlModel::renamePreset(int row, const QString &name)
{
    if (!StorableText::isStorable(name)) {
        qWarning() << "Refusing the preset name" << name << ": the database would store it changed";
        return false;
    }
    return writeField(row, nameField, name);
}

void PresetListSqlModel::showWrittenXml(int row, const QByteArray &stored)
{
    m_writtenXml.insert(row, stored);
    // What the table model says when it writes a field and reads its row
    // back, so that views follow alike.
    const QModelIndex cell = index(row, m_xmlColumn);
    emit dataChanged(cell, cell);
    emit headerDataChanged(Qt::Vertical, row, row);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

bool PresetListSqlModel::writeField(int row, const QString &field, const QVariant &value, QSqlError *failure)
{
    QSqlRecord values = record(row);
    // The table model's record still holds the text before a repair wrote
    // it; once it has written the row, its own cache holds what was read
    // back.
    const bool repaired = m_writtenXml.contains(row);
    if (repaired)
        values.setValue(xmlField, m_writtenXml.value(row));
    for (int i = 0; i < values.count(); ++i)
        values.setGenerated(i, false);
    values.setValue(field, value);
    values.setGenerated(field, true);
    const bool written = setRecord(row, values);
    if (repaired && written)
        m_writtenXml.remove(row);
    if (!written) {
        const QSqlError error = lastError();
        qCritical() << "Writing" << field << "of row" << row << "failed:" << error.text();
        // The table model keeps the value it could not write; the row shows
        // what the table holds.
        revertRow(row);
        if (failure)
            *failure = error;
        else
            emit writeFailed(error);
    }
    return written;
}

bool PresetListSqlModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // A refusal without a try (rows out of range) leaves the error of an
    // earlier write, which is no failure of this one.
    setLastError(QSqlError());
    if (QSqlTableModel::removeRows(row, count, parent))
        return true;
    const QSqlError error = lastError();
    if (!error.isValid())
        return false;
    qCritical() << "Deleting rows" << row << "to" << row + count - 1 << "failed:" << error.text();
    for (int i = row; i < row + count && i < rowCount(); ++i)
        revertRow(i);
    emit writeFailed(error);
    return false;
}

bool PresetListSqlModel::swapPositions(int rowA, int rowB)
{
    QSqlDatabase db = database();
    // Both or neither: two presets on one position would keep their order
    // only by chance. Inside a transaction of the caller, a savepoint.
    const QString savepoint = Sql::insideTransaction(db) ? QStringLiteral("swap") : QString();
    const auto failed = [&](const QSqlError &error) {
        qCritical() << "Failed to exchange the positions of rows" << rowA << "and" << rowB << ":" << error.text();
        Sql::undoWrites(db, savepoint);
        emit writeFailed(error);
        return false;
    };
    if (const QSqlError begun = Sql::beginWrites(db, savepoint); begun.isValid())
        return failed(begun);
    const int positionA = presetPosition(rowA);
    const int positionB = presetPosition(rowB);
    QSqlQuery update(db);
    update.prepare(QStringLiteral("UPDATE %1 SET pos=? WHERE ID=?;").arg(Sql::quotedIdentifier(tableName())));
    update.bindValue(0, positionB);
    update.bindValue(1, presetId(rowA));
    if (!update.exec())
        return failed(update.lastError());
    update.bindValue(0, positionA);
    update.bindValue(1, presetId(rowB));
    if (!update.exec())
        return failed(update.lastError());
    update.finish();
    if (const QSqlError committed = Sql::commitWrites(db, savepoint); committed.isValid())
        return failed(committed);
    return true;
}

PresetListSqlModel::Check PresetListSqlModel::check(const DevicePreset &preset)
{
    Check result;
    try {
        result.fits = ResourceSet(&preset).allFit();
        result.fitsKnown = true;
        result.issues = preset.findIssues();
    } catch (...) {
        result.failure = std::current_exception();
    }
    return result;
}

std::shared_ptr<void> PresetListSqlModel::freezeContextReads() const
{
    return m_freezeContextReads ? m_freezeContextReads() : nullptr;
}

bool PresetListSqlModel::updateRowStatus(int row, const DevicePreset *preset)
{
    if (preset)
        return applyRowStatus(row, check(*preset));
    const int id = presetId(row);
    const bool statusChanged = !m_unreadableMarks.contains(id);
    m_unreadableMarks.insert(id);
    if (statusChanged)
        emitNameChanged(row);
    return statusChanged;
}

bool PresetListSqlModel::applyRowStatus(int row, const Check &check)
{
    // A check that threw leaves the marks as far as it came.
    const int id = presetId(row);
    bool statusChanged = m_unreadableMarks.remove(id);
    if (!check.fitsKnown)
        std::rethrow_exception(check.failure);
    if (check.fits) {
        statusChanged = m_resourceMarks.remove(id) || statusChanged;
    } else {
        statusChanged = !m_resourceMarks.contains(id) || statusChanged;
        m_resourceMarks.insert(id);
    }
    if (check.failure)
        std::rethrow_exception(check.failure);
    const bool issuesChanged = m_issues.remove(id) > 0 || !check.issues.isEmpty();
    m_issues.insert(id, check.issues);
    if (!statusChanged && !issuesChanged)
        return false;
    emitNameChanged(row);
    return statusChanged;
}

void PresetListSqlModel::emitNameChanged(int row)
{
    // A reset is under way: it announces every row anyway.
    if (m_selecting)
        return;
    const QModelIndex name = index(row, m_nameColumn);
    emit dataChanged(name, name);
}

QMultiMap<int, PresetIssue> PresetListSqlModel::repairAll()
{
    QSqlDatabase db = database();
    // Inside an open transaction (the import of a project open) the repairs
    // share its commit; a savepoint still lets them fail alone.
    m_repairsSavepoint = Sql::insideTransaction(db) ? QStringLiteral("repairs") : QString();
    if (const QSqlError begun = Sql::beginWrites(db, m_repairsSavepoint); begun.isValid()) {
        qCritical() << "Cannot repair the presets:" << begun.text();
        emit writeFailed(begun);
        return {};
    }
    return readingInPool ? repairInPool() : repairRowByRow();
}

QMultiMap<int, PresetIssue> PresetListSqlModel::repairRowByRow()
{
    QMultiMap<int, PresetIssue> repairs;
    bool written = true;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        const int id = presetId(row);
        DevicePreset *preset = presetAt(row);
        const QList<PresetIssue> issues = m_issues.value(id);
        if (!preset || issues.isEmpty())
            continue;
        const QList<PresetIssue> fixed = Orv::fixPresetIssues(preset, issues);
        if (fixed.isEmpty())
            continue;
        for (const PresetIssue &repair : fixed)
            repairs.insert(id, repair);
        if (!writeField(row, xmlField, storedPresetXml(*preset))) {
            qCritical() << "Failed to store the repaired preset of row" << row << "id" << id << ":"
                        << lastError().text();
            written = false;
            break;
        }
        updateRowStatus(row, preset);
    }
    return finishRepairs(written, repairs);
}

QMultiMap<int, PresetIssue> PresetListSqlModel::repairInPool()
{
    struct Attempt
    {
        int row;
        int id;
        DevicePreset *preset;
        QList<PresetIssue> fixed;
        std::exception_ptr fixFailure;
        QByteArray stored;
        std::exception_ptr storeFailure;
    };
    const int rows = rowCount();
    std::vector<std::pair<int, QList<PresetIssue>>> toFix;
    for (int row = 0; row < rows; ++row) {
        QList<PresetIssue> issues = m_issues.value(presetId(row));
        if (presetAt(row) && !issues.isEmpty())
            toFix.emplace_back(row, std::move(issues));
    }
    // Never reallocated: workers read the attempts the GUI thread made.
    std::vector<Attempt> attempts;
    attempts.reserve(toFix.size());
    std::vector<WorkerLog> fixLogs(toFix.size());
    std::vector<WorkerLog> storeLogs(toFix.size());
    std::vector<WorkerLog> checkLogs(toFix.size());
    std::vector<Check> checks(toFix.size());
    // Taken before the repairs, which read the project through the context
    // as well: nothing writes it until they are stored below.
    std::shared_ptr<void> frozen = toFix.empty() ? nullptr : freezeContextReads();
    const bool checkedInPool = frozen != nullptr;
    {
        WorkerLog::Handler handler;
        // Each repaired preset goes to the pool, to be written to XML,
        // enciphered and checked again there, while the GUI thread repairs
        // the next: the repairs change presets the list owns, whose signals
        // and removed items belong to the GUI thread, so they run here, row
        // by row, and their messages wait for their row's turn below.
        // A token of `ready` for each attempt made, then one for each
        // taker to end: an index past those made is such an end.
        QSemaphore ready;
        QSemaphore finished;
        QAtomicInt next(0);
        QAtomicInt made(0);
        const auto store = [&] {
            for (;;) {
                ready.acquire();
                const int k = next.fetchAndAddRelaxed(1);
                if (k >= made.loadAcquire() || attempts[size_t(k)].fixFailure)
                    return;
                Attempt &attempt = attempts[size_t(k)];
                if (attempt.fixed.isEmpty())
                    continue;
                WorkerLog::Capture capture(&storeLogs[size_t(k)]);
                try {
                    attempt.stored = storedPresetXml(*attempt.preset);
                } catch (...) {
                    attempt.storeFailure = std::current_exception();
                }
                if (checkedInPool && !attempt.storeFailure) {
                    WorkerLog::Capture checkCapture(&checkLogs[size_t(k)]);
                    checks[size_t(k)] = check(*attempt.preset);
                }
            }
        };
        QThreadPool *pool = QThreadPool::globalInstance();
        int helpers = 0;
        while (helpers < std::min(pool->maxThreadCount() - 1, int(toFix.size()) - 1)
               && pool->tryStart([&store, &finished] {
                      store();
                      finished.release();
                  }))
            ++helpers;
        for (size_t k = 0; k < toFix.size(); ++k) {
            const int row = toFix[k].first;
            Attempt attempt{row, presetId(row), presetAt(row), {}, nullptr, {}, nullptr};
            {
                WorkerLog::Capture capture(&fixLogs[k]);
                try {
                    attempt.fixed = Orv::fixPresetIssues(attempt.preset, toFix[k].second);
                } catch (...) {
                    attempt.fixFailure = std::current_exception();
                }
            }
            attempts.push_back(std::move(attempt));
            const bool failed = attempts.back().fixFailure != nullptr;
            made.storeRelease(int(attempts.size()));
            ready.release();
            if (failed)
                break;
        }
        ready.release(helpers + 1);
        store();
        finished.acquire(helpers);
    }
    frozen.reset();

    // Stored and checked row by row, as they would have been one at a time:
    // one statement bound anew for each row, and what it wrote is what the
    // row shows, without reading it back.
    QSqlQuery update(database());
    update.prepare(QStringLiteral("UPDATE %1 SET %2=? WHERE %3=?;")
                       .arg(Sql::quotedIdentifier(tableName()), Sql::quotedIdentifier(xmlField),
                            Sql::quotedIdentifier(idField)));
    QMultiMap<int, PresetIssue> repairs;
    bool written = true;
    for (size_t k = 0; k < attempts.size(); ++k) {
        const Attempt &attempt = attempts[k];
        fixLogs[k].replay();
        if (attempt.fixFailure)
            std::rethrow_exception(attempt.fixFailure);
        if (attempt.fixed.isEmpty())
            continue;
        for (const PresetIssue &repair : attempt.fixed)
            repairs.insert(attempt.id, repair);
        storeLogs[k].replay();
        if (attempt.storeFailure)
            std::rethrow_exception(attempt.storeFailure);
        update.bindValue(0, attempt.stored);
        update.bindValue(1, attempt.id);
        if (!update.exec() || update.numRowsAffected() != 1) {
            qCritical() << "Failed to store the repaired preset of row" << attempt.row << "id" << attempt.id << ":"
                        << update.lastError().text();
            emit writeFailed(update.lastError().isValid()
                                 ? update.lastError()
                                 : QSqlError(QString(), QStringLiteral("the preset's row is gone"),
                                             QSqlError::StatementError));
            written = false;
            break;
        }
        showWrittenXml(attempt.row, attempt.stored);
        if (checkedInPool) {
            checkLogs[k].replay();
            applyRowStatus(attempt.row, checks[k]);
        } else {
            updateRowStatus(attempt.row, attempt.preset);
        }
    }
    update.finish();
    return finishRepairs(written, repairs);
}

QMultiMap<int, PresetIssue> PresetListSqlModel::finishRepairs(bool written, const QMultiMap<int, PresetIssue> &repairs)
{
    QSqlDatabase db = database();
    QSqlError failure;
    if (written) {
        failure = Sql::commitWrites(db, m_repairsSavepoint);
        if (!failure.isValid())
            return repairs;
        emit writeFailed(failure);
    }
    qCritical() << "Repairing the presets failed; nothing was stored." << failure.text();
    Sql::undoWrites(db, m_repairsSavepoint);
    // The parsed presets and the cached rows hold repairs the table does not.
    select();
    return {};
}

QByteArray PresetListSqlModel::rawPresetXml(int row) const
{
    return plainPresetXml(storedValue(row, m_xmlColumn).toByteArray());
}

QByteArray PresetListSqlModel::storedPresetXml(const DevicePreset &preset)
{
    return AesCrypt::encrypt(PresetXmlWriter::writeToArray(preset), cipherKeyText());
}

QByteArray PresetListSqlModel::plainPresetXml(const QByteArray &stored)
{
    if (stored.startsWith(plainXmlStart))
        return stored;
    return AesCrypt::decrypt(stored, cipherKeyText());
}

std::unique_ptr<DevicePreset> PresetListSqlModel::parseRow(int row) const
{
    return parseStored(storedValue(row, m_xmlColumn).toByteArray(), row, m_registry);
}

std::unique_ptr<DevicePreset> PresetListSqlModel::parseStored(const QByteArray &stored, int row,
                                                              const DeviceConfigRepo *registry)
{
    QByteArray plain = plainPresetXml(stored);
    if (plain.isEmpty())
        return nullptr;
    QBuffer buffer(&plain);
    std::unique_ptr<DevicePreset> preset;
    try {
        preset.reset(PresetXmlReader::loadPreset(&buffer, registry));
    } catch (const std::exception &) {
        // The message may quote the deciphered document; the row is enough.
        qWarning() << "The preset of row" << row << "does not read.";
        return nullptr;
    }
    return preset;
}
