/*
 * Supplies the editors and buttons of the band table and paints its highlight. Cell roles of the
 * model choose the widget, and value changes in spin boxes and check buttons go to forceCommit.
 * Hovering a button or opening an editor emits elementHovered with the cell's RowRole number,
 * while the highlight itself comes back through HighlightedRole when a cell is painted.
 */
#include "oceqtabledelegate.h"

#include "frequencydoublespinbox.h"
#include "monochromeicon.h"
#include "numberdoublespinbox.h"
#include "repolish.h"
#include "stepadaptation.h"
#include "stylecolours.h"
#include "treetableroles.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QDoubleSpinBox>
#include <QPointer>

using namespace TreeTable;

namespace {

// Dynamic property that carries a button's number from createButton() to eventFilter().
const char eqIdProperty[] = "eqId";

} // namespace

OcEqTableDelegate::OcEqTableDelegate(QAbstractItemView *view) : EqTableDelegate(view), m_view(view)
{
}

OcEqTableDelegate::~OcEqTableDelegate() = default;

bool OcEqTableDelegate::eventFilter(QObject *object, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        // An object without the property leaves ok false; without this check its Enter event would
        // be reported as number 0.
        bool ok = false;
        const int eqId = object->property(eqIdProperty).toInt(&ok);
        if (ok)
            emit elementHovered(eqId);
    }
    return EqTableDelegate::eventFilter(object, event);
}

void OcEqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The base class paints first so that the highlight lines end up on top.
    EqTableDelegate::paint(painter, option, index);
    const bool highlighted = index.data(HighlightedRole).toBool();
    // A widget set on the cell covers what is painted here, so it gets a property to show the
    // highlight itself. This runs for unhighlighted cells too, which is what clears the property
    // again.
    if (QWidget *widget = m_view->indexWidget(index))
        setBoolPropertyAndRepolish(widget, index.row() == 0 ? "highlightTop" : "highlightBottom", highlighted);
    if (highlighted) {
        painter->save();
        painter->setPen(alt2Bright);
        const QRect &r = option.rect;
        // Only the left and right edges are drawn, so highlighted cells above one another read as
        // one framed column.
        painter->drawLine(r.topLeft(), r.bottomLeft());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
}

QWidget *OcEqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    const QString kind = index.data(CellKindRole).toString();
    // Trimmed because a suffix may carry a space before the unit: " Hz" has to match "Hz".
    const QString unit = index.data(UnitSuffixRole).toString().trimmed();
    QWidget *editor = nullptr;
    if (kind == QLatin1String("scalar") && unit == QLatin1String("Hz")) {
        auto *box = new FrequencyDoubleSpinBox(parent);
        box->setRange(index.data(MinimumRole).toDouble(), index.data(MaximumRole).toDouble());
        editor = box;
    } else if (kind == QLatin1String("scalar") && unit.isEmpty()) {
        auto *box = new NumberDoubleSpinBox(parent);
        box->setRange(index.data(MinimumRole).toDouble(), index.data(MaximumRole).toDouble());
        box->setDecimals(2);
        // The step is adapted again after each change of value; with the box as context, the
        // connection ends together with it.
        connect(
            box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), box,
            [box] { adaptSingleStep(box, fineStepTable); }, Qt::DirectConnection);
        editor = box;
    } else {
        editor = EqTableDelegate::createEditor(parent, option, index);
    }
    if (auto *box = qobject_cast<QDoubleSpinBox *>(editor)) {
        // With keyboard tracking off, typing 1250 does not commit 1, 12 and 125 on the way;
        // valueChanged comes once the entry is finished, or on a step.
        box->setKeyboardTracking(false);
        box->setAlignment(Qt::AlignCenter);
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &EqTableDelegate::forceCommit);
    }
    // Alignment is set item by item, since QComboBox has no alignment property of its own. A null
    // or different editor fails the cast and is skipped.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        for (int i = 0; i < combo->count(); ++i)
            combo->setItemData(i, int(Qt::AlignHCenter | Qt::AlignVCenter), Qt::TextAlignmentRole);
    }
    // An editor can open without the mouse entering a button, so the number is reported here as
    // well. The cast is needed because the signal is not const and this method is.
    emit const_cast<OcEqTableDelegate *>(this)->elementHovered(index.data(RowRole).toInt());
    return editor;
}

QAbstractButton *OcEqTableDelegate::createButton(const QModelIndex &index) const
{
    const int eqId = index.data(RowRole).toInt();
    // Created without a parent, so the caller has to take ownership.
    auto *button = new QPushButton;
    if (index.data(ButtonKindRole).toString() == QLatin1String("checkbox")) {
        // The image files count from 1 while eqId counts from 0: eqId 0 uses off-1.png when
        // unchecked and circle1.png when checked.
        QIcon icon(QStringLiteral("://resources/eqmarkers/off-%1.png").arg(eqId + 1));
        icon.addFile(QStringLiteral("://resources/eqmarkers/circle%1.png").arg(eqId + 1), QSize(18, 18),
                     QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setCheckable(true);
        button->setProperty("glowing", true);
        // The toggled signal also fires when code changes the checked state, so that commits just
        // as a click does.
        connect(button, &QAbstractButton::toggled, this, &EqTableDelegate::forceCommit);
    } else {
        button->setIcon(monochromeIcon(QStringLiteral("recycle32"), 1));
        // The model keeps the action; a button outliving a reset model finds none.
        const QVariant action = index.data(ValueListRole);
        QPointer<QAction> target = action.value<QAction *>();
        connect(button, &QAbstractButton::clicked, button, [target] {
            if (target)
                target->trigger();
        });
    }
    // Both kinds of button need the property and the filter together: the filter delivers the
    // Enter event, the property says which number to report.
    button->setProperty(eqIdProperty, eqId);
    button->installEventFilter(const_cast<OcEqTableDelegate *>(this));
    return button;
}
