/*
 * Builds an icon from two images of the same name, one from the scheme's normal folder and one
 * from its disabled folder.
 */
#include "monochromeicon.h"

#include "widgetresources.h"

namespace {

struct SchemeFolders
{
    QLatin1String normal;
    QLatin1String disabled;
};

// Not constexpr: QLatin1String's length comes from strlen, which only some
// compilers evaluate at compile time.
const SchemeFolders schemes[] = {
    {QLatin1String("2b1803"), QLatin1String("000000")},
    {QLatin1String("ffffff"), QLatin1String("808080")},
};

QString iconPath(QLatin1String colour, const QString &name)
{
    return QStringLiteral("://resources/mono/col-%1/%2.png").arg(colour, name);
}

} // namespace

QIcon monochromeIcon(const QString &name, int scheme)
{
    Q_ASSERT(scheme == 0 || scheme == 1);
    // Must run before the first path is used, since the images are found only in registered
    // resources.
    initWidgetResources();
    // Without assertions, a scheme other than 0 ends at the second entry, never outside the array.
    const SchemeFolders &folders = schemes[scheme == 0 ? 0 : 1];
    QIcon icon(iconPath(folders.normal, name));
    icon.addFile(iconPath(folders.disabled, name), QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}
