#pragma once

// The device table's collaborators for tests and benchmarks: a working
// project with its preset manager, a device manager whose ports a test
// offers (paths that no device answers on), devices announced to it, and
// the model on top. Everything the fixture makes is deleted with it.

#include "connectionpulser.h"
#include "directlyconnecteddevice.h"
#include "listedserialports.h"
#include "mockdevicefixture.h"
#include "orvdeviceoverviewmodel.h"
#include "orvdevicemanager.h"
#include "presetmanagerfixture.h"
#include "slipdataexchanger.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

class DeviceTableFixture
{
public:
    static constexpr quint16 supportedType = 0x84;
    // A type no description covers.
    static constexpr quint16 unknownType = 0x0999;
    // 0.9.10.0, the simulated devices' firmware.
    static constexpr quint32 knownFirmware = 0x00090A00;

    DeviceTableFixture()
    {
        auto ports = std::make_unique<ListedSerialPorts>();
        m_ports = ports.get();
        m_manager = std::make_unique<OrvDeviceManager>(m_project.registry(), QHostAddress(), nullptr, std::move(ports));
        // Ports are offered by hand.
        m_manager->setPollInterval(60 * 60 * 1000);
        if (m_project.manager())
            m_project.manager()->setCurrentDeviceTypeId(supportedType);
    }

    ~DeviceTableFixture()
    {
        m_model.reset();
        m_devices.clear();
        m_manager.reset();
    }

    bool isValid() const { return m_project.isValid(); }
    ORVDeviceConfigRepo *registry() const { return m_project.registry(); }
    OrvDeviceManager *manager() const { return m_manager.get(); }
    PresetManager *presetManager() const { return m_project.manager(); }
    OrvDeviceOverviewModel *model() const { return m_model.get(); }

    // A port that no device answers on, by its short name.
    static SerialPortInfo portNamed(const QString &name)
    {
        return ListedSerialPorts::usbPort(QStringLiteral("/nonexistent-sorvane-ports/") + name);
    }
    SerialPortInfo port(int i) const { return m_ports->ports.at(i); }
    QString portName(int i) const { return port(i).portName(); }

    // Offers these ports (short names) and polls; returns once every new
    // port's query has failed, false when one has not within 5 s.
    [[nodiscard]] bool offerPorts(const QStringList &names)
    {
        QList<SerialPortInfo> ports;
        for (const QString &name : names)
            ports.append(portNamed(name));
        return offer(ports);
    }
    // Offers the ports and polls; the queries are still running.
    void offerWithoutWaiting(const QList<SerialPortInfo> &ports)
    {
        m_ports->ports = ports;
        m_manager->poll();
    }
    [[nodiscard]] bool offer(const QList<SerialPortInfo> &ports)
    {
        int fresh = 0;
        for (const SerialPortInfo &port : ports)
            fresh += m_manager->activeSerialPorts().contains(port) ? 0 : 1;
        QSignalSpy failed(m_manager.get(), &OrvDeviceManager::deviceInitFailed);
        m_ports->ports = ports;
        m_manager->poll();
        return QTest::qWaitFor([&] { return failed.count() >= fresh; }, 5000);
    }

    OrvDeviceOverviewModel *makeModel(bool developerMode)
    {
        m_model = std::make_unique<OrvDeviceOverviewModel>(m_manager.get(), m_project.manager(), m_project.registry(),
                                                           developerMode);
        return m_model.get();
    }

    // A device on a port, of that type and firmware; its requests fail
    // (no link), it stays on line until told otherwise.
    DirectlyConnectedDevice *directDevice(const SerialPortInfo &port, quint16 type = supportedType,
                                          quint32 firmware = knownFirmware)
    {
        auto device = std::make_unique<DirectlyConnectedDevice>(nullptr, DeviceAddress(port), m_nextUniqueId++, 1);
        DeviceData data;
        data.append(tDeviceData{});
        data.data().deviceTypeId = type;
        data.data().firmwareVersion = firmware;
        data.setName(QStringLiteral("Direct %1").arg(m_devices.size() + 1));
        device->init(data, nullptr, nullptr, 1, DeviceDataExtension());
        DirectlyConnectedDevice *result = device.get();
        m_devices.push_back(std::move(device));
        return result;
    }

    // Deletes a device the fixture made, as a dropped link does.
    void destroyDevice(Device *device)
    {
        m_devices.erase(std::remove_if(m_devices.begin(), m_devices.end(),
                                       [device](const std::unique_ptr<Device> &made) { return made.get() == device; }),
                        m_devices.end());
    }

    // A simulated device of the supported type, answering within a
    // millisecond; with presets "One", "Two" and "Three" when asked, the first
    // of them active. Null when the device does not reach that state.
    OrvMockDevice *mockDevice(bool withPresets = false, quint32 hwFeatures = 0)
    {
        OrvMockDeviceFactory factory(m_project.registry());
        factory.setDeviceTypeId(supportedType);
        factory.setHwFeatures(hwFeatures);
        std::unique_ptr<OrvMockDevice> device(factory.build());
        if (!device)
            return nullptr;
        device->setResponseInterval(1);
        if (withPresets) {
            for (const char *name : {"One", "Two", "Three"}) {
                std::unique_ptr<DevicePreset> preset(m_project.registry()->createPreset(6500));
                preset->setName(QString::fromLatin1(name));
                device->addPreset(preset.get(), false);
            }
            if (!MockFixture::run(device->refreshPresetList()).finished)
                return nullptr;
            // The first preset active, as after a recall.
            if (!MockFixture::run(device->recallPresetAt(0, 0)).finished
                || !QTest::qWaitFor([&] { return device->activePresetIndex() == 0; }, 5000))
                return nullptr;
        }
        OrvMockDevice *result = device.get();
        m_devices.push_back(std::move(device));
        return result;
    }

private:
    ManagerProject m_project;
    ListedSerialPorts *m_ports = nullptr;
    std::unique_ptr<OrvDeviceManager> m_manager;
    std::vector<std::unique_ptr<Device>> m_devices;
    std::unique_ptr<OrvDeviceOverviewModel> m_model;
    quint32 m_nextUniqueId = 100;
};
