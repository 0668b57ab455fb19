/*
 * Points HOME, the XDG folders and QSettings into a temporary folder for the object's lifetime and
 * puts them back afterwards. The constructor makes the folders before it changes a variable, so a
 * failure there leaves nothing to undo; set() records each old value for the destructor.
 */
#include "screenshothome.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

ScreenshotHome::ScreenshotHome()
    : m_root(QDir::tempPath() + QStringLiteral("/sorvane-screenshot-home-XXXXXX"))
{
    if (!m_root.isValid()) {
        m_error = m_root.errorString();
        return;
    }
    const QString home = m_root.path();
    const QString config = home + QStringLiteral("/.config");
    const QString data = home + QStringLiteral("/.local/share");
    const QString cache = home + QStringLiteral("/.cache");
    for (const QString &folder : {config, data, cache}) {
        if (!QDir().mkpath(folder)) {
            m_error = QStringLiteral("cannot make %1").arg(QDir::toNativeSeparators(folder));
            return;
        }
    }
    set("HOME", home);
    set("XDG_CONFIG_HOME", config);
    set("XDG_DATA_HOME", data);
    set("XDG_CACHE_HOME", cache);
    // The toolkit's own settings (the file dialogs' history) are of the
    // native format.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
    m_valid = true;
}

ScreenshotHome::~ScreenshotHome()
{
    if (!m_valid)
        return;
    // Backwards, so that a variable set twice would end at its oldest saved value.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second.isNull())
            qunsetenv(it->first.constData());
        else
            qputenv(it->first.constData(), it->second);
    }
    // Asked only once the variables are back, since this location follows them; earlier it would
    // name the temporary folder.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
}

void ScreenshotHome::set(const char *name, const QString &value)
{
    // The check keeps a variable that was set but empty apart from one that was not set.
    m_saved.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
    qputenv(name, QFile::encodeName(value));
}
