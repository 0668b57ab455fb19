#pragma once

#include "abstractpresetvalueeditor.h"

class CautiousDoubleSpinBox;
class CautiousSpinBox;
class QHBoxLayout;

// `samples` made even toward zero, or the next even count inward where that
// leaves [minimum, maximum] through an odd bound; `samples` itself when no
// even count lies within. Both delay editors keep their counts even.
int evenSampleCountWithinRange(int samples, int minimum, int maximum);

// Edits a delay in samples (always an even count) and shows it at once in
// milliseconds, millimetres and feet of sound travel. The unit boxes are
// read-only unless setUnitBoxesEditable is called; a value typed there is
// converted back into samples.
//
// setRange should come before the first value: until then the boxes keep
// their initial ranges (the millimetres box ends at 1000).
class DelayEditor : public AbstractPresetValueEditor
{
    Q_OBJECT

public:
    explicit DelayEditor(QWidget *parent = nullptr);

    // The delay in samples.
    double value() const override;

    void setUnitBoxesEditable(bool editable);
    void setUnitBoxesVisible(bool ms, bool mm, bool ft);

public slots:
    // A sample count (a double is rounded); an odd count becomes the next even
    // count toward zero.
    void setValue(const QVariant &value) override;
    // The range in samples. The samples box reaches one above the maximum.
    void setRange(double minimum, double maximum) override;

    void onDelayChanged_samples(int samples);

private:
    // Metres per second at the editor's air temperature.
    double speedOfSound() const;
    // Shows the count in the unit boxes without feeding their change back.
    void showInUnits(int samples);

    // The form.
    QHBoxLayout *m_layout;
    CautiousSpinBox *m_samplesBox;
    CautiousDoubleSpinBox *m_msBox;
    CautiousDoubleSpinBox *m_mmBox;
    CautiousDoubleSpinBox *m_ftBox;

    double m_sampleRate = 48000;
    // Degrees Celsius.
    double m_temperature = 20;
};
