/*
 * Builds a temporary folder of flashing tools at construction, so that a complete flash can run
 * without hardware: the system's srec_cat makes the image and a shell script stands in for
 * flashrom. The object and the script meet only through files in that folder: the script waits for
 * the one release() creates, then copies the image into the one flashContent() reads. A layout
 * step that fails leaves the object invalid.
 */
#include "simulatedflashmodule.h"

#include "presetmanager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// The script spells out this name and the next one itself, so a change here must be made there
// too.
const QString releaseFileName = QStringLiteral("release");
const QString flashChipFileName = QStringLiteral("module.flash");

// flashrom's place: the image is the last argument (after "-w"). It reports
// as flashrom does, in the same steps, so that the log box shows what a
// user sees; the chip's size is the image's.
const char flashromStandIn[] = R"(#!/bin/sh
folder=$(dirname "$0")
image=
for argument in "$@"; do
    image=$argument
done
echo "flashrom stand-in on a simulated DSP module"
if [ ! -r "$image" ]; then
    echo "Error: cannot read the image \"$image\"."
    exit 1
fi
echo "Found simulated flash chip \"SIM25Q\" ($(( $(wc -c < "$image") / 1024 )) kB, SPI)."
echo "Reading old flash chip contents... done."
echo "Erasing and writing flash chip..."
waited=0
while [ ! -e "$folder/release" ] && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
done
if ! cp "$image" "$folder/module.flash"; then
    echo "Erase/write FAILED."
    exit 2
fi
echo "Erase/write done."
if cmp -s "$image" "$folder/module.flash"; then
    echo "Verifying flash... VERIFIED."
    exit 0
fi
echo "Verifying flash... FAILED."
exit 3
)";

} // namespace

SimulatedFlashModule::SimulatedFlashModule()
{
    m_valid = m_folder.isValid() && layOut();
}

bool SimulatedFlashModule::layOut()
{
    const QString srecCat = QStandardPaths::findExecutable(QStringLiteral("srec_cat"));
    if (srecCat.isEmpty()) {
        qWarning() << "No srec_cat on the search path: the simulated module's flashing will fail.";
        return false;
    }
    if (!QFile::link(srecCat, m_folder.filePath(PresetManager::srecCatProgramName())))
        return false;
    // Loaders in Intel HEX as the image build reads them, 6 kB of text
    // each, well inside the loader's 64 kB below the presets.
    for (const char *loader : {"orv_v1.0.ldr", "wmbr_v1.0.ldr"}) {
        const QString path = m_folder.filePath(QLatin1String(loader));
        const int exitCode =
            QProcess::execute(srecCat, {QStringLiteral("-generate"), QStringLiteral("0"), QStringLiteral("0x1800"),
                                        QStringLiteral("-repeat-string"), QStringLiteral("simulated loader "),
                                        QStringLiteral("-o"), path, QStringLiteral("-intel")});
        if (exitCode != 0 || QFileInfo(path).size() == 0)
            return false;
    }
    // Both ends of a range count: 0 to 0xffff is the loader's 64 kB, and the presets take the rest
    // of 2 MB, up to 0x1fffff.
    QFile layout(m_folder.filePath(QStringLiteral("orv-layout.txt")));
    if (!layout.open(QIODevice::WriteOnly) || layout.write("00000000:0000ffff loader\n00010000:001fffff presets\n") < 0)
        return false;
    layout.close();
    QFile flashrom(m_folder.filePath(PresetManager::flashromProgramName()));
    if (!flashrom.open(QIODevice::WriteOnly) || flashrom.write(flashromStandIn) < 0)
        return false;
    // Closed before it is run: the buffered text must be in the file, and Linux refuses to execute
    // a file still open for writing.
    flashrom.close();
    return flashrom.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void SimulatedFlashModule::release()
{
    // An empty file is enough, as the script only tests that it exists. It stays in the folder, so
    // later writes are not held open. Without it the script still copies the image, after 300
    // waits of 0.1 s.
    QFile file(m_folder.filePath(releaseFileName));
    if (!file.open(QIODevice::WriteOnly))
        qWarning() << "The simulated module cannot be released:" << file.errorString();
}

QByteArray SimulatedFlashModule::flashContent() const
{
    QFile file(m_folder.filePath(flashChipFileName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
