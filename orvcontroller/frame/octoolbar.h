#pragma once

#include "orvdevicehelpers.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

class Device;
class DevicePreset;
class InputSelectorModel;
class LedIndicator;
class ORVDeviceConfigRepo;
class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QStackedWidget;
class SyncManager;
class UiPresetConnector;

// The strip across the top of a controller window: the device's name, the
// presets stored on the device (user presets with a smile, base presets with
// a factory, "*" after the active one while it is changed; each item holds
// its index in the device's list, and nothing at slot 255, the running
// preset's, is listed) and the recall of the one chosen, the user preset
// operations of the gear menu (save as new under a typed name, revert,
// overwrite, delete, export to and import from a user preset file), the
// device's input, the synchronisation manager's link state as a lamp, and
// master gain and mute, which go out through the manager's debounce unless
// they came from the device.
//
// User preset files ("*.oxp") hold the preset XML document of a copy of the
// window's user preset named for the export; in developer mode a name ending
// in ".bin" gets the binary preset image instead. Files that cannot be read,
// are of another preset type or name a base preset the device lacks are
// refused and change nothing. Boxes and file dialogs go through Prompter.
//
// Nothing is owned but the widgets; the device may go away first. Actions
// and device connections are made in setDevice(), so without a device
// nothing can be triggered. GUI thread only.
class OcToolbar : public QWidget
{
    Q_OBJECT

public:
    // The settings key of the last exported file.
    static const char *const userPresetPathKey;

    OcToolbar(DevicePreset *preset, SyncManager *syncManager, ORVDeviceConfigRepo *repo, bool developerMode,
              QWidget *parent = nullptr);
    ~OcToolbar() override;

    // Called once: fills the preset list, connects device, manager, controls
    // and actions, and starts the window's first synchronisation.
    void setDevice(Device *device);

    bool isEditingName() const { return m_editingName; }

    QLineEdit *deviceNameEdit() const { return m_deviceNameEdit; }
    QStackedWidget *presetStack() const { return m_presetStack; }
    QComboBox *presetSelector() const { return m_presetSelector; }
    QLineEdit *presetNameEdit() const { return m_presetNameEdit; }
    QPushButton *presetMenuButton() const { return m_presetMenuButton; }
    QMenu *presetMenu() const { return m_presetMenu; }
    QComboBox *inputSelector() const { return m_inputSelector; }
    LedIndicator *linkIndicator() const { return m_linkIndicator; }
    QPushButton *muteButton() const { return m_muteButton; }
    QDoubleSpinBox *masterGainBox() const { return m_masterGainBox; }
    QSlider *masterGainSlider() const { return m_masterGainSlider; }
    QAction *saveNewAction() const { return m_saveNewAction; }
    QAction *revertAction() const { return m_revertAction; }
    QAction *overwriteAction() const { return m_overwriteAction; }
    QAction *deleteAction() const { return m_deleteAction; }
    QAction *exportAction() const { return m_exportAction; }
    QAction *importAction() const { return m_importAction; }

public slots:
    void onActivePresetPositionChanged(int index, bool dirty);
    // The item of the preset list chosen.
    void onPresetSelected(int item);
    void onInputSelectorChanged();
    void setUserInput(Orv::UserInputType input);
    void onMasterGainChanged(double gain, bool mute);
    void updateLinkIndicator();
    void updateActions();
    void updatePresetSelector();
    void exportUserPreset();
    void importUserPreset();
    void startNewPresetName();
    void finishNewPresetName();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupForm();
    void updateDeviceName();
    void deleteCurrentPreset();
    void sendMasterGain();
    // Back to the preset list without saving.
    void leaveNameEditing();
    bool firmwareSupportsUserPresets() const;
    // The index in the device's preset list of a preset list item; -1 for
    // none.
    int listIndex(int item) const;
    void refuseImport(const QString &text);

    DevicePreset *m_preset;
    SyncManager *m_syncManager;
    ORVDeviceConfigRepo *m_repo;
    QPointer<Device> m_device;
    bool m_developerMode;
    bool m_updatingGain = false;
    bool m_editingName = false;

    QIcon m_userPresetIcon;
    QIcon m_basePresetIcon;
    InputSelectorModel *m_inputSelectorModel;
    // A child of the preset, which may go first.
    QPointer<UiPresetConnector> m_connector;

    QAction *m_saveNewAction;
    QAction *m_revertAction;
    QAction *m_overwriteAction;
    QAction *m_deleteAction;
    QAction *m_exportAction;
    QAction *m_importAction;

    QLineEdit *m_deviceNameEdit = nullptr;
    QStackedWidget *m_presetStack = nullptr;
    QComboBox *m_presetSelector = nullptr;
    QLineEdit *m_presetNameEdit = nullptr;
    QPushButton *m_presetMenuButton = nullptr;
    QMenu *m_presetMenu = nullptr;
    QComboBox *m_inputSelector = nullptr;
    LedIndicator *m_linkIndicator = nullptr;
    QPushButton *m_muteButton = nullptr;
    QDoubleSpinBox *m_masterGainBox = nullptr;
    QSlider *m_masterGainSlider = nullptr;
};
