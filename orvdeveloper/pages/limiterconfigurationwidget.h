#pragma once

#include "abstractconfigurationwidget.h"
#include "treeitemaddress.h"

#include <QList>

class AmplifierCharacteristic;
class LimiterEditor;

// The configuration page "Limiter": one limiter panel (LimiterEditor) per
// output, in output tabs. Every panel reads the project's amplifier
// characteristic, the record the project database keeps for the device type
// and bridging mode; the page takes it once, since the database keeps the
// same record and changes it in place.
//
// A refresh binds the panels of the present outputs to their limiters again
// (band limiters or the single pair, by the preset's description). Every
// panel, present or not, reloads when the project's device type changes and
// when the preset reports a new amplifier characteristic: a new bridging
// mode changes the amplifier data without a device-type change. Virtual
// outputs, which have no limiters of their own, get disabled tabs.
//
// The copy button copies every output's impedance and limiter type and
// replaces the target's peak, RMS and band limiters with the working
// preset's.
class LimiterConfigurationWidget : public AbstractConfigurationWidget
{
    Q_OBJECT

public:
    explicit LimiterConfigurationWidget(PresetManager *presetManager, QWidget *parent = nullptr);
    ~LimiterConfigurationWidget() override;

    QString title() const override;

    // The panel of the output; null outside 0..5 or before init().
    LimiterEditor *limiterEditor(int output) const { return m_limiterEditors.value(output); }

    // What a copy takes: values written through the target's rules, then
    // whole limiter items replaced.
    static const QList<TreeItemAddress> &limiterValuePatterns();
    static const QList<TreeItemAddress> &limiterItemPatterns();

protected:
    void buildOutputWidget(QWidget *container, int output) override;
    void updateOutputWidget(int output) override;
    void updateGeneralWidgets() override;
    QString copyButtonText() const override;
    // Throws when the target is of another description: its limiters would
    // be replaced by items it cannot hold.
    void copySettingsTo(DevicePreset *target) override;
    bool disableVirtualOutputs() const override { return true; }

private:
    void onDeviceTypeChanged();
    void onPresetValueChanged(const TreeItemAddress &address);
    void refreshAllEditors();

    const AmplifierCharacteristic *m_amplifierCharacteristic;
    QList<LimiterEditor *> m_limiterEditors;
};
