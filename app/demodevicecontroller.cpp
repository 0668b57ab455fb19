/*
 * Turns the demo project files into simulated devices once, at construction, and afterwards only
 * changes their state. A file has to pass a state check, a version check and the factory in turn;
 * failing any of them logs the reason and moves on to the next file, so the list may end up empty.
 * The controller owns the devices, while the device manager and callers of demoDevices() receive
 * plain pointers.
 */
#include "demodevicecontroller.h"

#include "dbmanager.h"
#include "orvdevicemanager.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "versionnumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>

#include <exception>

namespace {
constexpr int demoResponseIntervalMs = 50;
constexpr int oldestUsableFileVersion = 5;
} // namespace

QStringList DemoDeviceController::demoProjectFiles()
{
    return {QStringLiteral("./demo-projects/R506LOW.ddd")};
}

DemoDeviceController::DemoDeviceController(ORVDeviceConfigRepo *registry, OrvDeviceManager *deviceManager,
                                           QObject *parent, const QString &applicationDirectory)
    : QObject(parent)
    , m_registry(registry)
    , m_deviceManager(deviceManager)
{
    const QDir folder(applicationDirectory.isEmpty() ? QCoreApplication::applicationDirPath()
                                                     : applicationDirectory);
    OrvMockDeviceFactory factory(m_registry);
    factory.setFirmwareVersion(VersionNumber(1, 0, 0, 5));
    for (const QString &name : demoProjectFiles()) {
        // With the folder /opt/app, the entry becomes /opt/app/demo-projects/R506LOW.ddd;
        // cleanPath() removes the "./".
        const QString path = QDir::cleanPath(folder.absoluteFilePath(name));
        std::unique_ptr<DbManager> project = DbManager::openReadOnly(m_registry, path);
        if (project->fileState() != DbManager::Valid) {
            qCritical() << "Project file used for Demo Device" << path << "is broken, code"
                        << int(project->fileState());
            continue;
        }
        // Version 5 itself passes, version 4 is skipped.
        if (project->fileVersion() < oldestUsableFileVersion) {
            qCritical() << "File version of" << path << "too old for Demo Device creation, version="
                        << project->fileVersion();
            continue;
        }
        // The file ships with the program: one the factory refuses must not
        // end every start, so it is skipped like a broken one.
        try {
            // The factory only borrows the project, which is destroyed at the end of this pass
            // while the device lives on.
            std::unique_ptr<OrvMockDevice> device(factory.createFromDb(project.get()));
            if (!device) {
                qCritical() << "Project file used for Demo Device" << path << "names a device type"
                            << "that cannot be simulated";
                continue;
            }
            m_demoDevices.push_back(std::move(device));
        } catch (const std::exception &error) {
            qCritical() << "Project file used for Demo Device" << path << "is refused:" << error.what();
        }
    }
}

DemoDeviceController::~DemoDeviceController() = default;

void DemoDeviceController::setDemoDevicesOnline(bool on)
{
    for (const std::unique_ptr<OrvMockDevice> &device : m_demoDevices)
        device->setOnline(on);
    // Switching off before the first activation leaves the flag set, so the next switch on still
    // announces the devices.
    if (!on || !m_firstActivationPending)
        return;
    for (const std::unique_ptr<OrvMockDevice> &device : m_demoDevices) {
        device->setResponseInterval(demoResponseIntervalMs);
        m_deviceManager->announceDevice(device.get());
    }
    m_firstActivationPending = false;
}

QList<OrvMockDevice *> DemoDeviceController::demoDevices() const
{
    // The pointers are borrowed and end with the controller.
    QList<OrvMockDevice *> devices;
    for (const std::unique_ptr<OrvMockDevice> &device : m_demoDevices)
        devices.append(device.get());
    return devices;
}
