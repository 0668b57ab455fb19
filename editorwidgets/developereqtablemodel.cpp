#include "developereqtablemodel.h"

#include <QColor>
#include <QSize>

DeveloperEqTableModel::DeveloperEqTableModel(QObject *parent)
    : DynamicEqTableModel(parent)
{
}

QColor DeveloperEqTableModel::inactiveBackground()
{
    return QColor::fromHsv(37, 5, 235);
}

QVariant DeveloperEqTableModel::data(const QModelIndex &index, int role) const
{
    if (index.isValid()) {
        if (role == Qt::SizeHintRole) {
            static const int widths[] = {25, 98, 80, 50, 55, 25};
            if (index.column() < int(sizeof widths / sizeof *widths))
                return QSize(widths[index.column()], 20);
        } else if (role == Qt::BackgroundRole) {
            // An invalid value leaves the view's own background.
            return isRowActive(index.row()) ? QVariant() : QVariant(inactiveBackground());
        }
    }
    return DynamicEqTableModel::data(index, role);
}
