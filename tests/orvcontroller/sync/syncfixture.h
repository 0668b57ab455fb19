#pragma once

// What the synchronisation tests share: the base preset a controller works
// on, a directly connected device whose commands land on a recording
// communicator (the test answers, rejects or lets them time out), and
// readers of the recorded commands.

#include "basicheader.h"
#include "binaryconverter.h"
#include "devicedataextension.h"
#include "devicepreset.h"
#include "directlyconnecteddevice.h"
#include "livecmd.h"
#include "orvdeviceconfigrepo.h"
#include "requestdoubles.h"
#include "userpresetfixtures.h"
#include "v2devicecommandfactory.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <optional>

namespace SyncFixture {

using namespace UserFixture;

constexpr int deviceType = 0x84;
// The unique id the recording communicator's answers carry.
constexpr quint32 deviceUid = 0x0BADC0DE;
constexpr int baseInputs = 2;
constexpr int baseOutputs = 3;
constexpr int eqsPerInput = 2;
constexpr int eqsPerOutput = 3;
// Pre-FIR delays of the base outputs, in samples.
constexpr int preFirDelays[baseOutputs] = {100, 40, 7};

// A base preset whose outputs the user controls and whose EQs and filters
// are all released: 2 inputs of 2 EQs, 3 outputs of 3 EQs and two crossover
// filters of max-order 8 and 4 (so user filter 0 of an output takes its EQ
// slots 3-6 and filter 1 slots 7-8).
inline std::unique_ptr<DevicePreset> makeBasePreset(const ORVDeviceConfigRepo &registry,
                                                    const QString &name = QStringLiteral("Stage Base"))
{
    std::unique_ptr<DevicePreset> base = makePreset(registry, AmplifierType, baseInputs, baseOutputs);
    base->setName(name);
    for (int i = 0; i < baseInputs; ++i)
        setSpecialFlags(*base, input(i), "eq", QVector<bool>(eqsPerInput, true));
    for (int k = 0; k < baseOutputs; ++k) {
        TreeItem *out = base->item(output(k));
        out->setChildValue(S("is-special"), true);
        out->setChildValue(S("iirs-configurable"), true);
        // The image keeps the output's delay (pre-FIR plus post-FIR delay)
        // and derives the pre-FIR delay from it.
        out->setChildValue(S("pre-fir-delay"), preFirDelays[k]);
        out->setChildValue(S("delay"), preFirDelays[k]);
        setSpecialFlags(*base, output(k), "eq", QVector<bool>(eqsPerOutput, true));
        setSpecialFlags(*base, output(k), "filter", {true, true});
        base->item(at(output(k), "filter[0]"))->setChildValue(S("max-order"), 8);
        base->item(at(output(k), "filter[1]"))->setChildValue(S("max-order"), 4);
    }
    return base;
}

inline QByteArray bytes(std::initializer_list<quint8> values)
{
    QByteArray array;
    for (quint8 value : values)
        array.append(char(value));
    return array;
}

// Extension items: input selection and master gain (raw value, status).
inline QByteArray extensionItems(quint8 input, quint16 rawGain, quint16 status)
{
    QByteArray gain(4, '\0');
    qToLittleEndian<quint16>(rawGain, gain.data());
    qToLittleEndian<quint16>(status, gain.data() + 2);
    return ExtensionItem::make(ExtensionItem::InputSelection, bytes({input, 4}))
        + ExtensionItem::make(ExtensionItem::MasterGain, gain);
}

inline quint8 msgType(const DeviceCommand &command)
{
    return quint8(command.header()->bytes().at(0));
}

inline BasicHeader message(const DeviceCommand &command)
{
    return BasicHeader(command.header()->bytes());
}

// A second-generation device named "Stage left" on a recording communicator.
struct RecordedDevice
{
    explicit RecordedDevice(const ORVDeviceConfigRepo &registry, const QByteArray &extension = extensionItems(2, 600, 0))
    {
        device = std::make_unique<DirectlyConnectedDevice>(&communicator, DeviceAddress(), deviceUid, 1);
        device->init(deviceData(), registry.binaryConverter(), registry.presetPreprocessor(deviceType), 1,
                     extension);
    }

    static DeviceData deviceData()
    {
        QByteArray bytes(tDeviceData::size, '\0');
        bytes[0] = char(deviceType);
        const QByteArray name("Stage left");
        bytes.replace(33, name.size(), name);
        tDeviceData record;
        std::memcpy(&record, bytes.constData(), tDeviceData::size);
        DeviceData data;
        data.append(record);
        return data;
    }

    // What a device's recall notice says: the active position and, when it
    // names one, a separate base slot.
    void reportActivePreset(PresetPosition active, std::optional<quint8> baseSlot, bool dirty = false)
    {
        BasicHeader notice;
        notice.setMsgType(V2DeviceCommandFactory::ActivePresetMsg);
        notice.setUniqueId(deviceUid);
        quint8 status = 0;
        if (dirty)
            status |= 0x01;
        if (active.flag)
            status |= 0x02;
        if (baseSlot)
            status |= 0x04;
        notice.appendPayload(bytes({0, status, active.slot, baseSlot.value_or(quint8(0))}));
        emit communicator.receivedNonResponse(notice);
    }

    // Reads the preset list and answers with the entries (entry()).
    void fillPresetList(const QByteArray &entries)
    {
        device->retrievePresetList();
        QCoreApplication::processEvents();
        const QList<DeviceCommand> lists = commands(V2DeviceCommandFactory::PresetListMsg);
        answer(lists.last(), QByteArray(), QByteArray::fromHex("0000ff00") + entries);
    }

    // Reads the device data again and answers with the record and the items.
    void refreshDeviceData(const QByteArray &extension)
    {
        device->refreshDeviceData();
        QCoreApplication::processEvents();
        const tDeviceData record = deviceData().constData();
        const QByteArray answerData = QByteArray(2, '\0')
            + QByteArray(reinterpret_cast<const char *>(&record), tDeviceData::size) + extension;
        answer(unanswered(V2DeviceCommandFactory::DeviceDataMsg, true).last(), QByteArray(), answerData);
    }

    // Commands of the type with REQ set or clear that no answer reached yet.
    QList<DeviceCommand> unanswered(quint8 type, bool request) const
    {
        QList<DeviceCommand> found;
        for (const DeviceCommand &command : commands(type)) {
            if (!answered.contains(command.seqNo()) && message(command).flag(BasicHeader::REQ) == request)
                found << command;
        }
        return found;
    }

    // Queued commands of one message type, in queueing order.
    QList<DeviceCommand> commands(quint8 type) const
    {
        QList<DeviceCommand> found;
        for (const DeviceCommand &command : communicator.queued) {
            if (msgType(command) == type)
                found << command;
        }
        return found;
    }
    QList<DeviceCommand> liveCommands() const { return commands(V2DeviceCommandFactory::LiveCommand); }

    // Answers every queued command of the type that no answer reached yet.
    void answerAll(quint8 type, const QByteArray &payload = QByteArray())
    {
        const QList<DeviceCommand> found = commands(type);
        for (const DeviceCommand &command : found) {
            if (answered.contains(command.seqNo()))
                continue;
            answered << command.seqNo();
            communicator.answer(command, {}, payload);
        }
    }
    void answer(const DeviceCommand &command, const QByteArray &payload = QByteArray(),
                const QByteArray &blockData = QByteArray())
    {
        answered << command.seqNo();
        communicator.answer(command, {}, payload, blockData);
    }
    void reject(const DeviceCommand &command)
    {
        answered << command.seqNo();
        communicator.answer(command, {BasicHeader::ERR}, QByteArray(4, '\0'));
    }
    void timeOut(const DeviceCommand &command)
    {
        answered << command.seqNo();
        emit communicator.cmdTimedOut(command);
    }

    RecordingCommunicator communicator;
    std::unique_ptr<DirectlyConnectedDevice> device;
    QList<int> answered;
};

// One entry of a preset list answer.
inline QByteArray entry(quint8 slot, bool flag, const QByteArray &name)
{
    QByteArray bytes(tPresetListEntry::size, '\0');
    bytes[0] = char(slot);
    bytes[1] = char(flag ? 1 : 0);
    bytes.replace(3, name.size(), name);
    return bytes;
}

// "<address>=<value>" of each record, "+" when delayRecompute is set.
inline QStringList recordTexts(const QByteArray &records)
{
    QStringList texts;
    for (int offset = 0; offset + Orv::LiveCmd::size <= records.size(); offset += Orv::LiveCmd::size) {
        const Orv::LiveCmd cmd = Orv::LiveCmd::fromByteArray(records.mid(offset, Orv::LiveCmd::size));
        texts << Orv::liveCmdAddress(cmd).toString() + QLatin1Char('=') + QString::number(cmd.value)
                + (cmd.delayRecompute() ? QStringLiteral("+") : QString());
    }
    return texts;
}

// The records of a live command message (everything behind the header).
inline QByteArray liveRecords(const DeviceCommand &command)
{
    return command.header()->bytes().mid(12);
}

} // namespace SyncFixture
