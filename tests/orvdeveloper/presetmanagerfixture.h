#pragma once

// A preset manager on a fresh working project (a real SQLite file in an
// isolated environment), with FIR designs that a test holds and releases.

#include "dbmanager.h"
#include "devicepreset.h"
#include "firdesigncontext.h"
#include "firdesignstatus.h"
#include "firfilter.h"
#include "isolatedenvironment.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetcontext.h"
#include "orvpresetrepairs.h"
#include "presetaddresses.h"
#include "presetlistsqlmodel.h"
#include "presetmanager.h"

#include <QCoreApplication>
#include <QObject>
#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// FIR designs as the preset manager sees them: complete until hold(), and
// release() completes them with the signal of the routing simulation.
class HeldFirDesigns : public FirDesignStatus
{
public:
    bool areAllFirsComplete() const override { return m_complete; }
    const ZevAlgo::FirFilter *firFilter(int output) const override
    {
        const auto it = m_filters.find(output);
        return it == m_filters.end() ? nullptr : it->get();
    }

    void hold() { m_complete = false; }
    void release()
    {
        m_complete = true;
        emit allFirsCompleted();
    }
    // The designed filter of the output: these taps on a short grid.
    void setTaps(int output, const std::vector<float> &taps)
    {
        ZevAlgo::FirDesignContext context(ZevAlgo::SamplingMetaData(48000.0, 17));
        m_filters[output] = std::shared_ptr<ZevAlgo::FirFilter>(context.makeFirFilter(taps));
    }

private:
    bool m_complete = true;
    QHash<int, std::shared_ptr<ZevAlgo::FirFilter>> m_filters;
};

class ManagerProject
{
public:
    explicit ManagerProject(IsolatedEnvironment::Reach reach = IsolatedEnvironment::Reach::ThisUser)
        : m_environment(reach)
        , m_registry(builtInRegistry())
    {
        open();
    }

    // The registry of the built-in descriptions, with the application's
    // names set (they place the working project).
    static std::unique_ptr<ORVDeviceConfigRepo> builtInRegistry()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        return std::make_unique<ORVDeviceConfigRepo>(QStringLiteral(":/config"), QStringLiteral(":/vt3config"),
                                                     QStringLiteral(":/wmbrconfig"), QStringLiteral(":/userconfig"),
                                                     QStringLiteral(":/vmconfig"));
    }
    ~ManagerProject() { close(); }
    ManagerProject(const ManagerProject &) = delete;
    ManagerProject &operator=(const ManagerProject &) = delete;

    // The working project and a manager on it (the manager stores the first
    // preset of an empty project).
    void open()
    {
        m_db = DbManager::openWorkingProject(m_registry.get());
        designs = new HeldFirDesigns;
        m_manager = std::make_unique<PresetManager>(m_registry.get(), m_db.get(), 16, nullptr, designs);
    }
    // Closes the manager and the project; the file stays.
    QString close()
    {
        const QString path = m_db ? m_db->databaseName() : QString();
        m_manager.reset();
        m_db.reset();
        designs = nullptr;
        return path;
    }

    bool isValid() const { return m_environment.isValid() && m_db && m_db->fileState() == DbManager::Valid; }
    ORVDeviceConfigRepo *registry() const { return m_registry.get(); }
    DbManager *db() const { return m_db.get(); }
    PresetManager *manager() const { return m_manager.get(); }
    PresetListSqlModel *list() const { return m_db->presetList(); }
    QString path() const { return m_db->databaseName(); }
    const IsolatedEnvironment &environment() const { return m_environment; }

    // A repaired ORV preset with the outputs, stored at the end of the list.
    // Returns its row.
    int addPreset(const QString &name, int outputs = 2,
                  const std::function<void(DevicePreset *)> &change = nullptr)
    {
        std::unique_ptr<DevicePreset> preset(m_registry->createPreset(6500));
        preset->setContext(m_db->presetContext());
        preset->setOutputCount(outputs);
        if (change)
            change(preset.get());
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        list()->appendEmptyRow();
        if (!list()->savePresetToNewRow(name, preset.get()))
            return -1;
        list()->select();
        return list()->rowCount() - 1;
    }

    HeldFirDesigns *designs = nullptr;

private:
    IsolatedEnvironment m_environment;
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<DbManager> m_db;
    std::unique_ptr<PresetManager> m_manager;
};

// The manager's signals in the order they came, as short texts.
class ManagerSignals
{
public:
    explicit ManagerSignals(PresetManager *manager)
    {
        QObject::connect(manager, &PresetManager::savingPreset, &m_context,
                         [this](const QString &name) { events << QStringLiteral("saving ") + name; });
        QObject::connect(manager, &PresetManager::finishedSavingPreset, &m_context,
                         [this] { events << QStringLiteral("saved"); });
        QObject::connect(manager, &PresetManager::workingPresetAddrChanged, &m_context, [this](const Orv::PresetAddr &addr) {
            events << QStringLiteral("addr %1").arg(addr.row);
        });
        QObject::connect(manager, &PresetManager::projectSmudged, &m_context, [this] { events << QStringLiteral("smudged"); });
        QObject::connect(manager, &PresetManager::projectLoaded, &m_context, [this] { events << QStringLiteral("loaded"); });
        QObject::connect(manager, &PresetManager::projectStateChanged, &m_context,
                         [this] { events << QStringLiteral("state"); });
        QObject::connect(manager, &PresetManager::deviceTypeChanged, &m_context,
                         [this](int type) { events << QStringLiteral("type %1").arg(type); });
        QObject::connect(manager, &PresetManager::finishedImportingPresets, &m_context,
                         [this] { events << QStringLiteral("imported"); });
    }

    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    QObject m_context;
};
