/*
 * Serves rows of strings to a view and takes the captions from the selected header set. The rows
 * alone decide the table's shape, and the header set can change without touching them.
 */
#include "stringtablemodel.h"

StringTableModel::StringTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void StringTableModel::setRows(const QList<QStringList> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void StringTableModel::setHeaderSet(int headerSet)
{
    m_headerSet = headerSet;
    // Without rows there are no columns, and a header change from 0 to -1 would be no valid range,
    // so nothing is emitted then.
    const int columns = columnCount();
    if (columns > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columns - 1);
}

int StringTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int StringTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_rows.isEmpty())
        return 0;
    return m_rows.first().size();
}

QVariant StringTableModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QVariant();
    if (index.row() >= m_rows.size())
        return QString();
    // value() gives an empty string past the end of a shorter row, where at() would be out of
    // range.
    return m_rows.at(index.row()).value(index.column());
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || m_headerSet < 0 || m_headerSet > 2)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section > 2)
        return QString();
    // The first caption is common to all sets, so the array below holds just columns 1 and 2,
    // reached by section - 1.
    if (section == 0)
        return tr("Frequency");
    static const char *const captions[3][2] = {
        {QT_TR_NOOP("Real [Pa]"), QT_TR_NOOP("Imag [Pa]")},
        {QT_TR_NOOP("Magnitude [Pa]"), QT_TR_NOOP("Phase [°]")},
        {QT_TR_NOOP("Magnitude [dB]"), QT_TR_NOOP("Phase [°]")},
    };
    return tr(captions[m_headerSet][section - 1]);
}
