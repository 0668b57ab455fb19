#pragma once

#include "dynamiceqtablemodel.h"

// The EQ table of the designer's EQ editors: the dynamic EQ table with
// narrower columns (25, 98, 80, 50, 55 and 25 pixels, rows 20 high) and a
// light background behind bands that are switched off.
class DeveloperEqTableModel : public DynamicEqTableModel
{
    Q_OBJECT

public:
    explicit DeveloperEqTableModel(QObject *parent = nullptr);

    // The background of an inactive band, HSV (37, 5, 235).
    static QColor inactiveBackground();

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};
