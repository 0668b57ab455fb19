#include "devicetypeselector.h"

#include "orvdeviceconfigrepo.h"
#include "presetmanager.h"
#include "projectmanagementui.h"

#include <QDebug>
#include <QPointer>
#include <QSignalBlocker>

DeviceTypeSelector::DeviceTypeSelector(QWidget *parent)
    : QComboBox(parent)
{
}

const QList<DeviceConfigRepo::DeviceTypeId> &DeviceTypeSelector::deviceTypes()
{
    // The family's amplifiers, the models made for another firm, then the
    // T-Row, the generic device, the VT3 FIR export and the WMBR, each after
    // a separator.
    static const QList<DeviceConfigRepo::DeviceTypeId> types{
        140, 146, 141, 147, 142, 148, 143, 149, 128, 150, 144, 151, 145, 152, 129, 130, 131, 132, 133,
        0,   138, 139, 153, 136, 137, 0,   154, 0,   135, 0,   134, 0,   64};
    return types;
}

void DeviceTypeSelector::init(PresetManager *presetManager, ProjectManagementUI *projectManagement)
{
    m_presetManager = presetManager;
    m_projectManagement = projectManagement;
    {
        const QSignalBlocker blocker(this);
        clear();
        for (DeviceConfigRepo::DeviceTypeId type : deviceTypes()) {
            if (type <= 0) {
                if (count() > 0)
                    insertSeparator(count());
            } else {
                addItem(m_presetManager->registry()->deviceTypeName(type), type);
            }
        }
        const int type = m_presetManager->deviceTypeId();
        if (findData(type) >= 0) {
            syncFromPresetManager();
        } else if (type == 0 && count() > 0) {
            setCurrentIndex(0);
            qDebug() << "No dti set so far... starting with" << currentData().toInt();
            // The working project keeps unsaved work over restarts: only a
            // project as new as can be is started afresh; presets beyond the
            // first are adapted to the type and kept.
            const bool fresh = m_presetManager->presetCount() <= 1;
            if (fresh) {
                // A new project, as New Project makes one: nothing in it is
                // unsaved.
                m_projectManagement->startProjectForDeviceType(currentData().toInt());
            } else {
                syncToPresetManager();
            }
        }
        m_lastIndex = currentIndex();
    }
    connect(m_presetManager, &PresetManager::projectLoaded, this, &DeviceTypeSelector::syncFromPresetManager);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &DeviceTypeSelector::onDeviceTypeChanged);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &DeviceTypeSelector::onCurrentIndexChanged);
}

void DeviceTypeSelector::syncFromPresetManager()
{
    if (m_updating || !m_presetManager)
        return;
    const int type = m_presetManager->deviceTypeId();
    qDebug() << "syncing from pm:" << currentData().toInt() << "->" << type;
    const int index = findData(type);
    if (index < 0) {
        qCritical() << "Device type" << type << "not supported";
        return;
    }
    m_updating = true;
    setCurrentIndex(index);
    m_lastIndex = index;
    m_updating = false;
}

void DeviceTypeSelector::syncToPresetManager()
{
    if (!m_presetManager)
        return;
    const int type = currentData().toInt();
    qDebug() << "syncing to pm:" << m_presetManager->deviceTypeId() << "->" << type;
    m_presetManager->setCurrentDeviceTypeId(type);
}

void DeviceTypeSelector::onDeviceTypeChanged(DeviceConfigRepo::DeviceTypeId deviceTypeId)
{
    const int index = findData(deviceTypeId);
    if (index >= 0)
        setCurrentIndex(index);
}

void DeviceTypeSelector::onCurrentIndexChanged()
{
    if (m_updating) {
        m_lastIndex = currentIndex();
        return;
    }
    m_updating = true;
    const DeviceConfigRepo::DeviceTypeId type = currentData().toInt();
    if (type == m_presetManager->deviceTypeId() || m_presetManager->presetCount() <= 0) {
        m_lastIndex = currentIndex();
        syncToPresetManager();
    } else if (m_projectManagement->trySwitchDeviceId(type)) {
        m_lastIndex = currentIndex();
        // After "Save", the switch waits for the save and is dropped when
        // it fails: show the type the project has once that is decided.
        QPointer<DeviceTypeSelector> self(this);
        m_presetManager->writeWorkingPresetChangesToDb([self] {
            if (self)
                self->syncFromPresetManager();
        });
    } else {
        setCurrentIndex(m_lastIndex);
    }
    m_updating = false;
}
