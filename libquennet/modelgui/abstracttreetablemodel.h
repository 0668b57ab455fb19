#pragma once

#include "treeitemaddress.h"

#include <QAbstractTableModel>
#include <QPair>
#include <QPointer>
#include <QString>

class DevicePreset;
class TreeItem;

// A set of children of one preset element shown as a table: one row per child
// with the row tag (the EQ bands of an input, the crossover filters of an
// output), one column per child item of that row. Values are read from and
// written into the DevicePreset directly; the model follows the preset's
// value and structure changes and answers the roles of TreeTable::Role, from
// which EqTableDelegate builds each cell's editor. Row r is the item
// parentAddress + (rowTag, r); cell (r, c) is that + (columnTag(c), 0).
class AbstractTreeTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    AbstractTreeTableModel(const QString &rowTag, QObject *parent = nullptr);
    ~AbstractTreeTableModel() override;

    // Shows the children of the element at parentAddress of the preset (none
    // for a null preset), inside one model reset. The preset is held by a
    // guarded pointer: once it is destroyed the model resets to no rows.
    void setParentItem(DevicePreset *preset, const TreeItemAddress &parentAddress);
    DevicePreset *preset() const;
    const TreeItemAddress &parentAddress() const { return m_parentAddress; }
    const QString &rowTag() const { return m_rowTag; }

    // The items behind the table; null where the preset has none.
    TreeItem *parentItem() const;
    TreeItem *rowItem(int row) const;
    TreeItem *itemAt(const QModelIndex &index) const;

    // The row item's "active" value; false without a row item.
    bool isRowActive(int row) const;
    // A parent item exists and its description allows one more row child.
    bool canAddElement() const;
    // Writes the row's child `tag` through the preset's rules and signals the
    // whole row as changed.
    void setElementValue(int row, const QString &tag, const QVariant &value);

    // The row answered as highlighted through TreeTable::HighlightedRole; -1 none.
    void setHighlightedRow(int row);
    int highlightedRow() const { return m_highlightedRow; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Writes an Qt::EditRole value through the preset's rules; the preset's
    // answer is returned (false for a refused or unchanged value). The model
    // signals the change when the preset reports it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // One row at a time: the row is made inactive (through setData) and then
    // removed. False, with nothing changed, for another count or a missing row.
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

public slots:
    // Appends a row with the description's defaults, made active, and returns
    // its number; -1 (nothing changed) when canAddElement() is false.
    int addElement();
    // Empties the table (the parent address), inside a model reset.
    void clear();

protected:
    virtual QString headerTitle(int column) const = 0;
    // The tag of the row's child shown in the column; empty for a column
    // without an item (a button column).
    virtual QString columnTag(int column) const = 0;
    // The columns (first, last) to redraw when the row's child with the tag
    // changes; (-1, -1) for none.
    virtual QPair<int, int> columnsOfTag(const QString &tag) const = 0;
    // Whether the cell of `item` (null for a cell without item) is enabled.
    virtual bool isItemEnabled(const TreeItem *item) const;

    TreeItemAddress rowAddress(int row) const;
    TreeItemAddress cellAddress(int row, int column) const;
    // The existing item at the address, or null.
    TreeItem *existingItem(const TreeItemAddress &address) const;
    void emitRowChanged(int row, int firstColumn, int lastColumn);
    // The number in the default locale, without group separators, format
    // 'g' with 6 significant digits.
    static QString formatNumber(double value);

private:
    void onValueChanged(const TreeItemAddress &address);
    void onStructureChanged(const TreeItemAddress &address);
    void onPresetAboutToChange();
    void onPresetChanged();
    void onPresetDestroyed();

    QString m_rowTag;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_parentAddress;
    int m_highlightedRow = -1;
    // True while the model itself adds or removes a row: the preset's reports
    // of that change neither reset the model nor signal data changes.
    bool m_changingRows = false;
    // True between the preset's presetAboutToChange and presetChanged.
    bool m_presetChanging = false;
};
