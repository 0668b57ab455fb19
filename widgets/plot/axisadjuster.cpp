/*
 * Puts two spin boxes on a plot's axis widget and drives them through one event filter shared by
 * the axis and both boxes. Resize events place the boxes, a press on the axis toggles them through
 * showEditors(), and a lost focus closes them. A changed box value runs setHiLimit() or
 * setLoLimit(), which moves the other box's bound before emitting limitsChanged().
 * updateEditedState() reads the hover flag and the lower box's visibility, so it has to run after
 * either changes.
 */
#include "axisadjuster.h"

#include "numberdoublespinbox.h"
#include "repolish.h"

#include <qwt_interval.h>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

// Enough decimals to show one step: 1 -> 0, 0.5 -> 1, 0.1 -> 1, 0.01 -> 2.
int decimalsForStep(double step)
{
    // The step must be above zero for the logarithm to be finite. A step of 100 gives -2, which is
    // raised to 0 decimals.
    return std::max(0, static_cast<int>(std::lround(std::ceil(-std::log10(step)))));
}

} // namespace

AxisAdjuster::AxisAdjuster(int axis, double minimum, double maximum, double step, QwtPlot *plot)
    : QObject(plot)
    , m_axisWidget(plot->axisWidget(axis))
    , m_plot(plot)
    , m_axis(axis)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_loBox(new NumberDoubleSpinBox(m_axisWidget))
    , m_hiBox(new NumberDoubleSpinBox(m_axisWidget))
{
    m_axisWidget->installEventFilter(this);
    m_hiBox->installEventFilter(this);
    m_loBox->installEventFilter(this);

    // QDoubleSpinBox rounds its bounds to its decimals, so the decimals are set before the bounds.
    const int decimals = decimalsForStep(step);
    m_loBox->setDecimals(decimals);
    m_hiBox->setDecimals(decimals);

    // Each box's free end is the adjuster's bound, its other end follows the
    // other box, so the two stay a step apart.
    m_hiBox->setMaximum(maximum);
    m_loBox->setMaximum(m_hiBox->value() - step);
    m_hiBox->setMinimum(m_loBox->value() + step);
    m_loBox->setMinimum(minimum);
    m_hiBox->setSingleStep(step);
    m_loBox->setSingleStep(step);

    m_hiBox->hide();
    m_loBox->hide();
    m_axisWidget->setFocusPolicy(Qt::ClickFocus);

    // Connected after the ranges are set, since a bound that clamps a value emits valueChanged
    // too.
    connect(m_hiBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &AxisAdjuster::setHiLimit);
    connect(m_loBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &AxisAdjuster::setLoLimit);
    connect(m_hiBox, &QDoubleSpinBox::editingFinished, this, &AxisAdjuster::editedByUser);
    connect(m_loBox, &QDoubleSpinBox::editingFinished, this, &AxisAdjuster::editedByUser);
}

AxisAdjuster::~AxisAdjuster() = default;

void AxisAdjuster::setHiLimit(double hiLimit)
{
    // With a step of 1, an upper limit of 20 caps the lower box at 19.
    m_loBox->setMaximum(hiLimit - m_step);
    emit limitsChanged(m_loBox->value(), hiLimit);
}

void AxisAdjuster::setLoLimit(double loLimit)
{
    m_hiBox->setMinimum(loLimit + m_step);
    emit limitsChanged(loLimit, m_hiBox->value());
}

void AxisAdjuster::showEditors(bool show)
{
    if (show) {
        const QwtInterval interval = m_plot->axisInterval(m_axis);
        if (m_hiBox->value() != interval.maxValue() || m_loBox->value() != interval.minValue()) {
            // The boxes' own signals still move the opposite bounds; the
            // plot hears of the interval once.
            const bool wasBlocked = blockSignals(true);
            m_hiBox->setValue(interval.maxValue());
            m_loBox->setValue(interval.minValue());
            // Restores the previous state, so a block set by the caller also silences the emit
            // below.
            blockSignals(wasBlocked);
            emit limitsChanged(interval.minValue(), interval.maxValue());
        }
        m_hiBox->show();
        m_loBox->show();
    } else {
        m_hiBox->hide();
        m_loBox->hide();
    }
    updateEditedState();
}

// Looks up the current focus because a focus event does not name the receiver; moving between the
// two boxes thus keeps them open.
bool AxisAdjuster::ownsFocusObject() const
{
    // A spin box hands its focus to its line edit, so the focus object is a
    // child of the box rather than the box.
    auto *focus = qobject_cast<QWidget *>(QApplication::focusObject());
    if (!focus)
        return false;
    return focus == m_axisWidget || focus == m_loBox || focus == m_hiBox || m_loBox->isAncestorOf(focus)
           || m_hiBox->isAncestorOf(focus);
}

void AxisAdjuster::updateEditedState()
{
    setBoolPropertyAndRepolish(m_axisWidget, "isEdited", m_hovered || m_loBox->isVisible());
}

bool AxisAdjuster::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_axisWidget) {
            m_hiBox->setFixedWidth(m_axisWidget->width());
            m_loBox->setFixedWidth(m_axisWidget->width());
        }
        // Also runs when a box itself is resized, which keeps the lower box on the bottom edge: 20
        // high on an axis of 300, it sits at 280.
        m_hiBox->move(0, 0);
        m_loBox->move(0, m_axisWidget->height() - m_loBox->height());
        break;
    case QEvent::FocusOut:
        if (!ownsFocusObject())
            showEditors(false);
        break;
    case QEvent::MouseButtonPress:
        // A press that a box ignores travels on to its parent, the axis widget; the under-mouse
        // tests keep it from toggling the boxes.
        if (watched == m_axisWidget && m_plot->isEnabled() && !m_loBox->testAttribute(Qt::WA_UnderMouse)
            && !m_hiBox->testAttribute(Qt::WA_UnderMouse) && m_axisWidget->testAttribute(Qt::WA_UnderMouse))
            showEditors(!m_loBox->isVisible());
        break;
    case QEvent::Enter:
        if (watched == m_axisWidget && m_plot->isEnabled()) {
            m_hovered = true;
            updateEditedState();
        }
        break;
    case QEvent::Leave:
        // Unlike Enter, this does not ask whether the plot is enabled, so the hover flag clears
        // even if the plot was disabled meanwhile.
        if (watched == m_axisWidget) {
            m_hovered = false;
            updateEditedState();
        }
        break;
    default:
        break;
    }
    // The base filter returns false, so the watched widgets still handle their events.
    return QObject::eventFilter(watched, event);
}
