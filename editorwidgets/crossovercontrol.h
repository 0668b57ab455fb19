#pragma once

#include "treeitemaddress.h"

#include <QGroupBox>
#include <QPointer>

class CautiousComboBox;
class CautiousDoubleSpinBox;
class DevicePreset;
class FilterOrderModel;
class QLabel;
class QPushButton;
class UiPresetConnector;

// One crossover lock of the device (/device[0]/xover-lock[k]): the frequency,
// characteristic and order of the crossover between the lock's lower and
// upper output, each with its lock button, and the overlap compensation with
// its switch. The values shown are the lower output's high cut-off edge; a
// value can be edited here only while its lock is set, an unlocked one is
// edited per output in the FIR editors.
//
// The crossover fields follow the lock's output map: a change of
// "output-map" rebinds them at once. While the lower output is unassigned
// (-1) or the preset has no such lock they stay disabled and write nothing.
//
// The connector is a Qt child of the preset and is held guarded: when the
// preset goes the control keeps what it shows and writes nothing.
class CrossoverControl : public QGroupBox
{
    Q_OBJECT

public:
    CrossoverControl(DevicePreset *preset, int lockIndex, QWidget *parent = nullptr);
    ~CrossoverControl() override;

    // Rebinds the crossover fields to the lower output of the lock's output
    // map, reloads every box and retitles.
    void updateOutputs();
    void updateTitle();
    // The "inputtype" of the lower output; 0 when there is no such item.
    int lowerOutputInputType() const;
    // The lock's "output-map" value of side 0 (lower) or 1 (upper); 0 when the
    // preset or the item is missing or the value does not convert.
    int outputMap(int side) const;

    int lockIndex() const { return m_lockIndex; }

private:
    void buildForm();
    // The output whose high edge the fields edit; -1 when none is assigned
    // or the preset has no such lock.
    int boundLowerOutput() const;
    void rebuildOrderModel();
    void updateFieldStates();
    void onPresetValueChanged(const TreeItemAddress &address);

    QLabel *m_frequencyLabel;
    CautiousDoubleSpinBox *m_frequencyDoubleSpinBox;
    QPushButton *m_frequencyLockButton;
    QLabel *m_characteristicLabel;
    CautiousComboBox *m_characteristicComboBox;
    QPushButton *m_characteristicLockButton;
    QLabel *m_orderLabel;
    CautiousComboBox *m_orderComboBox;
    QPushButton *m_orderLockButton;
    QLabel *m_overlapLabel;
    CautiousDoubleSpinBox *m_overlapRatioBox;
    QPushButton *m_overlapActiveButton;

    QPointer<DevicePreset> m_preset;
    QPointer<UiPresetConnector> m_connector;
    TreeItemAddress m_lockAddress;
    int m_lockIndex;
    // Owned by the control; replaced when the output map changes.
    QPointer<FilterOrderModel> m_orderModel;
};
