#pragma once

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

// Typed, cached access to the columns of a table that holds one row of
// settings, by column name. Reads fill the cache column by column; writes go
// straight to the database, drop the column from the cache and announce it,
// so that the next read shows what the database really holds.
//
// Reads take the first row; writes carry no condition and so change every
// row. Column names reach SQL only when they are plain identifiers or columns
// the table has, always quoted; values are always bound.
class SqlSingeltonTable : public QObject
{
    Q_OBJECT

public:
    SqlSingeltonTable(QSqlDatabase connection, const QString &tableName, QObject *parent = nullptr);
    ~SqlSingeltonTable() override;

    // The cached value, read from the database on the first call. A failed
    // read is cached as an invalid value (0, empty text) until the column is
    // written or the cache is cleared.
    QVariant get(const QString &column) const;
    // The database's value without touching the cache; invalid (with a
    // critical log) when the table lacks the column or holds no row.
    QVariant getFromDb(const QString &column) const;

    // Writes the column when the value differs from the current one
    // (QVariant equality, across convertible types); then emits
    // somethingChanged, also when the write failed (readers then see what
    // the table holds). False when it failed, which writeFailed tells first.
    bool set(const QString &column, const QVariant &value);
    // Writes the changed entries in one statement, in column-name order, and
    // emits somethingChanged for each of them in that order. A text that
    // would be stored changed (StorableText) is refused: false, nothing
    // written, nothing emitted.
    bool setValues(const QMap<QString, QVariant> &values);

    // Drops every cached value: to be called whenever the row may have
    // changed under this object (clearing, importing, refreshing a project).
    void clearCache();
    // Drops the cache and announces every column, for whoever shows them:
    // the row was put back as it was (a change rolled back).
    void reload();

    QString tableName() const { return m_tableName; }
    QSqlDatabase database() const { return m_connection; }

signals:
    void somethingChanged(const QString &column);
    // A write of the table failed (the owning DbManager tells it on).
    void writeFailed(const QSqlError &error);

private:
    // The quoted column name for SQL text; empty for a name that is neither
    // a plain identifier nor a column of the table.
    QString sqlColumn(const QString &column) const;

    QSqlDatabase m_connection;
    QString m_tableName;
    mutable QHash<QString, QVariant> m_cache;
};
