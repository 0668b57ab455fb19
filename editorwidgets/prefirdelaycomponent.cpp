#include "prefirdelaycomponent.h"

#include "cautiousspinbox.h"
#include "delayeditor.h"
#include "repolish.h"
#include "textfittingspinbox.h"

#include <QDoubleSpinBox>
#include <QDynamicPropertyChangeEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

constexpr double sampleRate = 48000;
// The delay editor's speed of sound at its default 20 °C: 331.45 + 0.606 × 20.
constexpr double speedOfSound = 343.57;
constexpr double metresPerFoot = 0.3048;

const char *const rangeViolatedProperty = "isRangeViolated";

int clampedToInt(double value)
{
    return static_cast<int>(qBound(double(INT_MIN), value, double(INT_MAX)));
}

// The row of boxes: never narrower than its boxes want to be (the style
// sheet lets a spin box shrink to a sliver), so that the form puts the
// label above the boxes where a column is too narrow for both.
class BoxRow : public QWidget
{
public:
    using QWidget::QWidget;

    QSize minimumSizeHint() const override { return layout() ? layout()->sizeHint() : QWidget::minimumSizeHint(); }
};

QDoubleSpinBox *makeUnitBox(QWidget *parent, const char *name, const QString &suffix, int decimals)
{
    // As wide as the texts of its range need, and no wider.
    auto *box = new TextFittingSpinBox<QDoubleSpinBox>(parent);
    box->setObjectName(QLatin1String(name));
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    box->setReadOnly(true);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setKeyboardTracking(false);
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    return box;
}

} // namespace

PreFirDelayComponent::PreFirDelayComponent(QWidget *parent)
    : AbstractPresetValueEditor(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("GainPhaseDelayComponent"));
    setWindowTitle(tr("Form"));

    auto *outer = new QVBoxLayout(this);
    outer->setSpacing(2);
    outer->setContentsMargins(0, 0, 0, 0);

    auto *form = new QFormLayout();
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);

    auto *label = new QLabel(tr("Pre-FIR Delay"), this);
    label->setObjectName(QStringLiteral("delayLabel_2"));

    auto *field = new BoxRow(this);
    field->setObjectName(QStringLiteral("delayWidget"));
    auto *row = new QHBoxLayout(field);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(3);
    row->setContentsMargins(0, 0, 0, 0);

    m_samplesBox = new CautiousSpinBox(field);
    m_samplesBox->setObjectName(QStringLiteral("delaySamplesBox"));
    m_samplesBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_samplesBox->setKeyboardTracking(false);
    m_samplesBox->setSingleStep(2);
    m_samplesBox->setSuffix(tr(" samples"));
    // The range of "pre-fir-delay" until the connector gives the element's.
    m_samplesBox->setRange(0, 65534);

    m_msBox = makeUnitBox(field, "delayMsBox", tr(" ms"), 2);
    m_msBox->setSingleStep(0.1);
    m_mmBox = makeUnitBox(field, "delayMmBox", tr(" mm"), 0);
    m_mmBox->setMaximum(1000);
    m_ftBox = makeUnitBox(field, "delayFtBox", tr(" ft"), 2);

    row->addWidget(m_samplesBox);
    row->addWidget(m_msBox, 1);
    row->addWidget(m_mmBox);
    row->addWidget(m_ftBox, 1);

    label->setBuddy(m_msBox);
    form->addRow(label, field);
    outer->addLayout(form);

    connect(m_samplesBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &PreFirDelayComponent::onDelayChanged_samples);
}

double PreFirDelayComponent::value() const
{
    return m_samplesBox->value();
}

void PreFirDelayComponent::setValue(const QVariant &value)
{
    // QVariant rounds a double to the nearest integer; % keeps the sign, so
    // an odd count moves toward zero.
    const int samples = value.toInt();
    m_samplesBox->setValue(samples - samples % 2);
}

void PreFirDelayComponent::setRange(double minimum, double maximum)
{
    m_msBox->setRange(minimum / sampleRate * 1000, maximum / sampleRate * 1000);
    m_mmBox->setRange(minimum / sampleRate * speedOfSound * 1000, maximum / sampleRate * speedOfSound * 1000);
    m_ftBox->setRange(minimum / sampleRate * speedOfSound / metresPerFoot,
                      maximum / sampleRate * speedOfSound / metresPerFoot);
    // The whole counts inside the range: a box that reached past the
    // element's maximum would offer a count the element cannot hold.
    m_samplesBox->setRange(clampedToInt(std::ceil(minimum)), clampedToInt(std::floor(maximum)));
    // Unit boxes that held a clipped value show the whole delay now, and
    // take the width that the texts of their new range need.
    showInUnits(m_samplesBox->value());
    for (QDoubleSpinBox *box : {m_msBox, m_mmBox, m_ftBox})
        box->updateGeometry();
}

void PreFirDelayComponent::onDelayChanged_samples(int samples)
{
    // A typed odd count is made even before anything is shown or emitted,
    // so that the preset receives the count that the box ends up showing.
    const int count = evenSampleCountWithinRange(samples, m_samplesBox->minimum(), m_samplesBox->maximum());
    if (m_samplesBox->value() != count) {
        const QSignalBlocker blocker(m_samplesBox);
        m_samplesBox->setValue(count);
    }
    showInUnits(count);
    emit valueChanged(count);
}

bool PreFirDelayComponent::event(QEvent *event)
{
    if (event->type() == QEvent::DynamicPropertyChange
        && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == rangeViolatedProperty) {
        setBoolPropertyAndRepolish(m_samplesBox, rangeViolatedProperty, property(rangeViolatedProperty).toBool());
    }
    return AbstractPresetValueEditor::event(event);
}

void PreFirDelayComponent::showInUnits(int samples)
{
    const double seconds = samples / sampleRate;
    const double metres = seconds * speedOfSound;
    m_msBox->setValue(seconds * 1000);
    m_mmBox->setValue(metres * 1000);
    m_ftBox->setValue(metres / metresPerFoot);
}
