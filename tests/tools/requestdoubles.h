#pragma once

// Stand-ins for what requests talk to: a communicator that records the
// commands queued and cancelled on it and answers when a test says so, and a
// device that holds command factories and a communicator.

#include "abstractdevicecommandfactory.h"
#include "basicheader.h"
#include "devicecommunicator.h"
#include "helddevice.h"

#include <QList>
#include <QSharedPointer>

#include <memory>
#include <vector>

class RecordingCommunicator : public DeviceCommunicator
{
public:
    void queueCmd(DeviceCommand cmd) override { queued.append(cmd); }
    void cancelCmd(DeviceCommand cmd) override { cancelled.append(cmd); }

    // Answers a queued command as a second-generation device does: its
    // header with RES, the given flags and payload.
    void answer(const DeviceCommand &command, std::initializer_list<int> flags = {},
                const QByteArray &payload = QByteArray(), const QByteArray &blockData = QByteArray())
    {
        auto header = QSharedPointer<BasicHeader>::create(command.header()->bytes());
        header->truncatePayload();
        header->clearFlags();
        header->setFlag(BasicHeader::RES);
        for (int flag : flags)
            header->setFlag(flag);
        header->setUniqueId(0x0BADC0DE);
        header->appendPayload(payload);
        emit receivedResponse(command, header, blockData);
    }
    void answer(const DeviceCommand &command, const AbstractHeaderPtr &header)
    {
        emit receivedResponse(command, header, QByteArray());
    }

    QList<DeviceCommand> queued;
    QList<DeviceCommand> cancelled;
};

class FactoryDevice : public HeldDevice
{
public:
    explicit FactoryDevice(QObject *communicator) : m_communicator(communicator) {}

    // The device speaks one more generation; the factory is owned.
    AbstractDeviceCommandFactory *addFactory(std::unique_ptr<AbstractDeviceCommandFactory> factory)
    {
        m_factories.push_back(std::move(factory));
        return m_factories.back().get();
    }

    QList<const AbstractDeviceCommandFactory *> commandFactories() const override
    {
        QList<const AbstractDeviceCommandFactory *> factories;
        for (const auto &factory : m_factories)
            factories << factory.get();
        return factories;
    }
    QObject *communicator() const override { return m_communicator; }

private:
    QObject *m_communicator;
    std::vector<std::unique_ptr<AbstractDeviceCommandFactory>> m_factories;
};
