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

// The width the box needs for its longest value text under its current
// font and style: what its line edit needs for the text (text margins and
// cursor included), plus the box's frame and padding around its edit field.
int valueTextsWidth(QDoubleSpinBox *box)
{
    auto *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return 0;
    int needed = 0;
    for (double value : {box->minimum(), box->maximum()})
        needed = std::max(needed, lineEditWidthForText(edit, box->prefix() + box->textFromValue(value) + box->suffix()));
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect field = box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
    // A style sheet may lay the field out wider than the box (under the
    // buttons it does not draw); the box then clips it, and only a margin
    // as wide as the field's left one keeps the text clear of the right edge.
    return needed + std::max(box->width() - field.width(), 2 * field.left());
}

class ValueTextWidthKeeper : public QObject
{
public:
    ValueTextWidthKeeper(QDoubleSpinBox *box, int ownMinimum) : QObject(box), m_box(box), m_ownMinimum(ownMinimum) {}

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
    QDoubleSpinBox *m_box;
    int m_ownMinimum;
};

} // namespace

void keepValueTextsWhole(QDoubleSpinBox *box)
{
    auto *keeper = new ValueTextWidthKeeper(box, box->minimumWidth());
    box->installEventFilter(keeper);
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
