#include "presetmanager.h"

#include "amplifiercharacteristic.h"
#include "dbmanager.h"
#include "defaultflatmeasurementlistmodel.h"
#include "defaultpresets.h"
#include "demodevicesingletontable.h"
#include "devicepreset.h"
#include "firdesignitems.h"
#include "firdesignstatus.h"
#include "orvdeveloperresources.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetlistsqlmodel.h"
#include "presetxmlreader.h"
#include "projectsettings.h"
#include "prompter.h"
#include "routingsimulation.h"
#include "treeitem.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

const QString measurementIdTag = QStringLiteral("measurement-id");
const QString crossoverFirTag = QStringLiteral("crossover-fir");
const QString algorithmIdTag = QStringLiteral("algorithm-id");
const QString inputTypeTag = QStringLiteral("inputtype");
const QString firTag = QStringLiteral("fir");

// "inputtype" of an output that takes no signal.
constexpr int inputTypeOff = 16;
// "algorithm-id" of an output whose FIR taps are stored rather than designed.
constexpr int storedFirAlgorithm = 2;

constexpr int wmbrDeviceType = 64;
constexpr int vt3DeviceType = 134;

TreeItemAddress outputChild(int output, const QString &tag)
{
    return outputAddress(output).subAddress(tag);
}

TreeItemAddress algorithmIdAddress(int output)
{
    return outputAddress(output) + TreeItemAddress{crossoverFirTag, algorithmIdTag};
}

} // namespace

PresetManager::PresetManager(ORVDeviceConfigRepo *registry, DbManager *database, int flashSizeMbit,
                             QObject *parent, FirDesignStatus *firDesigns)
    : QObject(parent)
    , m_registry(registry)
    , m_database(database)
    , m_presetList(database->presetList())
    , m_flashSizeMbit(flashSizeMbit)
    , m_toolDirectory(QCoreApplication::applicationDirPath())
{
    Orv::registerPresetAddrMetaType();
    qRegisterMetaType<DeviceConfigRepo::DeviceTypeId>("DeviceConfigRepo::DeviceTypeId");
    initOrvDeveloperResources();

    for (int kind = 0; kind < DefaultPresetCount; ++kind) {
        QFile file(DefaultPresets::resourcePath(DefaultPresets::Kind(kind)));
        DevicePreset *preset = PresetXmlReader::loadPreset(&file, registry, this);
        // The defaults are part of the program: without them no project
        // could be started.
        if (!preset)
            qFatal("The built-in default preset %s cannot be read.", qPrintable(file.fileName()));
        preset->setContext(database->presetContext());
        m_defaultPresets[size_t(kind)] = preset;
    }
    m_workingPreset.reset(m_defaultPresets[TwoWay]->clone());

    qDebug() << "Flash size" << flashSizeMbit << "MBit";

    connect(m_workingPreset.get(), &DevicePreset::itemChanged, this, &PresetManager::onWorkingPresetEdited);
    connect(m_workingPreset.get(), &DevicePreset::structureChanged, this, &PresetManager::onWorkingPresetEdited);

    m_routingSimulation = new RoutingSimulation(m_workingPreset.get(), database->measurementListModel(), this);
    if (firDesigns) {
        if (!firDesigns->parent())
            firDesigns->setParent(this);
        m_firDesigns = firDesigns;
    } else {
        m_firDesigns = new SimulationFirDesignStatus(m_routingSimulation, this);
    }

    // The measurements and the extra curves are saved with the project: a
    // measurement added, removed or changed is unsaved work. The lists'
    // re-reads (a project opened, started anew or saved) are not.
    MeasurementListModel *const measurementLists[] = {database->measurementListModel(),
                                                       database->extraMeasurementListModel()};
    for (MeasurementListModel *measurements : measurementLists) {
        if (!measurements)
            continue;
        connect(measurements, &QAbstractItemModel::dataChanged, this, &PresetManager::smudge);
        connect(measurements, &MeasurementListModel::measurementsChanged, this, &PresetManager::smudge);
    }
    // A settings row announces also the writes it could not make (its
    // readers then show what the table holds): only stored ones change the
    // project, and a failed one stops the run first.
    if (auto *settings = database->projectSettings())
        connect(settings, &SqlSingeltonTable::somethingChanged, this, &PresetManager::smudge);
    if (auto *demoDevices = database->demoDeviceTable())
        connect(demoDevices, &SqlSingeltonTable::somethingChanged, this, &PresetManager::smudge);
    // Every write of the working project that fails outside a user action
    // (the working preset, a measurement, a setting) ends the run here.
    connect(database, &DbManager::writeFailed, this, &PresetManager::stopAfterFailedWrite);

    m_storeEditsTimer = new QTimer(this);
    m_storeEditsTimer->setSingleShot(true);
    connect(m_storeEditsTimer, &QTimer::timeout, this, &PresetManager::storeEditsAfterPause);

    connect(m_firDesigns, &FirDesignStatus::allFirsCompleted, this, &PresetManager::onFirsCompleted);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &PresetManager::onAboutToQuit);

    if (m_presetList->rowCount() == 0) {
        repairWorkingPreset();
        m_storingFirstPreset = true;
        storeWhole([this] { return startNewProjectPreset(); });
        m_storingFirstPreset = false;
    }
}

PresetManager::~PresetManager()
{
    if (m_flashProcess) {
        m_flashProcess->disconnect(this);
        m_flashProcess->kill();
        m_flashProcess->waitForFinished(1000);
    }
    // The simulation watches the working preset, which goes first otherwise.
    delete m_routingSimulation;
    m_routingSimulation = nullptr;
}

int PresetManager::deviceTypeId() const
{
    return m_database->projectDeviceTypeId();
}

const AmplifierCharacteristic *PresetManager::amplifierCharacteristic() const
{
    return m_database->amplifierCharacteristic();
}

DefaultFlatMeasurementListModel *PresetManager::measurementModel() const
{
    return m_database->measurementListModel();
}

int PresetManager::presetCount() const
{
    return m_presetList->rowCount();
}

std::unique_ptr<DevicePreset> PresetManager::presetCopy(int row, bool withName) const
{
    return m_presetList->presetCopy(row, withName);
}

QString PresetManager::workingPresetName() const
{
    return m_presetList->presetName(m_workingPresetAddr.row);
}

const DevicePreset *PresetManager::defaultPreset() const
{
    const int type = deviceTypeId();
    if (type == wmbrDeviceType)
        return m_defaultPresets[Wmbr];
    if (type == vt3DeviceType)
        return m_defaultPresets[Vt3];
    const AmplifierCharacteristic *amplifier = amplifierCharacteristic();
    const int channels = amplifier ? amplifier->channelCount() : 0;
    if (channels <= 1)
        return m_defaultPresets[OneWay];
    if (channels == 2)
        return m_defaultPresets[TwoWay];
    if (channels == 3)
        return m_defaultPresets[ThreeWay];
    return m_defaultPresets[FourWay];
}

// Working preset

void PresetManager::setWorkingPresetAddr(const Orv::PresetAddr &addr, bool omitLoading)
{
    qDebug() << "setWorkingPresetAddr(" << addr << "): dirty" << m_workingPresetDirty << ", omit loading"
             << omitLoading << ", old addr:" << m_workingPresetAddr;
    if (addr == m_workingPresetAddr)
        return;
    writeWorkingPresetChangesToDb([this, addr, omitLoading] {
        setAddress(addr);
        emit workingPresetAddrChanged(addr);
        if (!omitLoading) {
            reloadWorkingPreset();
            m_workingPresetDirty = false;
        }
    });
}

void PresetManager::setAddress(const Orv::PresetAddr &addr)
{
    m_workingPresetAddr = addr;
}

void PresetManager::reloadWorkingPreset()
{
    qDebug() << "Loading working preset from" << m_workingPresetAddr;
    if (const DevicePreset *stored = m_presetList->presetAt(m_workingPresetAddr.row))
        m_workingPreset->copyFrom(*stored);
}

bool PresetManager::workingPresetIsPending() const
{
    return m_presetList->hasPendingRow() && m_workingPresetAddr.row == m_presetList->rowCount() - 1;
}

void PresetManager::onWorkingPresetEdited()
{
    // A new preset (the default one loaded into it, say) changes the project
    // only once it is named and stored; left unnamed, it goes unstored.
    if (!m_workingPresetDirty && !workingPresetIsPending()) {
        m_workingPresetDirty = true;
        // Unsaved at once, stored only when written.
        if (m_actionDepth > 0)
            m_smudgedInAction = true;
        else if (!m_stopped)
            emit projectSmudged();
    }
    if (m_workingPresetAddr.row >= 0 && m_workingPresetAddr.row < m_presetList->rowCount()
        && m_presetList->updateRowStatus(m_workingPresetAddr.row, m_workingPreset.get())) {
        emit projectStateChanged();
    }
    // Not restarted at every step of a held spin button: when it fires,
    // the clock tells how long ago the last edit came.
    if (m_workingPresetDirty) {
        m_sinceLastEdit.start();
        if (!m_storeEditsTimer->isActive())
            m_storeEditsTimer->start(storeEditsDelayMs);
    }
}

bool PresetManager::areEditsWaitingToBeStored() const
{
    return m_workingPresetDirty && (m_storeEditsTimer->isActive() || m_storeEditsAfterFirs);
}

void PresetManager::storeEditsAfterPause()
{
    m_storeEditsAfterFirs = false;
    // Whatever wrote them meanwhile (a switch, a save) wrote them whole.
    if (m_stopped || m_writePending || m_workingPresetAddr.row < 0 || !m_workingPresetDirty
        || workingPresetIsPending())
        return;
    const qint64 since = m_sinceLastEdit.isValid() ? m_sinceLastEdit.elapsed() : storeEditsDelayMs;
    // Edited again since the timer started, or inside an action that runs
    // (its box up): the pause starts anew.
    if (since < storeEditsDelayMs || m_actionDepth > 0) {
        m_storeEditsTimer->start(since < storeEditsDelayMs ? int(storeEditsDelayMs - since) : storeEditsDelayMs);
        return;
    }
    // As a switch to another preset writes it: with the FIRs designed from
    // the last settings.
    if (!m_firDesigns->areAllFirsComplete()) {
        m_storeEditsAfterFirs = true;
        return;
    }
    writeWorkingPreset();
}

bool PresetManager::storeWhole(const std::function<bool()> &writes)
{
    if (m_stopped)
        return false;
    if (m_actionDepth > 0)
        return writes();
    const int typeBefore = deviceTypeId();
    const bool workingPresetDirtyBefore = m_workingPresetDirty;
    m_smudgedInAction = false;
    m_newProjectInAction = false;
    m_workingPresetReplacedInAction = false;
    QSqlError failure;
    bool stored = false;
    {
        DbManager::WriteScope scope(m_database);
        ++m_actionDepth;
        try {
            stored = !scope.failure().isValid() && writes();
        } catch (...) {
            --m_actionDepth;
            scope.rollback();
            showStoredProject(typeBefore, deviceTypeId());
            throw;
        }
        --m_actionDepth;
        failure = scope.failure();
        if (stored && !failure.isValid())
            failure = scope.commit();
        stored = stored && !failure.isValid();
        // A refusal before anything was written or replaced leaves nothing
        // to show again.
        if (!stored && (failure.isValid() || scope.hasWritten() || m_workingPresetReplacedInAction)) {
            const int typeAfter = deviceTypeId();
            scope.rollback();
            const bool reloaded = showStoredProject(typeBefore, typeAfter);
            m_workingPresetDirty = reloaded ? false : workingPresetDirtyBefore;
        }
    }
    const bool smudged = std::exchange(m_smudgedInAction, false);
    const bool newProject = std::exchange(m_newProjectInAction, false);
    if (stored) {
        // A project started anew holds nothing unsaved, whatever setting
        // it up changed on the way.
        if (newProject) {
            emit projectLoaded();
            emit projectStateChanged();
        } else if (smudged) {
            smudge();
        }
        return true;
    }
    if (failure.isValid() && m_storingFirstPreset) {
        // No change of the user's was lost: the owner ends its start.
        qCritical() << "The first preset of the project cannot be stored:" << failure.text();
        m_stopped = true;
        m_firstPresetFailure = failure;
        m_database->refuseWrites();
    } else if (failure.isValid()) {
        stopAfterFailedWrite(failure);
    }
    return false;
}

void PresetManager::smudge()
{
    if (m_stopped)
        return;
    if (m_actionDepth > 0) {
        m_smudgedInAction = true;
        return;
    }
    emit projectSmudged();
    emit changeStored();
}

bool PresetManager::showStoredProject(int typeBefore, int typeAfter)
{
    // Showing again what is stored changes nothing.
    ++m_actionDepth;
    m_database->refreshTableObjects();
    if (auto *settings = m_database->projectSettings())
        settings->reload();
    if (auto *demoDevices = m_database->demoDeviceTable())
        demoDevices->reload();
    --m_actionDepth;
    m_smudgedInAction = false;
    const int type = deviceTypeId();
    if (type != typeAfter || type != typeBefore)
        emit deviceTypeChanged(type);
    // A preset appended but not stored is gone with the rows the list read:
    // the working preset stands for a stored one again.
    const int rows = m_presetList->rowCount();
    const bool rowGone = m_workingPresetAddr.row >= rows;
    if (rowGone)
        setAddress({m_workingPresetAddr.device, rows - 1});
    const bool reload = rowGone || m_workingPresetReplacedInAction;
    if (reload)
        reloadWorkingPreset();
    emit workingPresetAddrChanged(m_workingPresetAddr);
    emit projectStateChanged();
    return reload;
}

void PresetManager::writeWorkingPresetChangesToDb(Continuation continuation)
{
    // The run ends: what waits for a write would act on a project whose
    // last change is lost.
    if (m_stopped)
        return;
    if (m_workingPresetAddr.row < 0 || !m_workingPresetDirty) {
        continuation();
        return;
    }
    if (workingPresetIsPending()) {
        continuation();
        return;
    }
    m_pendingContinuations.append(std::move(continuation));
    if (m_firDesigns->areAllFirsComplete()) {
        actuallyWriteWorkingPresetChangesToDb();
        return;
    }
    const QString name = workingPresetName();
    qDebug() << "Scheduling preset" << name << "write to db.";
    m_writePending = true;
    emit savingPreset(name);
}

void PresetManager::onFirsCompleted()
{
    if (m_writePending) {
        m_writePending = false;
        actuallyWriteWorkingPresetChangesToDb();
        return;
    }
    if (m_storeEditsAfterFirs)
        storeEditsAfterPause();
}

void PresetManager::actuallyWriteWorkingPresetChangesToDb()
{
    m_writePending = false;
    // The row may have been deleted, or the preset reloaded, while the
    // write waited: then there is nothing of the working preset to keep.
    if (m_workingPresetAddr.row >= 0 && m_workingPresetDirty && !writeWorkingPreset())
        return;
    m_workingPresetDirty = false;
    // Work queued by a continuation waits for the next write.
    const QList<Continuation> continuations = std::exchange(m_pendingContinuations, {});
    for (const Continuation &continuation : continuations)
        continuation();
    emit finishedSavingPreset();
}

bool PresetManager::writeWorkingPreset()
{
    storeDesignedFirs();
    qDebug() << "Writing working preset changes to db...";
    if (!storeWorkingPresetOrStop())
        return false;
    m_workingPresetDirty = false;
    // Storing the designs edited the preset; nothing is left to store.
    m_storeEditsTimer->stop();
    m_storeEditsAfterFirs = false;
    emit changeStored();
    return true;
}

bool PresetManager::storeWorkingPresetOrStop()
{
    if (m_presetList->updatePreset(m_workingPresetAddr.row, m_workingPreset.get()))
        return true;
    stopAfterFailedWrite(m_presetList->lastError());
    return false;
}

void PresetManager::stopAfterFailedWrite(const QSqlError &error)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_writeFailed = true;
    m_failedWrite = error;
    m_writePending = false;
    m_pendingContinuations.clear();
    // The user is told that the last change is lost: from here on nothing
    // reaches the file, neither the next edit nor the write at quitting.
    m_database->refuseWrites();
    emit stopped();
    qCritical() << "Writing to database failed:" << error.text();
    const QString reason = DbManager::writeFailureReason(error);
    const QString file = QDir::toNativeSeparators(m_database->databaseName());
    const QString name = QCoreApplication::applicationName();
    // Standard error first: the log may be a file that cannot be written
    // either, and nobody may be there to read the box.
    tellOnStandardError(tr("%1: the working project \"%2\" could not be written: %3. The last change is lost; "
                           "%1 ends.")
                            .arg(name, file, reason));
    Prompter::current().critical(nullptr, tr("Project Not Written"),
                                 tr("The working project \"%1\" could not be written: %2.\n\nThe last change is "
                                    "lost. %3 ends now; the project keeps what it held before that change.")
                                     .arg(file, reason, name));
    qCritical() << "Stopping application.";
    // Every event loop returns, the modal ones included, and the program
    // ends through its normal shutdown, which releases the single-instance
    // lock. An exit asked for before the event loop runs would be forgotten
    // when it starts.
    QCoreApplication::exit(WriteFailureExitCode);
    if (QThread::currentThread()->loopLevel() == 0) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(WriteFailureExitCode); },
            Qt::QueuedConnection);
    }
}

void PresetManager::tellOnStandardError(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

void PresetManager::storeDesignedFirs()
{
    const int outputs = m_workingPreset->outputCount();
    for (int i = 0; i < outputs; ++i) {
        if (m_workingPreset->value(algorithmIdAddress(i)).toInt() != 0)
            continue;
        const TreeItemAddress inputType = outputChild(i, inputTypeTag);
        if (m_workingPreset->hasItem(inputType)
            && m_workingPreset->item(inputType)->binaryValue() == inputTypeOff)
            continue;
        const TreeItemAddress fir = outputChild(i, firTag);
        if (!m_workingPreset->hasItem(fir))
            continue;
        ZevAlgo::firCoefficientsToItem(m_firDesigns->firFilter(i), m_workingPreset->item(fir));
        m_workingPreset->setValue(algorithmIdAddress(i), storedFirAlgorithm);
    }
}

void PresetManager::writeBeforeQuitting()
{
    if (m_stopped || m_workingPresetAddr.row < 0 || !m_workingPresetDirty)
        return;
    qDebug() << "Writing the working preset before quitting...";
    if (m_firDesigns->areAllFirsComplete())
        storeDesignedFirs();
    if (storeWorkingPresetOrStop()) {
        m_workingPresetDirty = false;
        emit changeStored();
    }
}

void PresetManager::onAboutToQuit()
{
    qDebug() << "Prepare for quitting application... workingPresetDirty:" << m_workingPresetDirty;
    if (m_stopped || m_workingPresetAddr.row < 0 || !m_workingPresetDirty)
        return;
    if (m_firDesigns->areAllFirsComplete())
        storeDesignedFirs();
    QSqlError error;
    {
        // A failure is told here, not as during the run.
        DbManager::WriteScope scope(m_database);
        if (m_presetList->updatePreset(m_workingPresetAddr.row, m_workingPreset.get()))
            error = scope.commit();
        else
            error = scope.failure().isValid() ? scope.failure() : m_presetList->lastError();
    }
    if (!error.isValid()) {
        m_workingPresetDirty = false;
        emit changeStored();
        return;
    }
    // The program ends anyway, maybe with the session (a termination
    // signal): no box holds that up, standard error and the exit code tell.
    m_stopped = true;
    m_writeFailed = true;
    m_failedWrite = error;
    emit stopped();
    qCritical() << "Writing to database failed:" << error.text();
    tellOnStandardError(tr("%1: the working project \"%2\" could not be written: %3. The last change is lost.")
                            .arg(QCoreApplication::applicationName(),
                                 QDir::toNativeSeparators(m_database->databaseName()),
                                 DbManager::writeFailureReason(error)));
}

void PresetManager::loadDefaultPreset()
{
    m_workingPreset->copyFrom(*defaultPreset());
    adaptWorkingPresetToDeviceType();
}

void PresetManager::adaptWorkingPresetToDeviceType()
{
    if (m_actionDepth > 0)
        m_workingPresetReplacedInAction = true;
    const int type = deviceTypeId();
    const int presetType = m_registry->presetTypeForDeviceType(type);
    const PresetDescription *description = m_registry->descriptionForDeviceType(type);
    if (description && m_workingPreset->description() != description)
        m_workingPreset->reset(description, presetType);
    repairWorkingPreset();
}

void PresetManager::repairWorkingPreset()
{
    Orv::fixPresetIssues(m_workingPreset.get(), m_workingPreset->findIssues());
}

bool PresetManager::startNewProjectPreset()
{
    if (!m_presetList->appendEmptyRow()
        || !m_presetList->savePresetToNewRow(tr("<Unnamed Preset>"), m_workingPreset.get())) {
        qCritical() << "Storing the preset of the new project failed:" << m_presetList->lastError().text();
        return false;
    }
    m_database->refreshTableObjects();
    m_workingPresetDirty = false;
    // Told once the action that runs (maybe a new project of another type)
    // is stored.
    m_newProjectInAction = true;
    return true;
}

// Project

bool PresetManager::clearProject()
{
    qDebug() << "Clearing project...";
    // The old presets go together with the new one coming.
    return storeWhole([this] {
        const QSqlError failure = m_database->clearTables();
        if (failure.isValid()) {
            m_database->reportWriteFailure(failure);
            return false;
        }
        // The list still shows the rows that clearTables removed.
        m_database->refreshTableObjects();
        m_workingPreset->copyFrom(*defaultPreset());
        adaptWorkingPresetToDeviceType();
        return startNewProjectPreset();
    });
}

bool PresetManager::loadProject(const QString &path)
{
    const int oldType = deviceTypeId();
    // The repairs of finishProjectLoad() share the import's commit: a
    // project file's presets are rewritten once, and a crash before they
    // are leaves the project as it was.
    const bool read = m_database->readProject(path, DbManager::ImportEnd::KeepOpen);
    // A read that failed was rolled back: the project is as it was, and so
    // is what its lists show. Reading them again would only reset them, and
    // the preset list would lose its selection.
    if (!read)
        return false;
    m_database->refreshTableObjects();
    const int newType = deviceTypeId();
    if (newType != oldType)
        emit deviceTypeChanged(newType);
    return read;
}

bool PresetManager::finishProjectLoad()
{
    // The caller tells the user and marks the project: a load is no change.
    // Repairs that cannot be stored are undone alone, and the read is kept
    // (the presets show their issues as read); the commit tells what the
    // file would not take.
    bool repaired = false;
    {
        DbManager::WriteScope repairs(m_database);
        repaired = repairStoredPresets();
        if (repairs.commit().isValid())
            repaired = false;
    }
    const int readType = deviceTypeId();
    m_projectLoadStored = m_database->commitImport();
    if (!m_projectLoadStored) {
        // Nothing of the file was stored: the list shows the project as it
        // was before, and its device type again.
        m_database->refreshTableObjects();
        repaired = false;
        if (deviceTypeId() != readType)
            emit deviceTypeChanged(deviceTypeId());
    }
    m_workingPresetDirty = false;
    emit projectLoaded();
    emit projectStateChanged();
    const Orv::PresetAddr first{nullptr, 0};
    if (m_workingPresetAddr != first) {
        setAddress(first);
        emit workingPresetAddrChanged(first);
    }
    reloadWorkingPreset();
    return repaired;
}

void PresetManager::saveProject(const QString &path, Continuation ok, Continuation fail)
{
    qDebug() << "Saving project as" << path << "...";
    runAfterWrite([this, path] { return m_database->backupDb(path); }, std::move(ok), std::move(fail));
}

void PresetManager::exportDdd(const QString &path, Continuation ok, Continuation fail)
{
    qDebug() << "Exporting project to" << path << "...";
    runAfterWrite([this, path] { return m_database->exportProject(path); }, std::move(ok), std::move(fail));
}

void PresetManager::runAfterWrite(std::function<bool()> work, Continuation ok, Continuation fail)
{
    writeWorkingPresetChangesToDb([work = std::move(work), ok = std::move(ok), fail = std::move(fail)] {
        if (work())
            ok();
        else
            fail();
    });
}

QList<int> PresetManager::usedMeasurementIds(const DevicePreset &preset, bool withZero)
{
    QList<int> ids;
    const int outputs = preset.outputCount();
    for (int i = 0; i < outputs; ++i) {
        const QVariant id = preset.value(outputChild(i, measurementIdTag));
        if (id.isValid() && (withZero || id.toInt() != 0))
            ids.append(id.toInt());
    }
    return ids;
}

QHash<int, int> PresetManager::copyMeasurements(const DbManager *source, const QSet<int> &ids)
{
    QHash<int, int> map;
    MeasurementListModel *own = measurementModel();
    QList<int> sorted = ids.values();
    std::sort(sorted.begin(), sorted.end());
    for (int id : qAsConst(sorted)) {
        const int row = own->importMeasurementFromDb(source->database(), id, source->fileVersion());
        if (row < 0) {
            qCritical() << "Measurement id" << id << "could not be imported.";
            continue;
        }
        map.insert(id, own->data(own->index(row, 0)).toInt());
    }
    return map;
}

bool PresetManager::importPresetsFromDb(const DbManager *source, const QSet<int> &presetIds)
{
    const PresetListSqlModel *sourceList = source->presetList();
    // The source's list order, so that the presets keep their order.
    QList<int> rows;
    if (sourceList) {
        for (int row = 0; row < sourceList->rowCount(); ++row) {
            if (presetIds.contains(sourceList->presetId(row)))
                rows.append(row);
        }
    }

    QSet<int> used;
    for (int row : qAsConst(rows)) {
        if (const DevicePreset *preset = sourceList->presetAt(row)) {
            const QList<int> ids = usedMeasurementIds(*preset, false);
            used.unite(QSet<int>(ids.begin(), ids.end()));
        }
    }
    // Every chosen preset with its measurements, or nothing: a write that
    // fails ends the action there, and the run.
    const bool imported = storeWhole([&] {
        qDebug() << "Pulling in measurements" << used;
        const QHash<int, int> map = copyMeasurements(source, used);
        for (int row : qAsConst(rows)) {
            std::unique_ptr<DevicePreset> copy = sourceList->presetCopy(row, false);
            if (!copy) {
                qWarning() << "The preset of row" << row << "of the source could not be read; it is not imported.";
                continue;
            }
            // Written past the preset rules: a new number for the same
            // measurement is no edit, and must not discard the stored FIR
            // taps.
            for (int i = 0; i < copy->outputCount(); ++i) {
                const TreeItemAddress address = outputChild(i, measurementIdTag);
                if (!copy->hasItem(address))
                    continue;
                TreeItem *item = copy->item(address);
                const int oldId = item->value().toInt();
                if (oldId != 0)
                    item->setValue(map.value(oldId, 0));
            }
            if (!m_presetList->appendEmptyRow()
                || !m_presetList->savePresetToNewRow(sourceList->presetName(row), copy.get())) {
                qCritical() << "Importing the preset of source row" << row << "failed:"
                            << m_presetList->lastError().text();
                return false;
            }
        }
        m_database->refreshTableObjects();
        if (!rows.isEmpty())
            smudge();
        tryRepairPresets();
        return true;
    });
    if (imported)
        emit finishedImportingPresets();
    return imported;
}

bool PresetManager::setCurrentDeviceTypeId(DeviceConfigRepo::DeviceTypeId id)
{
    if (id == deviceTypeId())
        return true;
    qDebug() << "Switching device type id to" << id;
    // The type together with every preset adapted and repaired for it.
    const bool switched = storeWhole([this, id] {
        return m_database->setDeviceTypeId(id) && adaptPresetsToAmpCharacteristic();
    });
    if (switched)
        emit deviceTypeChanged(id);
    return switched;
}

bool PresetManager::setDeviceConfiguration(const QJsonObject &configuration)
{
    return storeWhole([this, &configuration] {
        return m_database->setDeviceConfiguration(configuration) && adaptPresetsToAmpCharacteristic();
    });
}

bool PresetManager::hasSamePresetType(int deviceTypeId) const
{
    return m_registry->presetTypeForDeviceType(this->deviceTypeId())
           == m_registry->presetTypeForDeviceType(deviceTypeId);
}

bool PresetManager::adaptPresetsToAmpCharacteristic()
{
    return storeWhole([this] {
        adaptWorkingPresetToDeviceType();
        const int type = deviceTypeId();
        const int presetType = m_registry->presetTypeForDeviceType(type);
        const PresetDescription *description = m_registry->descriptionForDeviceType(type);
        // Every row or none: a half-adapted project would mix descriptions.
        for (int row = 0; row < m_presetList->rowCount(); ++row) {
            std::unique_ptr<DevicePreset> copy = m_presetList->presetCopy(row, false);
            if (!copy)
                continue;
            if (description && copy->description() != description) {
                qWarning() << "Switching PresetDescription for" << copy->name() << ":"
                           << copy->description()->name() << copy->presetTypeId() << "->" << description->name()
                           << presetType;
                copy->reset(description, presetType);
            }
            if (!m_presetList->updatePreset(row, copy.get())) {
                qCritical() << "Adapting the preset of row" << row << "failed:" << m_presetList->lastError().text();
                return false;
            }
        }
        if (m_presetList->rowCount() > 0)
            smudge();
        tryRepairPresets();
        return true;
    });
}

bool PresetManager::tryRepairPresets()
{
    const bool repaired = repairStoredPresets();
    if (repaired)
        smudge();
    return repaired;
}

bool PresetManager::repairStoredPresets()
{
    const QMultiMap<int, PresetIssue> repairs = m_presetList->repairAll();
    for (auto it = repairs.cbegin(); it != repairs.cend(); ++it) {
        QDebug line = qDebug();
        line << "Fixing:" << m_presetList->presetName(m_presetList->rowForId(it.key()));
        for (const TreeItemAddress &address : it.value().addresses)
            line << ":" << address.toString();
        line << "(" << it.value().kind << ")";
    }
    return !repairs.isEmpty();
}

bool PresetManager::renamePreset(int row, const QString &name)
{
    return storeWhole([this, row, &name] { return m_presetList->renamePreset(row, name); });
}

bool PresetManager::deletePreset(int row)
{
    if (!storeWhole([this, row] { return m_presetList->removeRow(row); })) {
        qCritical() << "Deleting the preset of row" << row << "failed:" << m_presetList->lastError().text();
        return false;
    }
    m_presetList->select();
    smudge();
    if (row == m_workingPresetAddr.row)
        setAddress({nullptr, -1});
    else if (row < m_workingPresetAddr.row)
        setAddress({m_workingPresetAddr.device, m_workingPresetAddr.row - 1});
    return true;
}

bool PresetManager::swapPresets(int rowA, int rowB)
{
    if (!storeWhole([this, rowA, rowB] { return m_presetList->swapPositions(rowA, rowB); }))
        return false;
    m_presetList->select();
    smudge();
    if (m_workingPresetAddr.row == rowA)
        setAddress({m_workingPresetAddr.device, rowB});
    else if (m_workingPresetAddr.row == rowB)
        setAddress({m_workingPresetAddr.device, rowA});
    return true;
}

void PresetManager::unusedMeasurementIds(std::function<void(QList<int>)> callback)
{
    writeWorkingPresetChangesToDb([this, callback] {
        QSet<int> used;
        for (int row = 0; row < m_presetList->rowCount(); ++row) {
            if (const DevicePreset *preset = m_presetList->presetAt(row)) {
                const QList<int> ids = usedMeasurementIds(*preset, true);
                used.unite(QSet<int>(ids.begin(), ids.end()));
            }
        }
        QList<int> unused;
        const DefaultFlatMeasurementListModel *measurements = measurementModel();
        // Row 0 is the built-in flat curve, no stored measurement.
        for (int row = 1; row < measurements->rowCount(); ++row) {
            const int id = measurements->data(measurements->index(row, 0)).toInt();
            if (!used.contains(id))
                unused.append(id);
        }
        callback(unused);
    });
}
