/*
 * Gives cached access by column name to a table that is used as a single row. get() answers from
 * the cache and asks the database just on a miss. set() goes through setValues(), which writes the
 * changed columns in one UPDATE, drops them from the cache and announces each with
 * somethingChanged(). Changes made to the table by other means stay unseen until clearCache() or
 * reload().
 */
#include "sqlsingeltontable.h"

#include "sqlnames.h"
#include "storabletext.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

SqlSingeltonTable::SqlSingeltonTable(QSqlDatabase connection, const QString &tableName,
                                     QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_tableName(tableName)
{
}

SqlSingeltonTable::~SqlSingeltonTable() = default;

QString SqlSingeltonTable::sqlColumn(const QString &column) const
{
    // A plain identifier passes without a look at the table, so a missing column shows up as a
    // failed query. Other names must be existing columns; an empty result means refused.
    if (Sql::isPlainIdentifier(column)
        || Sql::tableColumns(m_connection, m_tableName).contains(column))
        return Sql::quotedIdentifier(column);
    return {};
}

QVariant SqlSingeltonTable::get(const QString &column) const
{
    const auto it = m_cache.constFind(column);
    if (it != m_cache.constEnd())
        return *it;
    const QVariant value = getFromDb(column);
    // Failed reads are cached too, as invalid values, so a missing column is queried and logged
    // once, not at each call.
    m_cache.insert(column, value);
    return value;
}

QVariant SqlSingeltonTable::getFromDb(const QString &column) const
{
    const QString sqlName = sqlColumn(column);
    if (sqlName.isEmpty()) {
        qCritical() << "Failed to execute query." << "No column" << column << "in" << m_tableName;
        return {};
    }
    QSqlQuery query(m_connection);
    // Both names are filled in by one arg() call, so a "%2" inside a column name is not replaced.
    // There is no WHERE: the first row counts, and an empty table ends in the log message without
    // an error text.
    query.prepare(QStringLiteral("SELECT %1 FROM %2;").arg(sqlName, Sql::quotedIdentifier(m_tableName)));
    query.exec();
    qDebug() << "Getting" << column << ":" << query.executedQuery();
    if (query.next())
        return query.value(0);
    if (query.lastError().isValid())
        qCritical() << "Failed to execute query." << query.lastError().text();
    else
        qCritical() << "Failed to execute query.";
    return {};
}

bool SqlSingeltonTable::set(const QString &column, const QVariant &value)
{
    return setValues({{column, value}});
}

bool SqlSingeltonTable::setValues(const QMap<QString, QVariant> &values)
{
    QStringList written;
    QStringList assignments;
    QVariantList bound;
    bool namesAccepted = true;
    // All texts are checked before anything is written, so one refused text leaves every column as
    // it was.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Texts that would come back changed are not stored at all.
        if (it.value().userType() == QMetaType::QString && !StorableText::isStorable(it.value().toString())) {
            qWarning() << "Refusing" << it.key() << "of" << m_tableName << ":" << it.value().toString()
                       << "would be stored changed";
            return false;
        }
    }
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // Unchanged values are left out, and columns not yet cached are read for the comparison.
        // When nothing differs, the call succeeds without an UPDATE or a signal.
        if (it.value() == get(it.key()))
            continue;
        const QString sqlName = sqlColumn(it.key());
        // One refused name stops the whole update, so the assignment without a name added below
        // never reaches the database.
        if (sqlName.isEmpty())
            namesAccepted = false;
        written.append(it.key());
        assignments.append(sqlName + QLatin1String(" = ?"));
        bound.append(it.value());
    }
    if (written.isEmpty())
        return true;

    bool ok = false;
    QSqlError error;
    if (namesAccepted) {
        QSqlQuery query(m_connection);
        query.prepare(QStringLiteral("UPDATE %1 SET %2;")
                          .arg(Sql::quotedIdentifier(m_tableName), assignments.join(QLatin1String(", "))));
        // The placeholders have no names, so the values must be bound in the order of the
        // assignments.
        for (const QVariant &value : qAsConst(bound))
            query.addBindValue(value);
        ok = query.exec();
        error = query.lastError();
    } else {
        error = QSqlError(QString(), QStringLiteral("a column name is neither a plain identifier nor a column of the table"),
                          QSqlError::StatementError);
    }
    if (!ok) {
        qCritical() << "Failed to update" << written << "of" << m_tableName << ":" << error.text();
        emit writeFailed(error);
    }

    // This runs after a failed update too: with the cache entry gone, listeners that read the
    // column again get what is really stored instead of the rejected value.
    for (const QString &column : qAsConst(written)) {
        m_cache.remove(column);
        emit somethingChanged(column);
    }
    return ok;
}

void SqlSingeltonTable::clearCache()
{
    m_cache.clear();
}

void SqlSingeltonTable::reload()
{
    // The cache must be empty before the signals go out, or listeners would read the old values.
    // Every column is announced, whether it changed or not.
    clearCache();
    const QStringList columns = Sql::tableColumns(m_connection, m_tableName);
    for (const QString &column : columns)
        emit somethingChanged(column);
}
