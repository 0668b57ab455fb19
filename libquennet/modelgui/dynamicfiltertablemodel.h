#pragma once

#include "filtertablemodel.h"

// The filter table of the IIR filter editor: column 5 is the filter's maximum
// order ("max-order"), column 6 each row's remove button. A special filter
// ("is-special") of a type that an earlier special filter already has is
// surplus: devices use only the first of each type, so the row is painted
// yellow and says so in its tool tip. Inactive rows get a light background.
// Both marked kinds of row are written in dark text.
class DynamicFilterTableModel : public FilterTableModel
{
    Q_OBJECT

public:
    static constexpr int MaxOrderColumn = 5;
    static constexpr int RemoveColumn = 6;

    explicit DynamicFilterTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    bool isSurplus(int row) const;

protected:
    QString headerTitle(int column) const override;
    QString columnTag(int column) const override;
    QPair<int, int> columnsOfTag(const QString &tag) const override;
};
