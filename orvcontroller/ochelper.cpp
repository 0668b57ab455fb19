#include "ochelper.h"

#include "lineedittextwidth.h"
#include "oceqgui.h"
#include "oceqtabledelegate.h"
#include "oceqtablemodel.h"
#include "presetdescription.h"
#include "sliderscaledraw.h"
#include "transposingproxymodel.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QDoubleSpinBox>
#include <QEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableView>

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace OcHelper {

namespace {

// Ticks computed as lower + b * step may land a rounding error beyond an
// upper bound they stand for.
double withSlack(double upper, double step)
{
    return upper + 1e-9 * std::abs(step);
}

// The value texts at the ends of the box's range, with prefix and suffix.
QStringList rangeTexts(const QAbstractSpinBox *box)
{
    QStringList texts;
    if (const auto *real = qobject_cast<const QDoubleSpinBox *>(box)) {
        for (double value : {real->minimum(), real->maximum()})
            texts << real->prefix() + real->textFromValue(value) + real->suffix();
    } else if (const auto *whole = qobject_cast<const QSpinBox *>(box)) {
        // QSpinBox::textFromValue is protected; this is what it writes.
        for (int value : {whole->minimum(), whole->maximum()}) {
            QString text = whole->displayIntegerBase() == 10 ? whole->locale().toString(value)
                                                             : QString::number(value, whole->displayIntegerBase());
            if (!whole->isGroupSeparatorShown())
                text.remove(whole->locale().groupSeparator());
            texts << whole->prefix() + text + whole->suffix();
        }
    }
    return texts;
}

// The width the box needs for its longest value text under its current
// font and style: what its line edit needs for the text (text margins and
// cursor included), plus the box's frame and padding left of its edit
// field and, right of the text, the spin buttons.
int valueTextsWidth(QAbstractSpinBox *box)
{
    auto *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return 0;
    int needed = 0;
    for (const QString &text : rangeTexts(box))
        needed = std::max(needed, lineEditWidthForText(edit, text));
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    const bool buttons = box->buttonSymbols() != QAbstractSpinBox::NoButtons;
    if (buttons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QStyle *style = box->style();
    const QRect field = style->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
    // A style sheet may lay the field out wider than the box (under the
    // buttons it does not draw) or under the buttons it draws: the text
    // shows only up to the box's edge or the buttons, and a margin at least
    // as wide as the field's left one keeps it clear of them.
    int visibleRight = std::min(field.right() + 1, box->width());
    if (buttons) {
        for (QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
            visibleRight = std::min(visibleRight, style->subControlRect(QStyle::CC_SpinBox, &option, button, box).left());
    }
    return needed + field.left() + std::max(box->width() - visibleRight, field.left());
}

class ValueTextWidthKeeper : public QObject
{
public:
    ValueTextWidthKeeper(QAbstractSpinBox *box, int ownMinimum) : QObject(box), m_box(box), m_ownMinimum(ownMinimum) {}

    void fit() { m_box->setMinimumWidth(std::max(m_ownMinimum, valueTextsWidth(m_box))); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Polishing gives the box a style sheet's min-width after filters
        // have seen the Polish event; showing comes after polishing.
        const QEvent::Type type = event->type();
        if (watched == m_box && (type == QEvent::Show || type == QEvent::StyleChange || type == QEvent::FontChange))
            fit();
        return false;
    }

private:
    QAbstractSpinBox *m_box;
    int m_ownMinimum;
};

void keepTextsWhole(QAbstractSpinBox *box)
{
    auto *keeper = new ValueTextWidthKeeper(box, box->minimumWidth());
    box->installEventFilter(keeper);
    keeper->fit();
}

class ContentWidthKeeper : public QObject
{
public:
    ContentWidthKeeper(QWidget *widget, int minimum, bool fixed)
        : QObject(widget), m_widget(widget), m_minimum(minimum), m_fixed(fixed)
    {
    }

    void fit()
    {
        const int width = std::max(m_minimum, m_widget->sizeHint().width());
        if (m_widget->minimumWidth() == width && (!m_fixed || m_widget->maximumWidth() == width))
            return;
        if (m_fixed)
            m_widget->setFixedWidth(width);
        else
            m_widget->setMinimumWidth(width);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child that asks for more room (its minimum width grew under a
        // style sheet) has the widget's layout post a layout request.
        const QEvent::Type type = event->type();
        if (watched == m_widget
            && (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::StyleChange
                || type == QEvent::FontChange))
            fit();
        return false;
    }

private:
    QWidget *m_widget;
    int m_minimum;
    bool m_fixed;
};

} // namespace

void keepValueTextsWhole(QDoubleSpinBox *box)
{
    keepTextsWhole(box);
}

void keepValueTextsWhole(QSpinBox *box)
{
    keepTextsWhole(box);
}

void keepValueTextsWholeIn(QWidget *widget)
{
    for (QAbstractSpinBox *box : widget->findChildren<QAbstractSpinBox *>()) {
        if (qobject_cast<QDoubleSpinBox *>(box) || qobject_cast<QSpinBox *>(box))
            keepTextsWhole(box);
    }
}

void keepWideEnoughForContents(QWidget *widget, int minimumWidth, bool fixed)
{
    auto *keeper = new ContentWidthKeeper(widget, minimumWidth, fixed);
    widget->installEventFilter(keeper);
    keeper->fit();
}

QwtScaleDiv scaleDiv(double lower, double upper, double majorStep, int mediumCount, int minorCount)
{
    QwtScaleDiv div(lower, upper);
    QList<double> majors;
    if (majorStep > 0 && std::isfinite(majorStep)) {
        const double end = withSlack(upper, majorStep);
        for (int i = 0;; ++i) {
            const double value = lower + i * majorStep;
            if (value > end)
                break;
            majors.append(value);
        }
    } else if (lower <= upper) {
        majors.append(lower);
    }
    div.setTicks(QwtScaleDiv::MajorTick, majors);
    div.setTicks(QwtScaleDiv::MediumTick, subTicks(lower, upper, majorStep, mediumCount));
    div.setTicks(QwtScaleDiv::MinorTick, subTicks(lower, upper, majorStep / (mediumCount + 1), minorCount));
    return div;
}

QList<double> subTicks(double lower, double upper, double step, int n)
{
    QList<double> ticks;
    if (n < 1 || !(step > 0) || !std::isfinite(step))
        return ticks;
    const double distance = step / (n + 1);
    const double end = withSlack(upper, step);
    for (int b = 0;; ++b) {
        const double value = distance * b + lower;
        if (value > end)
            break;
        if (b % (n + 1) != 0)
            ticks.append(value);
    }
    return ticks;
}

QVariant sliderToGain(const QVariant &position)
{
    return position.toInt() / 10.0;
}

QVariant gainToSlider(const QVariant &gain)
{
    const double tenths = gain.toDouble() * 10.0;
    if (!std::isfinite(tenths))
        return 0;
    // Truncation toward zero, after a product that only misses a whole tenth
    // by its rounding error has been taken as that tenth.
    const double nearest = std::round(tenths);
    const double truncated = std::abs(tenths - nearest) < 1e-5 ? nearest : std::trunc(tenths);
    constexpr double intMax = std::numeric_limits<int>::max();
    return int(std::clamp(truncated, -intMax, intMax));
}

UiPresetConnector::ElementState stateFromPresence(const UiPresetConnector::PresetProxy &proxy)
{
    return proxy.value(proxy.address()).isValid() ? UiPresetConnector::ShownEnabled
                                                  : UiPresetConnector::ShownDisabled;
}

UiPresetConnector::StateFunction stateFromActive(const TreeItemAddress &activeAddress)
{
    return [activeAddress](const UiPresetConnector::PresetProxy &proxy) {
        return proxy.value(activeAddress).toBool() ? UiPresetConnector::ShownEnabled
                                                   : UiPresetConnector::ShownDisabled;
    };
}

float levelToDb(float linear)
{
    const float logarithm = std::log10(linear);
    return 20.0f * logarithm;
}

void setupEqTable(OcEqGui *gui, QTableView *view, OcEqTableModel *model, const PresetDescription *description)
{
    auto *delegate = new OcEqTableDelegate(view);
    view->setItemDelegate(delegate);
    auto *proxy = new TransposingProxyModel(view);
    proxy->setSourceModel(model);
    view->setModel(proxy);

    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    view->setFocusPolicy(Qt::NoFocus);
    view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView {min-width: 10em;}"));

    QHeaderView *bands = view->horizontalHeader();
    bands->hide();
    bands->setMinimumSectionSize(69);
    bands->setSectionResizeMode(QHeaderView::Stretch);
    QHeaderView *captions = view->verticalHeader();
    captions->setSectionsClickable(false);
    captions->setSectionResizeMode(QHeaderView::Stretch);
    // 61 pixels, or what the captions need in the style sheet's font: a
    // clipped "Frequency" reads badly.
    captions->ensurePolished();
    captions->setFixedWidth(qMax(61, captions->sizeHint().width()));
    // The style sheet squares the view's left corners beside its captions.
    view->setProperty("hasLeftHeader", true);

    gui->setAxisScale(QwtPlot::yLeft, -20, 20);
    const TreeItemDescription *types = description ? description->itemDescription(QStringLiteral("eqtype")) : nullptr;
    gui->setModel(model, types ? types->valueList() : QStringList());
    gui->setWriteWhileDragging(true);
    // A resynchronisation changes every band of every tab; only the tab in
    // view draws them at once.
    gui->setDeferredWhileHidden(true);
    gui->setTableView(view);

    // A plot outliving the model reports "no band" while the model is being
    // destroyed; the guard is cleared before that report arrives.
    QObject::connect(gui, &EqGui::eqHovered, model, [model = QPointer<OcEqTableModel>(model)](int row) {
        if (model)
            model->setHighlightedRow(row);
    });
    QObject::connect(delegate, &OcEqTableDelegate::elementHovered, gui, &EqGui::setHighlightedMarker);
}

void setupOutputGainScale(QwtScaleWidget *scale)
{
    QwtScaleDiv div(-80, 20);
    div.setTicks(QwtScaleDiv::MajorTick, {-80, 0});
    div.setTicks(QwtScaleDiv::MediumTick, {-70, -60, -50, -40, -30, -20, -10, 10, 20});
    scale->setAlignment(QwtScaleDraw::TopScale);
    scale->setScaleDraw(new SliderScaleDraw(true));
    scale->setBorderDist(10, 10);
    scale->setScaleDiv(div);
}

} // namespace OcHelper
