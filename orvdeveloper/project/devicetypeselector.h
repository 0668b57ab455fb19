#pragma once

#include "deviceconfigrepo.h"

#include <QComboBox>
#include <QList>

class PresetManager;
class ProjectManagementUI;

// The combo box with which the user chooses the project's device type, on
// the project page. It follows the preset manager's device type; when the
// user picks another type while the project holds presets, the project
// handling asks whether to convert them or start a new project, and the box
// goes back to the type it showed when the user backs out.
class DeviceTypeSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit DeviceTypeSelector(QWidget *parent = nullptr);

    // The device types offered, in list order.
    static const QList<DeviceConfigRepo::DeviceTypeId> &deviceTypes();

    // Neither is owned. Fills the box with the registry's model names and
    // selects the project's type.
    void init(PresetManager *presetManager, ProjectManagementUI *projectManagement);

public slots:
    void syncFromPresetManager();

private:
    void selectDeviceType(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    void onCurrentIndexChanged();

    PresetManager *m_presetManager = nullptr;
    ProjectManagementUI *m_projectManagement = nullptr;
    int m_lastIndex = -1;
    // Set while the box changes its own selection, which is no user choice.
    bool m_updating = false;
};
