#include "developereqtablemodel.h"

#include "stylecolours.h"

#include <QSize>

DeveloperEqTableModel::DeveloperEqTableModel(QObject *parent)
    : DynamicEqTableModel(parent)
{
}

QVariant DeveloperEqTableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid()) {
        switch (role) {
        case Qt::SizeHintRole: {
            static const int widths[] = {25, 98, 80, 50, 55, 25};
            if (index.column() < int(sizeof widths / sizeof *widths))
                return QSize(widths[index.column()], 20);
            break;
        }
        case Qt::BackgroundRole:
            // Invalid for an active band: the view's own background.
            return isRowActive(index.row()) ? QVariant() : QVariant(lightRowBackground);
        case Qt::ForegroundRole:
            // The table's text is light on the dark style: dark on the light rows.
            return isRowActive(index.row()) ? QVariant() : QVariant(QColor(complementBlack));
        case Qt::DecorationRole:
        case Qt::FontRole:
        case Qt::CheckStateRole:
            // No band list answers these, yet the view asks them of every
            // cell it paints: answered without looking the cell's item up
            // in the preset.
            return {};
        default:
            break;
        }
    }
    return DynamicEqTableModel::data(index, role);
}
