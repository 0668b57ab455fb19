#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// A read-only table of strings, one string list per row, under one of three
// fixed caption sets: 0 frequency with real and imaginary part [Pa], 1
// frequency with magnitude [Pa] and phase, 2 frequency with magnitude [dB]
// and phase. The column count is the length of the first row.
class StringTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit StringTableModel(QObject *parent = nullptr);

    // Replaces the rows inside a model reset (also for an equal list).
    void setRows(const QList<QStringList> &rows);
    // A set above 2 leaves the base class's numbered captions.
    void setHeaderSet(int headerSet);
    int headerSet() const { return m_headerSet; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display role only; a cell that a shorter row lacks is an empty string.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QList<QStringList> m_rows;
    int m_headerSet = 0;
};
