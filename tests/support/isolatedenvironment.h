#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// Gives a test its own TMPDIR, HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME and XDG_RUNTIME_DIR in one fresh temporary folder, so that
// tests running side by side never share the single-instance guard (its
// socket and key file lie in the runtime folder), settings, log files or the
// working project. Child processes started while it lives inherit it.
//
// Make it before anything reads those places: before the application object
// in a test's main(), or as a member of the test object made in init(). Qt
// reads these variables at each use, except QSettings, which reads its
// folders once per process: the fixture also points QSettings (INI and
// native format, user scope) at its config folder.
//
// Under the root: "tmp", "home", "home/.local/share", "home/.config",
// "home/.cache", "runtime" (owner only). The runtime folder holds the
// program's socket, whose path may have at most 107 bytes: where the root's
// path leaves too little room, or a folder above the root is closed to other
// users (whom the instance guard's tests give homes in shortFolder()), it
// lies in a second temporary folder in the system's temporary folder
// (shortFolder). The variables are restored and the folders removed on
// destruction.
class IsolatedEnvironment
{
public:
    // Who must reach the environment's folders. OtherUsers: a test hands
    // the root to another user id (OtherUser::handOver) for a child that
    // must feel file permissions. The root then lies in the system's
    // temporary folder (/tmp), whatever TMPDIR is: a private TMPDIR (mode
    // 0700, as mktemp -d and per-user temporary folders make it) would keep
    // that user out, and below a long one the runtime folder would lie in a
    // second folder, not below the root that is handed over.
    enum class Reach { ThisUser, OtherUsers };

    explicit IsolatedEnvironment(Reach reach = Reach::ThisUser);
    ~IsolatedEnvironment();
    IsolatedEnvironment(const IsolatedEnvironment &) = delete;
    IsolatedEnvironment &operator=(const IsolatedEnvironment &) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString root() const { return m_root.path(); }
    QString tmp() const;
    // The root, or where its path is too long for sockets a few levels
    // below it or other users cannot pass the folders above it, a short
    // folder of this environment in the system's temporary folder;
    // "runtime" lies in it.
    QString shortFolder() const;
    QString runtime() const;
    QString home() const;
    QString dataHome() const;
    QString configHome() const;

    // The application's local data location as the program computes it
    // ("TELV"/"Sorvane" below XDG_DATA_HOME), where logs and the working
    // project lie.
    QString appLocalData() const;

private:
    void set(const char *name, const QString &value);

    QTemporaryDir m_root;
    std::unique_ptr<QTemporaryDir> m_shortRoot; // only where the root's path is too long
    QList<QPair<QByteArray, QByteArray>> m_saved; // name, value ("unset" kept as null)
};
