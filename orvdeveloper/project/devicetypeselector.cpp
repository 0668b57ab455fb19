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
    static const QList<DeviceConfigRepo::DeviceTypeId> types{140, 146, 141, 147, 142, 148, 143, 149, 128, 150, 144,
                                                             151, 145, 152, 129, 130, 131, 132, 133, 138, 139, 153,
                                                             136, 137, 154, 135, 134, 64};
    return types;
}

void DeviceTypeSelector::init(PresetManager *presetManager, ProjectManagementUI *projectManagement)
{
    m_presetManager = presetManager;
    m_projectManagement = projectManagement;
    {
        const QSignalBlocker blocker(this);
        clear();
        for (DeviceConfigRepo::DeviceTypeId type : deviceTypes())
            addItem(m_presetManager->registry()->deviceTypeName(type), type);
        const int type = m_presetManager->deviceTypeId();
        const int index = findData(type);
        if (index >= 0) {
            setCurrentIndex(index);
        } else if (type == 0 && count() > 0) {
            // A project that never had a device type (the first start)
            // starts empty with the first one.
            setCurrentIndex(0);
            qDebug() << "No dti set so far... starting with" << currentData().toInt();
            m_presetManager->setCurrentDeviceTypeId(currentData().toInt());
            m_presetManager->clearProject();
        }
        m_lastIndex = currentIndex();
    }
    connect(m_presetManager, &PresetManager::projectLoaded, this, &DeviceTypeSelector::syncFromPresetManager);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, &DeviceTypeSelector::selectDeviceType);
    connect(this, qOverload<int>(&QComboBox::currentIndexChanged), this, &DeviceTypeSelector::onCurrentIndexChanged);
}

void DeviceTypeSelector::syncFromPresetManager()
{
    selectDeviceType(m_presetManager->deviceTypeId());
}

void DeviceTypeSelector::selectDeviceType(DeviceConfigRepo::DeviceTypeId deviceTypeId)
{
    if (m_updating)
        return;
    const int index = findData(deviceTypeId);
    if (index < 0) {
        qCritical() << "Device type" << deviceTypeId << "not supported";
        return;
    }
    m_updating = true;
    setCurrentIndex(index);
    m_lastIndex = index;
    m_updating = false;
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
        m_presetManager->setCurrentDeviceTypeId(type);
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
