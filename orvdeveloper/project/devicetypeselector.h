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

    // The device types offered, in list order; 0 stands for a separator
    // between groups (an item of the box too, so indices count it).
    static const QList<DeviceConfigRepo::DeviceTypeId> &deviceTypes();

    // Neither is owned. Fills the box with the registry's model names and
    // selects the project's type.
    void init(PresetManager *presetManager, ProjectManagementUI *projectManagement);

public slots:
    // Selects the project's device type.
    void syncFromPresetManager();
    // Makes the current item's type the project's.
    void syncToPresetManager();

private:
    // A type set elsewhere (a conversion, an import): selected as if chosen,
    // which writes back nothing new.
    void onDeviceTypeChanged(DeviceConfigRepo::DeviceTypeId deviceTypeId);
    void onCurrentIndexChanged();

    PresetManager *m_presetManager = nullptr;
    ProjectManagementUI *m_projectManagement = nullptr;
    int m_lastIndex = -1;
    // Set while the box changes its own selection, which is no user choice.
    bool m_updating = false;
};
