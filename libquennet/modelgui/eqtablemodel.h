#pragma once

#include "abstracttreetablemodel.h"

// The EQ bands ("eq" children) of a preset element: columns 0 "active",
// 1 "eqtype", 2 "frequency", 3 "gain", 4 "quality". The quality cell is
// enabled for the 12 dB types and Bell, the gain cell for the shelves and Bell.
class EqTableModel : public AbstractTreeTableModel
{
    Q_OBJECT

public:
    enum Column { ActiveColumn, TypeColumn, FrequencyColumn, GainColumn, QualityColumn, ColumnCount };

    explicit EqTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // As the base; emits eqEffectivelyChanged() when the active flag is
    // written with a new state or another cell of an active row is written,
    // whether or not the preset took the value.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // The EQ's effect may have changed: a band was switched, an active band
    // was edited, or a band was added.
    void eqEffectivelyChanged();

protected:
    QString headerTitle(int column) const override;
    QString columnTag(int column) const override;
    QPair<int, int> columnsOfTag(const QString &tag) const override;
    bool isItemEnabled(const TreeItem *item) const override;
};
