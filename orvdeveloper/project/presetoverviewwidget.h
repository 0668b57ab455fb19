#pragma once

#include "orvpresetaddr.h"

#include <QWidget>

#include <memory>

class DeviceTypeSelector;
class OrvPresetListView;
class PresetListSqlModel;
class PresetManager;
class ProjectManagementUI;
class ProjectSettings;
class QAction;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTimer;
class QVBoxLayout;

// The project page of the designer: the project's device type, the identity
// under which it is exported as a device definition (vendor, model id, model
// name), the amplifier's bridging mode and the list of presets, where new
// presets are made, named in place, renamed, deleted and moved.
//
// Everything is stored at once (the identity and bridging mode in the
// project settings row, the presets through the preset manager); the page
// keeps no copy and re-reads the model area whenever "vendor_id",
// "device_type_id" or "model_id" change.
class PresetOverviewWidget : public QWidget
{
    Q_OBJECT

public:
    // The widgets of the page, by their object names.
    struct Form
    {
        QVBoxLayout *vboxLayout = nullptr;
        DeviceTypeSelector *deviceTypeSelector = nullptr;
        QWidget *modelUi = nullptr;
        QFormLayout *formLayout_2 = nullptr;
        QLabel *vendorLabel = nullptr;
        QComboBox *vendorComboBox = nullptr;
        QLabel *idLabel = nullptr;
        QSpinBox *modelIdSpinBox = nullptr;
        QLabel *modelLabel = nullptr;
        QLineEdit *modelNameEdit = nullptr;
        QComboBox *bridgingModeBox = nullptr;
        OrvPresetListView *presetList = nullptr;
        QPushButton *newButton = nullptr;
    };

    static constexpr int modelIdDelayMs = 90;

    // Nothing is owned; all must outlive the page.
    PresetOverviewWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                         ProjectManagementUI *projectManagement, QWidget *parent = nullptr);
    ~PresetOverviewWidget() override;

    const Form &form() const { return *m_form; }
    QAction *cloneAction() const { return m_cloneAction; }
    QTimer *modelIdTimer() const { return m_modelIdTimer; }

public slots:
    void startAddingNewClonedPreset();
    void startAddingNewDefaultPreset();
    void onEditingFinished(QWidget *editor);
    void deletePreset(int row);
    void swapPresets(int rowA, int rowB);
    void selectFirstPreset();
    void restoreSelection();

private:
    void setupForm();
    void updateButtonState();
    void updateVendorList();
    void onVendorSelected();
    void syncModelFromProject();
    void updateModelIdDisplay();
    void updateModelUiVisibility();
    void updateBridgingModeList();
    void syncBridgingMode();
    void onBridgingModeSelected();
    void onCurrentPresetChanged(const QModelIndex &index);
    void onWorkingPresetAddrChanged(const Orv::PresetAddr &addr);
    void onProjectLoaded();
    void appendNewPresetRow();
    // The continuation of both new-preset slots.
    void addNewPreset(bool fromDefault);
    void selectRow(int row);
    int currentRow() const;
    void setBridgingMode(int mode);

    std::unique_ptr<Form> m_form;
    PresetManager *m_presetManager;
    ProjectSettings *m_projectSettings;
    PresetListSqlModel *m_presetListModel;
    ProjectManagementUI *m_projectManagement;
    QAction *m_cloneAction = nullptr;
    QTimer *m_modelIdTimer = nullptr;
    // While a new preset is added or saved: the selection then moves the
    // working preset's address without loading the new, still empty row.
    bool m_addingPreset = false;
    // The current preset's name as it was before an edit of the name: the
    // view has written the edited name when the edit is reported.
    QString m_currentName;
};
