#pragma once

#include "orvdevicehelpers.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class Device;
class DevicePreset;
class MonitoringData;
class OcOutputMeterWidget;
class QLabel;
class ScaleLevelMeter;
class SyncManager;
class TreeItemAddress;
class UiPresetConnector;

namespace Ui {
class OcTabMain;
}

// The page "Main" of a controller window: the device's four inputs and six
// outputs side by side, every control bound to the window's user preset
// (type 6501) through a UiPresetConnector, so that the live synchroniser
// sends each change.
//
// Per input: gain spin box and slider at /device[0]/input[i]/gain[0] (the
// slider counts tenths of a dB, truncated toward zero), level meter, "In n"
// and the input type label; the strip is shown disabled while the preset
// has no input i. Between neighbouring inputs a stereo-link group (a button
// at /device[0]/stereo-link[k] between two ConnectionLine brackets), shown
// only while the base preset's inputs k and k+1 are the left and right
// channel of one stereo pair, keeping its room in the row when hidden.
// Linking two inputs whose settings differ asks "Synchronise Inputs"
// through Prompter: copy one way, the other way, or Cancel (the link is
// released). Per output: gain spin box and slider at
// /device[0]/output[k]/gain[0] and mute button, enabled while
// /device[0]/output[k]/active[0] is true, and an OcOutputMeterWidget,
// enabled while the base preset has output k. Above: the base preset's name
// and, in developer mode, the "Broken Cmd" button.
//
// Widgets keep the form's object names (Ui::OcTabMain), by which tests and
// screenshots find them. Nothing is owned but the form; the connector is a
// Qt child of the preset. GUI thread only.
class OcTabMain : public QWidget
{
    Q_OBJECT

public:
    // The preset is the window's user preset; the synchronisation manager
    // sends the broken command of developer mode. Neither is owned; both
    // outlive the tab.
    OcTabMain(DevicePreset *preset, SyncManager *syncManager, bool developerMode, QWidget *parent = nullptr);
    ~OcTabMain() override;

    // Called once, after the window has made all its tabs: monitoring data
    // of the device feed the meters, the manager's input selection and a new
    // base preset rewrite the input type labels, the base preset's name
    // shows, and (developer mode) "Broken Cmd" sends the broken command.
    // The device is not owned.
    void setDevice(Device *device);

    UiPresetConnector *connector() const { return m_connector; }

public slots:
    // Rewrites the four input type labels from the base preset's input types
    // (/context[0]/input-types[0]) and the input the user selected on the
    // device: a user-selectable type reads as that input ("AES 1",
    // "Dante 3+4", ...) and is marked "isUserChoice"; any other type reads
    // as its name ("Analog 1"); an input the base preset lacks reads "n.a.".
    void updateInputTypeLabels(Orv::UserInputType userInput);
    // A link button was clicked (its property "iLink" names the link); on
    // true the preset already holds the new link.
    void onLinkButtonClicked(bool on);
    // Feeds the input meters (dB, missing inputs at -60) and the output
    // meter widgets (linear levels, the neutral status for outputs without
    // one). The device is not used. Allocates nothing beyond the level lists
    // the message hands out.
    void onReceivedMonitoringData(Device *device, const MonitoringData &data);

private:
    void setupInputStrips();
    void setupLinkGroups();
    void setupOutputStrips();
    void onPresetValueChanged(const TreeItemAddress &address);

    std::unique_ptr<Ui::OcTabMain> ui;
    QList<QLabel *> m_typeLabels;
    QList<ScaleLevelMeter *> m_levelMeters;
    QList<OcOutputMeterWidget *> m_outMeterWidgets;
    SyncManager *m_syncManager;
    QPointer<Device> m_device;
    DevicePreset *m_preset;
    UiPresetConnector *m_connector;
    bool m_developerMode;
};
