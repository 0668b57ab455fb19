#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <memory>

class ConnectionPulser;
class Device;
class DeviceData;
class DevicePreset;
class MonitoringData;
class OcGlassOverlay;
class OcTabInput;
class OcTabMain;
class OcTabOutput;
class OcToolbar;
class ORVDeviceConfigRepo;
class QScrollArea;
class QTabWidget;
class SyncManager;
class TreeItemAddress;

// The live control of one device. The window owns its user preset (type
// 6501), which its synchronisation manager keeps in step with the device,
// and shows it through the toolbar, the tabs ("Main", then the inputs and
// outputs) and the synchronisation overlay on top. Its size is fixed at
// 1024 by 728 pixels times the UI scale factor. Where the available area of
// the screen is smaller, the window, shown, takes the size that area leaves
// and its content, at the fixed size, scrolls in it, so that every control
// stays within reach.
//
// The tab bar holds all eleven tabs from the start, but only "Main" is built
// then: an input or output tab builds its content the first time it comes
// to the front (or ensureTabBuilt() asks for it), from the preset and the
// last monitoring message as they are at that moment. Building all eleven
// made up most of the opening.
//
// The manager window creates one per device on the first request, then only
// shows and hides it; it is not deleted when closed. The manager deletes it
// when its device goes away, so nothing in the window's teardown touches
// the device.
class OrvControllerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned: the registry, the device and its connection pulser
    // outlive the window. Without a pulser the connection counts as lost.
    OrvControllerWindow(ORVDeviceConfigRepo *registry, Device *device, ConnectionPulser *pulser,
                        bool developerMode, QWidget *parent = nullptr);
    ~OrvControllerWindow() override;

    // The controller needs firmware 0.9.9.103 or later on the device.
    static bool needsFirmwareUpdate(const DeviceData &deviceData);
    // "<model name> Controller".
    static QString titleForDevice(const ORVDeviceConfigRepo &registry, const Device *device);

    Device *device() const;
    ConnectionPulser *connectionPulser() const;
    bool isDeveloperMode() const { return m_developerMode; }

    DevicePreset *preset() const { return m_preset; }
    SyncManager *syncManager() const { return m_syncManager; }
    OcToolbar *toolbar() const { return m_toolbar; }
    QTabWidget *tabs() const { return m_tabs; }
    OcTabMain *mainTab() const { return m_mainTab; }
    OcGlassOverlay *overlay() const { return m_overlay; }
    // The scroll area the content moved into while the window is smaller
    // than its fixed size; null while it is not.
    QScrollArea *contentScrollArea() const { return m_scrollArea; }

    // The content of tab `index` (the main tab, an OcTabInput or an
    // OcTabOutput), built now if it was not yet; null for an index out of
    // range. The page tabs()->widget(index) holds it.
    QWidget *ensureTabBuilt(int index);
    bool isTabBuilt(int index) const;

public slots:
    // An input tab is enabled while the preset has that input, an output
    // tab while its output is active; "Main" always is.
    void updateTabs();

signals:
    void windowClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The fixed size where the screen has room for it, else the room, with
    // the content scrolling at the fixed size.
    void fitToScreen();
    void onPresetValueChanged(const TreeItemAddress &address);
    void onReceivedMonitoringData(Device *device, const MonitoringData &data);
    QWidget *addPage(const QString &title);

    ORVDeviceConfigRepo *m_registry;
    QPointer<Device> m_device;
    QPointer<ConnectionPulser> m_pulser;
    bool m_developerMode;
    QTabWidget *m_tabs = nullptr;
    DevicePreset *m_preset = nullptr;
    SyncManager *m_syncManager = nullptr;
    OcToolbar *m_toolbar = nullptr;
    OcTabMain *m_mainTab = nullptr;
    OcGlassOverlay *m_overlay = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    bool m_ownFrameFitted = false;
    // The pages in the tab bar and the tabs built into them (null until
    // built), one per input and output.
    QVector<QWidget *> m_inputPages;
    QVector<QWidget *> m_outputPages;
    QVector<OcTabInput *> m_inputTabs;
    QVector<OcTabOutput *> m_outputTabs;
    // Kept for the tabs still to be built: their meters start from it.
    std::unique_ptr<MonitoringData> m_lastMonitoring;
};
