#include "isolatedenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <paths.h>
#include <sys/stat.h>

namespace {

// Room below shortFolder() for the program's socket (a 44-character name)
// two short folders down, within the 107 bytes of a socket's path.
constexpr int socketRoom = 72;

bool leavesRoomForSockets(const QString &folder)
{
    return QFile::encodeName(folder).size() + socketRoom <= 107;
}

// Whether users other than this one may pass through the folder and every
// folder above it.
bool othersCanPass(const QString &folder)
{
    for (QDir dir(folder);; ) {
        struct stat status = {};
        if (::stat(QFile::encodeName(dir.absolutePath()).constData(), &status) != 0 || !(status.st_mode & S_IXOTH))
            return false;
        if (dir.isRoot() || !dir.cdUp())
            return true;
    }
}

QString systemTemporaryFolder()
{
    return QDir::cleanPath(QStringLiteral(_PATH_TMP));
}

} // namespace

IsolatedEnvironment::IsolatedEnvironment(Reach reach)
    : m_root((reach == Reach::OtherUsers ? systemTemporaryFolder() : QDir::tempPath())
             + QStringLiteral("/sorvane-test-XXXXXX"))
{
    if (!m_root.isValid())
        qFatal("IsolatedEnvironment: cannot make a temporary folder: %s", qPrintable(m_root.errorString()));
    // Below a long temporary folder the runtime folder goes to the system's
    // temporary folder, where the program's socket still fits; so it does
    // below a private one, where the instance guard's tests give other
    // users their homes.
    if (!leavesRoomForSockets(root()) || !othersCanPass(QFileInfo(root()).absolutePath())) {
        m_shortRoot = std::make_unique<QTemporaryDir>(systemTemporaryFolder() + QStringLiteral("/sorvane-test-XXXXXX"));
        if (!m_shortRoot->isValid())
            qFatal("IsolatedEnvironment: cannot make a temporary folder: %s",
                   qPrintable(m_shortRoot->errorString()));
    }
    for (const QString &dir : {tmp(), dataHome(), configHome(), QString(home() + QStringLiteral("/.cache"))}) {
        if (!QDir().mkpath(dir))
            qFatal("IsolatedEnvironment: cannot make %s", qPrintable(dir));
    }
    set("HOME", home());
    set("TMPDIR", tmp());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CONFIG_HOME", configHome());
    set("XDG_CACHE_HOME", home() + QStringLiteral("/.cache"));
    // Qt insists on a private runtime folder and warns about any other.
    const QString runtime = this->runtime();
    if (!QDir().mkpath(runtime)
        || !QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        qFatal("IsolatedEnvironment: cannot make %s", qPrintable(runtime));
    set("XDG_RUNTIME_DIR", runtime);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
}

IsolatedEnvironment::~IsolatedEnvironment()
{
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
    const QString configLocation = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configLocation);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configLocation);
}

QString IsolatedEnvironment::tmp() const
{
    return root() + QStringLiteral("/tmp");
}

QString IsolatedEnvironment::shortFolder() const
{
    return m_shortRoot ? m_shortRoot->path() : root();
}

QString IsolatedEnvironment::runtime() const
{
    return shortFolder() + QStringLiteral("/runtime");
}

QString IsolatedEnvironment::home() const
{
    return root() + QStringLiteral("/home");
}

QString IsolatedEnvironment::dataHome() const
{
    return home() + QStringLiteral("/.local/share");
}

QString IsolatedEnvironment::configHome() const
{
    return home() + QStringLiteral("/.config");
}

QString IsolatedEnvironment::appLocalData() const
{
    return dataHome() + QStringLiteral("/TELV/Sorvane");
}

void IsolatedEnvironment::set(const char *name, const QString &value)
{
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, QFile::encodeName(value));
}
