#pragma once

#include <QString>

class QSqlDatabase;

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

// Whether the SQLite connection is inside a transaction: one begun by a
// caller, or one that SQLite has not rolled back by itself after a full
// disk or an I/O error.
bool insideTransaction(const QSqlDatabase &database);

} // namespace Sql
