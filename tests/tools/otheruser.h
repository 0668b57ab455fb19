#pragma once

// Runs a child of the test under another user id, for what only shows
// between two users (two instances of the program side by side) or where
// file permissions must hold (for root they do not). The switch is made by
// setpriv (util-linux) for that child alone; no account is made: the ids are
// ones that no account or group of this machine uses.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OtherUser {

inline QString setprivPath()
{
    for (const char *candidate : {"/usr/bin/setpriv", "/bin/setpriv"}) {
        if (QFileInfo(QString::fromLatin1(candidate)).isExecutable())
            return QString::fromLatin1(candidate);
    }
    return QString();
}

// Why children cannot run under other user ids here; empty when they can.
inline QString unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("the suite does not run as root, so it cannot switch a child to another user id");
    if (setprivPath().isEmpty())
        return QStringLiteral("setpriv (util-linux) is not installed");
    return QString();
}

// count ids, each free both as a user id and as a group id; every call
// gives the same ones, so use them for the children of one test at a time.
inline QList<uint> unusedIds(int count)
{
    QList<uint> ids;
    for (uint id = 64000; id < 65500 && ids.size() < count; ++id) {
        if (::getpwuid(id) == nullptr && ::getgrgid(id) == nullptr)
            ids.append(id);
    }
    return ids;
}

// The arguments of setpriv that run program as uid, with the group of the
// same number and no supplementary groups; the environment stays as the
// process is given it.
inline QStringList commandAs(uint uid, const QString &program, const QStringList &arguments)
{
    return QStringList{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
           + arguments;
}

inline void startAs(QProcess &process, uint uid, const QString &program, const QStringList &arguments)
{
    process.start(setprivPath(), commandAs(uid, program, arguments));
}

// Makes uid the owner of path and of everything below it.
inline bool giveTo(const QString &path, uint uid)
{
    bool ok = ::chown(QFile::encodeName(path).constData(), uid, uid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, uid) == 0 && ok;
    return ok;
}

// Whether uid passes the check of test(1) (`-x` runs, `-w` writes) on the
// path: every folder on the way must be open to others (a checkout below a
// private home, a private TMPDIR is not). Empty when it does.
inline QString cannotReach(uint uid, const QString &path, const QString &check = QStringLiteral("-w"))
{
    QProcess probe;
    startAs(probe, uid, QStringLiteral("/usr/bin/test"), {check, path});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("setpriv did not run: %1").arg(probe.errorString());
    if (probe.exitCode() != 0)
        return QStringLiteral("user id %1 cannot reach %2 (a folder on the way is closed to others)")
            .arg(uid)
            .arg(path);
    return QString();
}

// Whether uid can run program. Empty when it can.
inline QString cannotRun(uint uid, const QString &program)
{
    return cannotReach(uid, program, QStringLiteral("-x"));
}

// A user id that no account uses and that can run `program` (the test's
// child). Empty with *uid set, or why there is none here (the case is then
// skipped).
inline QString choose(const QString &program, uint *uid)
{
    const QString reason = unavailableReason();
    if (!reason.isEmpty())
        return reason;
    *uid = unusedIds(1).value(0);
    return cannotRun(*uid, program);
}

// Hands the folder and everything below it to a user id that no account
// uses, one that can run `program` (the test's child) and reach the folder
// (make it with IsolatedEnvironment::Reach::OtherUsers). Empty with *uid
// set, or why this cannot be here (the case is then skipped).
inline QString handOver(const QString &folder, const QString &program, uint *uid)
{
    const QString reason = choose(program, uid);
    if (!reason.isEmpty())
        return reason;
    if (!giveTo(folder, *uid))
        return QStringLiteral("%1 cannot be given to user id %2").arg(folder).arg(*uid);
    return cannotReach(*uid, folder);
}

} // namespace OtherUser
