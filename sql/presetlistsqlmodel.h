#pragma once

#include "abstractpresetlist.h"
#include "presetissue.h"

#include <QHash>
#include <QMultiMap>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class DeviceConfigRepo;
class DevicePreset;
class PresetContext;

// The table model of a project's presets ("presets": id, name, xml, pos). It
// is the only code that reads or writes "xml", where each preset is stored as
// its preset XML document inside the preset cipher envelope. Beside the rows
// it keeps one parsed preset per row, read once per select(), and a status
// per preset id: unreadable (2), too large for the DSP (1) or fine (0), which
// views show as a red name, and the issues the preset rules found, of which
// those the repairs leave (recommended ranges) show a warning icon.
//
// The owning DbManager sets the edit strategy that writes each changed field
// and each removed row at once. A removed row stays as a blank row, beside
// its parsed preset, until the next select().
//
// A project file is read twice when it is opened: once for its verdict
// (selectForVerdict()) and once into the working project. The presets the
// verdict parses wait, keyed by their stored text, for the next select() of
// any list, which takes those whose text it reads instead of parsing the text
// again; the rest are dropped then. Nobody sees them before, so what select()
// takes is exactly what it would parse.
//
// Reading, checking and repairing run on the thread pool where they can
// (setReadsInPool): each stored preset is deciphered and parsed in a worker,
// which hands it to the GUI thread with its tree before the list takes it,
// and repaired presets are written to XML and enciphered in workers. The
// checks read the project through the preset context: they run in workers
// while the owner's freezer (setContextReadsFreezer) lets the context answer
// there, else in the GUI thread. The repairs change presets the list owns
// and stay in the GUI thread, each repaired preset written to XML and
// checked in the pool while the next is repaired; their rows are written
// with one prepared statement and show what it wrote without reading it
// back. Presets the list drops are freed in the pool. The presets, their order, statuses,
// repairs, signals and every logged message, in order, are those of reading
// row by row.
//
// GUI thread only.
class PresetListSqlModel : public QSqlTableModel, public AbstractPresetList
{
    Q_OBJECT

public:
    enum RowStatus {
        PresetFine = 0,
        PresetExceedsResources = 1,
        PresetUnreadable = 2,
    };

    // The registry reads the stored documents and the context is given to
    // every parsed preset; neither is owned, both must outlive the model.
    PresetListSqlModel(const QString &table, const DeviceConfigRepo *registry, PresetContext *context,
                       QObject *parent, QSqlDatabase database);
    ~PresetListSqlModel() override;

    // Looks whether the table has a column "pos".
    void detectPositionColumn();
    bool hasPositionColumn() const { return m_hasPositionColumn; }
    // The table anew, after its columns changed (a migration added "pos").
    void reinitTable();

    // Reads every row and parses every stored preset, as one model reset;
    // drops an appended row that was not saved.
    bool select() override;
    // Reads every row as select() does, but only to learn which stored
    // presets read: the list keeps no parsed preset (presetAt() is null) and
    // marks no status but PresetUnreadable. The parsed presets wait for the
    // next select() (see above), those of an earlier verdict are dropped.
    bool selectForVerdict();
    // The presets a verdict parsed that no select() has taken or dropped yet.
    static int waitingVerifiedPresetCount();
    // Whether every list reads, checks and repairs on the thread pool (on
    // by default) or row by row in the GUI thread.
    static void setReadsInPool(bool on);
    static bool readsInPool();
    // What lets the context's reads be made in the pool for a while (see
    // DbManager::freezeContextReads()): the checks run there while the
    // token it gives lives. Without one, or when it gives none, the checks
    // run in the GUI thread.
    using ContextReadsFreezer = std::function<std::shared_ptr<void>()>;
    void setContextReadsFreezer(ContextReadsFreezer freezer) { m_freezeContextReads = std::move(freezer); }
    // Decoration: the warning icon for a preset with issues of the kind the
    // repairs leave. Foreground: red for a status other than 0.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The parsed preset of the row, owned by the model and valid until the
    // row is selected again; null for an unreadable row, a row outside the
    // list and an appended row not saved yet.
    DevicePreset *presetAt(int row) const override;
    // A copy of the row's parsed preset, with the row's name (made valid)
    // when withName is set; null where presetAt() is null.
    std::unique_ptr<DevicePreset> presetCopy(int row, bool withName) const;
    std::unique_ptr<DevicePreset> presetCopyById(int id, bool withName) const;

    QString presetName(int row) const override;
    int presetCount() const override { return rowCount(); }
    int presetId(int row) const;
    // "pos" of the row; 0 without the column.
    int presetPosition(int row) const;
    // The first row of the id, -1 when none.
    int rowForId(int id) const;

    RowStatus rowStatus(int row) const;
    bool allPresetsValid() const;
    bool allPresetsParsed() const;

    // A new empty row at the end, filled by savePresetToNewRow(); it reaches
    // the table only then.
    bool appendEmptyRow();
    void clearPendingRow() { m_hasPendingRow = false; }
    bool hasPendingRow() const { return m_hasPendingRow; }

    // Stores a copy of the preset in the row that appendEmptyRow() appended,
    // at the end of the order (MAX(pos) + 1, 0 for an empty table). False,
    // and nothing written, when no appended row waits or the name would be
    // stored changed (StorableText), or when the insert fails: the row then
    // stays, unstored and without preset, until the next select().
    bool savePresetToNewRow(const QString &name, const DevicePreset *preset);
    // Replaces the row's preset by a copy of the preset and writes its XML;
    // when the write fails the row keeps the preset it had.
    bool updatePreset(int row, const DevicePreset *preset);
    // Writes the name column only; the stored document keeps its own name.
    // False, and nothing written, for a name that would be stored changed.
    bool renamePreset(int row, const QString &name);
    // Exchanges the positions of the two rows in one transaction (a
    // savepoint inside an open one); the order shows after the next
    // select(). False when nothing was changed.
    bool swapPositions(int rowA, int rowB);
    // Deletes the rows from the table at once; a row the table keeps shows
    // again as it was.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    // Evaluates the row's status and issues from the preset (null: the
    // preset could not be read). True when the status changed; the name
    // cell is repainted whenever the status or the issues may have changed.
    bool updateRowStatus(int row, const DevicePreset *preset);
    // Repairs every parsed preset with recorded issues and writes the
    // repaired ones back, all in one transaction (a savepoint of the open
    // one, whose commit they then share). The repairs made, by
    // preset id; empty when nothing was repaired or the write failed (then
    // nothing is stored and the rows are read again).
    QMultiMap<int, PresetIssue> repairAll();

    // The plain preset XML of the row: the stored text itself when it is
    // plain XML, else its deciphered content (empty when it does not
    // decipher).
    QByteArray rawPresetXml(int row) const;

    // The stored form of a preset: its XML document in the cipher envelope.
    static QByteArray storedPresetXml(const DevicePreset &preset);
    // The plain XML of a stored "xml" value (see rawPresetXml()).
    static QByteArray plainPresetXml(const QByteArray &stored);

signals:
    // A write of the table failed: told before the call that made it
    // returns, once the row shows what the table holds (the owning
    // DbManager tells it on).
    void writeFailed(const QSqlError &error);

protected:
    // "ORDER BY pos" with the position column, else "ORDER BY id".
    QString orderByClause() const override;

private:
    // The preset of the row without the list's context; null when it does
    // not read.
    std::unique_ptr<DevicePreset> parseRow(int row) const;
    // The preset of a stored "xml" value, as parseRow() reads that of `row`.
    // Any thread.
    static std::unique_ptr<DevicePreset> parseStored(const QByteArray &stored, int row,
                                                     const DeviceConfigRepo *registry);
    // Reads every row, as one model reset; then `prepare` with the number of
    // rows and each row's preset by `readRow`.
    bool selectRows(const std::function<void(int)> &prepare, const std::function<void(int)> &readRow);
    // What the preset rules find of a preset: whether it fits the DSP and
    // its issues, or the exception a check threw.
    struct Check
    {
        bool fitsKnown = false;
        bool fits = false;
        QList<PresetIssue> issues;
        std::exception_ptr failure;
    };
    static Check check(const DevicePreset &preset);
    // The token of m_freezeContextReads, null when the checks stay here.
    std::shared_ptr<void> freezeContextReads() const;
    // updateRowStatus() with the check of the preset made already.
    bool applyRowStatus(int row, const Check &check);
    QMultiMap<int, PresetIssue> repairRowByRow();
    QMultiMap<int, PresetIssue> repairInPool();
    // Ends a repair: commits, or rolls back and reads the rows again.
    QMultiMap<int, PresetIssue> finishRepairs(bool written, const QMultiMap<int, PresetIssue> &repairs);
    QVariant storedValue(int row, int column) const;
    // Writes one column of the row; the others stay as they are. A failure
    // goes to `failure` when given (the caller tells it), else to
    // writeFailed.
    bool writeField(int row, const QString &field, const QVariant &value, QSqlError *failure = nullptr);
    // The row shows the stored text that a repair wrote past the table
    // model, until the next select() or write of the row.
    void showWrittenXml(int row, const QByteArray &stored);
    void emitNameChanged(int row);

    const DeviceConfigRepo *m_registry = nullptr;
    PresetContext *m_context = nullptr;
    bool m_hasPendingRow = false;
    bool m_hasPositionColumn = false;
    bool m_selecting = false;
    int m_idColumn = -1;
    int m_nameColumn = -1;
    int m_xmlColumn = -1;
    int m_positionColumn = -1;
    // Entry i belongs to row i; null for a row that could not be read.
    std::vector<std::unique_ptr<DevicePreset>> m_presets;
    QHash<int, QList<PresetIssue>> m_issues;
    QSet<int> m_resourceMarks;
    QSet<int> m_unreadableMarks;
    // Stored texts written past the table model's cache, by row.
    QHash<int, QByteArray> m_writtenXml;
    ContextReadsFreezer m_freezeContextReads;
    // The running repairs' savepoint inside a transaction they did not
    // begin; empty when they run in one of their own.
    QString m_repairsSavepoint;
};
