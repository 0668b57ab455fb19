#pragma once

// A child of a test on a file system of its own, with little or no room
// left: what a full disk does to the program and its files.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// A child on a file system of its own: a tmpfs mounted over `folder` in a
// mount namespace of the child alone (nothing stays mounted when it ends,
// and what it wrote there goes with it), filled up to `freeKiB` left. The
// command goes before the program's; once the program ended it lists the
// files the program left on that file system, one "left: <path relative to
// folder>" line each on standard output, then the folders there, one "left
// folder: <path relative to folder>" line each, and ends with the program's
// exit code, or 125 when the disk could not be made as asked.
namespace SmallDisk {

namespace Internal {

// The folder's content is carried onto the disk and, once the program
// ended, out to the result folder when one is named.
inline QStringList wrapper(const QString &folder, int freeKiB, int sizeKiB, const QString &resultFolder)
{
    // The content is stashed before the mount hides it. The room is
    // counted after it is back: the disk's blocks, not the files' bytes.
    const QString script = QStringLiteral(
        "stash=\n"
        "if [ -n \"$SMALL_DISK_RESULT\" ]; then\n"
        "  stash=$(mktemp -d) && cp -a \"$SMALL_DISK/.\" \"$stash/\" || exit 125\n"
        "fi\n"
        "mount -t tmpfs -o size=%2k sorvane-test \"$SMALL_DISK\" || exit 125\n"
        "if [ -n \"$stash\" ]; then\n"
        "  cp -a \"$stash/.\" \"$SMALL_DISK/\" && rm -rf \"$stash\" || exit 125\n"
        "fi\n"
        "fill=$(( $(stat -f -c '%a * %S' \"$SMALL_DISK\") - %1 * 1024 ))\n"
        "[ \"$fill\" -ge 0 ] && head -c \"$fill\" /dev/zero > \"$SMALL_DISK/.fill\" || exit 125\n"
        "\"$@\"\n"
        "code=$?\n"
        "(cd \"$SMALL_DISK\" && find . -mindepth 1 ! -type d ! -name .fill | sed 's|^\\./|left: |')\n"
        "(cd \"$SMALL_DISK\" && find . -mindepth 1 -type d | sed 's|^\\./|left folder: |')\n"
        "if [ -n \"$SMALL_DISK_RESULT\" ]; then\n"
        "  mkdir -p \"$SMALL_DISK_RESULT\" && find \"$SMALL_DISK\" -mindepth 1 -maxdepth 1 ! -name .fill "
        "-exec cp -a {} \"$SMALL_DISK_RESULT/\" \\; || exit 125\n"
        "fi\n"
        "exit $code\n").arg(freeKiB).arg(sizeKiB);
    return {QStringLiteral("/usr/bin/env"), QStringLiteral("SMALL_DISK=") + folder,
            QStringLiteral("SMALL_DISK_RESULT=") + resultFolder, QStringLiteral("unshare"),
            QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
            QStringLiteral("small-disk")};
}

} // namespace Internal

// An empty disk of 64 KiB.
inline QStringList wrapper(const QString &folder, int freeKiB)
{
    return Internal::wrapper(folder, freeKiB, 64, QString());
}

// A disk of sizeKiB that holds what the folder holds (owners and modes
// kept) before it is filled; once the program ended, what is on it is
// copied into resultFolder (made when missing), for the test to read: the
// disk goes with the child.
inline QStringList wrapperWithContent(const QString &folder, int freeKiB, int sizeKiB, const QString &resultFolder)
{
    return Internal::wrapper(folder, freeKiB, sizeKiB, resultFolder);
}

// Why the suite cannot mount one here (not root, no unshare); empty when it
// can.
inline QString unavailableReason()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                {QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                 QStringLiteral("mount -t tmpfs -o size=64k sorvane-test \"$0\""), QDir::tempPath()});
    if (!probe.waitForFinished(10000))
        return QStringLiteral("a small file system cannot be mounted here: %1").arg(probe.errorString());
    if (probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("a small file system cannot be mounted here: %1")
            .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed());
    return QString();
}

namespace Internal {

inline QStringList linesAfter(const QString &prefix, const QString &standardOutput)
{
    QStringList paths;
    for (const QString &line : standardOutput.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            paths << line.mid(prefix.size());
    }
    return paths;
}

} // namespace Internal

// The "left:" lines of a wrapper's output: the files.
inline QStringList leftOn(const QString &standardOutput)
{
    return Internal::linesAfter(QStringLiteral("left: "), standardOutput);
}

// The "left folder:" lines of a wrapper's output, sorted: the folders.
inline QStringList foldersLeftOn(const QString &standardOutput)
{
    QStringList folders = Internal::linesAfter(QStringLiteral("left folder: "), standardOutput);
    folders.sort();
    return folders;
}

} // namespace SmallDisk
