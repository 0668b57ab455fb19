// Writes the designer's default presets into a folder:
//   sorvane_default_presets <folder>
// Run it on this folder after a device description changed, and commit the
// files it wrote.

#include "defaultpresets.h"
#include "orvdeviceconfigrepo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (app.arguments().size() != 2) {
        err << "usage: sorvane_default_presets <folder>\n";
        return 2;
    }
    const QDir folder(app.arguments().at(1));
    const ORVDeviceConfigRepo registry(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                       QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                       QStringLiteral(":/vmconfig"));
    for (int kind = 0; kind < DefaultPresets::Count; ++kind) {
        const auto k = DefaultPresets::Kind(kind);
        const QByteArray xml = DefaultPresets::generate(registry, k);
        QFile file(folder.filePath(DefaultPresets::fileName(k)));
        if (xml.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(xml) != xml.size()) {
            err << "cannot write " << file.fileName() << "\n";
            return 1;
        }
    }
    return 0;
}
