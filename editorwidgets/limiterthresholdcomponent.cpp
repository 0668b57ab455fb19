/*
 * Turns an editable power into two read-only readings, voltage and dBu, and marks the power when
 * it is above a limit. A changed watt value, typed or set by code, arrives through the watt box's
 * signal in onWattBoxChanged, which recomputes, checks the limit and then emits. The setters
 * refresh only what depends on them: impedance and mode recompute the readings, maximum power
 * repeats the check.
 */
#include "limiterthresholdcomponent.h"

#include "cautiousdoublespinbox.h"
#include "repolish.h"
#include "textfittingspinbox.h"

#include <QHBoxLayout>

#include <cmath>

namespace {

// Ratio of peak to RMS voltage for a sine wave.
constexpr double sqrtTwo = 1.4142135623730951;
// The voltage of 0 dBu: the RMS voltage that gives 1 mW into 600 Ω.
constexpr double zeroDbuVolts = 0.77459667;

CautiousDoubleSpinBox *makeReadOnlyBox(QWidget *parent, const char *name, double minimum, double maximum)
{
    auto *box = new TextFittingSpinBox<CautiousDoubleSpinBox>(parent);
    box->setObjectName(QLatin1String(name));
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setDecimals(1);
    box->setRange(minimum, maximum);
    return box;
}

} // namespace

LimiterThresholdComponent::LimiterThresholdComponent(QWidget *parent)
    : AbstractPresetValueEditor(parent)
{
    setObjectName(QStringLiteral("LimiterThresholdComponent"));
    setWindowTitle(tr("Form"));
    resize(212, 20);

    auto *layout = new QHBoxLayout(this);
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setSpacing(3);
    layout->setContentsMargins(0, 0, 0, 0);

    m_wattBox = new TextFittingSpinBox<CautiousDoubleSpinBox>(this);
    m_wattBox->setObjectName(QStringLiteral("wattBox"));
    m_wattBox->setDecimals(0);
    m_wattBox->setSuffix(tr(" W"));
    // One write per finished entry, not one per typed digit.
    m_wattBox->setKeyboardTracking(false);

    // The range also caps the display: with the initial 999999 Ω, 400 W would give about 20000 V
    // and show as 9999.
    m_voltBox = makeReadOnlyBox(this, "voltBox", 0, 9999);
    m_dbuBox = makeReadOnlyBox(this, "dbuBox", -99, 99);
    m_dbuBox->setSuffix(tr(" dBu"));

    layout->addWidget(m_wattBox);
    layout->addWidget(m_voltBox);
    layout->addWidget(m_dbuBox);

    // Needs all three boxes, since it sets the volt suffix and recomputes from the watt box.
    setVoltageMode(m_voltageMode);

    // Connected last, so that building the component emits nothing.
    connect(m_wattBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LimiterThresholdComponent::onWattBoxChanged);
}

double LimiterThresholdComponent::value() const
{
    return m_wattBox->value();
}

void LimiterThresholdComponent::setValue(const QVariant &value)
{
    // A value that does not convert to a number becomes 0. If the box's value changes,
    // valueChanged is emitted just as for a typed entry.
    m_wattBox->setValue(value.toDouble());
}

void LimiterThresholdComponent::setRange(double minimum, double maximum)
{
    // A narrower range can move the current value to a bound, which then runs through
    // onWattBoxChanged like an edit.
    m_wattBox->setRange(minimum, maximum);
    m_wattBox->updateGeometry();
}

void LimiterThresholdComponent::setImpedance(double ohms)
{
    m_impedance = ohms;
    recompute();
}

void LimiterThresholdComponent::setMaximumPower(double watts)
{
    m_maximumPower = watts;
    checkRange();
}

void LimiterThresholdComponent::setVoltageMode(VoltageMode mode)
{
    m_voltageMode = mode;
    m_voltBox->setSuffix(mode == Peak ? tr(" V (Peak)") : tr(" V (RMS)"));
    // The suffix is part of the text, so the width the box needs may have changed.
    m_voltBox->updateGeometry();
    recompute();
}

void LimiterThresholdComponent::onWattBoxChanged(double value_W)
{
    // Readings and mark are brought up to date before the signal, so a listener finds the
    // component consistent.
    recompute();
    checkRange();
    emit valueChanged(value_W);
}

void LimiterThresholdComponent::recompute()
{
    // A negative product (a negative impedance or power) has no voltage: it
    // shows as silence rather than as NaN, which a spin box would show as
    // its maximum.
    const double product = m_impedance * m_wattBox->value();
    // Example: 8 Ω and 100 W give a product of 800 and 28.3 V RMS, or 40.0 V in peak mode; the
    // level is 31.2 dBu in both modes.
    const double rms = product > 0 ? std::sqrt(product) : 0.0;
    m_voltBox->setValue(m_voltageMode == Peak ? rms * sqrtTwo : rms);
    // 0 V is -inf dBu, which the box clamps to its minimum.
    m_dbuBox->setValue(rms > 0 ? 20 * std::log10(rms / zeroDbuVolts) : m_dbuBox->minimum());
}

void LimiterThresholdComponent::checkRange()
{
    // A power equal to the maximum is still allowed. Written as a negated >=, so that a NaN
    // maximum counts as exceeded.
    const bool exceeded = !(m_maximumPower >= m_wattBox->value());
    m_wattBox->setToolTip(exceeded ? tr("value exceeds maximum power") : QString());
    setBoolPropertyAndRepolish(m_wattBox, "isRangeViolated", exceeded);
}
