/*
 * A developer's panel that sends single commands to one chosen device and logs what comes back.
 * Choosing a row stores its address in the command factory, the one record of the current target:
 * buttons, outgoing commands and the filter on replies go by it. A button's slot logs a line, has
 * the factory build the command and queues it at the communicator, whose signals later bring
 * responses, progress and time-outs to the logging slots. Communicator, preset manager and device
 * list may each be null; the panel then does without them.
 */
#include "devicecommbox.h"

#include "basicheader.h"
#include "binaryconverter.h"
#include "devicecommand.h"
#include "devicecommunicator.h"
#include "numberspinbox.h"
#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "presetmanager.h"
#include "v2devicecommandfactory.h"
#include "zevexception.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QtDebug>

namespace {

// Column of the device list that names how a device is reached.
constexpr int connectionColumn = 2;
// Each unit of the index box is 100 ms of connection time-out.
constexpr int pulseTimeoutStepMs = 100;
// The monitoring period of a pulse, in units of 10 ms (0.5 s).
constexpr int pulseMonitoringPeriod = 50;

// A null header gives empty text, a BasicHeader its own readable form, and another kind of header
// its raw bytes in hexadecimal.
QString headerText(const AbstractHeaderPtr &header)
{
    if (!header)
        return QString();
    if (const auto *basic = dynamic_cast<const BasicHeader *>(header.data()))
        return basic->toString();
    return QString::fromLatin1(header->bytes().toHex());
}

} // namespace

// The factory starts with a null address, so there is no target until onPortSelected runs at the
// end. The form has to be built before the connections, which need its widgets.
DeviceCommBox::DeviceCommBox(DeviceCommunicator *communicator, PresetManager *presetManager,
                             QAbstractItemModel *deviceList, QWidget *parent)
    : QGroupBox(parent)
    , m_presetManager(presetManager)
    , m_communicator(communicator)
    , m_factory(std::make_unique<V2DeviceCommandFactory>(DeviceAddress(), 1, 0))
{
    // Without a manager there is no converter; sendPreset returns before using it in that case. As
    // a child of this box it is deleted by Qt.
    if (presetManager)
        m_binaryConverter = new BinaryConverter(presetManager->registry(), this);
    setUpForm();

    // The model replaces the placeholder entries that setUpForm put in. Without a list they stay,
    // and as they carry no address the buttons are disabled.
    if (deviceList) {
        m_portSelector->setModel(deviceList);
        m_portSelector->setModelColumn(connectionColumn);
    }

    connect(m_portSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &DeviceCommBox::onPortSelected);
    connect(m_presetListButton, &QPushButton::clicked, this, &DeviceCommBox::sendPresetListRequest);
    connect(m_devDataButton, &QPushButton::clicked, this, &DeviceCommBox::sendDeviceDataRequest);
    connect(m_sendPresetButton, &QPushButton::clicked, this, &DeviceCommBox::sendPreset);
    connect(m_resetFlashButton, &QPushButton::clicked, this, &DeviceCommBox::sendResetFlash);
    connect(m_recallPresetButton, &QPushButton::clicked, this, &DeviceCommBox::sendRecall);
    connect(m_rebootButton, &QPushButton::clicked, this, &DeviceCommBox::sendReboot);
    connect(m_connPulseButton, &QPushButton::clicked, this, &DeviceCommBox::sendConnectionPulse);
    // Without a communicator nothing arrives, and send drops the commands.
    if (communicator) {
        connect(communicator, &DeviceCommunicator::receivedResponse, this, &DeviceCommBox::onResponse);
        connect(communicator, &DeviceCommunicator::receivedNonResponse, this, &DeviceCommBox::onNonResponse);
        connect(communicator, &DeviceCommunicator::cmdProgressed, this, &DeviceCommBox::onProgress);
        connect(communicator, &DeviceCommunicator::cmdTimedOut, this, &DeviceCommBox::printTimeout);
    }

    // Setting the model selected its first row before the connection above:
    // the commands go to the row the selector shows from the start.
    onPortSelected(m_portSelector->currentIndex());
}

DeviceCommBox::~DeviceCommBox() = default;

void DeviceCommBox::setUpForm()
{
    setObjectName(QStringLiteral("DeviceCommBox"));
    resize(277, 291);
    setWindowTitle(tr("GroupBox"));
    setTitle(tr("Device"));
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    m_portSelector = new QComboBox(this);
    m_portSelector->setObjectName(QStringLiteral("portSelector"));
    // These entries have no user data, so selecting one leaves the target null.
    m_portSelector->addItems({tr("dummy 1"), tr("dummy 2"), tr("noch einer")});
    verticalLayout->addWidget(m_portSelector);

    m_nonResponseBox = new QCheckBox(tr("Show Non-Responses"), this);
    m_nonResponseBox->setObjectName(QStringLiteral("nonResponseBox"));
    verticalLayout->addWidget(m_nonResponseBox);

    m_debugTerminal = new QPlainTextEdit(this);
    m_debugTerminal->setObjectName(QStringLiteral("debugTerminal"));
    // Headers and hexadecimal block data line up in a fixed-pitch font; the
    // size follows the application's.
    QFont fixedPitch;
    fixedPitch.setFamily(QStringLiteral("monospace"));
    // The hint guides Qt to a similar fixed-pitch font when the family named above is not
    // installed.
    fixedPitch.setStyleHint(QFont::TypeWriter);
    m_debugTerminal->setFont(fixedPitch);
    verticalLayout->addWidget(m_debugTerminal);

    auto *gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    auto makeButton = [this](const QString &name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        return button;
    };
    m_presetIdxBox = new NumberSpinBox(this);
    m_presetIdxBox->setObjectName(QStringLiteral("presetIdxBox"));
    // 0 to 255 is the range of quint8, to which the slots cast this value, so the cast loses
    // nothing. The component box below has the same range for the same reason.
    m_presetIdxBox->setRange(0, 255);
    m_presetIdxBox->setValue(0);
    m_sendPresetButton = makeButton(QStringLiteral("sendPresetButton"), tr("Snd Pre"));
    m_recallPresetButton = makeButton(QStringLiteral("recallPresetButton"), tr("Recall"));
    m_devDataButton = makeButton(QStringLiteral("devDataButton"), tr("Dev Data"));
    m_resetFlashButton = makeButton(QStringLiteral("resetFlashButton"), tr("Res Flash"));
    m_presetListButton = makeButton(QStringLiteral("presetListButton"), tr("Pre List"));
    m_rebootButton = makeButton(QStringLiteral("rebootButton"), tr("Reboot"));
    m_connPulseButton = makeButton(QStringLiteral("connPulseButton"), tr("Conn Pulse"));
    m_componentNoBox = new NumberSpinBox(this);
    m_componentNoBox->setObjectName(QStringLiteral("componentNoBox"));
    m_componentNoBox->setRange(0, 255);
    m_componentNoBox->setValue(254);
    m_componentNoBox->setPrefix(tr("comp #"));
    gridLayout->addWidget(m_presetIdxBox, 0, 0);
    gridLayout->addWidget(m_sendPresetButton, 0, 1);
    gridLayout->addWidget(m_recallPresetButton, 0, 2);
    gridLayout->addWidget(m_devDataButton, 1, 0);
    gridLayout->addWidget(m_resetFlashButton, 1, 1);
    gridLayout->addWidget(m_presetListButton, 1, 2);
    gridLayout->addWidget(m_rebootButton, 2, 0);
    gridLayout->addWidget(m_connPulseButton, 2, 1);
    gridLayout->addWidget(m_componentNoBox, 2, 2);
    verticalLayout->addLayout(gridLayout);
}

// Answers from the factory and not from the selector, so replies are compared with the address
// that commands really go to.
DeviceAddress DeviceCommBox::selectedAddress() const
{
    return m_factory->deviceAddress();
}

void DeviceCommBox::onPortSelected(int row)
{
    // Looks in the model column set in the constructor, so the device list has to offer the
    // address as user data in that column.
    const QVariant data = m_portSelector->itemData(row, Qt::UserRole);
    // Anything but an address (no row, a placeholder) sends nowhere.
    m_factory->setDeviceAddress(data.canConvert<DeviceAddress>() ? data.value<DeviceAddress>() : DeviceAddress());
    // Must follow the change of address, which updateButtons reads back from the factory.
    updateButtons();
}

void DeviceCommBox::updateButtons()
{
    // Affects the buttons alone; the two number boxes and the selector stay usable without a
    // target.
    const bool usable = !m_factory->deviceAddress().isNull();
    for (QPushButton *button : {m_presetListButton, m_devDataButton, m_sendPresetButton, m_resetFlashButton,
                                m_recallPresetButton, m_rebootButton, m_connPulseButton})
        button->setEnabled(usable);
}

void DeviceCommBox::appendLine(const QString &text)
{
    // Adds a new paragraph at the end. Texts that begin with a line break therefore stand apart
    // from the entry before by a blank line.
    m_debugTerminal->appendPlainText(text);
}

// Only queues the command: the outcome reaches the log later, through the communicator's signals.
// Without a communicator the command is dropped, although its line is already in the log.
void DeviceCommBox::send(const DeviceCommand &command)
{
    if (m_communicator)
        m_communicator->queueCmd(command);
}

void DeviceCommBox::sendPresetListRequest()
{
    // Logged before the command is queued, so the announcement stands above whatever the device
    // answers.
    appendLine(tr("\nSending preset list request..."));
    // The factory returns a list, of which just the first command is sent. constFirst requires
    // that list not to be empty.
    send(m_factory->retrievePresetListCmds().constFirst());
}

void DeviceCommBox::sendDeviceDataRequest()
{
    appendLine(tr("\nSending device data request..."));
    send(m_factory->retrieveDeviceDataCmds().constFirst());
}

void DeviceCommBox::sendPreset()
{
    const int position = m_presetIdxBox->value();
    const auto component = quint8(m_componentNoBox->value());
    appendLine(tr("\nSending preset idx %1 to component #%2...").arg(position).arg(component));
    // Covers the converter too, which exists whenever there is a preset manager.
    if (!m_presetManager || !m_presetManager->workingPreset()) {
        appendLine(tr("Preset not sent: there is no working preset."));
        return;
    }
    QByteArray image;
    try {
        // The name is set on a copy, so the working preset stays as it is. The unique_ptr frees
        // the copy even when setName or toBinary throws.
        const std::unique_ptr<DevicePreset> clone(m_presetManager->workingPreset()->clone());
        clone->setName(m_presetManager->workingPresetName());
        image = m_binaryConverter->toBinary(*clone);
    } catch (const ZevException &error) {
        // A name that breaks the preset-name rule, or a preset type without
        // binary image: a developer's mistake to be read, not a reason to stop.
        qWarning().noquote() << "Preset not sent:" << error.message();
        appendLine(tr("Preset not sent: %1").arg(error.message()));
        return;
    }
    // Reached only with a finished image, since each failure above has returned; a preset that
    // cannot be converted causes no traffic.
    send(m_factory->submitPresetCmd(quint8(position), image, component, false));
}

void DeviceCommBox::sendResetFlash()
{
    appendLine(tr("\nSending reset flash command..."));
    send(m_factory->eraseFlashCmds().constFirst());
}

void DeviceCommBox::sendRecall()
{
    const int position = m_presetIdxBox->value();
    appendLine(tr("\nSending recall idx %1...").arg(position));
    // The position comes from the index box; the component box plays no part in a recall.
    send(m_factory->recallPresetCmd(quint8(position), 0, false));
}

void DeviceCommBox::sendReboot()
{
    appendLine(tr("\nSending reboot command..."));
    // The button's reboot is the factory's firmware-upload switch, called with false.
    send(m_factory->switchToFirmwareUploadCmd(false));
}

void DeviceCommBox::sendConnectionPulse()
{
    // The index box doubles as the time-out here: 25 gives 2500 ms, logged as "2.5s", and the
    // largest value, 255, gives 25.5 s. The command takes milliseconds; the log shows seconds.
    const int timeoutMs = m_presetIdxBox->value() * pulseTimeoutStepMs;
    // The 'g' format drops trailing zeros, so 2000 ms appears as "2s". The period of 50 units is
    // divided by 100 and appears as "0.5s".
    appendLine(tr("\nSending Connection Pulse: timeout=%1s, monitoringPeriod=%2s")
                   .arg(QString::number(timeoutMs / 1000.0, 'g', 6),
                        QString::number(pulseMonitoringPeriod / 100.0, 'g', 6)));
    send(m_factory->connectionPulseCmd(timeoutMs, pulseMonitoringPeriod));
}

void DeviceCommBox::onResponse(const DeviceCommand &cmd, const AbstractHeaderPtr &header,
                               const QByteArray &blockData)
{
    // The comparison uses an address made from the command's serial port alone. It is checked
    // against the present selection, so a reply that arrives after the user has moved to another
    // device is not logged.
    const SerialPortInfo port = cmd.deviceAddress().serialPort();
    if (DeviceAddress(port) != selectedAddress())
        return;
    appendLine(tr("\nResponse received from %1:").arg(port.portName()));
    appendLine(headerText(header));
    // Two hexadecimal digits per byte: the bytes 1 and 255 read "01ff".
    appendLine(blockData.isEmpty() ? tr("No Block Data.")
                                   : tr("BlockData:\n%1").arg(QString::fromLatin1(blockData.toHex())));
}

void DeviceCommBox::onNonResponse(const BasicHeader &header)
{
    // Comes with a header but no command, so there is no address to compare with the selection;
    // the check box alone decides whether it is logged.
    if (m_nonResponseBox->isChecked())
        appendLine(tr("\nNon-Response: %1").arg(header.toString()));
}

void DeviceCommBox::onProgress(const DeviceCommand &cmd, double)
{
    // Commands to other devices leave no dots. The progress value itself is ignored: one signal,
    // one dot.
    if (cmd.deviceAddress() != selectedAddress())
        return;
    // The dots follow the last line, wherever the user clicked meanwhile.
    m_debugTerminal->moveCursor(QTextCursor::End);
    // Inserts at the cursor without starting a paragraph, unlike appendLine, so the dots gather in
    // one row.
    m_debugTerminal->insertPlainText(QStringLiteral("."));
}

// Time-outs are logged whichever device is selected; the command's own text tells them apart. They
// go to the debug output as well.
void DeviceCommBox::printTimeout(const DeviceCommand &cmd)
{
    qDebug().noquote() << cmd.toString() << "timed out.";
    appendLine(tr("%1 timed out.").arg(cmd.toString()));
}
