/*
 * Offers five fixed type names, with a switch that disables all but the two FIR rows.
 */
#include "xovertypelistmodel.h"

XoverTypeListModel::XoverTypeListModel(QObject *parent)
    : QStringListModel(parent)
{
    // The order matters: flags() picks out the FIR types by row number, not by text.
    setStringList({tr("Off"), tr("FIR (no speaker compensation)"), tr("FIR (with speaker compensation)"), tr("IIR"),
                   tr("Custom")});
}

void XoverTypeListModel::setAllTypesSelectable(bool selectable)
{
    if (selectable == m_allTypesSelectable)
        return;
    m_allTypesSelectable = selectable;
    // Views ask for flags again only for rows reported as changed.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

Qt::ItemFlags XoverTypeListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QStringListModel::flags(index);
    const bool firType = index.row() == 1 || index.row() == 2;
    // Only the enabled flag is cleared, so a restricted row 3 keeps its text and its other flags.
    if (index.isValid() && !m_allTypesSelectable && !firType)
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}
