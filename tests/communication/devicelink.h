#pragma once

// A DirectlyConnectedDevice on the serial transport, talking to the Python
// device peer over a pseudo-terminal, initialised as the device manager does
// it: its identity is read first with a request of its own.

#include "builtinregistry.h"
#include "directlyconnecteddevice.h"
#include "orvdeviceconfigrepo.h"
#include "orvpeer.h"
#include "retrievedevicedatarequest.h"
#include "slipdataexchanger.h"
#include "v2devicecommandfactory.h"

#include <memory>

struct DeviceLink
{
    static constexpr quint32 peerUid = 0x0BADC0DE;

    explicit DeviceLink(const QStringList &peerArguments = QStringList(), int baseWaitTimeout = 0)
        : peer(peerArguments)
    {
        if (baseWaitTimeout > 0)
            exchanger.setBaseWaitTimeout(baseWaitTimeout);
    }

    static std::unique_ptr<ORVDeviceConfigRepo> makeRegistry() { return makeBuiltinRegistry(); }

    // Starts the peer, reads its identity and makes the device; false on failure.
    bool connect(const ORVDeviceConfigRepo &registry)
    {
        if (!peer.start())
            return false;
        const DeviceAddress address(peer.port());
        V2DeviceCommandFactory factory(address, 1, 5000);
        auto *request = new RetrieveDeviceDataRequest(&factory, &exchanger);
        // Connections end with this scope, also when the answer comes late.
        QObject scope;
        bool read = false;
        DeviceData data;
        DeviceDataExtension extension;
        quint32 uniqueId = 0;
        QObject::connect(request, &BasicRequest::finished, &scope, [&] {
            read = true;
            data = request->deviceData();
            extension = request->extension(0);
            uniqueId = request->uniqueId();
        });
        request->send();
        if (!OrvPeer::waitUntil([&] { return read; }, 5000))
            return false;
        device = std::make_unique<DirectlyConnectedDevice>(&exchanger, address, uniqueId, 1);
        device->init(data, registry.binaryConverter(), registry.presetPreprocessor(data.deviceTypeId()), 1, extension);
        return true;
    }

    // Runs a request that the device has sent to its end; true when it
    // finished.
    static bool finishes(BasicRequest *request, int timeoutMs = 10000)
    {
        QObject scope;
        int finished = 0;
        int failed = 0;
        QObject::connect(request, &BasicRequest::finished, &scope, [&] { ++finished; });
        QObject::connect(request, &BasicRequest::failed, &scope, [&] { ++failed; });
        OrvPeer::waitUntil([&] { return finished + failed > 0; }, timeoutMs);
        return finished == 1 && failed == 0;
    }

    OrvPeer peer;
    SlipDataExchanger exchanger;
    std::unique_ptr<DirectlyConnectedDevice> device;
};
