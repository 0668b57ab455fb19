#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class DevicePreset;
class QComboBox;
class QGridLayout;
class TreeItemAddress;
class UiPresetConnector;

// Assigns the preset's outputs to the four VT3 channels: one combo box per
// channel ("ch1Box" ... "ch4Box") bound to /device[0]/output-map[n], listing
// "Default" (the channel is not exported, -1) and "Out 1" ... one entry per
// output of the preset. The lists follow the outputs (a structure change of
// /device[0]) and a whole preset loaded into the object (presetChanged).
// Entries of a preset without the map (another description) are not bound to
// anything and write nothing.
class Vt3ChannelEditor : public QWidget
{
    Q_OBJECT

public:
    // The preset is not owned and is followed for the editor's life.
    explicit Vt3ChannelEditor(DevicePreset *preset, QWidget *parent = nullptr);
    ~Vt3ChannelEditor() override;

    DevicePreset *preset() const;
    // The combo box of channel n (0 to 3).
    QComboBox *channelBox(int n) const { return m_channelBoxes.at(size_t(n)); }

private:
    void setUpForm();
    void onStructureChanged(const TreeItemAddress &address);
    void updateChannelBoxes();

    std::array<QComboBox *, 4> m_channelBoxes{};
    QGridLayout *m_gridLayout = nullptr;
    // A Qt child of the preset, deleted with the editor (or before it, with the preset).
    QPointer<UiPresetConnector> m_connector;
    QPointer<DevicePreset> m_preset;
};
