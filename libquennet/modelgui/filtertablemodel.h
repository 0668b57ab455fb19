#pragma once

#include "abstracttreetablemodel.h"

// The crossover filters ("filter" children) of a preset element: columns
// 0 "active", 1 "filtertype", 2 "characteristic", 3 "frequency", 4 "order".
// The order editor offers only the orders the row's characteristic allows
// (even ones for Linkwitz-Riley, up to 10 for Bessel), and choosing such a
// characteristic first brings the order into its range.
class FilterTableModel : public AbstractTreeTableModel
{
    Q_OBJECT

public:
    enum Column { ActiveColumn, TypeColumn, CharacteristicColumn, FrequencyColumn, OrderColumn, ColumnCount };

    explicit FilterTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A new characteristic (position or text) first writes an order it allows
    // (an odd order + 1 for Linkwitz-Riley, at most 10 for Bessel), then
    // itself; the characteristic write's result is returned.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

protected:
    QString headerTitle(int column) const override;
    QString columnTag(int column) const override;
    QPair<int, int> columnsOfTag(const QString &tag) const override;
};
