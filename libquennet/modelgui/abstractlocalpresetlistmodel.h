#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>

class AbstractPresetLibrary;
class DevicePreset;
class QAbstractItemView;
class QAction;

// The presets of a library, one row each: column 0 the name, column 1 the
// preset's type (its description's name). Every row has a list of actions
// (commands on its preset) that a view can offer, under ActionsRole. An
// insertion row, shown on request, takes a new preset name; typing one there
// emits presetNameEntered().
//
// Subclasses supply the actions and carry them out. Each action other than a
// separator carries its row's preset as data (meta type "DevicePreset*") and
// needs an int dynamic property "type", which tells the subclass what to do.
// Subclasses call reload() once they are constructed.
class AbstractLocalPresetListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, TypeColumn = 1, ColumnCount = 2 };
    // QList<QAction *> of the row.
    static constexpr int ActionsRole = Qt::UserRole;

    explicit AbstractLocalPresetListModel(AbstractPresetLibrary *library, QObject *parent = nullptr);
    ~AbstractLocalPresetListModel() override;

    AbstractPresetLibrary *library() const { return m_library; }
    // The actions of a library row; empty outside the rows.
    QList<QAction *> actions(int presetRow) const;

    bool isInsertionRowShown() const { return m_insertionShown; }
    // Shows the insertion row once and returns its index.
    QModelIndex showInsertionRow();
    // The library row of a model row; -1 for the insertion row.
    int presetRow(int modelRow) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Only the insertion row's name cell is editable.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

public slots:
    void reload();
    void updateActionsState();
    void onPresetAdded(int row);
    void onPresetChanged(int row);
    void onPresetDeleted(int row);
    void onPresetsMoved(int first, int last, int destination);
    void onActionTriggered();

signals:
    void presetNameEntered(const QString &name);

protected:
    // Where the insertion row appears, 0 to presetCount().
    virtual int insertionRow() const = 0;
    // New actions for a library row; the model takes them over.
    virtual QList<QAction *> createActions(int row) = 0;
    virtual bool isActionEnabled(const QAction *action, int row) const = 0;
    virtual void carryOutAction(int type, DevicePreset *preset, int row) = 0;

    void rebuildActions();

private:
    void removeInsertionRow();
    void refreshNames();
    QList<QAction *> buildActions(int row);
    void enableActions(int row);
    static void discard(const QList<QAction *> &actions);

    QPointer<AbstractPresetLibrary> m_library;
    QStringList m_names;
    QStringList m_typeNames;
    QVector<QList<QAction *>> m_actions;
    bool m_insertionShown = false;
    int m_insertionAt = 0;
};

// Shows the model's insertion row, makes it the view's current index and
// opens its editor.
void startInsertion(QAbstractItemView *view, AbstractLocalPresetListModel *model);
