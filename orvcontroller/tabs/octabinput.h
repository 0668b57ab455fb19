#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QWidget>

#include <memory>

class Device;
class DevicePreset;
class MonitoringData;
class OcEqTableModel;
class ScaleLevelMeter;
class UiPresetConnector;

namespace Ui {
class OcTabInput;
}

// One of the pages "In 1" ... "In 4" of a controller window: input n of the
// window's user preset (type 6501). Its EQ bands in a plot over the band
// table (through OcHelper::setupEqTable; a stereo-linked input edits only
// the bands its partner has too), its gain at /device[0]/input[n]/gain[0]
// with a slider (tenths of a dB, truncated toward zero), a scale and a spin
// box of -80.0 to 20.0 dB, and its delay at /device[0]/input[n]/delay[0]
// in samples, also shown in ms and mm. Every control writes through a
// UiPresetConnector, so the live synchroniser sends each change; a tab made
// on a preset that already holds values shows them at once.
//
// Beside them the level meters of all four inputs and all six outputs of
// the device, fed from its monitoring data: an input meter is shown
// disabled while the preset has no such input, an output meter while the
// base preset on the device has no such output.
//
// Widgets keep the form's object names (Ui::OcTabInput), by which tests and
// screenshots find them. The tab owns its form and its EQ model; the
// connector is a Qt child of the preset. GUI thread only.
class OcTabInput : public QWidget
{
    Q_OBJECT

public:
    // The preset is the window's user preset, not owned, and outlives the
    // tab; input is 0 ... 3.
    OcTabInput(DevicePreset *preset, int input, QWidget *parent = nullptr);
    ~OcTabInput() override;

    // Feeds the meters from the device's monitoring data. The tab keeps no
    // pointer to the device.
    void connectDevice(Device *device);

    // Shows the levels of one monitoring message in dB; meters the message
    // has no level for drop to their lower bound (-60 dB). The device is
    // not used.
    void onReceivedMonitoringData(Device *device, const MonitoringData &data);

private:
    void setupGain();
    void setupDelay();
    void setupMeters();

    std::unique_ptr<Ui::OcTabInput> ui;
    QList<ScaleLevelMeter *> m_levelMeters;
    QList<ScaleLevelMeter *> m_outLevelMeters;
    TreeItemAddress m_inputAddress;
    DevicePreset *m_preset;
    OcEqTableModel *m_eqModel;
    UiPresetConnector *m_connector;
};
