#pragma once

#include <QString>

class QSqlDatabase;
struct sqlite3;

// File handling of project saves and device-definition exports: outside
// files are read through read-only SQLite URIs, and a finished file replaces
// its destination in one rename, so that a destination is never left
// half-written.
namespace ProjectFiles {

// "file:" URI of the path (absolute, percent-encoded) with "mode=ro": SQLite
// opens it read-only, never creates it and never rolls back a journal in it.
// Only connections opened with "QSQLITE_OPEN_URI" read it as a URI.
QString readOnlyUri(const QString &path);

// Whether the connection reads file names as URIs.
bool readsUris(const QSqlDatabase &database);

// The file that a write to the path replaces: the target of a symbolic link
// to an existing file, else the path itself.
QString destinationFile(const QString &path);

// The first name of path + "~", path + "~1", path + "~2", ... that names
// nothing (no file, folder or link).
QString firstFreeTildeName(const QString &path);

// Flushes the finished file to the disk and renames it over the destination
// in one step. False (with a critical log) when either fails; the
// destination is then as it was.
bool replaceFile(const QString &finishedFile, const QString &destination);

// The SQLite handle behind a connection of Qt's QSQLITE driver, or null
// (with the critical logs of a failed save).
sqlite3 *nativeHandle(const QSqlDatabase &database);

} // namespace ProjectFiles
