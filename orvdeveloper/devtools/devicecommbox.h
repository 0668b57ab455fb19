#pragma once

#include "abstractheader.h"
#include "deviceaddress.h"

#include <QGroupBox>
#include <QPointer>

#include <memory>

class BasicHeader;
class BinaryConverter;
class DeviceCommand;
class DeviceCommunicator;
class PresetManager;
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class V2DeviceCommandFactory;

// A developer panel (the group box "Device") that sends single
// second-generation commands to one device of the manager's device table,
// past the requests: it builds them with a command factory of its own
// (sequence numbers from 0, running on across selections) and hands them
// straight to the communicator. Its terminal logs each command sent, the
// answers of the selected device (header and block data, hexadecimal),
// progress dots of its commands, the time-outs of every device and, with
// "Show Non-Responses", what devices send unasked.
//
// The device list is a model whose column 2 names how a device is reached
// and whose Qt::UserRole data is the device's DeviceAddress (the manager's
// device-table model); a row without port or IP address (a virtual or demo
// device) disables the seven command buttons. "Snd Pre" sends the binary
// image of the working preset (named as the project lists it) to the
// position in the index box and the component in "comp #"; a preset that
// cannot be named or converted is reported in the terminal and not sent.
// GUI thread only.
class DeviceCommBox : public QGroupBox
{
    Q_OBJECT

public:
    // Nothing is owned; the preset manager and the device list must outlive
    // the box, the communicator may go first (the box then sends nothing).
    DeviceCommBox(DeviceCommunicator *communicator, PresetManager *presetManager, QAbstractItemModel *deviceList,
                  QWidget *parent = nullptr);
    ~DeviceCommBox() override;

    // The address the commands go to: that of the selected row, the empty
    // address without one.
    DeviceAddress selectedAddress() const;
    QPlainTextEdit *terminal() const { return m_debugTerminal; }

private:
    void setUpForm();
    void onPortSelected(int row);
    void updateButtons();
    void appendLine(const QString &text);
    void send(const DeviceCommand &command);

    void sendPresetListRequest();
    void sendDeviceDataRequest();
    void sendPreset();
    void sendResetFlash();
    void sendRecall();
    void sendReboot();
    void sendConnectionPulse();

    void onResponse(const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &blockData);
    void onNonResponse(const BasicHeader &header);
    void onProgress(const DeviceCommand &cmd, double progress);
    void printTimeout(const DeviceCommand &cmd);

    PresetManager *m_presetManager;
    BinaryConverter *m_binaryConverter = nullptr; // Qt child; null without preset manager
    QPointer<DeviceCommunicator> m_communicator;
    std::unique_ptr<V2DeviceCommandFactory> m_factory;

    QComboBox *m_portSelector = nullptr;
    QCheckBox *m_nonResponseBox = nullptr;
    QPlainTextEdit *m_debugTerminal = nullptr;
    QSpinBox *m_presetIdxBox = nullptr;
    QSpinBox *m_componentNoBox = nullptr;
    QPushButton *m_sendPresetButton = nullptr;
    QPushButton *m_recallPresetButton = nullptr;
    QPushButton *m_devDataButton = nullptr;
    QPushButton *m_resetFlashButton = nullptr;
    QPushButton *m_presetListButton = nullptr;
    QPushButton *m_rebootButton = nullptr;
    QPushButton *m_connPulseButton = nullptr;
};
