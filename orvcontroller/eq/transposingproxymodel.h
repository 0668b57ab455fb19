#pragma once

#include <QAbstractProxyModel>

// A flat table model with rows and columns swapped, so that a table of bands
// can show one band per column. Structure changes of the source's rows arrive
// as column changes; data and flags pass through unchanged.
class TransposingProxyModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit TransposingProxyModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setSourceModel(QAbstractItemModel *sourceModel) override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private:
    QList<QMetaObject::Connection> m_connections;
};
