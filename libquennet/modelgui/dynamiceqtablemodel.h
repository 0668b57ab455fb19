#pragma once

#include "eqtablemodel.h"

// The EQ table of the editors that add and remove bands: column 5 holds each
// row's remove button, and frequencies of 1000 Hz and more show in kHz.
class DynamicEqTableModel : public EqTableModel
{
    Q_OBJECT

public:
    static constexpr int RemoveColumn = 5;

    explicit DynamicEqTableModel(QObject *parent = nullptr);

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

protected:
    QPair<int, int> columnsOfTag(const QString &tag) const override;
};
