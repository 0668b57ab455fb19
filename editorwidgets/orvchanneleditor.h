#pragma once

#include "treeitemaddress.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

class DevicePreset;
class QComboBox;
class QPushButton;
class UiPresetConnector;

// Chooses for each of the six hardware output channels which preset output
// feeds it ("Off" or "Out n") and whether its phase is inverted: the values
// "output-map" (-1 none, else the output's index) and "phase-inversion" of
// /device[0]/hardwareoutput[i]. The item lists follow the preset's output
// count; the values reach the preset through a widget connector, so a row
// whose hardware output the preset lacks is shown but never written.
//
// The connector is a Qt child of the preset: when the preset goes away the
// editor keeps what it shows and writes nothing until the next setPreset.
class OrvChannelEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HardwareOutputCount = 6;

    explicit OrvChannelEditor(QWidget *parent = nullptr);
    ~OrvChannelEditor() override;

    // Binds the editor to the preset (not owned; null unbinds), dropping the
    // binding to the previous one.
    void setPreset(DevicePreset *preset);
    DevicePreset *preset() const;

    // The combo box and the phase button of hardware output i (0 to 5).
    QComboBox *channelBox(int i) const { return m_channelBoxes.at(i); }
    QPushButton *phaseButton(int i) const { return m_phaseButtons.at(i); }

private:
    void refresh();
    void onStructureChanged(const TreeItemAddress &address);
    void unbind();

    QVector<QComboBox *> m_channelBoxes;
    QVector<QPushButton *> m_phaseButtons;
    QPointer<UiPresetConnector> m_connector;
    QPointer<DevicePreset> m_preset;
    QVector<QMetaObject::Connection> m_presetConnections;
};
