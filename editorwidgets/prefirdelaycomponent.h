#pragma once

#include "abstractpresetvalueeditor.h"

class CautiousSpinBox;
class QDoubleSpinBox;

// Edits the delay in samples that one output applies ahead of its FIR filter
// and shows it as time and as acoustic distance (48000 Hz, 343.57 m/s). Only
// the samples box is editable; without keyboard tracking it reports a typed
// count on Enter or when it loses the focus. Counts are even: what is shown
// and emitted is the count typed or set, made even toward zero.
//
// The unit boxes are as wide as the texts of their range need; where the
// column is too narrow for the label beside the boxes, the label goes above.
//
// A widget connector binds it like a spin box ("pre-fir-delay", 0 to 65534,
// the samples box's range until setRange); until a range is set the unit
// boxes keep their own (the millimetres box ends at 1000).
// The "isRangeViolated" mark that the connector puts on the component is
// carried over to the samples box, where the style sheet shows it.
class PreFirDelayComponent : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit PreFirDelayComponent(QWidget *parent = nullptr);

    // The samples box's count.
    double value() const override;

public slots:
    // Shows a count in samples; an odd count shows as the even one toward
    // zero (7 as 6, -7 as -6). Emits valueChanged when the shown count changes.
    void setValue(const QVariant &value) override;
    // The range in samples: the samples box gets the whole counts inside it,
    // the unit boxes the same range in their units.
    void setRange(double minimum, double maximum) override;

    void onDelayChanged_samples(int samples);

protected:
    bool event(QEvent *event) override;

private:
    void showInUnits(int samples);

    CautiousSpinBox *m_samplesBox;
    QDoubleSpinBox *m_msBox;
    QDoubleSpinBox *m_mmBox;
    QDoubleSpinBox *m_ftBox;
};
