#pragma once

#include "deviceconfigrepo.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PresetManager;
class QAction;
class QMenu;
class QSettings;
class QWidget;

// The designer window's project files: it asks for file names, lets the
// preset manager load, save, clear and export the working project, keeps the
// current project file name and its unsaved-changes flag, offers the recently
// used projects, imports presets from another project and handles a change
// of the project's device type. Every question and error about project files
// is shown here, through the Prompter.
//
// The working project itself persists between runs in the application's data
// folder; a project file is what the user saves it into or opens from. So at
// start nothing is loaded here: readSettings() only restores which file the
// working project belongs to and whether it had unsaved changes (also when
// it belongs to no file: its work exists nowhere else). A project the
// preset manager starts anew or reads (projectLoaded) has none, also the
// one the designer's first opening sets up for the first device type. While
// the settings cannot be stored (noteSettingsNotStored), that flag cannot be
// trusted, and the project counts as unsaved until the user saves it; when
// the last run could not store them (treatStoredStateAsUnknown), neither
// the name nor the flag they hold is taken.
//
// The project state is stored in the settings as it changes, not only when
// the program quits: a run may end at any instant (killed, crashed, its
// display gone), and the next start must not show the working project
// under the name of a file whose content it no longer holds, nor as saved
// while it holds changes that file lacks. So the unsaved flag is stored
// before the first change of the working project is committed
// (DbManager::aboutToCommit), a project that replaces the working project
// (a file opened, a new project) is stored first as one without a file and
// unsaved and gets its name once it is in, and the clean state of a save
// is stored once the save has finished. The file a save is writing is
// kept there too, so that the next start removes the copy of a save that
// was cut short. Stored settings are told (stateStored) for the settings
// watch to check.
//
// When the user answers "Save" to "Save current project?", the step the
// question guards (a new project, opening a file, a recent entry, a device
// type switch) waits in the preset manager's queue behind that save, which
// itself may wait for running FIR designs, and is dropped when the save
// fails: it never reaches the working project before the save copied it.
//
// GUI thread only.
class ProjectManagementUI : public QObject
{
    Q_OBJECT

public:
    using Continuation = std::function<void()>;

    enum OpenResult { Opened, Failed };

    static constexpr int maximumRecentProjects = 10;

    // The preset manager is not owned; the parent widget (the designer
    // window) is the parent of every dialog and box.
    ProjectManagementUI(PresetManager *presetManager, QWidget *parent);
    ~ProjectManagementUI() override;

    // The last component of the project file name without ".orvp"; empty
    // without a file name.
    QString projectName() const;
    QString projectFileName() const { return m_projectFileName; }
    bool isProjectDirty() const { return m_projectDirty; }
    QMenu *recentProjectsMenu() const { return m_recentProjectsMenu; }
    QString recentlyUsedPath() const { return m_recentlyUsedPath.absolutePath(); }
    QString dddExportPath() const { return m_dddExportFolder.absolutePath(); }

    OpenResult tryOpenFile(const QString &path);
    // True when the device type was changed (or, after "Save", will be once
    // the save succeeded).
    bool trySwitchDeviceId(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    // Starts the working project anew for the device type, without a
    // question: a project with no file and nothing unsaved, as New Project
    // makes one. For a working project that has no device type yet (the
    // designer's first opening). False when it could not be stored.
    bool startProjectForDeviceType(DeviceConfigRepo::DeviceTypeId deviceTypeId);

    void readSettings();
    void writeSettings() const;
    // The last run could not store the settings: the file they name and
    // whether the project is saved may be stale. The next readSettings()
    // takes the working project as untitled and unsaved, unless this run
    // replaced it already.
    void treatStoredStateAsUnknown() { m_storedStateUnknown = true; }

    // The project file filter: "Designer Project Files (*.orvp)".
    static QString projectFileFilter();
    // Removes the copies that saves cut short (the program killed) left
    // beside the files the settings name: the project's, and that of the
    // save that ran. For the start, before the designer is opened.
    static void removeCopiesOfInterruptedSaves();

signals:
    void projectStateChanged();
    // The project state (or its unsaved flag alone) was written to the
    // settings. Emitted also from inside a commit of the working project:
    // whoever checks that the settings were stored does so later, queued.
    void stateStored();

public slots:
    // A change of the project was stored.
    void smudgeProject();
    // The settings cannot be stored: the unsaved flag read from them may be
    // stale (a change of an earlier run that was never stored), and the
    // one of this run will not reach the next. So for the rest of the run
    // the working project counts as unsaved until the user saves it, also
    // after the settings are read again: "Save current project?" is asked
    // before anything replaces it.
    void noteSettingsNotStored();
    void saveProjectAs();
    void saveProject();
    void openProject();
    void exportDdd();
    // True when the project is replaced, false when the user backed out.
    // After "Save" in the question, the replacement and `then` wait for the
    // save and are dropped when it fails; otherwise they run at once.
    bool newProject(bool omitClear, const Continuation &then);
    bool newProject(bool omitClear);
    bool newProject();
    void importPresets();

private:
    // What the settings keep of the project state.
    struct StoredState
    {
        QString fileName;
        bool dirty = false;
        QString recentlyUsedPath;
        QString dddExportPath;
        QStringList recentFiles;
        // The file a save is writing; empty while none runs.
        QString savingTo;

        bool operator==(const StoredState &other) const;
    };
    StoredState stateWithDirtyFlag(bool dirty) const;
    static void writeState(QSettings &settings, const StoredState &state);
    // Stores the project state as it is now: the unsaved flag tells
    // whether the working project holds stored changes that the file
    // lacks. Nothing is written while the settings are read, nor when they
    // hold this state already. Before they are read, only what this run
    // knows is written: the name and the flag of a project it replaced,
    // else the flag raised by a stored change.
    void storeState();
    // Before a project replaces the working project: no file, unsaved.
    void storeAsUntitledUnsaved();
    void store(const StoredState &state);
    // Before the settings are read: the name and the flag alone, for a
    // project this run replaced.
    void storeNameAndFlag(const QString &fileName, bool dirty);
    // Stores the unsaved flag alone, when the settings do not hold it yet:
    // also before each commit of the working project, so that they say
    // unsaved before it takes a change.
    void raiseUnsavedFlag();

    // "Save current project?": false when the caller must not go on. After
    // "Save", the save is started and goOn() queues the caller's step
    // behind it.
    bool askSaveCurrentProject();
    // The step the question guarded: at once, or after the save it started.
    void goOn(Continuation step);
    // The save dialog; false when it was cancelled. saveFailed (may be null)
    // is set when the save fails.
    bool chooseFileAndSaveAs(const std::shared_ptr<bool> &saveFailed);
    void saveInto(const std::shared_ptr<bool> &saveFailed);
    void addRecentProject(const QString &file, bool append);
    void openRecentProject(QAction *entry);
    void setProjectState(const QString &fileName, bool dirty);
    // The project shows as unsaved; what is unsaved may not be written yet.
    void showUnsaved();

    PresetManager *m_presetManager;
    QWidget *m_parentWidget;
    QMenu *m_recentProjectsMenu;
    QDir m_recentlyUsedPath;
    QDir m_dddExportFolder;
    QString m_projectFileName;
    bool m_projectDirty = false;
    // Whether the working project holds changes that the project file does
    // not: what the settings keep as unsaved when a failed write ended the
    // run, whose changes not yet written are lost.
    bool m_changesStored = false;
    bool m_settingsNotStored = false;
    // The target of the save that runs; empty while none does.
    QString m_savingTo;
    // What this run last stored (nothing yet before its first store), and
    // the unsaved flag the settings hold.
    std::optional<StoredState> m_storedState;
    bool m_storedDirty = false;
    bool m_readingSettings = false;
    // Until readSettings() ran, the settings hold the last run's state.
    bool m_settingsRead = false;
    // A project replaced the working project before the settings were
    // read: the name and the flag there are this run's.
    bool m_replacedBeforeSettingsRead = false;
    bool m_storedStateUnknown = false;
    // Set by askSaveCurrentProject() when it started a save, taken by goOn().
    std::shared_ptr<bool> m_questionSaveFailed;
};
