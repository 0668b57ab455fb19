#pragma once

#include <QString>

// An SQLite VFS over the system's default one that gathers each file's
// writes to consecutive offsets and hands them to the system in one call.
//
// SQLite writes a rollback journal three calls per page (page number, page,
// checksum) and a commit one call per page: a project open replaces some
// 4 000 pages of a 16 MB project, some 17 000 system calls that cost the
// GUI thread more than the bytes they carry. Everything else passes
// through: a pending run reaches the file before any read, size, sync,
// truncation, lock change, file control or close of that file, so that
// what SQLite syncs, reads or leaves to other connections is what it wrote,
// and a file holds its bytes in the same order of syncs as without the
// layer (the journal is synced before any page of the database is written,
// as before).
//
// A run that the system refuses (a full disk) is never dropped: it waits
// and is tried again by every later call, reads and sizes see it, and a
// sync (or the sync file control, where SQLite does not sync) tells the
// failure, as do writes into it that cannot wait. SQLite thus reports the
// disk's own reason, never a malformed file, and rolls back as it would
// over the system's own layer.
//
// Connections ask for it by URI ("?vfs=" with name()); files keep the
// format they have.
namespace WriteBatchingVfs {

// Registers the VFS once (not as the default); empty when SQLite has no
// default VFS to build on.
QString name();

// The URI of the file at `path` opened through the VFS (the path absolute,
// percent-encoded); the plain path when the VFS is missing.
QString uri(const QString &path);

} // namespace WriteBatchingVfs
