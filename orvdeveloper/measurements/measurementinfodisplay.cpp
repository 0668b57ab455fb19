/*
 * Shows one measurement's sampling data and impulse times beside a voltage box that edits the list
 * model. Choosing a row looks up the measurement's id and caches its figures; refreshDisplay then
 * turns the cached figures and the microphone distance into label texts and one status icon. The
 * voltage travels both ways: an edit in the box goes to the model under the cached id, and a
 * change signalled by the model comes back into the box. Two guards keep these paths from feeding
 * each other: m_updating while a row is loaded, and a signal blocker while a model change is taken
 * over.
 */
#include "measurementinfodisplay.h"

#include "measurementlistmodel.h"
#include "numberdoublespinbox.h"
#include "widgetresources.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpacerItem>

#include <cmath>
#include <limits>

namespace {

// Kept as paths, not as pixmaps: a QPixmap needs the running QGuiApplication, which does not exist
// yet when namespace-scope objects are built.
const QString blockIcon = QStringLiteral("://resources/mono/block32.png");
const QString warningIcon = QStringLiteral("://resources/mono/warning32.png");
const QString checkIcon = QStringLiteral("://resources/mono/check32.png");

// The label is made without a parent; adding it to the frame's grid gives it one, and the frame
// then deletes it.
QLabel *valueLabel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

QLabel *captionLabel(const QString &name, const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    return label;
}

// One decimal, with a dot in every locale: 2.34 becomes "2.3 ms".
QString milliseconds(double value)
{
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

// Until a row is chosen the labels and the icon look as refreshDisplay leaves them for id 0.
MeasurementInfoDisplay::MeasurementInfoDisplay(MeasurementListModel *model, QWidget *parent)
    : QFrame(parent)
    , m_model(model)
    , m_statusIcon(new QLabel)
    , m_samplingRateLabel(valueLabel(QStringLiteral("samplingRateLabel"), tr("- kHz")))
    , m_samplesLabel(valueLabel(QStringLiteral("samplesLabel"), tr("-")))
    , m_impulseStartLabel(valueLabel(QStringLiteral("impulseStartLabel"), tr("- ms")))
    , m_offsetLabel(valueLabel(QStringLiteral("offsetLabel"), tr("- ms")))
    , m_voltageBox(new NumberDoubleSpinBox)
{
    initWidgetResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MeasurementInfoDisplay"));
    setWindowTitle(tr("Form"));
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(331, 66);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setVerticalSpacing(3);
    // Six columns share the Speakers page's narrow column: with the style's
    // wider gaps "Impulse Centre:" lost its last pixels at 100 dpi.
    grid->setHorizontalSpacing(3);
    grid->setContentsMargins(3, 3, 3, 3);

    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    m_statusIcon->setPixmap(QPixmap(blockIcon));
    m_statusIcon->setAlignment(Qt::AlignCenter);
    grid->addWidget(m_statusIcon, 0, 0, 3, 1);
    grid->addWidget(captionLabel(QStringLiteral("label"), tr("Sampling Rate:")), 0, 1);
    grid->addWidget(m_samplingRateLabel, 0, 2);
    // Takes the spare width between the two caption and value pairs of the upper two rows.
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("label_2"), tr("Samples:")), 0, 4);
    grid->addWidget(m_samplesLabel, 0, 5);
    grid->addWidget(captionLabel(QStringLiteral("label_4"), tr("Impulse Start:")), 1, 1);
    grid->addWidget(m_impulseStartLabel, 1, 2);
    grid->addWidget(captionLabel(QStringLiteral("label_3"), tr("Impulse Centre:")), 1, 4);
    grid->addWidget(m_offsetLabel, 1, 5);
    grid->addWidget(captionLabel(QStringLiteral("label_5"), tr("Voltage:")), 2, 1);

    m_voltageBox->setObjectName(QStringLiteral("voltageBox"));
    m_voltageBox->setSuffix(tr(" V"));
    m_voltageBox->setMinimum(0.01);
    m_voltageBox->setSingleStep(0.1);
    m_voltageBox->setValue(1.0);
    // The value is reported once the entry is finished: typing 12.5 would otherwise write 1 and 12
    // to the model on the way.
    m_voltageBox->setKeyboardTracking(false);
    grid->addWidget(m_voltageBox, 2, 2);

    connect(m_voltageBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &MeasurementInfoDisplay::onVoltageBoxChanged);
    if (m_model) {
        connect(m_model, &MeasurementListModel::measurementVoltageChanged, this,
                &MeasurementInfoDisplay::onMeasurementVoltageChanged);
    }
}

MeasurementInfoDisplay::~MeasurementInfoDisplay() = default;

void MeasurementInfoDisplay::showEvent(QShowEvent *event)
{
    // The style sheet's min-width replaces the voltage box's minimum when it
    // is polished (just before it shows), and a tight page would squeeze the
    // box below its value and unit.
    m_voltageBox->setMinimumWidth(m_voltageBox->sizeHint().width());
    QFrame::showEvent(event);
}

// Writes a user's edit to the model. Values that setMeasurementRow puts into the box also arrive
// here, and m_updating holds them back.
void MeasurementInfoDisplay::onVoltageBoxChanged(double volts)
{
    if (!m_updating && m_measurementId != 0 && m_model)
        m_model->setMeasurementVoltageForId(m_measurementId, volts);
}

// An edit made in this frame can return here as the model's signal; the box already holds that
// value, so the comparison ends the round.
void MeasurementInfoDisplay::onMeasurementVoltageChanged(int measurementId, double volts)
{
    if (measurementId != m_measurementId || qFuzzyCompare(m_voltageBox->value(), volts))
        return;
    // Without the blocker, setValue would call onVoltageBoxChanged and write the value, rounded to
    // the box's decimals, back to the model.
    const QSignalBlocker blocker(m_voltageBox);
    m_voltageBox->setValue(volts);
}

void MeasurementInfoDisplay::setMeasurementRow(int row)
{
    if (row < 0 || !m_model)
        return;
    // The id is kept instead of the row, so later voltage writes do not depend on the row's
    // position. A value that does not convert to a number gives 0, the case without a measurement.
    m_measurementId = m_model->data(m_model->index(row, 0)).toInt();
    // Must be set before the box is touched, since m_measurementId already names the new
    // measurement and a write would reach it.
    m_updating = true;
    if (m_measurementId != 0) {
        m_sampling = m_model->curveForId(m_measurementId).second;
        m_offsetMs = m_model->offsetMsForId(m_measurementId);
        m_impulseStartMs = m_model->impulseStartForId(m_measurementId);
        m_voltageBox->setEnabled(true);
        m_voltageBox->setValue(m_model->measurementVoltageForId(m_measurementId));
    } else {
        m_voltageBox->setEnabled(false);
        // The box's minimum lifts this to 0.01.
        m_voltageBox->setValue(0.0);
    }
    refreshDisplay();
    m_updating = false;
}

void MeasurementInfoDisplay::setMeasurementDistance(double distanceMs)
{
    m_distanceMs = distanceMs;
    refreshDisplay();
}

void MeasurementInfoDisplay::refreshDisplay()
{
    // The cached figures may still belong to the measurement shown before, so this branch reads
    // none of them.
    if (m_measurementId == 0) {
        m_offsetLabel->setText(tr("- ms"));
        m_impulseStartLabel->setText(tr("- ms"));
        m_samplesLabel->setText(tr("-"));
        m_samplingRateLabel->setText(tr("- kHz"));
        m_statusIcon->setPixmap(QPixmap(blockIcon));
        m_statusIcon->setToolTip(QString());
        return;
    }
    m_offsetLabel->setText(milliseconds(m_offsetMs));
    m_impulseStartLabel->setText(milliseconds(m_impulseStartMs));
    m_samplesLabel->setText(QString::number(m_sampling.pointCount));
    m_samplingRateLabel->setText(QString::number(m_sampling.sampleRate / 1000.0, 'f', 1) + tr(" kHz"));

    // The FIR design samples every measurement on its own fixed grid.
    const ZevAlgo::SamplingMetaData design;
    const double rate = m_sampling.sampleRate;
    // The tolerance only absorbs rounding, about 1e-11 Hz at 48000; 44100 against 48000 differs by
    // 3900 and counts as another rate.
    const bool sameRate =
        std::abs(rate - design.sampleRate) <= std::abs(rate) * std::numeric_limits<double>::epsilon();
    // The sampling check comes first, so a measurement that fails it shows no hint about the
    // distance as well. Otherwise a distance of 3.0 ms with an impulse start of 2.5 ms warns,
    // while equal values pass.
    if (m_sampling.pointCount != design.pointCount || !sameRate) {
        m_statusIcon->setPixmap(QPixmap(warningIcon));
        m_statusIcon->setToolTip(tr("The sampling data of this measurement do not match\n"
                                    "the current preset (%1 kHz, %2 samples).\n"
                                    "It will be interpolated for FIR calculation.")
                                     .arg(QString::number(design.sampleRate / 1000.0, 'f', 1))
                                     .arg(design.pointCount));
    } else if (m_distanceMs > m_impulseStartMs) {
        m_statusIcon->setPixmap(QPixmap(warningIcon));
        m_statusIcon->setToolTip(tr("The detected offset is smaller than\nthe specified microphone distance."));
    } else {
        m_statusIcon->setPixmap(QPixmap(checkIcon));
        m_statusIcon->setToolTip(QString());
    }
}
