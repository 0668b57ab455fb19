#pragma once

#include <QString>

#include <sys/types.h>

class QByteArray;

// A new file that replaces its destination in one rename once it is
// complete, for every file the program writes whole over what the user
// chose (project saves, device-definition exports, user preset files): the
// destination is never half-written, and a write that fails leaves it as it
// was. The file stands beside the destination, named as
// ProjectFiles::saveCopyTemplate() says, and stays locked while it is
// written; what writes of the same destination left when they were cut short
// (the program killed, the machine off) goes when the next one opens, and
// never a file that a running write (of any process) still holds.
class ReplacementFile
{
public:
    // The destination as ProjectFiles::destinationFile() resolves it: a link
    // to a file is written through.
    explicit ReplacementFile(const QString &destination);
    // Removes the file unless it replaced the destination.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Removes the leftovers of interrupted writes of the destination, then
    // makes the file: empty, locked, open for reading and writing, with the
    // permissions of the destination when it exists, else those of a new
    // file made with the mode (the user's umask applies). False (with
    // errorString()) when the file cannot be made.
    bool open(mode_t newFileMode);

    // The path of the file; others (SQLite) may open and write it.
    const QString &fileName() const { return m_fileName; }
    QString errorString() const { return m_error; }

    // Appends all of the bytes; false on any error (a full disk).
    bool write(const QByteArray &bytes);

    // Flushes the file to the disk and renames it over the destination.
    // False when either fails; the destination is then as it was and the
    // file goes with this object.
    bool commit();

private:
    void fail(int error, const QString &what);

    QString m_destination;
    QString m_fileName;
    QString m_error;
    int m_fd = -1;
    bool m_committed = false;
};
