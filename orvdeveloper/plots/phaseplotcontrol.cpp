#include "phaseplotcontrol.h"

#include "numberdoublespinbox.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

QLabel *panelLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0.8);color: rgb(232, 249, 255);"
                                        "border-radius: 2;padding: 2px;"));
    return label;
}

} // namespace

PhasePlotControl::PhasePlotControl(QWidget *parent)
    : PlotControl(parent)
    , m_offsetBox(new NumberDoubleSpinBox)
    , m_automaticBox(new QCheckBox)
{
    setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_offsetBox->setMinimum(0);
    m_offsetBox->setMaximum(999);
    m_offsetBox->setDecimals(2);
    m_offsetBox->setValue(0);
    m_offsetBox->setSingleStep(0.1);
    m_offsetBox->setSuffix(QStringLiteral(" ms"));

    layout->addWidget(m_offsetBox);
    layout->addWidget(panelLabel(tr("Offset")));
    layout->addWidget(m_automaticBox);
    layout->addWidget(panelLabel(tr("= Latency")));

    connect(m_offsetBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &PhasePlotControl::phaseOffsetChanged);
    connect(m_automaticBox, &QCheckBox::toggled, this, [this](bool automatic) {
        m_offsetBox->setEnabled(!automatic);
        emit autoPhaseChanged(automatic);
    });
}

PhasePlotControl::~PhasePlotControl() = default;

bool PhasePlotControl::isAutoPhase() const
{
    return m_automaticBox->isChecked();
}

void PhasePlotControl::setPhaseOffset(double offsetMs)
{
    m_offsetBox->setValue(offsetMs);
}

void PhasePlotControl::paintEvent(QPaintEvent *)
{
    // The labels' own fields are translucent and the controls leave gaps
    // between and around them: over dense curves the lines ran through the
    // texts. One opaque field under all of them, in the labels' colour and
    // corners, leaves only the panel's own translucency.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(rect()), 2, 2);
}
