/*
 * Leads an export from the save dialog to the finished file. run() settles the path first and
 * leaves the rest to a continuation of the preset manager's write, so that the export reads the
 * stored preset with the latest edits in it. The continuation takes a copy of that preset, hands
 * it to the exporter and shows the reason when no file results.
 */
#include "vt3fileexport.h"

#include "devicepreset.h"
#include "plaintextprompt.h"
#include "presetmanager.h"
#include "prompter.h"
#include "vt3firxmlexport.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <QtDebug>

#include <memory>

const QString Vt3FileExport::pathSettingsKey = QStringLiteral("vt3XmlExportPath");

QString Vt3FileExport::lastPath()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QSettings().value(pathSettingsKey, documents).toString();
}

QString Vt3FileExport::askForFile(QWidget *parent)
{
    const QString fileName =
        Prompter::current().saveFileName(parent, tr("Export vt3 XML..."), lastPath(), tr("VT3 FIR XML (*.xml)"));
    if (fileName.isEmpty())
        return QString();
    // Made absolute before it is stored, so the setting does not depend on the working directory
    // of a later start.
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // Kept also when the export fails, so that the next dialog starts there.
    QSettings().setValue(pathSettingsKey, path);
    return path;
}

bool Vt3FileExport::exportStoredWorkingPreset(const Vt3FirXmlExport &exporter, const PresetManager &presetManager,
                                              const QString &path, bool encrypt, QWidget *parent)
{
    const QString title = tr("VT3 FIR Export");
    const int row = presetManager.workingPresetAddr().row;
    // A negative row means that there is no working preset; the copy is then not asked for, and
    // both cases end in the same message below.
    const std::unique_ptr<DevicePreset> stored = row < 0 ? nullptr : presetManager.presetCopy(row, true);
    if (!stored) {
        qWarning() << "VT3 FIR export without a stored working preset; row" << row;
        Prompter::current().critical(parent, title, tr("There is no working preset to export."));
        return false;
    }
    QString error;
    if (exporter.exportPresetToVt3Xml(stored.get(), path, encrypt, &error))
        return true;
    // The reason may name the file, which may hold anything, markup included.
    askPlainText(parent, QMessageBox::Critical, title, error);
    return false;
}

void Vt3FileExport::run(const Vt3FirXmlExport &exporter, PresetManager *presetManager, bool encrypt,
                        bool skipDevicePresets, QWidget *parent)
{
    const QString path = askForFile(parent);
    if (path.isEmpty())
        return;
    // The continuation may run after the caller has returned, so it holds guarded pointers. A
    // parent that has gone becomes null and the boxes open without one; a manager that has gone
    // ends the export silently.
    const QPointer<QWidget> dialogParent(parent);
    const QPointer<PresetManager> manager(presetManager);
    presetManager->writeWorkingPresetChangesToDb([exporter, manager, path, encrypt, skipDevicePresets, dialogParent] {
        if (!manager)
            return;
        // Tested here and not before the write, because the working preset may have changed by the
        // time the continuation runs.
        if (skipDevicePresets && manager->workingPresetAddr().device) {
            qDebug() << "The working preset is a device's preset; no VT3 FIR export to" << path;
            return;
        }
        exportStoredWorkingPreset(exporter, *manager, path, encrypt, dialogParent.data());
    });
}
