#pragma once

#include "dynamiceqtablemodel.h"

// The EQ table of the designer's EQ editors: the dynamic EQ table with
// narrower columns (25, 98, 80, 50, 55 and 25 pixels, rows 20 high) and the
// light row background (lightRowBackground, HSV 37, 5, 235) behind bands
// that are switched off, their text dark so that it reads on it.
class DeveloperEqTableModel : public DynamicEqTableModel
{
    Q_OBJECT

public:
    explicit DeveloperEqTableModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
