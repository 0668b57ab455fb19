/*
 * Makes names fit for SQL text and wraps the statements that group writes. beginWrites() comes
 * first, then the writes, then commitWrites() or undoWrites() with the same savepoint name.
 * insideTransaction() asks SQLite itself, through the native handle, whether there is anything to
 * undo.
 */
#include "sqlnames.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <sqlite3.h>

namespace Sql {

bool isPlainIdentifier(const QString &name)
{
    // Needs at least one character and accepts ASCII only: "pos" and "_a1" pass, "1a" and "a-b" do
    // not.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

QStringList tableColumns(const QSqlDatabase &database, const QString &table)
{
    QStringList columns;
    QSqlQuery query(database);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1);").arg(quotedIdentifier(table))))
        return columns;
    const int nameField = query.record().indexOf(QStringLiteral("name"));
    if (nameField < 0)
        return columns;
    while (query.next())
        columns.append(query.value(nameField).toString());
    return columns;
}

sqlite3 *sqliteHandle(const QSqlDatabase &database)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    // The type name is checked before the cast below reads the variant's raw data as a pointer.
    // The handle still belongs to the connection, so callers must not close it.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool insideTransaction(const QSqlDatabase &database)
{
    sqlite3 *native = sqliteHandle(database);
    // Autocommit is off exactly while a transaction is open. Without a handle the answer is false.
    return native && !sqlite3_get_autocommit(native);
}

namespace {

QSqlError run(const QSqlDatabase &database, const QString &statement)
{
    QSqlQuery query(database);
    return query.exec(statement) ? QSqlError() : query.lastError();
}

} // namespace

// The savepoint name goes into the SQL unquoted, so it has to be a plain identifier.
QSqlError beginWrites(const QSqlDatabase &database, const QString &savepoint)
{
    return run(database,
               savepoint.isEmpty() ? QStringLiteral("BEGIN") : QStringLiteral("SAVEPOINT %1;").arg(savepoint));
}

// Releasing a savepoint inside a caller's transaction stores nothing for good yet; that waits for
// the caller's own commit.
QSqlError commitWrites(const QSqlDatabase &database, const QString &savepoint)
{
    return run(database, savepoint.isEmpty() ? QStringLiteral("COMMIT")
                                             : QStringLiteral("RELEASE SAVEPOINT %1;").arg(savepoint));
}

QSqlError undoWrites(const QSqlDatabase &database, const QString &savepoint)
{
    if (!insideTransaction(database))
        return QSqlError();
    if (savepoint.isEmpty())
        return run(database, QStringLiteral("ROLLBACK"));
    const QSqlError undone = run(database, QStringLiteral("ROLLBACK TO SAVEPOINT %1;").arg(savepoint));
    // ROLLBACK TO undoes the changes but keeps the savepoint, so it is released as well; one that
    // had begun the transaction would otherwise leave it open.
    return undone.isValid() ? undone : run(database, QStringLiteral("RELEASE SAVEPOINT %1;").arg(savepoint));
}

} // namespace Sql
