#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QWidget>

#include <memory>

class Device;
class DevicePreset;
class MonitoringData;
class OcEqTableModel;
class QComboBox;
class ScaleLevelMeter;
class SyncManager;
class TreeItem;
class UiPresetConnector;

namespace Ui {
class OcTabOutput;
}

// One of the pages "Out 1" ... "Out 6" of a controller window: it edits
// output k of the window's user preset (type 6501). EQ bands in a plot drawn
// over the output's active crossover filters and a band table; the
// high-pass and low-pass crossover filters; gain (scale, spin box, slider in
// tenths of a dB), mute, phase inversion and the post-FIR delay, all written
// into the preset at once for the live synchroniser to send. The limiter
// fields (impedance, amplifier gain and power, peak and RMS thresholds, RMS
// time constant and release) are only marked dirty while edited: "Submit"
// writes all seven and has the whole user preset uploaded, "Cancel" shows
// the preset's values again. The limiter box exists only for outputs with an
// impedance, its amplifier rows only while the context's user-amp is true.
// Beside it the level meters of all six outputs, each enabled while the
// base preset has that output.
//
// The user preset holds one "filter" per special crossover filter of the
// base preset, in the base preset's order; the first special "High Pass"
// and the first special "Low Pass" of the base output decide which of them
// the two filter boxes edit. Every new base preset rebinds them.
//
// Widgets keep the form's object names (Ui::OcTabOutput). The three
// connectors are Qt children of the preset; the tab owns its form and the
// EQ model. GUI thread only.
class OcTabOutput : public QWidget
{
    Q_OBJECT

public:
    // The preset is the window's user preset and outlives the tab; output is
    // the index k, 0 ... 5.
    OcTabOutput(DevicePreset *preset, int output, QWidget *parent = nullptr);
    ~OcTabOutput() override;

    // Called once, right after construction: the device's monitoring data
    // feed the meters, and a submitted limiter has the manager upload the
    // whole user preset. Neither is owned.
    void connectDevice(Device *device, SyncManager *syncManager);
    // Output meter m shows 20 * log10 of the message's level m (single
    // precision); meters beyond the message's outputs drop to -60 dB. The
    // device is not used.
    void onReceivedMonitoringData(Device *device, const MonitoringData &data);

    // Finds the user filters that mirror the base output's first special
    // high pass and low pass, moves the two filter connectors onto them and
    // reloads them; a filter that is not found leaves its box disabled,
    // unchecked and at 20 Hz (high pass) or 20000 Hz (low pass).
    void updateFilterBindings();
    // Refills both order lists from the base filters' max-order and the
    // characteristic the user filter holds. Writes nothing.
    void updateOrderBoxes();

    const TreeItemAddress &outputAddress() const { return m_outputAddress; }
    UiPresetConnector *connector() const { return m_connector; }
    UiPresetConnector *hiPassConnector() const { return m_hiPassConnector; }
    UiPresetConnector *loPassConnector() const { return m_loPassConnector; }

private:
    void setupMeters();
    void setupLimiter();
    void setupCrossover();
    void onPresetValueChanged(const TreeItemAddress &address);
    QList<TreeItemAddress> filterPatterns() const;

    std::unique_ptr<Ui::OcTabOutput> ui;
    QList<ScaleLevelMeter *> m_outLevelMeters;
    TreeItemAddress m_outputAddress;
    DevicePreset *m_preset;
    OcEqTableModel *m_eqModel;
    UiPresetConnector *m_connector;
    UiPresetConnector *m_hiPassConnector;
    UiPresetConnector *m_loPassConnector;
};

// Positions, among the items the patterns select in the base preset of the
// preset's context, of the first special "Low Pass" and the first special
// "High Pass" filter; items that are not special do not count, so the
// positions are those of the user preset's filters. Each result is written
// only when found; without a base preset nothing is written.
void findBaseCrossoverIndices(DevicePreset *preset, const QList<TreeItemAddress> &patterns, int *lowPass,
                              int *highPass);
// The same walk, giving the base preset's items (left alone when not found).
void findBaseCrossoverItems(DevicePreset *preset, const QList<TreeItemAddress> &patterns, TreeItem **lowPass,
                            TreeItem **highPass);
// The orders 1 ... max-order of the base filter that the characteristic
// allows (even ones for "Linkwitz-Riley", up to 10 for "Bessel"), each with
// its number as item data; the item whose data was current stays current.
// Signals are blocked meanwhile, so nothing reaches the preset.
void fillOrderBox(QComboBox *box, TreeItem *baseFilter, const QString &characteristic);
