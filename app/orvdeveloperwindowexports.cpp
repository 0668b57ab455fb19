// The designer window's exports and flashing: the simulated curves as .spk
// files, the working preset as binary image or preset XML, the project as
// flash image, and the flashing of a DSP module without USB connector. The
// window only asks for the file and remembers where it went; the work is
// the preset manager's and the curve writer's.

#include "orvdeveloperwindow.h"

#include "curvewriter.h"
#include "flashlogbox.h"
#include "plaintextprompt.h"
#include "presetmanager.h"
#include "prompter.h"
#include "zevexception.h"

#include <QDebug>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString spkExportPathKey = QStringLiteral("spkExportPath");
const QString binaryPathKey = QStringLiteral("binaryPath");

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

CurveWriter *OrvDeveloperWindow::curveWriter()
{
    if (!m_curveWriter)
        m_curveWriter = new CurveWriter(m_presetManager->routingSimulation(), this);
    return m_curveWriter;
}

void OrvDeveloperWindow::saveCurves()
{
    QSettings settings;
    const QString start = settings.value(spkExportPathKey, documentsFolder()).toString();
    QString shownFolder;
    const QString path =
        Prompter::current().saveFileName(this, tr("Export Curves as spks"), start, QString(), &shownFolder);
    // Kept also when cancelled: the next export starts where the user was.
    if (!shownFolder.isEmpty())
        settings.setValue(spkExportPathKey, shownFolder);
    if (path.isEmpty())
        return;

    qDebug() << "Saving curves to" << path << "...";
    curveWriter()->saveCurves(
        path, [] { qDebug() << "Curve export successful."; },
        [](const QString &message) { qWarning() << "Curve export failed:" << message; });
}

void OrvDeveloperWindow::exportPresetToBinary()
{
    // The proposed name has no folder: the dialog starts in the current one.
    const QString path = Prompter::current().saveFileName(this, tr("Export preset as binary"),
                                                          QStringLiteral("orv-testfile.bin"),
                                                          tr("bin-Presets (*.bin)"));
    if (path.isEmpty())
        return;
    if (!m_presetManager->exportWorkingPresetToBinary(path))
        qWarning() << "Failed to export the working preset to" << path;
}

void OrvDeveloperWindow::exportPresetToXml()
{
    const QString path = Prompter::current().saveFileName(this, tr("Export preset as xml"),
                                                          QStringLiteral("orv-preset.xml"),
                                                          tr("xml-Presets (*.xml)"));
    if (path.isEmpty())
        return;
    // A slot must not let the exception of an unwritable file into the
    // event loop, which would end the program.
    try {
        m_presetManager->exportWorkingPresetToXml(path);
    } catch (const PresetSaveFailed &failure) {
        qWarning() << "Failed to export the working preset:" << failure.message();
    }
}

void OrvDeveloperWindow::exportProjectToBinary()
{
    QSettings settings;
    const QString start = settings.value(binaryPathKey, documentsFolder()).toString();
    const QString path = Prompter::current().saveFileName(this, tr("Export Project to Binary"), start,
                                                          tr("Binary flash files (*.flash)"));
    if (path.isEmpty())
        return;

    // The export may wait for the working preset's pending write.
    const QPointer<OrvDeveloperWindow> window(this);
    PresetManager *manager = m_presetManager;
    m_presetManager->exportBinaryProject(
        path,
        [path] {
            qDebug() << "Exported Project as" << path;
            QSettings().setValue(binaryPathKey, path);
        },
        [window, manager, path] {
            qWarning() << "Failed to export project" << path;
            QString text = tr("Sorry, but the selected project file \"%1\" could not be written.").arg(path);
            // The chosen file is often not at fault (srec_cat missing, say):
            // the cause follows as a sentence of its own.
            const QString cause = manager->lastImageBuildFailure();
            if (!cause.isEmpty())
                text += QLatin1Char(' ') + cause + (cause.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral("."));
            // Plain text: a file name may hold anything, markup included.
            askPlainText(window, QMessageBox::Critical, tr("Error saving project"), text);
        });
}

void OrvDeveloperWindow::flashProject()
{
    QPointer<FlashLogBox> box = new FlashLogBox(m_presetManager, this);
    box->exec();
    delete box;
}
