#pragma once

#include <QMainWindow>

class ConnectionPulser;
class Device;
class DeviceData;
class ORVDeviceConfigRepo;

// The live control of one device. The manager window creates one per device
// on the first request, then only shows and hides it; it is not deleted
// when closed.
class OrvControllerWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Nothing is owned: the registry, the device and its connection pulser
    // outlive the window.
    OrvControllerWindow(ORVDeviceConfigRepo *registry, Device *device, ConnectionPulser *pulser,
                        bool developerMode, QWidget *parent = nullptr);

    // The controller needs firmware 0.9.9.103 or later on the device.
    static bool needsFirmwareUpdate(const DeviceData &deviceData);
    // "<model name> Controller".
    static QString titleForDevice(const ORVDeviceConfigRepo &registry, const Device *device);

    Device *device() const { return m_device; }
    ConnectionPulser *connectionPulser() const { return m_pulser; }
    bool isDeveloperMode() const { return m_developerMode; }

signals:
    void windowClosed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ORVDeviceConfigRepo *m_registry;
    Device *m_device;
    ConnectionPulser *m_pulser;
    bool m_developerMode;
};
