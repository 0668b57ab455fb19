// The device command box: which rows enable its buttons, the commands each
// button builds (recorded by a communicator that sends nothing), what the
// terminal shows of answers, non-responses, progress and time-outs, and the
// real thing: a SlipDataExchanger and the Python device peer on a pty.
#include "binaryconverter.h"
#include "devicecommbox.h"
#include "guitest.h"
#include "orvpeer.h"
#include "requestdoubles.h"
#include "slipdataexchanger.h"
#include "stylesheet.h"
#include "v2devicecommandfactory.h"
#include "vt3/vt3designer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QtEndian>
#include <QtTest>

namespace {

// The order matters: form() compares the captions by index with a parallel list, so an entry added
// or moved here needs the same change there. buttonStates() walks the same list to check enabling.
const QStringList commandButtons = {"presetListButton", "devDataButton",  "sendPresetButton", "resetFlashButton",
                                    "recallPresetButton", "rebootButton", "connPulseButton"};

// The manager's device table as the box reads it: column 2 how a device is
// reached, Qt::UserRole of every column its address.
class DeviceTable : public QStandardItemModel
{
public:
    // Three columns exist even with no rows, so a view can be pointed at column 2 before the first
    // device arrives, as deviceFoundLater() does with its empty table.
    DeviceTable()
        : QStandardItemModel(0, 3)
    {
    }
    // Builds a complete row before the model announces it. A null address stands for the virtual
    // device; the version text in column 1 is a filler that none of the tests reads back.
    void addDevice(const QString &name, const QString &reachedBy, const DeviceAddress &address)
    {
        QList<QStandardItem *> row;
        for (const QString &text : {name, QStringLiteral("1.0.0.0"), reachedBy}) {
            auto *item = new QStandardItem(text);
            // The address goes on the item of each column, so a lookup with Qt::UserRole finds it
            // whichever column the reader uses.
            item->setData(QVariant::fromValue(address), Qt::UserRole);
            row << item;
        }
        // Appended last on purpose: the insertion signal fires here, and the box may read text and
        // address at once. Items filled afterwards would be seen without their address. The model
        // takes ownership of the items.
        appendRow(row);
    }
};

// An amplifier project whose working preset is "Stage Left" (row 1).
class AmplifierProject : public Vt3Designer
{
public:
    // Adds a second preset and makes it the working one, because the project's first row still
    // bears the name "<Unnamed Preset>", which sending refuses. Tests that want the refusal use a
    // plain Vt3Designer instead.
    AmplifierProject()
        : Vt3Designer(amplifierDeviceType)
    {
        project.addPreset(QStringLiteral("Stage Left"), 2);
        manager()->setWorkingPresetAddr(Orv::PresetAddr{nullptr, 1});
    }
};

// Finds a button by object name. The result is null for an unknown name and the callers
// dereference it directly, so a renamed widget crashes the test rather than failing a comparison.
QPushButton *button(const DeviceCommBox &box, const QString &name)
{
    return box.findChild<QPushButton *>(name);
}

QSpinBox *spinBox(const DeviceCommBox &box, const char *name)
{
    return box.findChild<QSpinBox *>(QLatin1String(name));
}

// Splits the whole terminal text into lines. Messages that begin with a line break leave an empty
// first line after a clear, which is why many expected lists start with QString().
QStringList terminalLines(const DeviceCommBox &box)
{
    return box.terminal()->toPlainText().split(QLatin1Char('\n'));
}

// The cast is unchecked, so the command must carry a BasicHeader. The reference points into the
// command's header: keep the command in a local variable for as long as the header is read.
const BasicHeader &v2Header(const DeviceCommand &command)
{
    return *static_cast<const BasicHeader *>(command.header().data());
}

// Two distinct addresses shared by the tests as constants. The terminal prints them by short port
// name, so expected texts say ttyACM0 and ttyACM1 without the /dev/ part.
const DeviceAddress left(SerialPortInfo(QStringLiteral("/dev/ttyACM0")));
const DeviceAddress right(SerialPortInfo(QStringLiteral("/dev/ttyACM1")));

} // namespace

// QtTest runs each private slot on its own, with the matching _data slot supplying rows. Every
// test builds its own designer, communicator and box, so numbering starts at 0 each time. The box
// is declared after the objects it gets pointers to and is therefore destroyed before them.
class TestDeviceCommBox : public QObject
{
    Q_OBJECT

private slots:
    // Checks the form as built, before any device data reaches it. Values such as component 254
    // and preset index 0 are the defaults other tests rely on when they leave the boxes alone.
    void form()
    {
        AmplifierProject designer;
        RecordingCommunicator communicator;
        // No device table is passed here, so the selector keeps the three entries of the form
        // itself, the last being "noch einer".
        DeviceCommBox box(&communicator, designer.manager(), nullptr);
        QCOMPARE(box.objectName(), QStringLiteral("DeviceCommBox"));
        QCOMPARE(box.title(), QStringLiteral("Device"));
        QCOMPARE(box.windowTitle(), QStringLiteral("GroupBox"));
        auto *selector = box.findChild<QComboBox *>(QStringLiteral("portSelector"));
        QCOMPARE(selector->count(), 3);
        QCOMPARE(selector->itemText(2), QStringLiteral("noch einer"));
        auto *nonResponses = box.findChild<QCheckBox *>(QStringLiteral("nonResponseBox"));
        QCOMPARE(nonResponses->text(), QStringLiteral("Show Non-Responses"));
        QVERIFY(!nonResponses->isChecked());
        QCOMPARE(spinBox(box, "presetIdxBox")->value(), 0);
        QCOMPARE(spinBox(box, "presetIdxBox")->maximum(), 255);
        QCOMPARE(spinBox(box, "componentNoBox")->value(), 254);
        QCOMPARE(spinBox(box, "componentNoBox")->prefix(), QStringLiteral("comp #"));
        const QStringList texts = {"Pre List", "Dev Data", "Snd Pre", "Res Flash", "Recall", "Reboot", "Conn Pulse"};
        for (int i = 0; i < commandButtons.size(); ++i)
            QCOMPARE(button(box, commandButtons.at(i))->text(), texts.at(i));
    }

    // Covers both ways a state comes about: the one-device rows check the state the box starts
    // with, the two-device rows a change of selection. Index -1 means no selection.
    void buttonStates_data()
    {
        QTest::addColumn<QList<DeviceAddress>>("devices");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty device list") << QList<DeviceAddress>() << -1 << false;
        QTest::newRow("virtual device") << QList<DeviceAddress>{DeviceAddress()} << 0 << false;
        QTest::newRow("serial device") << QList<DeviceAddress>{left} << 0 << true;
        QTest::newRow("network device") << QList<DeviceAddress>{DeviceAddress(QHostAddress("192.168.1.20"))} << 0
                                        << true;
        QTest::newRow("serial device, then the virtual one selected")
            << QList<DeviceAddress>{left, DeviceAddress()} << 1 << false;
        QTest::newRow("virtual device, then the serial one selected")
            << QList<DeviceAddress>{DeviceAddress(), right} << 1 << true;
    }

    // The seven command buttons follow the selected row's address; the
    // other controls stay enabled.
    void buttonStates()
    {
        QFETCH(QList<DeviceAddress>, devices);
        QFETCH(int, selected);
        QFETCH(bool, enabled);
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        for (const DeviceAddress &address : devices)
            table.addDevice(QStringLiteral("Device"), address.isNull() ? QStringLiteral("Virtual") : address.toString(),
                            address);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        // The first device is selected without help, as commands() relies on, so index 0 changes
        // nothing here and the buttons must already be right. Only index 1 triggers a real change.
        box.findChild<QComboBox *>(QStringLiteral("portSelector"))->setCurrentIndex(selected);
        for (const QString &name : commandButtons)
            QVERIFY2(button(box, name)->isEnabled() == enabled, qPrintable(name));
        QVERIFY(spinBox(box, "presetIdxBox")->isEnabled());
        QVERIFY(spinBox(box, "componentNoBox")->isEnabled());
        QVERIFY(box.terminal()->isEnabled());
        QVERIFY(box.findChild<QCheckBox *>(QStringLiteral("nonResponseBox"))->isEnabled());
        // An empty selection has to yield a null address, the same value as the virtual device.
        // The test on selected also keeps devices.at() from being called with -1.
        QCOMPARE(box.selectedAddress(), selected < 0 ? DeviceAddress() : devices.at(selected));
    }

    // A device found later (a row added) is selected and enables the buttons.
    void deviceFoundLater()
    {
        // The box starts on an empty table, gains one row and loses it again. It has to follow the
        // model's own signals, since nothing here touches the selector or tells the box to
        // refresh.
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        DeviceCommBox box(&communicator, designer.manager(), &table);
        QVERIFY(!button(box, QStringLiteral("devDataButton"))->isEnabled());
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        QVERIFY(button(box, QStringLiteral("devDataButton"))->isEnabled());
        QCOMPARE(box.selectedAddress(), left);
        table.removeRow(0);
        QVERIFY(!button(box, QStringLiteral("devDataButton"))->isEnabled());
    }

    // Expected header fields and argument bytes for the commands without a preset image. The two
    // requests go to component 0 with EXP and REQ set, the others to component 255 with EXP alone.
    void commands_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("presetIndex");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("flags");
        QTest::addColumn<int>("component");
        QTest::addColumn<QByteArray>("arguments");
        // EXP and REQ are bit numbers, so they are shifted into masks to compare with the raw flag
        // word.
        const int exp = 1 << BasicHeader::EXP;
        const int req = 1 << BasicHeader::REQ;
        QTest::newRow("Dev Data") << "devDataButton" << 0 << "Sending device data request..." << 2 << (exp | req) << 0
                                  << QByteArray::fromHex("00000000");
        QTest::newRow("Pre List") << "presetListButton" << 0 << "Sending preset list request..." << 3 << (exp | req)
                                  << 0 << QByteArray::fromHex("00000000");
        QTest::newRow("Res Flash") << "resetFlashButton" << 0 << "Sending reset flash command..." << 7 << exp << 255
                                   << QByteArray::fromHex("00000000");
        QTest::newRow("Reboot") << "rebootButton" << 0 << "Sending reboot command..." << 12 << exp << 255
                                << QByteArray::fromHex("00000000");
        // The index is little-endian after two zero bytes: 5 becomes 05 00 at offset 2, giving
        // 00000500.
        QTest::newRow("Recall 5") << "recallPresetButton" << 5 << "Sending recall idx 5..." << 4 << exp << 255
                                  << QByteArray::fromHex("00000500");
        // The preset index box doubles as the pulse timeout in tenths of a second: 30 gives 3 s,
        // sent as 3000 ms, which is 0x0bb8 or b8 0b in little-endian order. The period follows as
        // 50, or 32 00, for 0.5 s, so it counts in units of 10 ms.
        QTest::newRow("Conn Pulse 30")
            << "connPulseButton" << 30 << "Sending Connection Pulse: timeout=3s, monitoringPeriod=0.5s" << 9 << exp
            << 255 << QByteArray::fromHex("0000b80b32000000");
        // The lower end of the box: a timeout of zero is still sent, with the period unchanged.
        QTest::newRow("Conn Pulse 0") << "connPulseButton" << 0
                                      << "Sending Connection Pulse: timeout=0s, monitoringPeriod=0.5s" << 9 << exp << 255
                                      << QByteArray::fromHex("0000000032000000");
        // The upper end of the box: 255 gives 25500 ms, 0x639c, stored as 9c 63. It still fits the
        // 16-bit field.
        QTest::newRow("Conn Pulse 255")
            << "connPulseButton" << 255 << "Sending Connection Pulse: timeout=25.5s, monitoringPeriod=0.5s" << 9 << exp
            << 255 << QByteArray::fromHex("00009c6332000000");
    }

    // Each button logs its line and queues one command at once, to the
    // selected device, numbered from 0 on.
    void commands()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, presetIndex);
        QFETCH(QString, line);
        QFETCH(int, type);
        QFETCH(int, flags);
        QFETCH(int, component);
        QFETCH(QByteArray, arguments);
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        // No row is selected explicitly; the box takes the table's first device, which the address
        // check below confirms.
        DeviceCommBox box(&communicator, designer.manager(), &table);
        spinBox(box, "presetIdxBox")->setValue(presetIndex);
        button(box, buttonName)->click();

        QCOMPARE(terminalLines(box), QStringList({QString(), line}));
        QCOMPARE(communicator.queued.size(), 1);
        const DeviceCommand command = communicator.queued.first();
        QCOMPARE(command.deviceAddress(), left);
        const BasicHeader &header = v2Header(command);
        QCOMPARE(header.msgType(), type);
        // Reads the 16-bit flag word at byte offset 2 of the header and compares it whole, so a
        // flag set in excess fails as surely as one left out.
        QCOMPARE(int(qFromLittleEndian<quint16>(header.bytes().constData() + 2)), flags);
        QCOMPARE(int(header.component()), component);
        QCOMPARE(int(header.seqNo()), 0);
        QCOMPARE(header.payload().toHex(), arguments.toHex());
    }

    // "Snd Pre" sends the working preset under its listed name to the
    // position and component of the boxes.
    void sendPreset()
    {
        // Checks the upload from both ends: the header's arguments against the image actually
        // attached, then the image itself by converting it back into a preset.
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        spinBox(box, "presetIdxBox")->setValue(3);
        button(box, QStringLiteral("sendPresetButton"))->click();
        QCOMPARE(terminalLines(box), QStringList({QString(), "Sending preset idx 3 to component #254..."}));
        QCOMPARE(communicator.queued.size(), 1);
        const DeviceCommand command = communicator.queued.first();
        const BasicHeader &header = v2Header(command);
        QCOMPARE(header.msgType(), 6);
        QVERIFY(header.flag(BasicHeader::EXP) && header.flag(BasicHeader::BLS));
        QCOMPARE(int(header.component()), 254);
        // The arguments are eight bytes: the image size as a 32-bit little-endian number, two zero
        // bytes, then the position. For position 3 the second half reads 00000300.
        QByteArray arguments(4, '\0');
        qToLittleEndian<quint32>(quint32(command.payload().size()), arguments.data());
        QCOMPARE(header.payload().toHex(), QByteArray(arguments + QByteArray::fromHex("00000300")).toHex());
        // Decoding with the project's own converter shows that the payload is a complete preset
        // and that the working row, not the unnamed first one, was sent.
        const std::unique_ptr<DevicePreset> sent = designer.project.registry()->binaryConverter()->toPreset(command.payload());
        QCOMPARE(sent->name(), QStringLiteral("Stage Left"));

        // Only the component changes. The position stays 3 and the number goes on to 1, so the box
        // reads its controls at each click and keeps one running count.
        spinBox(box, "componentNoBox")->setValue(1);
        button(box, QStringLiteral("sendPresetButton"))->click();
        QCOMPARE(terminalLines(box).last(), QStringLiteral("Sending preset idx 3 to component #1..."));
        QCOMPARE(int(communicator.queued.last().component()), 1);
        QCOMPARE(communicator.queued.last().seqNo(), 1);
    }

    // The same refusal is expected for both device types, because the name is rejected before the
    // type of preset makes a difference. The int() casts match the column type, which QFETCH
    // requires exactly.
    void sendPresetRefused_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QString>("line");
        QTest::newRow("name that breaks the name rule, amplifier")
            << int(Vt3Designer::amplifierDeviceType)
            << "Preset not sent: Illegal preset name \"<Unnamed Preset>\": bad name";
        QTest::newRow("name that breaks the name rule, VT3")
            << int(Vt3Designer::vt3DeviceType) << "Preset not sent: Illegal preset name \"<Unnamed Preset>\": bad name";
    }

    // Told in the terminal; nothing is sent, and no number is used up.
    void sendPresetRefused()
    {
        QFETCH(int, deviceType);
        QFETCH(QString, line);
        // A plain designer leaves the unnamed first preset as the working one, which provokes the
        // refusal.
        Vt3Designer designer(deviceType);
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        button(box, QStringLiteral("sendPresetButton"))->click();
        // The "Sending" line is logged before the preset is checked, so a refused upload shows two
        // lines: the attempt, then the reason.
        QCOMPARE(terminalLines(box),
                 QStringList({QString(), QStringLiteral("Sending preset idx 0 to component #254..."), line}));
        QVERIFY(communicator.queued.isEmpty());
        // A following reboot command makes the counter visible: it gets number 0, as if the
        // refused upload had never been tried.
        button(box, QStringLiteral("rebootButton"))->click();
        QCOMPARE(communicator.queued.first().seqNo(), 0);
    }

    // A VT3 preset with an acceptable name has no binary image.
    void sendVt3PresetRefused()
    {
        Vt3Designer designer;
        PresetListSqlModel *list = designer.project.list();
        // Renaming row 0 gets the preset past the name rule, so the refusal further down must have
        // another cause. The working name is compared next to prove that the rename took effect.
        QVERIFY(list->setData(list->index(0, list->fieldIndex(QStringLiteral("name"))), QStringLiteral("VT3 Box")));
        QCOMPARE(designer.manager()->workingPresetName(), QStringLiteral("VT3 Box"));
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        button(box, QStringLiteral("sendPresetButton"))->click();
        // Only the prefix is checked, which leaves the wording of the conversion error free to
        // change.
        QVERIFY(terminalLines(box).last().startsWith(QStringLiteral("Preset not sent: ")));
        QVERIFY(communicator.queued.isEmpty());
    }

    // Another selection addresses the next commands to the other device,
    // the numbers running on.
    void selectionChange()
    {
        // Two commands to the first device and one to the second get the numbers 0, 1 and 2. The
        // count belongs to the box, not to a device, and a change of selection must not restart
        // it.
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        table.addDevice(QStringLiteral("Right"), QStringLiteral("ttyACM1"), right);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        button(box, QStringLiteral("devDataButton"))->click();
        button(box, QStringLiteral("recallPresetButton"))->click();
        box.findChild<QComboBox *>(QStringLiteral("portSelector"))->setCurrentIndex(1);
        button(box, QStringLiteral("presetListButton"))->click();
        QCOMPARE(communicator.queued.size(), 3);
        QCOMPARE(communicator.queued.at(0).deviceAddress(), left);
        QCOMPARE(communicator.queued.at(1).deviceAddress(), left);
        QCOMPARE(communicator.queued.at(2).deviceAddress(), right);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(communicator.queued.at(i).seqNo(), i);
    }

    // What comes back: answers and progress of the selected device only,
    // non-responses when asked for, time-outs of every device.
    void terminal()
    {
        // Drives the communicator's signals by hand. Each comparison follows its signal directly,
        // without an event loop in between, so the box has to handle them synchronously. Clearing
        // the terminal between steps keeps each expected text independent.
        AmplifierProject designer;
        RecordingCommunicator communicator;
        DeviceTable table;
        table.addDevice(QStringLiteral("Left"), QStringLiteral("ttyACM0"), left);
        DeviceCommBox box(&communicator, designer.manager(), &table);
        button(box, QStringLiteral("devDataButton"))->click();
        const DeviceCommand ours = communicator.queued.first();
        // A separate factory supplies a command for the device that is not selected. Its starting
        // number 700 shows up as seq=0x2bc in the time-out text at the end.
        V2DeviceCommandFactory otherFactory(right, 1, 700);
        const DeviceCommand theirs = otherFactory.retrievePresetListCmds().first();
        box.terminal()->clear();

        communicator.answer(ours);
        QCOMPARE(terminalLines(box), QStringList({QString(), "Response received from ttyACM0:",
                                                  "MsgType: 0x2 (RES), seqNo: 0x0", "No Block Data."}));
        box.terminal()->clear();
        // An error answer with a block: the flags are listed as RES|ERR and the block is printed
        // as hex below its own heading, in place of "No Block Data."
        communicator.answer(ours, {BasicHeader::ERR}, QByteArray(), QByteArray::fromHex("0a0bff"));
        QCOMPARE(terminalLines(box), QStringList({QString(), "Response received from ttyACM0:",
                                                  "MsgType: 0x2 (RES|ERR), seqNo: 0x0", "BlockData:", "0a0bff"}));
        box.terminal()->clear();
        communicator.answer(theirs);
        QCOMPARE(box.terminal()->toPlainText(), QString());

        // The notice is bare but for its type, 10, printed as 0xa with an empty flag list. The
        // signal carries no device address, so the check box alone decides whether it is shown;
        // the same notice is emitted before and after ticking it.
        BasicHeader notice;
        notice.setMsgType(10);
        emit communicator.receivedNonResponse(notice);
        QCOMPARE(box.terminal()->toPlainText(), QString());
        box.findChild<QCheckBox *>(QStringLiteral("nonResponseBox"))->setChecked(true);
        emit communicator.receivedNonResponse(notice);
        QCOMPARE(terminalLines(box), QStringList({QString(), "Non-Response: MsgType: 0xa (), seqNo: 0x0"}));
        box.terminal()->clear();

        // Three progress signals but two dots: the one for the other device is dropped. The
        // fraction does not matter, as 0.5 and 1.0 each add a single dot.
        emit communicator.cmdProgressed(ours, 0.5);
        emit communicator.cmdProgressed(theirs, 0.5);
        emit communicator.cmdProgressed(ours, 1.0);
        QCOMPARE(box.terminal()->toPlainText(), QStringLiteral(".."));
        box.terminal()->clear();

        // Time-outs are not filtered by selection, so the other device's command is reported here.
        // This text comes without a leading line break, hence the comparison with the plain text
        // and not with a list.
        emit communicator.cmdTimedOut(theirs);
        QCOMPARE(box.terminal()->toPlainText(),
                 QStringLiteral("DeviceCommand(ttyACM1, ver=1, type=0x3, seq=0x2bc, cpnt=0, REQ) timed out."));
    }

    // The box against the serial exchanger and the Python device on a pty:
    // the device sees the commands, the terminal its answers.
    void againstPeer()
    {
        // Commands and answers now travel through a real port, so each step waits for an event or
        // a terminal line before it goes on. The order of the three commands is fixed by the
        // numbers expected from the peer: 0, 1 and 2.
        AmplifierProject designer;
        OrvPeer peer;
        // The peer has to be running before the table is filled, since its port supplies the row's
        // address.
        QVERIFY2(peer.start(), qPrintable(peer.errorText()));
        SlipDataExchanger exchanger;
        DeviceTable table;
        table.addDevice(QStringLiteral("Peer"), peer.port().portName(), DeviceAddress(peer.port()));
        DeviceCommBox box(&exchanger, designer.manager(), &table);
        const QString answerLine = QStringLiteral("Response received from %1:").arg(peer.port().portName());

        button(box, QStringLiteral("devDataButton"))->click();
        QVERIFY(peer.waitForEvents(QStringLiteral("command"), 1, 30000));
        QVERIFY(peer.events(QStringLiteral("command")).first().startsWith(QStringLiteral("type=2 seq=0x0 ")));
        // Matches a whole line, so this shows that the device data answer really carried a block.
        QVERIFY(OrvPeer::waitUntil([&] { return terminalLines(box).contains(QStringLiteral("BlockData:")); }, 30000));
        QVERIFY(terminalLines(box).contains(answerLine));

        spinBox(box, "presetIdxBox")->setValue(30);
        button(box, QStringLiteral("connPulseButton"))->click();
        QVERIFY(peer.waitForEvents(QStringLiteral("pulse"), 1, 30000));
        // The device decodes the same values that commands() checks as bytes: 30 tenths become
        // 3000, and the period arrives as 50.
        QCOMPARE(peer.events(QStringLiteral("pulse")).first(), QStringLiteral("timeout=3000 period=50"));
        // Its answer in first, so that the upload's dots follow the upload's line.
        QVERIFY(OrvPeer::waitUntil([&] { return terminalLines(box).count(answerLine) >= 2; }, 30000));

        spinBox(box, "presetIdxBox")->setValue(3);
        button(box, QStringLiteral("sendPresetButton"))->click();
        QVERIFY(peer.waitForEvents(QStringLiteral("stored"), 1, 30000));
        const QString command = peer.events(QStringLiteral("command")).last();
        // Component 254 is the box's default, untouched in this test. The number 0x2 shows that
        // the upload was the third command, after the data request and the pulse.
        QVERIFY2(command.startsWith(QStringLiteral("type=6 seq=0x2 ")) && command.endsWith(QStringLiteral(" component=254")),
                 qPrintable(command));
        QVERIFY(peer.events(QStringLiteral("stored")).first().startsWith(QStringLiteral("slot=3 flag=0 ")));
        QVERIFY(OrvPeer::waitUntil([&] { return terminalLines(box).count(answerLine) >= 3; }, 30000));
        // The image went in blocks, a dot for each.
        const QStringList sending =
            terminalLines(box).filter(QRegularExpression(QStringLiteral("^Sending preset idx 3 to component #254\\.\\.\\.")));
        QCOMPARE(sending.size(), 1);
        // Three of the four dots belong to the message itself, so a fourth proves at least one
        // progress dot on the same line.
        QVERIFY2(sending.first().contains(QLatin1String("#254....")), qPrintable(sending.first()));

        // A recall notice the device sends unasked.
        box.findChild<QCheckBox *>(QStringLiteral("nonResponseBox"))->setChecked(true);
        // The notice has type 4, like the recall command, but no flags. It appears because the
        // check box was ticked just before.
        peer.control(QStringLiteral("recall 2 0 0"));
        QVERIFY(OrvPeer::waitUntil(
            [&] { return terminalLines(box).contains(QStringLiteral("Non-Response: MsgType: 0x4 (), seqNo: 0x0")); },
            30000));

        // Under the application's style sheet, tall enough for a few answers.
        qApp->setStyleSheet(loadStyleSheet());
        box.resize(400, 440);
        const QString picture = GuiTest::saveScreenshot(&box, QStringLiteral("devicecommbox-peer"));
        // The style sheet applies to the whole application, so it is reset before the picture is
        // checked: a failing QVERIFY returns at once and would leave the sheet on for the tests
        // that follow.
        qApp->setStyleSheet(QString());
        QVERIFY(!picture.isEmpty());
    }

    // A port that cannot be opened: the command times out, and says so.
    void portThatCannotBeOpened()
    {
        AmplifierProject designer;
        SlipDataExchanger exchanger;
        DeviceTable table;
        // The address is valid as a value, so the button is enabled and the command is queued; the
        // failure shows only when the exchanger tries to use the port.
        const DeviceAddress nowhere(SerialPortInfo(designer.path(QStringLiteral("no-such-tty"))));
        table.addDevice(QStringLiteral("Gone"), QStringLiteral("no-such-tty"), nowhere);
        DeviceCommBox box(&exchanger, designer.manager(), &table);
        button(box, QStringLiteral("presetListButton"))->click();
        const QString timeout =
            QStringLiteral("DeviceCommand(%1, ver=1, type=0x3, seq=0x0, cpnt=0, REQ) timed out.").arg(nowhere.toString());
        // The failure comes back later as a time-out, so the terminal is polled for up to 30
        // seconds. The expected line names the first command, number 0, with the address in its
        // own text form.
        QVERIFY(OrvPeer::waitUntil([&] { return terminalLines(box).contains(timeout); }, 30000));
    }
};

// The class with Q_OBJECT is defined in this source file, so its meta-object code has to be
// included below, after the definition it refers to.
SORVANE_GUITEST_MAIN(TestDeviceCommBox)
#include "tst_devicecommbox.moc"
