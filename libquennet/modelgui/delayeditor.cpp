/*
 * Keeps one delay in step across four boxes, with the samples box holding the actual value. Input
 * from setValue() or a unit box is converted to samples and put into that box; its signal reaches
 * onDelayChanged_samples(), which evens the count, refreshes the unit boxes and emits
 * valueChanged. Signals are blocked wherever a box is only being updated, since each box would
 * otherwise feed its own value back in.
 */
#include "delayeditor.h"

#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"

#include <QHBoxLayout>
#include <QSignalBlocker>

#include <climits>

namespace {

constexpr double metresPerFoot = 0.3048;

// Clamps first, because converting a double outside the int range is undefined. The fraction is
// cut toward zero: 7.9 gives 7, -7.9 gives -7.
int truncatedToInt(double value)
{
    return static_cast<int>(qBound(double(INT_MIN), value, double(INT_MAX)));
}

void makeUnitBox(CautiousDoubleSpinBox *box, const char *name, const QString &suffix, int decimals)
{
    box->setObjectName(QLatin1String(name));
    box->setSuffix(suffix);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // A typed number is reported when it is finished, not at each key; a half-typed value would be
    // converted and overwritten during typing.
    box->setKeyboardTracking(false);
    box->setDecimals(decimals);
}

} // namespace

DelayEditor::DelayEditor(QWidget *parent)
    : AbstractPresetValueEditor(parent)
    , m_layout(new QHBoxLayout(this))
    , m_samplesBox(new CautiousSpinBox(this))
    , m_msBox(new CautiousDoubleSpinBox(this))
    , m_mmBox(new CautiousDoubleSpinBox(this))
    , m_ftBox(new CautiousDoubleSpinBox(this))
{
    setObjectName(QStringLiteral("DelayEditor"));
    setWindowTitle(tr("Form"));
    resize(311, 28);

    m_layout->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_layout->setSpacing(2);
    m_layout->setContentsMargins(0, 0, 0, 0);

    m_samplesBox->setObjectName(QStringLiteral("delaySamplesBox"));
    m_samplesBox->setSuffix(tr(" smp"));
    m_samplesBox->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    m_samplesBox->setMinimumSize(70, 0);
    m_samplesBox->setKeyboardTracking(false);
    // Arrow steps from an even count stay on even counts.
    m_samplesBox->setSingleStep(2);

    makeUnitBox(m_msBox, "delayMsBox", tr(" ms"), 2);
    m_msBox->setSingleStep(0.1);
    makeUnitBox(m_mmBox, "delayMmBox", tr(" mm"), 0);
    m_mmBox->setMaximum(1000);
    makeUnitBox(m_ftBox, "delayFtBox", tr(" ft"), 2);

    m_layout->addWidget(m_samplesBox);
    m_layout->addWidget(m_msBox);
    m_layout->addWidget(m_mmBox);
    m_layout->addWidget(m_ftBox);

    connect(m_samplesBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &DelayEditor::onDelayChanged_samples);
    const auto valueChangedOf = QOverload<double>::of(&QDoubleSpinBox::valueChanged);
    // 10 ms are 48000 * 10 / 1000 = 480 samples.
    connect(m_msBox, valueChangedOf, this,
            [this](double ms) { setValue(m_sampleRate * ms / 1000); });
    connect(m_mmBox, valueChangedOf, this,
            [this](double mm) { setValue(m_sampleRate * mm / (speedOfSound() * 1000)); });
    // 1 ft is 48000 * 0.3048 / 343.57 = 42.6 samples, which setValue() rounds to 43 and evens to
    // 42; the refreshed box then shows 0.99 ft.
    connect(m_ftBox, valueChangedOf, this,
            [this](double ft) { setValue(m_sampleRate * ft * metresPerFoot / speedOfSound()); });
}

double DelayEditor::value() const
{
    return m_samplesBox->value();
}

void DelayEditor::setUnitBoxesEditable(bool editable)
{
    for (CautiousDoubleSpinBox *box : {m_msBox, m_mmBox, m_ftBox}) {
        box->setReadOnly(!editable);
        box->setButtonSymbols(editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    }
}

void DelayEditor::setUnitBoxesVisible(bool ms, bool mm, bool ft)
{
    m_msBox->setVisible(ms);
    m_mmBox->setVisible(mm);
    m_ftBox->setVisible(ft);
}

void DelayEditor::setValue(const QVariant &value)
{
    // QVariant rounds a double to the nearest integer.
    const int samples = value.toInt();
    // The remainder has the sign of the count, so this goes toward zero on both sides: 7 becomes
    // 6, -7 becomes -6.
    m_samplesBox->setValue(samples - samples % 2);
}

void DelayEditor::setRange(double minimum, double maximum)
{
    const double c = speedOfSound();
    // Seconds are the common step between the units: 480 samples are 0.01 s, thus 10 ms, 3435.7 mm
    // or 11.27 ft.
    const double sMin = minimum / m_sampleRate;
    const double sMax = maximum / m_sampleRate;
    {
        // A unit box that clips its value must not cut the delay back.
        const QSignalBlocker ms(m_msBox), mm(m_mmBox), ft(m_ftBox);
        m_msBox->setRange(sMin * 1000, sMax * 1000);
        m_mmBox->setRange(c * sMin * 1000, c * sMax * 1000);
        m_ftBox->setRange(c * sMin / metresPerFoot, c * sMax / metresPerFoot);
    }
    // One above the maximum, so that the arrow reaches it from an odd side too.
    m_samplesBox->setRange(truncatedToInt(minimum), truncatedToInt(maximum + 1));
    // The samples box signals only if the new range changed its value, so the unit boxes, whose
    // values may have been clipped silently above, are refreshed here in any case.
    showInUnits(m_samplesBox->value());
}

void DelayEditor::onDelayChanged_samples(int samples)
{
    // The count is made even before anything is shown or emitted, so that the
    // preset receives exactly the count that the samples box ends up showing.
    const int count = evenSampleCountWithinRange(samples, m_samplesBox->minimum(), m_samplesBox->maximum());
    // Typing 481 in a wide range puts 480 into the box. Without the blocker that correction would
    // enter this slot again and emit the count twice.
    if (m_samplesBox->value() != count) {
        const QSignalBlocker blocker(m_samplesBox);
        m_samplesBox->setValue(count);
    }
    showInUnits(count);
    emit valueChanged(count);
}

double DelayEditor::speedOfSound() const
{
    // Linear approximation in air temperature: at 20 degrees 331.45 + 12.12 = 343.57 m/s.
    return 331.45 + 0.606 * m_temperature;
}

// In the range 3 to 9, 3 first becomes 2, which is too low, and then 4. In the range 3 to 3
// neither fits and 3 is returned. The upper bound matters in the same way for negative counts: in
// -9 to -3, -3 becomes -4.
int evenSampleCountWithinRange(int samples, int minimum, int maximum)
{
    const int even = samples - samples % 2;
    if (even >= minimum && even <= maximum)
        return even;
    // Toward zero left the range (an odd bound): the even count on the inner side.
    const int inward = even < minimum ? even + 2 : even - 2;
    if (inward >= minimum && inward <= maximum)
        return inward;
    return samples;
}

void DelayEditor::showInUnits(int samples)
{
    const double seconds = samples / m_sampleRate;
    const double c = speedOfSound();
    // Unblocked, each box would send its rounded or clipped number through its own conversion back
    // into setValue().
    const QSignalBlocker ms(m_msBox), mm(m_mmBox), ft(m_ftBox);
    m_msBox->setValue(seconds * 1000);
    m_mmBox->setValue(c * seconds * 1000);
    m_ftBox->setValue(c * seconds / metresPerFoot);
}
