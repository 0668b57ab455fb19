#pragma once

// A child of a test on a file system of its own, with little or no room
// left: what a full disk does to the program and its files.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

// A child on a file system of its own: a tmpfs of 64 KiB mounted over
// `folder` in a mount namespace of the child alone (nothing stays mounted
// when it ends, and what it wrote there goes with it), filled up to
// `freeKiB` left. The command goes before the program's; once the program
// ended it lists the files the program left on that file system (folders
// aside), one "left: <path relative to folder>" line each on standard
// output, and ends with the program's exit code.
namespace SmallDisk {

inline QStringList wrapper(const QString &folder, int freeKiB)
{
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=64k sorvane-test \"$SMALL_DISK\" || exit 125\n"
        "head -c $(( (64 - %1) * 1024 )) /dev/zero > \"$SMALL_DISK/.fill\" || exit 125\n"
        "\"$@\"\n"
        "code=$?\n"
        "(cd \"$SMALL_DISK\" && find . -mindepth 1 ! -type d ! -name .fill | sed 's|^\\./|left: |')\n"
        "exit $code\n").arg(freeKiB);
    return {QStringLiteral("/usr/bin/env"), QStringLiteral("SMALL_DISK=") + folder, QStringLiteral("unshare"),
            QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script,
            QStringLiteral("small-disk")};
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

// The "left:" lines of a wrapper's output.
inline QStringList leftOn(const QString &standardOutput)
{
    QStringList left;
    for (const QString &line : standardOutput.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("left: ")))
            left << line.mid(6);
    }
    return left;
}

} // namespace SmallDisk
