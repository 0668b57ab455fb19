#pragma once

// A manager window in an isolated environment for the tests of its device
// actions and uploads: simulated devices that record what they are sent
// enter its table through the device manager's announcement, and ports that
// no device answers on through its port list.

#include "builtinregistry.h"
#include "isolatedenvironment.h"
#include "listedserialports.h"
#include "orvdevicemanager.h"
#include "orvdeviceoverviewmodel.h"
#include "orvmanagerwindow.h"
#include "recordingdevice.h"

#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

class ManagerWindowFixture
{
public:
    ManagerWindowFixture()
        : m_environment(std::make_unique<IsolatedEnvironment>())
        , m_registry(makeBuiltinRegistry())
        , m_window(std::make_unique<OrvManagerWindow>(m_registry.get(), 16, QHostAddress(), true, nullptr,
                                                      QStringLiteral(SORVANE_APP_DIR)))
    {
        // The system's ports stay out of the way: the first listing is
        // taken, later ones come only when a test asks.
        OrvDeviceManager *manager = m_window->deviceManager();
        manager->setPollInterval(60 * 60 * 1000);
        QSignalSpy polled(manager, &OrvDeviceManager::pollCompleted);
        manager->poll();
        polled.wait(10000);
    }

    ~ManagerWindowFixture()
    {
        m_window.reset();
        m_devices.clear();
        m_registry.reset();
        m_environment.reset();
    }

    ORVDeviceConfigRepo *registry() const { return m_registry.get(); }
    OrvManagerWindow *window() const { return m_window.get(); }
    OrvDeviceOverviewModel *model() const { return m_window->deviceModel(); }

    // A recording device in the window's table.
    RecordingDevice *addDevice(const DeviceData &data)
    {
        m_devices.push_back(std::make_unique<RecordingDevice>(*m_registry, data));
        RecordingDevice *device = m_devices.back().get();
        m_window->deviceManager()->announceDevice(device);
        return device;
    }

    int rowOf(const Device *device) const
    {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (model()->deviceAt(row) == device)
                return row;
        }
        return -1;
    }

    // A row for a port that no device answers on; returns once its query
    // has failed.
    int addPortRow(const QString &name)
    {
        const SerialPortInfo port = ListedSerialPorts::usbPort(QStringLiteral("/nonexistent-sorvane-ports/") + name);
        QSignalSpy failed(m_window->deviceManager(), &OrvDeviceManager::deviceInitFailed);
        QList<SerialPortInfo> ports = m_window->deviceManager()->activeSerialPorts();
        ports.append(port);
        m_window->deviceManager()->updateActiveSerialPorts(ports);
        failed.wait(5000);
        for (int row = 0; row < model()->rowCount(); ++row) {
            const QVariant address = model()->data(model()->index(row, 0), OrvDeviceOverviewModel::ConnectionInfoRole);
            if (address.value<DeviceAddress>().serialPort() == port)
                return row;
        }
        return -1;
    }

    const IsolatedEnvironment &environment() const { return *m_environment; }

private:
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvManagerWindow> m_window;
    std::vector<std::unique_ptr<RecordingDevice>> m_devices;
};

// Runs `work` on the next modal dialog once it is up, then closes it; the
// dialog's object name is kept in `shown`.
inline void onNextModalDialog(QString *shown, const std::function<void(QWidget *)> &work = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, shown, work] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        *shown = dialog->objectName();
        if (work)
            work(dialog);
        dialog->close();
    });
    timer->start();
}
