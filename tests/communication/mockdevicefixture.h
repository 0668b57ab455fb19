#pragma once

// Simulated ORV devices for tests: built by the factory on the built-in
// descriptions, answering within a millisecond, and helpers that run a
// request to its end or one command straight through executeCmd.

#include "basicrequest.h"
#include "binaryconverter.h"
#include "activepresetidrequest.h"
#include "renamepresetrequest.h"
#include "retrievepresetlistrequest.h"
#include "retrievepresetrequest.h"
#include "simplecommandrequest.h"
#include "submitdevicedatarequest.h"
#include "submitpresetrequest.h"
#include "devicelink.h"
#include "devicepreset.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "v2messages.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace MockFixture {

constexpr int defaultDeviceType = 0x84;

// The outcome of a request run to its end.
struct Outcome
{
    bool finished = false;
    BasicRequest::FailureReason reason = BasicRequest::Aborted;
    quint16 errorCode = 0xFFFF;
};

// Runs a sent request to its end (or the time-out); results are taken by
// `take` in the finished handler, while the request still lives.
template<typename Request>
Outcome run(Request *request, const std::function<void(Request *)> &take = nullptr, int timeoutMs = 5000)
{
    Outcome outcome;
    bool ended = false;
    QObject scope;
    QObject::connect(request, &BasicRequest::finished, &scope, [&] {
        outcome.finished = true;
        ended = true;
        if (take)
            take(request);
    });
    QObject::connect(request, &BasicRequest::failed, &scope, [&](BasicRequest::FailureReason reason) {
        outcome.reason = reason;
        outcome.errorCode = quint16(request->errorCode().code());
        ended = true;
    });
    // A request that does not end leaves the outcome unfinished.
    if (!QTest::qWaitFor([&] { return ended; }, timeoutMs))
        qWarning("The request did not end within %d ms", timeoutMs);
    return outcome;
}

inline std::unique_ptr<OrvMockDevice> makeDevice(ORVDeviceConfigRepo *registry, int deviceType = defaultDeviceType)
{
    OrvMockDeviceFactory factory(registry);
    factory.setDeviceTypeId(deviceType);
    std::unique_ptr<OrvMockDevice> device(factory.build());
    if (device)
        device->setResponseInterval(1);
    return device;
}

// A default preset of the device type with the name.
inline std::unique_ptr<DevicePreset> namedPreset(const ORVDeviceConfigRepo &registry, const QString &name,
                                                 int deviceType = defaultDeviceType)
{
    std::unique_ptr<DevicePreset> preset(registry.createPreset(registry.presetTypeForDeviceType(deviceType)));
    preset->setName(name);
    return preset;
}

// A command as the device's own factory numbers it.
inline DeviceCommand command(quint8 type, std::initializer_list<int> flags, const QByteArray &arguments,
                             const QByteArray &blockData = QByteArray())
{
    static quint16 seqNo = 100;
    return v2Command(type, flags, seqNo++, arguments, blockData, 0, DeviceAddress());
}

inline QByteArray position(quint8 slot, bool flag)
{
    QByteArray arguments(4, '\0');
    arguments[0] = char(flag ? 1 : 0);
    arguments[2] = char(slot);
    return arguments;
}

inline const BasicHeader &header(const MockDevice::Answer &answer)
{
    return static_cast<const BasicHeader &>(*answer.first);
}

} // namespace MockFixture
