#pragma once

#include <QString>

class QSqlDatabase;
class QSqlError;
struct sqlite3;

// Table and column names that go into SQL text. Values are always bound;
// names cannot be, so they are checked and quoted instead.
namespace Sql {

// Letters, digits and underscores, not starting with a digit.
bool isPlainIdentifier(const QString &name);

// The name in backticks, inner backticks doubled, so that it can only ever
// name a table or column. Not double quotes: SQLite reads a double-quoted
// name that matches no column as a text literal, so a missing column would
// read as its own name instead of failing.
QString quotedIdentifier(const QString &name);

// Column names of the table in declaration order, read with PRAGMA
// table_info; empty when the table does not exist or the query fails.
QStringList tableColumns(const QSqlDatabase &database, const QString &table);

// The SQLite handle behind a connection of Qt's QSQLITE driver; null for
// another driver or a connection without one.
sqlite3 *sqliteHandle(const QSqlDatabase &database);

// Whether the SQLite connection is inside a transaction: one begun by a
// caller, or one that SQLite has not rolled back by itself after a full
// disk or an I/O error.
bool insideTransaction(const QSqlDatabase &database);

// Writes that are stored together or not at all: a transaction of their
// own when `savepoint` is empty, else the savepoint of that name (inside
// the caller's transaction, or beginning one). Each returns the error of
// the statement that failed; invalid on success.
QSqlError beginWrites(const QSqlDatabase &database, const QString &savepoint = QString());
QSqlError commitWrites(const QSqlDatabase &database, const QString &savepoint = QString());
// Undoes what the writes stored. There is nothing left to undo when SQLite
// has rolled the transaction back by itself, as it does after a full disk
// or an I/O error.
QSqlError undoWrites(const QSqlDatabase &database, const QString &savepoint = QString());

} // namespace Sql
