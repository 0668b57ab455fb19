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

// Flushes the finished file to the disk and renames it over the destination
// in one step. False (with a critical log) when either fails; the
// destination is then as it was.
bool replaceFile(const QString &finishedFile, const QString &destination);

// A save or an export (ReplacementFile) writes its new file beside the
// destination under the name "." + file name + ".saving-" + six letters or
// digits; SQLite's journal of it adds "-journal". The pattern, with the six
// places as "XXXXXX":
QString saveCopyTemplate(const QString &destination);

// Locks the open new file of a running save or export (held until the file
// is closed), so that no other one takes it for the leftover of one that was
// cut short. On failure errno tells why (EWOULDBLOCK: another holds it).
bool lockSaveCopy(int fileDescriptor);

// Removes the files, and their journals, that saves and exports of the
// destination left when they were cut short (the program killed, the
// machine off): those of the pattern above that no running one holds
// locked. Nothing else is ever touched. The number of files removed.
int removeInterruptedSaves(const QString &destination);

// The SQLite handle behind a connection of Qt's QSQLITE driver, or null
// (with the critical logs of a failed save).
sqlite3 *nativeHandle(const QSqlDatabase &database);

} // namespace ProjectFiles
