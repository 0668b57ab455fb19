#pragma once

#include "basicrequest.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>
#include <stdexcept>

class DbManager;
class DemoDeviceController;
class Device;
class DeviceRequest;
class DevTools;
class MockDeviceDialog;
class ORVDeviceConfigRepo;
class OrvFirmwareRepository;
class OrvControllerWindow;
class OrvDeveloperWindow;
class OrvDeviceManager;
class OrvDeviceOverviewModel;
class PresetManager;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QTextBrowser;
class SerialPortInfo;
class VersionNumber;
class VolumeLister;
struct PromptMessage;

// The start could not go on: the working project is unreadable and could not
// be reset, is locked by another program, or the system refused it; or a
// termination signal came while a box of the start was up. The user has been
// told (a signal needs no telling); the program ends with a non-zero code.
class StartupAborted : public std::runtime_error
{
public:
    explicit StartupAborted(const QString &reason, int signalNumber = 0)
        : std::runtime_error(reason.toStdString())
        , m_signalNumber(signalNumber)
    {
    }
    // The termination signal that ended the start; 0 for the other reasons.
    int signalNumber() const { return m_signalNumber; }

private:
    int m_signalNumber;
};

// The program's start window and the owner of the shared core: the working
// project database, the preset manager, the device manager, the device table,
// the demo devices, the developer tools and the mock device dialog. It shows
// the devices, a summary of the designer project with the button that opens
// the designer window, and the Help and Developer menus.
//
// Its start is guarded by the start marker (startmarker.h): a start that did
// not finish last time offers to reset the application state, and a working
// project that holds no readable project is moved to a rescue dump and
// replaced by an empty one. One that is locked by another program, or that
// the system refuses (a folder that cannot be made or written, a full disk),
// is left as it is: the window says why and the start ends. A termination
// signal at any box of the start ends the start without acting on the box.
class OrvManagerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The name of the rescue dump of the working project, in the dump and
    // in the message that tells the user about it.
    static const QString rescueDumpName;

    // The registry is not owned. The demo projects and the firmware folder
    // are looked for in `applicationDirectory` (default: the program's own
    // folder). Throws StartupAborted when the working project can neither
    // be read nor reset.
    OrvManagerWindow(ORVDeviceConfigRepo *registry, int flashSizeMbit, const QHostAddress &interfaceAddress,
                     bool developerMode, QWidget *parent = nullptr,
                     const QString &applicationDirectory = QString());
    ~OrvManagerWindow() override;

    // A message of a later start (or the first start's own file): "raise"
    // shows the window when it was closed, then activates and raises it
    // (a minimised one stays minimised), "open:" and a UTF-8 path opens the
    // file; anything else is logged and ignored.
    void processApplicationMessage(const QByteArray &message);
    // No file type is opened this way yet: the window says so.
    void openFile(const QString &path);

    void updateDesignerSummary();
    void openDesignerWindow();
    void showAbout();
    // The about box as showAbout shows it.
    PromptMessage aboutMessage() const;

    // Actions that need newer firmware first ask to update it.
    enum class FirmwarePrompt {
        Needed, // opening a controller window: below 0.9.9.103
        Required, // uploading a DDD: below 1.0.0.5
        Recommended, // uploading the designer project: below 1.0.0.5, may be skipped
    };
    // True when the guarded action may go on: the row's device has the
    // firmware, or the user had it updated (guidedFirmwareUpdate succeeded),
    // or skipped a recommended update. False on cancel and without a device.
    bool passesFirmwareGuard(FirmwarePrompt prompt, int row);
    PromptMessage firmwarePromptMessage(FirmwarePrompt prompt, int row) const;
    // Updates the row's device with the firmware the program carries for it:
    // through its update drive when it is on a serial port with firmware
    // below 0.128.0.100, else through the firmware uploader. False on a
    // refusal (a critical box says why), else the path's own result.
    bool guidedFirmwareUpdate(int row);
    // Updates the row's device or port with a file the user chooses; the
    // file is remembered ("firmwareFnam", "sfwuFnam") when the update ran.
    void uploadCustomFirmware(int row);
    // The drive update on the port: a ".sfwu" file is unpacked to a
    // temporary image first. False on a refusal, else the dialog's result.
    bool carryOutUsbDriveFwu(const SerialPortInfo &port, const QString &firmwareFile);
    // The update through the firmware uploader in its dialog; asks first
    // when the delivered version (unknown: all parts -1) is not newer than
    // the device's. False on a refusal, true once the dialog has run.
    bool uploadFirmwareFile(Device *device, const QString &firmwareFile, const VersionNumber &deliveredVersion);
    OrvFirmwareRepository *firmwareRepository() const { return m_firmwareRepository; }
    // Tests play the device's update drive with folders of their own (not
    // owned; null: the system's volumes) and poll faster (ms; 0: the
    // dialog's 50 ms).
    void setDriveVolumeLister(VolumeLister *lister) { m_driveVolumeLister = lister; }
    void setDrivePollInterval(int ms) { m_drivePollInterval = ms; }

    ORVDeviceConfigRepo *registry() const { return m_registry; }
    bool isDeveloperMode() const { return m_developerMode; }
    DbManager *database() const { return m_database.get(); }
    PresetManager *presetManager() const { return m_presetManager; }
    OrvDeviceManager *deviceManager() const { return m_deviceManager; }
    OrvDeviceOverviewModel *deviceModel() const { return m_deviceModel; }
    DemoDeviceController *demoDeviceController() const { return m_demoDeviceController; }
    DevTools *devTools() const { return m_devTools; }
    MockDeviceDialog *mockDeviceDialog() const { return m_mockDeviceDialog; }
    OrvDeveloperWindow *designerWindow() const;
    QAction *demoDevicesAction() const { return m_demoDevicesAction; }
    QTableView *deviceTableView() const { return m_deviceTableView; }
    QTextBrowser *developerSummary() const { return m_developerSummary; }
    QPushButton *openDeveloperButton() const { return m_openDeveloperButton; }

    // Device actions of the table's rows (orvmanagerwindowdeviceactions.cpp).
    // Each takes the row; a row without device does nothing.
    void showDeviceInfo(int row);
    // Only for a device on line; else a warning is logged.
    void openVendorDataDialog(int row);
    void openVendorIdDialog(int row);
    // A directly connected device reads its data again; a row known only by
    // its serial port has the port queried again.
    void refreshDevice(int row);
    // Asks first; a failed erase is reported in a box.
    void eraseFlash(int row);
    // Sends the switch to firmware-update mode to the row's serial port and
    // waits for nothing.
    void switchToFirmwareUpload(int row);
    // Shows (made on first use) or hides the device's controller window;
    // firmware below what the controller needs offers the update first.
    void toggleController(int row, bool shown);
    void reportPresetRecallFailure(DeviceRequest *request, BasicRequest::FailureReason reason);
    // `request` is the device-data submission that carried the input.
    void reportInputSwitchFailure(BasicRequest *request, BasicRequest::FailureReason reason);
    // The device's controller window; null until it was first shown.
    OrvControllerWindow *controllerWindow(const Device *device) const;

    // Uploads onto the table's devices (orvmanagerwindowuploads.cpp).
    // The device-definition file at `path`, opened read-only once it is
    // readable, signed and assigned to a model; null (the user told why)
    // otherwise, and for an empty path.
    std::unique_ptr<DbManager> openDddInternal(const QString &path);
    // Lets the user choose a DDD and puts it onto the row's device when it
    // fits the device's model identity.
    void uploadDdd(int row);
    // Puts the designer project onto the row's device, once the working
    // preset has been written back.
    void uploadDesignerProject(int row);

private:
    std::unique_ptr<DbManager> makeDbManager();
    // The working project opened, once no other program holds it locked
    // (the user retries or quits) and the system lets it be opened; the
    // start ends otherwise.
    std::unique_ptr<DbManager> openWorkingProjectAtStart();
    // Ends the start on the working project's refused access (its box,
    // which says whether anything was left).
    [[noreturn]] void abortStartOnRefusal(const DbManager &database);
    void resolveStartupProblem();
    // Moves the working project with its journal files to the rescue dump,
    // then forgets the last project's settings keys. False, with the
    // reason in `failure`, when a file could not be moved: the files moved
    // before it are moved back, and the keys stay.
    bool dumpRescueFile(QString *failure = nullptr);
    // A box of the start: the answer, unless a termination signal came
    // before or while it was up, which ends the start (the answer, if any,
    // is ignored).
    int askAtStart(const PromptMessage &message);
    // Ends the start (StartupAborted) when a termination signal came.
    void endStartOnSignal();
    // Tells the user why the start cannot go on and ends it.
    [[noreturn]] void abortStart(const QString &title, const QString &text, const QString &reason);
    void setupForm();
    // Both top panels at the designed height, or at what their content
    // needs when that is more.
    void fitTopPanels(int designedHeight);
    void createMenus(bool developerMode);
    // Shows the critical box of a firmware update that cannot go on; false.
    bool refuseFirmwareUpdate(const QString &title, const QString &text);

    ORVDeviceConfigRepo *m_registry;
    std::unique_ptr<DbManager> m_database;
    PresetManager *m_presetManager = nullptr;
    OrvDeviceManager *m_deviceManager = nullptr;
    OrvDeviceOverviewModel *m_deviceModel = nullptr;
    DemoDeviceController *m_demoDeviceController = nullptr;
    QPointer<OrvDeveloperWindow> m_designerWindow;
    DevTools *m_devTools = nullptr;
    MockDeviceDialog *m_mockDeviceDialog = nullptr;
    bool m_developerMode;
    // This start made the start marker (rather than finding it).
    bool m_madeStartMarker = false;
    // The firmware updates.
    OrvFirmwareRepository *m_firmwareRepository = nullptr;
    VolumeLister *m_driveVolumeLister = nullptr;
    int m_drivePollInterval = 0;

    // The form.
    QWidget *m_developerBox = nullptr;
    QTextBrowser *m_developerSummary = nullptr;
    QPushButton *m_openDeveloperButton = nullptr;
    QWidget *m_orvSystemBox = nullptr;
    QLabel *m_orvSystemDescLabel = nullptr;
    QPushButton *m_orvSystemButton = nullptr;
    QGroupBox *m_deviceGroup = nullptr;
    QTableView *m_deviceTableView = nullptr;
    QAction *m_demoDevicesAction = nullptr;

    // Device actions: the controller windows by device, kept to the end of
    // the run (or of their device).
    void connectDeviceActions();
    QHash<const Device *, OrvControllerWindow *> m_controllerWindows;
};
