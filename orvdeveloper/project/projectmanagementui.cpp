#include "projectmanagementui.h"

#include "commonconstants.h"
#include "dbmanager.h"
#include "menutext.h"
#include "plaintextprompt.h"
#include "presetimportdialog.h"
#include "presetmanager.h"
#include "projectfiles.h"
#include "prompter.h"

#include <QAction>
#include <QDebug>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSqlError>
#include <QStandardPaths>
#include <QWidget>

namespace {

const QString projectFileNameKey = QStringLiteral("projectFnam");
const QString projectDirtyKey = QStringLiteral("isProjectDirty");
const QString recentlyUsedPathKey = QStringLiteral("recentlyUsedPath");
const QString dddExportPathKey = QStringLiteral("dddExportPath");
const QString recentProjectsKey = QStringLiteral("recentProjects");
const QString recentFileKey = QStringLiteral("file");
// The file a save is writing, kept until the save has finished.
const QString savingToKey = QStringLiteral("savingProjectFnam");
const char *const recentFileProperty = "file";

QDir documentsFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace

ProjectManagementUI::ProjectManagementUI(PresetManager *presetManager, QWidget *parent)
    : QObject(parent)
    , m_presetManager(presetManager)
    , m_parentWidget(parent)
    , m_recentProjectsMenu(new QMenu(tr("Recent Projects"), parent))
    , m_recentlyUsedPath(documentsFolder())
    , m_dddExportFolder(documentsFolder())
    , m_storedDirty(QSettings().value(projectDirtyKey, false).toBool())
{
    // An edit of the working preset shows as unsaved before it is written.
    connect(m_presetManager, &PresetManager::projectSmudged, this, &ProjectManagementUI::showUnsaved);
    connect(m_presetManager, &PresetManager::changeStored, this, [this] {
        m_changesStored = true;
        storeState();
    });
    // From inside SQLite's commit: the settings file only, no box, no event
    // loop.
    connect(m_presetManager->database(), &DbManager::aboutToCommit, this, &ProjectManagementUI::raiseUnsavedFlag,
            Qt::DirectConnection);
    // What was not written is lost with the run: the project shows, and the
    // settings keep, only what reached the working project.
    connect(m_presetManager, &PresetManager::stopped, this, [this] {
        storeState();
        if (m_projectDirty == m_changesStored)
            return;
        m_projectDirty = m_changesStored;
        emit projectStateChanged();
    });
    // A project started anew or just read holds nothing unsaved, also when
    // setting it up (a device type, a bridging mode) changed it on the way.
    // Its name is not known here: whoever replaced the project stores the
    // state once it is named.
    connect(m_presetManager, &PresetManager::projectLoaded, this, [this] {
        m_changesStored = false;
        if (!m_projectDirty)
            return;
        m_projectDirty = false;
        emit projectStateChanged();
    });
}

ProjectManagementUI::~ProjectManagementUI() = default;

QString ProjectManagementUI::projectFileFilter()
{
    return tr("Designer Project Files (*%1)").arg(projectFileSuffix);
}

QString ProjectManagementUI::projectName() const
{
    if (m_projectFileName.isEmpty())
        return {};
    const QString name = QFileInfo(m_projectFileName).fileName();
    // A file chosen without the suffix keeps its whole name; one typed with
    // the suffix in capitals keeps it so (Prompter::withFilterEnding).
    if (!name.endsWith(projectFileSuffix, Qt::CaseInsensitive))
        return name;
    return name.left(name.size() - projectFileSuffix.size());
}

void ProjectManagementUI::setProjectState(const QString &fileName, bool dirty)
{
    m_projectFileName = fileName;
    m_projectDirty = dirty;
    m_changesStored = dirty;
    storeState();
    emit projectStateChanged();
}

void ProjectManagementUI::smudgeProject()
{
    m_changesStored = true;
    storeState();
    showUnsaved();
}

bool ProjectManagementUI::StoredState::operator==(const StoredState &other) const
{
    return fileName == other.fileName && dirty == other.dirty && recentlyUsedPath == other.recentlyUsedPath
           && dddExportPath == other.dddExportPath && recentFiles == other.recentFiles && savingTo == other.savingTo;
}

ProjectManagementUI::StoredState ProjectManagementUI::stateWithDirtyFlag(bool dirty) const
{
    StoredState state;
    state.fileName = m_projectFileName;
    state.dirty = dirty;
    state.recentlyUsedPath = m_recentlyUsedPath.absolutePath();
    state.dddExportPath = m_dddExportFolder.absolutePath();
    const QList<QAction *> entries = m_recentProjectsMenu->actions();
    for (QAction *entry : entries)
        state.recentFiles << entry->property(recentFileProperty).toString();
    state.savingTo = m_savingTo;
    return state;
}

void ProjectManagementUI::writeState(QSettings &settings, const StoredState &state)
{
    settings.setValue(projectFileNameKey, state.fileName);
    settings.setValue(recentlyUsedPathKey, state.recentlyUsedPath);
    settings.setValue(projectDirtyKey, state.dirty);
    settings.setValue(dddExportPathKey, state.dddExportPath);
    // A shorter list leaves no entries of the longer one behind.
    settings.remove(recentProjectsKey);
    settings.beginWriteArray(recentProjectsKey, state.recentFiles.size());
    for (int i = 0; i < state.recentFiles.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(recentFileKey, state.recentFiles.at(i));
    }
    settings.endArray();
    if (state.savingTo.isEmpty())
        settings.remove(savingToKey);
    else
        settings.setValue(savingToKey, state.savingTo);
}

void ProjectManagementUI::storeState()
{
    if (m_readingSettings)
        return;
    // Before the settings are read (presets adapted as the designer opens),
    // the name and the recent projects there are the last run's, not yet
    // these: only a change is known. A project this run replaced (the
    // first start's own) has a name and flag of its own.
    if (!m_settingsRead) {
        if (m_replacedBeforeSettingsRead)
            storeNameAndFlag(m_projectFileName, m_changesStored);
        else if (m_changesStored)
            raiseUnsavedFlag();
        return;
    }
    // Unsaved by what reached the working project: an edit not written yet
    // is not in it, and a run that ends now loses it either way.
    store(stateWithDirtyFlag(m_changesStored));
}

void ProjectManagementUI::storeAsUntitledUnsaved()
{
    StoredState state = stateWithDirtyFlag(true);
    state.fileName.clear();
    if (m_settingsRead) {
        store(state);
        return;
    }
    m_replacedBeforeSettingsRead = true;
    storeNameAndFlag(QString(), true);
}

void ProjectManagementUI::storeNameAndFlag(const QString &fileName, bool dirty)
{
    QSettings settings;
    settings.setValue(projectFileNameKey, fileName);
    settings.setValue(projectDirtyKey, dirty);
    settings.sync();
    m_storedDirty = dirty;
    emit stateStored();
}

void ProjectManagementUI::store(const StoredState &state)
{
    if (m_storedState && *m_storedState == state)
        return;
    QSettings settings;
    writeState(settings, state);
    settings.sync();
    m_storedState = state;
    m_storedDirty = state.dirty;
    emit stateStored();
}

void ProjectManagementUI::raiseUnsavedFlag()
{
    if (m_storedDirty)
        return;
    QSettings settings;
    settings.setValue(projectDirtyKey, true);
    settings.sync();
    m_storedDirty = true;
    if (m_storedState)
        m_storedState->dirty = true;
    emit stateStored();
}

void ProjectManagementUI::removeCopiesOfInterruptedSaves()
{
    // A save as runs into a file the settings name nowhere else.
    const QSettings settings;
    for (const QString &key : {projectFileNameKey, savingToKey}) {
        const QString fileName = settings.value(key).toString();
        if (!fileName.isEmpty())
            ProjectFiles::removeInterruptedSaves(ProjectFiles::destinationFile(fileName));
    }
}

void ProjectManagementUI::showUnsaved()
{
    if (m_projectDirty)
        return;
    m_projectDirty = true;
    emit projectStateChanged();
}

void ProjectManagementUI::noteSettingsNotStored()
{
    if (!m_settingsNotStored)
        qWarning() << "The settings cannot be stored: the working project counts as unsaved.";
    m_settingsNotStored = true;
    smudgeProject();
}

bool ProjectManagementUI::askSaveCurrentProject()
{
    const QString text = m_projectFileName.isEmpty()
                             ? tr("What would you like to do with the current application state?")
                             : tr("What would you like to do with the current project \"%1\"?").arg(projectName());
    PromptMessage message;
    message.icon = QMessageBox::Question;
    message.title = tr("Save current project?");
    message.text = text;
    // The project's name may hold anything, markup included.
    message.textFormat = Qt::PlainText;
    message.buttons = {PromptButton::standard(QMessageBox::Save), PromptButton::standard(QMessageBox::Discard),
                       PromptButton::standard(QMessageBox::Cancel)};
    const int answer = Prompter::current().ask(m_parentWidget, message);
    if (answer == message.indexOf(QMessageBox::Discard))
        return true;
    if (answer != message.indexOf(QMessageBox::Save))
        return false;
    auto saveFailed = std::make_shared<bool>(false);
    if (m_projectFileName.isEmpty()) {
        if (!chooseFileAndSaveAs(saveFailed))
            return false;
    } else {
        saveInto(saveFailed);
    }
    m_questionSaveFailed = saveFailed;
    return true;
}

void ProjectManagementUI::goOn(Continuation step)
{
    const std::shared_ptr<bool> saveFailed = std::exchange(m_questionSaveFailed, nullptr);
    if (!saveFailed) {
        step();
        return;
    }
    // Queued behind the save: runs once the save has copied the working
    // project, and not at all when it failed (the user saw why).
    m_presetManager->writeWorkingPresetChangesToDb([saveFailed, step = std::move(step)] {
        if (!*saveFailed)
            step();
    });
}

void ProjectManagementUI::saveProject()
{
    saveInto(nullptr);
}

void ProjectManagementUI::saveInto(const std::shared_ptr<bool> &saveFailed)
{
    const QString fileName = m_projectFileName;
    m_savingTo = fileName;
    storeState();
    QPointer<ProjectManagementUI> self(this);
    m_presetManager->saveProject(
        fileName,
        [self, fileName] {
            if (!self)
                return;
            // Clean once the file holds what the working project holds.
            self->m_savingTo.clear();
            self->m_projectDirty = false;
            self->m_changesStored = false;
            self->storeState();
            emit self->projectStateChanged();
            qDebug() << "Saved Project" << fileName;
        },
        [self, fileName, saveFailed] {
            if (saveFailed)
                *saveFailed = true;
            if (!self)
                return;
            self->m_savingTo.clear();
            self->storeState();
            qWarning() << "Failed to save project to" << fileName;
            askPlainText(self->m_parentWidget, QMessageBox::Critical, tr("Error saving project"),
                         tr("Sorry, but the project \"%1\" could not be saved.").arg(fileName));
            // Treated as never saved: the next save asks for a name.
            self->m_projectFileName.clear();
            self->storeState();
            emit self->projectStateChanged();
        });
}

void ProjectManagementUI::saveProjectAs()
{
    chooseFileAndSaveAs(nullptr);
}

bool ProjectManagementUI::chooseFileAndSaveAs(const std::shared_ptr<bool> &saveFailed)
{
    const QString chosen = Prompter::current().saveFileName(m_parentWidget, tr("Save Project"),
                                                            m_recentlyUsedPath.absolutePath(), projectFileFilter());
    if (chosen.isEmpty())
        return false;
    m_recentlyUsedPath.setPath(chosen);
    m_savingTo = QFileInfo(chosen).absoluteFilePath();
    storeState();
    QPointer<ProjectManagementUI> self(this);
    m_presetManager->saveProject(
        chosen,
        [self, chosen] {
            if (!self)
                return;
            self->m_savingTo.clear();
            self->setProjectState(QFileInfo(chosen).absoluteFilePath(), false);
            qDebug() << "Saved Project as" << self->m_projectFileName;
            self->addRecentProject(chosen, false);
        },
        [self, chosen, saveFailed] {
            if (saveFailed)
                *saveFailed = true;
            if (!self)
                return;
            self->m_savingTo.clear();
            self->storeState();
            qWarning() << "Failed to save project" << chosen;
            askPlainText(self->m_parentWidget, QMessageBox::Critical, tr("Error saving project"),
                         tr("Sorry, but the selected project file \"%1\" could not be written.").arg(chosen));
        });
    return true;
}

void ProjectManagementUI::openProject()
{
    if (m_projectDirty && !askSaveCurrentProject())
        return;
    const QString fileName = Prompter::current().openFileName(m_parentWidget, tr("Load Project"),
                                                              m_recentlyUsedPath.absolutePath(), projectFileFilter());
    if (fileName.isEmpty()) {
        m_questionSaveFailed.reset();
        return;
    }
    QPointer<ProjectManagementUI> self(this);
    goOn([self, fileName] {
        if (self && self->tryOpenFile(fileName) == Opened)
            self->addRecentProject(fileName, false);
    });
}

ProjectManagementUI::OpenResult ProjectManagementUI::tryOpenFile(const QString &path)
{
    m_recentlyUsedPath.setPath(path);
    // The next dialog opens where the user went, but does not offer again
    // a file that could not be opened.
    // The texts name the file, whose name may hold anything, markup
    // included: plain text, but for the one box whose own text is marked up.
    const auto failed = [this, &path](const QString &title, const QString &text,
                                      Qt::TextFormat format = Qt::PlainText) {
        m_recentlyUsedPath.setPath(QFileInfo(path).absolutePath());
        PromptMessage message = PromptMessage::withButtons(QMessageBox::Critical, title, text);
        message.textFormat = format;
        Prompter::current().ask(m_parentWidget, message);
        return Failed;
    };
    const ProjectFileInfo info = DbManager::readProjectFileInfo(m_presetManager->registry(), path);
    const QString title = tr("Error Opening Project");
    switch (info.state) {
    case DbManager::Valid:
    case DbManager::VersionMinusOne:
        break;
    case DbManager::PresetsUnreadable:
        return failed(
            title,
            tr("Sorry, but I cannot fully understand the format of the selected project file \"%1\".").arg(path));
    case DbManager::NotOpen:
        return failed(title, tr("Sorry, but the selected project file \"%1\" could not be read.").arg(path));
    default:
        return failed(
            title,
            tr("Sorry, but the selected project file \"%1\" is not in a format that I can understand.").arg(path));
    }
    if (genericModelVendorIds.contains(info.vendorId) && info.modelId != 0xFFFF) {
        return failed(tr("Model Not Supported"),
                      tr("This software version does not support the vendor/model assigned to this "
                         "project. However, you may choose to <i>import presets</i> instead."),
                      Qt::RichText);
    }
    const auto notOpened = [this, &failed, &path] {
        QString text = tr("Sorry, but the selected project file \"%1\" could not be opened.").arg(path);
        // The file may be fine: the working project it goes into could not
        // take it, and kept what it held.
        const QSqlError refused = m_presetManager->database()->importWriteFailure();
        if (refused.isValid()) {
            text += QLatin1Char(' ')
                    + tr("The working project \"%1\" could not be written: %2.")
                          .arg(QDir::toNativeSeparators(m_presetManager->database()->databaseName()),
                               DbManager::writeFailureReason(refused));
        }
        return failed(tr("Error opening project"), text);
    };
    // Until the file's project is in and named, a run cut short comes back
    // as one without a file, and asks before anything replaces it.
    storeAsUntitledUnsaved();
    if (!m_presetManager->loadProject(path)) {
        storeState();
        return notOpened();
    }
    const bool wasDirty = m_projectDirty;
    const bool changesWereStored = m_changesStored;
    const bool repaired = m_presetManager->finishProjectLoad();
    // A read that could not be stored leaves the project before the open in
    // place, with its name and unsaved state: taking the file's name would
    // let a save write that project over the file.
    if (!m_presetManager->projectLoadStored()) {
        if (wasDirty)
            showUnsaved();
        m_changesStored = changesWereStored;
        storeState();
        return notOpened();
    }
    const QString fileName = m_recentlyUsedPath.absolutePath();
    qDebug() << "Opened Project. projectPath:" << fileName;
    // Named before the box, which may wait for long: repaired presets are
    // changes that the file lacks.
    setProjectState(fileName, false);
    if (repaired)
        setProjectState(fileName, true);
    if (repaired) {
        Prompter::current().warning(m_parentWidget, tr("Presets are Auto-Repaired"),
                                    tr("Some of the Presets in this Project were adapted to the current format. They "
                                       "were probably generated by an older (rc/beta) software version. Please verify "
                                       "that all of the settings are as desired!"));
    }
    return Opened;
}

void ProjectManagementUI::exportDdd()
{
    const QString fileName =
        Prompter::current().saveFileName(m_parentWidget, tr("Export DDD"), m_dddExportFolder.filePath(projectName()),
                                         tr("Device Definition Data (*.ddd)"));
    if (fileName.isEmpty())
        return;
    m_dddExportFolder = QFileInfo(fileName).absoluteDir();
    QPointer<ProjectManagementUI> self(this);
    m_presetManager->exportDdd(
        fileName, [fileName] { qDebug() << "Exported project to" << fileName; },
        [self, fileName] {
            qWarning() << "Failed to export DDD" << fileName;
            if (self) {
                Prompter::current().critical(self->m_parentWidget, tr("Error Exporting DDD"),
                                             tr("Something went wrong when trying to write the DDD."));
            }
        });
}

bool ProjectManagementUI::newProject(bool omitClear, const Continuation &then)
{
    if (m_projectDirty && !askSaveCurrentProject())
        return false;
    QPointer<ProjectManagementUI> self(this);
    goOn([self, omitClear, then] {
        if (!self)
            return;
        self->storeAsUntitledUnsaved();
        if (!omitClear)
            self->m_presetManager->clearProject();
        // A clear that could not be written ended the run: the project is
        // the one before, with its name and unsaved state.
        if (self->m_presetManager->isStopped())
            return;
        // Named (none) once the new project is in: `then` may start it.
        if (then)
            then();
        if (!self || self->m_presetManager->isStopped())
            return;
        self->setProjectState(QString(), false);
    });
    return true;
}

bool ProjectManagementUI::newProject(bool omitClear)
{
    return newProject(omitClear, Continuation());
}

bool ProjectManagementUI::newProject()
{
    return newProject(false);
}

void ProjectManagementUI::importPresets()
{
    QString folder = m_recentlyUsedPath.absolutePath();
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    PresetImportDialog dialog(m_presetManager->registry(), m_presetManager->deviceTypeId(), folder,
                              m_parentWidget);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString file = dialog.selectedFile();
    if (file.isEmpty())
        return;
    m_recentlyUsedPath.setPath(file);
    const QSet<int> ids = dialog.selectedPresetIds();
    qDebug() << "Importing from" << file << ": Presets" << ids;
    // With no database open there is nothing to import from. An import
    // that could not be stored ended the run, with nothing of it stored.
    if (dialog.database())
        m_presetManager->importPresetsFromDb(dialog.database(), ids);
}

void ProjectManagementUI::addRecentProject(const QString &file, bool append)
{
    const QFileInfo info(file);
    if (!info.exists())
        return;
    const QString canonical = info.canonicalFilePath();
    QAction *entry = nullptr;
    const QList<QAction *> entries = m_recentProjectsMenu->actions();
    for (QAction *action : entries) {
        if (action->property(recentFileProperty).toString() == canonical) {
            entry = action;
            m_recentProjectsMenu->removeAction(action);
            break;
        }
    }
    if (!entry) {
        entry = new QAction(menuText(QStringLiteral("%1 [%2]").arg(info.fileName(), info.canonicalPath())),
                            m_recentProjectsMenu);
        entry->setProperty(recentFileProperty, canonical);
        connect(entry, &QAction::triggered, this, [this, entry] { openRecentProject(entry); });
    }
    const QList<QAction *> remaining = m_recentProjectsMenu->actions();
    if (append || remaining.isEmpty())
        m_recentProjectsMenu->addAction(entry);
    else
        m_recentProjectsMenu->insertAction(remaining.first(), entry);
    while (m_recentProjectsMenu->actions().size() > maximumRecentProjects) {
        QAction *last = m_recentProjectsMenu->actions().last();
        m_recentProjectsMenu->removeAction(last);
        last->deleteLater();
    }
    storeState();
}

void ProjectManagementUI::openRecentProject(QAction *entry)
{
    if (m_projectDirty && !askSaveCurrentProject())
        return;
    QPointer<ProjectManagementUI> self(this);
    QPointer<QAction> guardedEntry(entry);
    goOn([self, guardedEntry] {
        if (!self || !guardedEntry)
            return;
        const QString file = guardedEntry->property(recentFileProperty).toString();
        if (self->tryOpenFile(file) == Opened) {
            self->addRecentProject(file, false);
        } else {
            self->m_recentProjectsMenu->removeAction(guardedEntry);
            guardedEntry->deleteLater();
            self->storeState();
        }
    });
}

bool ProjectManagementUI::trySwitchDeviceId(DeviceConfigRepo::DeviceTypeId deviceTypeId)
{
    const bool convertible = m_presetManager->hasSamePresetType(deviceTypeId);
    PromptMessage message;
    message.icon = QMessageBox::Question;
    message.title = tr("Changing Device Type");
    message.text = convertible ? tr("Should I convert the Presets in the current Project to the new device type?")
                               : tr("The current Project cannot be converted to this device type.");
    PromptButton convert = PromptButton::custom(tr("Convert to new device type"), QMessageBox::AcceptRole);
    convert.hidden = !convertible;
    message.buttons = {convert, PromptButton::custom(tr("Start a new Project"), QMessageBox::AcceptRole),
                       PromptButton::custom(tr("Cancel"), QMessageBox::RejectRole)};
    const int answer = Prompter::current().ask(m_parentWidget, message);
    if (answer == 0 && convertible) {
        qDebug() << "Picked convert to" << deviceTypeId;
        // A conversion that could not be stored ended the run, with the
        // project as it was.
        return m_presetManager->setCurrentDeviceTypeId(deviceTypeId);
    }
    if (answer != 1 || (m_projectDirty && !askSaveCurrentProject()))
        return false;
    QPointer<ProjectManagementUI> self(this);
    goOn([self, deviceTypeId] {
        if (self)
            self->startProjectForDeviceType(deviceTypeId);
    });
    return true;
}

bool ProjectManagementUI::startProjectForDeviceType(DeviceConfigRepo::DeviceTypeId deviceTypeId)
{
    PresetManager *presets = m_presetManager;
    storeAsUntitledUnsaved();
    // The new type and the emptied project are one change.
    const bool started = presets->storeWhole(
        [presets, deviceTypeId] { return presets->setCurrentDeviceTypeId(deviceTypeId) && presets->clearProject(); });
    if (started) {
        setProjectState(QString(), false);
    } else if (m_settingsRead) {
        // The project as it was, with its name.
        storeState();
    }
    // Before the settings are read, the last run's name is not known here:
    // a project left as it was stays untitled and unsaved.
    return started;
}

void ProjectManagementUI::readSettings()
{
    QSettings settings;
    QString fileName = settings.value(projectFileNameKey, m_projectFileName).toString();
    bool dirty = settings.value(projectDirtyKey, m_projectDirty).toBool();
    // What this run stored there before is known; the last run's state is
    // not, when it could not store it.
    if (std::exchange(m_storedStateUnknown, false) && !m_replacedBeforeSettingsRead) {
        qWarning().noquote() << QStringLiteral("Not taken from the settings, which the last run could not store: "
                                               "the project file \"%1\" (%2). The working project counts as "
                                               "untitled and unsaved.")
                                    .arg(fileName, dirty ? QStringLiteral("unsaved") : QStringLiteral("saved"));
        fileName.clear();
        dirty = true;
    }
    const QString recentlyUsedPath = settings.value(recentlyUsedPathKey, m_recentlyUsedPath.absolutePath()).toString();
    const QString dddExportPath = settings.value(dddExportPathKey, m_dddExportFolder.absolutePath()).toString();
    QStringList recentFiles;
    const int count = settings.beginReadArray(recentProjectsKey);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        recentFiles << settings.value(recentFileKey).toString();
    }
    settings.endArray();

    // Saves that were cut short (the program killed) left their copies
    // beside the file: that of the project and that of a save as, whose
    // target the settings held while it ran.
    removeCopiesOfInterruptedSaves();
    m_readingSettings = true;
    if (fileName.isEmpty()) {
        // The work of a project never saved lives only in the working
        // project: it stays unsaved across a restart.
        if (dirty)
            smudgeProject();
    } else if (QFileInfo(fileName).exists()) {
        setProjectState(QFileInfo(fileName).canonicalFilePath(), false);
        if (dirty)
            setProjectState(m_projectFileName, true);
    }
    m_recentlyUsedPath.setPath(recentlyUsedPath);
    m_dddExportFolder.setPath(dddExportPath);
    for (const QString &file : qAsConst(recentFiles))
        addRecentProject(file, true);
    // What was just read may be older than the working project.
    if (m_settingsNotStored)
        smudgeProject();
    m_readingSettings = false;
    m_settingsRead = true;
    // Stored as shown: files gone since are no longer named.
    storeState();
}

void ProjectManagementUI::writeSettings() const
{
    QSettings settings;
    writeState(settings, stateWithDirtyFlag(m_projectDirty));
}
