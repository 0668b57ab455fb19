#pragma once

// A simulated device running the synchronisation tests' base preset, its
// connection pulser, a user preset and a synchronisation manager, for the
// tests of what sits on top of the manager (toolbar, overlay). The device
// may refuse deletions, to see how their failure is shown.

#include "basicheader.h"
#include "builtinresources.h"
#include "connectionpulser.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "syncfixture.h"
#include "syncmanager.h"
#include "versionnumber.h"

#include <QtTest>

#include <memory>

namespace LiveDevice {

using namespace SyncFixture;

class RefusingMockDevice : public OrvMockDevice
{
public:
    using OrvMockDevice::OrvMockDevice;

    bool refuseDeletion = false;

    Answer executeCmd(const DeviceCommand &command) override
    {
        const BasicHeader received(command.header()->bytes());
        if (!refuseDeletion || received.msgType() != V2DeviceCommandFactory::DeletePresetMsg)
            return OrvMockDevice::executeCmd(command);
        auto answer = QSharedPointer<BasicHeader>::create(command.header()->bytes());
        answer->setFlag(BasicHeader::RES);
        answer->setFlag(BasicHeader::EXP, false);
        answer->setFlag(BasicHeader::ERR);
        answer->setUniqueId(answerUniqueId);
        answer->truncatePayload();
        answer->prependPayloadUint32(badRequest);
        return {answer, QByteArray()};
    }
};

struct Setup
{
    std::unique_ptr<ORVDeviceConfigRepo> registry;
    std::unique_ptr<RefusingMockDevice> device;
    ConnectionPulser *pulser = nullptr;
    std::unique_ptr<DevicePreset> user;
    std::unique_ptr<SyncManager> manager;

    // The device runs the base preset; the manager is made but not yet
    // synchronised.
    // The base preset's inputs get that input type when one is given.
    explicit Setup(const VersionNumber &firmware = VersionNumber(1, 0, 0, 0), int inputType = -1,
                   const QString &baseName = QStringLiteral("Stage Base"))
    {
        initBuiltinDescriptions();
        registry = makeRegistry();
        OrvMockDeviceFactory factory(registry.get());
        factory.setDeviceTypeId(deviceType);
        factory.setFirmwareVersion(firmware);
        factory.setName(QStringLiteral("Amp 1"));
        device = std::make_unique<RefusingMockDevice>(factory.deviceData(), registry->binaryConverter(),
                                                      registry->presetPreprocessor(deviceType));
        device->setResponseInterval(2);
        const std::unique_ptr<DevicePreset> base = makeBasePreset(*registry, baseName);
        for (int i = 0; inputType >= 0 && i < baseInputs; ++i)
            base->item(input(i))->setChildValueIndex(S("inputtype"), inputType);
        device->addPreset(base.get(), false);
        device->recallPresetAt(0, 0);
        pulser = new ConnectionPulser(device.get());
        pulser->startPulsing(SyncManager::pulsePeriod, SyncManager::connectionTimeout);
        user.reset(registry->createPreset(UserType));
        manager = std::make_unique<SyncManager>(user.get(), device.get(), pulser);
    }

    ~Setup()
    {
        manager.reset();
        user.reset();
        device.reset();
    }

    bool waitInSync(int timeout = 60000) const
    {
        QElapsedTimer clock;
        clock.start();
        while (manager->linkState() != SyncManager::LinkInSync && clock.elapsed() < timeout)
            QTest::qWait(10);
        return manager->linkState() == SyncManager::LinkInSync;
    }
};

} // namespace LiveDevice
