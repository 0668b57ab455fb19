#pragma once

#include <QCoreApplication>
#include <QString>

class PresetManager;
class QWidget;
class Vt3FirXmlExport;

// The user's side of a VT3 FIR export, shared by the designer's VT3 panel
// and the developer tools: the save dialog that starts at the last file
// written by either (setting "vt3XmlExportPath", default the documents
// folder), and the export of the working preset as the project stores it,
// which runs once the preset manager has written the working preset's
// pending changes. Refusals and write failures are told in a critical box;
// nothing is thrown. Dialogs and boxes go through Prompter. GUI thread only.
class Vt3FileExport
{
    Q_DECLARE_TR_FUNCTIONS(Vt3FileExport)

public:
    // Settings key (INI settings of the application) of the last file's full path.
    static const QString pathSettingsKey;

    // Where the dialog starts: the stored path, else the documents folder.
    static QString lastPath();

    // Asks for the file ("Export vt3 XML...", over parent) and stores its
    // full path; empty, with the setting unchanged, when cancelled.
    static QString askForFile(QWidget *parent);

    // The export of the stored working preset into path: a copy of the
    // preset at the working row of the project's list, with the list's name.
    // Tells the user (over parent, which may be gone by then) when the
    // project has no working preset, the preset cannot be exported, or the
    // file cannot be written. True when the file was written.
    static bool exportStoredWorkingPreset(const Vt3FirXmlExport &exporter, const PresetManager &presetManager,
                                          const QString &path, bool encrypt, QWidget *parent);

    // askForFile, then exportStoredWorkingPreset as a continuation of the
    // pending write of the working preset (it may run later, when FIR
    // designs are still running). With skipDevicePresets nothing is
    // exported while the working preset stands for a device's preset. The
    // continuation holds a copy of the (stateless) exporter, so only the
    // preset manager must outlive the write; the parent may go meanwhile.
    static void run(const Vt3FirXmlExport &exporter, PresetManager *presetManager, bool encrypt,
                    bool skipDevicePresets, QWidget *parent);
};
