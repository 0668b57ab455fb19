#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class ORVDeviceConfigRepo;
class OrvDeviceManager;
class OrvMockDevice;

// The demo devices: one simulated amplifier per usable demo project file
// that ships beside the program. They are built at construction and known
// to nobody until "Demo Devices" is first switched on; then they are
// announced to the device manager (the device table lists them) and answer
// every 50 ms. Later switches only take them off and on line.
class DemoDeviceController : public QObject
{
    Q_OBJECT

public:
    // The demo project files, relative to the program's folder.
    static QStringList demoProjectFiles();

    // Neither the registry nor the device manager is owned; both must
    // outlive the controller. `applicationDirectory` (default: the
    // program's folder) is where the demo project files are looked for.
    DemoDeviceController(ORVDeviceConfigRepo *registry, OrvDeviceManager *deviceManager,
                         QObject *parent = nullptr, const QString &applicationDirectory = QString());
    ~DemoDeviceController() override;

    void setDemoDevicesOnline(bool on);

    // In file order.
    QList<OrvMockDevice *> demoDevices() const;

private:
    void buildDemoDevice(const QString &path);

    ORVDeviceConfigRepo *m_registry;
    OrvDeviceManager *m_deviceManager;
    std::vector<std::unique_ptr<OrvMockDevice>> m_demoDevices;
    bool m_firstActivationPending = true;
};
