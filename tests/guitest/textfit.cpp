#include "textfit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCursor>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <QToolButton>
#include <QTreeView>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <algorithm>

namespace GuiTest {

namespace {

// The widget by class and object name; unnamed widgets by the nearest named
// ancestor, so that a failure says where to look.
QString describe(const QWidget *widget)
{
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        return text + QStringLiteral(" \"%1\"").arg(widget->objectName());
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (!parent->objectName().isEmpty())
            return text + QStringLiteral(" in \"%1\"").arg(parent->objectName());
    }
    const QWidget *window = widget->window();
    return text + QStringLiteral(" in %1 \"%2\"")
                      .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
}

// The text as drawn: "&&" shows one ampersand, a single one marks the mnemonic.
QString withoutMnemonic(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown.append(text.at(i));
    }
    return shown;
}

// Width and height of a text of one or more lines.
QSize textSize(const QFontMetrics &metrics, const QString &text)
{
    int width = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    return {width, metrics.height() * int(lines.size())};
}

// A cell's text as the item view style lays it out: each line's natural
// width, one line height per line.
QSizeF laidOutSize(const QFont &font, const QString &text)
{
    qreal width = 0;
    qreal height = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        QTextLayout layout(line, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine laidOut = layout.createLine();
        if (laidOut.isValid()) {
            // A line is laid out only once it has a width.
            laidOut.setLineWidth(1e6);
            width = qMax(width, laidOut.naturalTextWidth());
            height += laidOut.height();
        }
        layout.endLayout();
    }
    return {width, height};
}

bool exceeds(const QSize &needed, const QSize &available)
{
    return needed.width() > available.width() || needed.height() > available.height();
}

// The part of a widget that its ancestors leave in sight, in its own
// coordinates: a layout that gives a widget less room than its fixed or
// minimum size lets the parent cut it. The walk ends at the window and at a
// scroll area's viewport, whose contents are meant to run on beyond it.
QRect visibleRect(const QWidget *widget)
{
    QRect visible = widget->rect();
    QPoint offset;
    for (const QWidget *child = widget; !child->isWindow(); child = child->parentWidget()) {
        const QWidget *parent = child->parentWidget();
        if (!parent)
            break;
        offset += child->pos();
        if (auto *area = qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())) {
            if (area->viewport() == parent)
                break;
        }
        visible &= parent->rect().translated(-offset);
    }
    return visible;
}

// The size of what shows of `room` (in the widget's coordinates).
QSize shownSize(const QRect &room, const QRect &visible)
{
    const QRect shown = room & visible;
    return shown.isValid() ? shown.size() : QSize(0, 0);
}

class Walker
{
public:
    explicit Walker(const QList<QPair<QString, int>> &elidedColumns)
        : m_elidedColumns(elidedColumns)
    {
    }

    void visit(QWidget *widget)
    {
        m_visible = visibleRect(widget);
        if (auto *label = qobject_cast<QLabel *>(widget))
            checkLabel(label);
        else if (auto *button = qobject_cast<QPushButton *>(widget))
            checkPushButton(button);
        else if (auto *box = qobject_cast<QCheckBox *>(widget))
            checkIndicatorButton(box, QStyle::SE_CheckBoxContents);
        else if (auto *radio = qobject_cast<QRadioButton *>(widget))
            checkIndicatorButton(radio, QStyle::SE_RadioButtonContents);
        else if (auto *tool = qobject_cast<QToolButton *>(widget))
            checkToolButton(tool);
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            checkLineEdit(edit);
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            checkComboBox(combo);
        else if (auto *header = qobject_cast<QHeaderView *>(widget))
            checkHeader(header);
        else if (auto *view = qobject_cast<QAbstractItemView *>(widget))
            checkCells(view);
        else if (auto *scale = qobject_cast<QwtScaleWidget *>(widget))
            checkScale(scale);
    }

    QList<ClippedText> clipped;

private:
    void report(const QString &widget, const QString &text, const QSize &needed, const QSize &available)
    {
        clipped.append({widget, text, needed, available});
    }

    void checkLabel(QLabel *label)
    {
        if (label->text().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull() || label->movie())
            return;
        QSize needed;
        if (label->wordWrap()) {
            // As wide as its widest unbreakable piece, as high as the text
            // wrapped at the label's width.
            needed = QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()));
        } else {
            needed = label->sizeHint();
        }
        const QSize available = shownSize(label->rect(), m_visible);
        if (exceeds(needed, available)) {
            const bool rich = label->textFormat() == Qt::RichText
                              || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            QString text = label->text();
            if (rich) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            report(describe(label), text, needed, available);
        }
    }

    void checkPushButton(QPushButton *button)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        if (button->isFlat())
            option.features |= QStyleOptionButton::Flat;
        if (button->menu())
            option.features |= QStyleOptionButton::HasMenu;
        if (button->autoDefault() || button->isDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        QSize needed = textSize(button->fontMetrics(), text);
        if (!option.icon.isNull())
            needed.rwidth() += option.iconSize.width() + 4;
        if (button->menu())
            needed.rwidth() += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
        const QSize available = shownSize(contents, m_visible);
        if (exceeds(needed, available))
            report(describe(button), text, needed, available);
    }

    void checkIndicatorButton(QAbstractButton *button, QStyle::SubElement contentsElement)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        const QRect contents = button->style()->subElementRect(contentsElement, &option, button);
        QSize needed = textSize(button->fontMetrics(), text);
        if (!option.icon.isNull())
            needed.rwidth() += option.iconSize.width() + 4;
        const QSize available = shownSize(contents, m_visible);
        if (exceeds(needed, available))
            report(describe(button), text, needed, available);
    }

    void checkToolButton(QToolButton *button)
    {
        const QString text = withoutMnemonic(button->text());
        if (text.isEmpty() || button->toolButtonStyle() == Qt::ToolButtonIconOnly
            || (button->toolButtonStyle() == Qt::ToolButtonFollowStyle && !button->icon().isNull()))
            return;
        const QSize needed = button->sizeHint();
        const QSize available = shownSize(button->rect(), m_visible);
        if (exceeds(needed, available))
            report(describe(button), text, needed, available);
    }

    void checkLineEdit(QLineEdit *edit)
    {
        QString text = edit->displayText();
        if (text.isEmpty())
            text = edit->placeholderText();
        if (text.isEmpty())
            return;
        // As QLineEdit lays out its text: the style's contents rectangle,
        // the text margins and two pixels on either side.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.rect = edit->contentsRect();
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        if (edit->isReadOnly())
            option.state |= QStyle::State_ReadOnly;
        option.features = QStyleOptionFrame::None;
        QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        room = room.marginsRemoved(edit->textMargins());
        // A spin box may place its line edit partly beyond its own edge
        // (a style sheet's padding against a size hint made without it);
        // only the part inside the box shows.
        if (auto *box = qobject_cast<QAbstractSpinBox *>(edit->parentWidget()))
            room &= box->rect().translated(-edit->pos());
        room &= m_visible;
        const int horizontalMargin = 2;
        const QSize available(room.width() - 2 * horizontalMargin, room.height());
        const QSize needed = textSize(edit->fontMetrics(), text);
        if (exceeds(needed, available))
            report(describe(edit), text, needed, available);
    }

    void checkComboBox(QComboBox *combo)
    {
        // An editable box shows its text in a line edit of its own.
        if (combo->isEditable())
            return;
        QString text = combo->currentText();
        if (text.isEmpty())
            text = combo->placeholderText();
        if (text.isEmpty())
            return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.frame = combo->hasFrame();
        option.currentText = text;
        option.currentIcon = combo->itemIcon(combo->currentIndex());
        option.iconSize = combo->iconSize();
        option.subControls = QStyle::SC_All;
        option.activeSubControls = QStyle::SC_None;
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
            & m_visible;
        // The label is drawn one pixel in from either side of the field; the
        // text counts by its ink, as the box measures its own contents.
        QSize available(field.width() - 2, field.height());
        if (!option.currentIcon.isNull())
            available.rwidth() -= option.iconSize.width() + 4;
        const QSize needed(combo->fontMetrics().boundingRect(text).width(), combo->fontMetrics().height());
        if (exceeds(needed, available))
            report(describe(combo), text, needed, available);
    }

    void checkHeader(QHeaderView *header)
    {
        const QAbstractItemModel *model = header->model();
        if (!model)
            return;
        const Qt::Orientation orientation = header->orientation();
        const int extent = orientation == Qt::Horizontal ? header->viewport()->width() : header->viewport()->height();
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const int position = header->sectionViewportPosition(section);
            const int size = header->sectionSize(section);
            if (size <= 0 || position + size <= 0)
                continue;
            // Rows run on below a view's bottom edge by nature; a column
            // that starts beyond the right edge is out of sight behind the
            // scroll bar, and one that ends beyond it is cut there.
            if (position >= extent && orientation == Qt::Vertical)
                continue;
            const int shown = qMax(0, qMin(position + size, extent) - qMax(position, 0));
            const QString text = model->headerData(section, orientation, Qt::DisplayRole).toString();
            if (text.isEmpty())
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            // The view draws only the section under the mouse hovered.
            option.state &= ~QStyle::State_MouseOver;
            if (section == hoveredSection(header))
                option.state |= QStyle::State_MouseOver;
            option.section = section;
            option.orientation = orientation;
            option.text = text;
            option.iconAlignment = Qt::AlignVCenter;
            const QVariant font = model->headerData(section, orientation, Qt::FontRole);
            option.fontMetrics = QFontMetrics(font.isValid() ? qvariant_cast<QFont>(font) : header->font());
            const QVariant icon = model->headerData(section, orientation, Qt::DecorationRole);
            option.icon = qvariant_cast<QIcon>(icon);
            if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section) {
                option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                           ? QStyleOptionHeader::SortDown
                                           : QStyleOptionHeader::SortUp;
            }
            // Across the section the text needs its own height: the style's
            // hint adds margins that a compact row leaves out without
            // cutting anything.
            QSize hint = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
            hint.setHeight(textSize(option.fontMetrics, text).height());
            const QSize available =
                orientation == Qt::Horizontal ? QSize(shown, header->height()) : QSize(header->width(), size);
            if (exceeds(hint, available) || (orientation == Qt::Horizontal && shown < size)) {
                report(describe(header) + QStringLiteral(" section %1").arg(section), text, hint, available);
            }
        }
    }

    static int hoveredSection(const QHeaderView *header)
    {
        if (!header->viewport()->underMouse())
            return -1;
        const QPoint position = header->viewport()->mapFromGlobal(QCursor::pos());
        return header->logicalIndexAt(header->orientation() == Qt::Horizontal ? position.x() : position.y());
    }

    bool isColumnHidden(const QAbstractItemView *view, int column) const
    {
        if (auto *table = qobject_cast<const QTableView *>(view))
            return table->isColumnHidden(column);
        if (auto *tree = qobject_cast<const QTreeView *>(view))
            return tree->isColumnHidden(column);
        return false;
    }

    bool mayElide(const QAbstractItemView *view, int column) const
    {
        for (const QPair<QString, int> &allowed : m_elidedColumns) {
            if (allowed.first == view->objectName() && allowed.second == column)
                return true;
        }
        return false;
    }

    void checkCells(QAbstractItemView *view)
    {
        const QAbstractItemModel *model = view->model();
        if (!model)
            return;
        const QRect viewport = view->viewport()->rect();
        const QModelIndex root = view->rootIndex();
        QStyle *style = view->style();
        const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QModelIndex hovered = view->viewport()->underMouse()
                                        ? view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()))
                                        : QModelIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int column = 0; column < model->columnCount(root); ++column) {
                if (isColumnHidden(view, column) || mayElide(view, column))
                    continue;
                const QModelIndex index = model->index(row, column, root);
                const QRect cell = view->visualRect(index);
                if (!cell.isValid() || !cell.intersects(viewport) || view->indexWidget(index)
                    || view->isPersistentEditorOpen(index))
                    continue;
                const QVariant value = index.data(Qt::DisplayRole);
                if (!value.isValid())
                    continue;
                auto *delegate = qobject_cast<QStyledItemDelegate *>(view->itemDelegate(index));
                const QString text = delegate ? delegate->displayText(value, view->locale()) : value.toString();
                if (text.isEmpty())
                    continue;
                // As QStyledItemDelegate lays a cell out: check box and
                // icon first, the text in what is left, inside its margins.
                QStyleOptionViewItem option;
                option.initFrom(view);
                // The view draws only the cell under the mouse hovered (a
                // style sheet may give it a border).
                option.state &= ~QStyle::State_MouseOver;
                if (index == hovered)
                    option.state |= QStyle::State_MouseOver;
                option.widget = view;
                // A table's visual rectangle already leaves out its grid line.
                option.rect = cell;
                const QVariant font = index.data(Qt::FontRole);
                option.font = font.isValid() ? qvariant_cast<QFont>(font) : view->font();
                option.fontMetrics = QFontMetrics(option.font);
                option.text = text;
                option.features |= QStyleOptionViewItem::HasDisplay;
                const QVariant decoration = index.data(Qt::DecorationRole);
                if (decoration.isValid()) {
                    option.features |= QStyleOptionViewItem::HasDecoration;
                    const int small = style->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
                    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(small, small);
                    option.icon = qvariant_cast<QIcon>(decoration);
                }
                if (index.data(Qt::CheckStateRole).isValid())
                    option.features |= QStyleOptionViewItem::HasCheckIndicator;
                const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
                const QSize available(textRect.width() - 2 * textMargin, textRect.height());
                // The style elides a line whose laid-out width exceeds the
                // room, measured as here (not in whole pixels per glyph).
                const QSizeF laidOut = laidOutSize(option.font, text);
                const QSize needed(qCeil(laidOut.width()), qCeil(laidOut.height()));
                if (laidOut.width() > available.width() || laidOut.height() > available.height()) {
                    report(describe(view) + QStringLiteral(" row %1 column %2").arg(row).arg(column), text, needed,
                           available);
                }
            }
        }
    }

    // The scale widget by its plot and axis where it is one of a plot's.
    static QString describeScale(const QwtScaleWidget *scale)
    {
        static const char *const axisNames[QwtPlot::axisCnt] = {"left", "right", "bottom", "top"};
        if (auto *plot = qobject_cast<const QwtPlot *>(scale->parentWidget())) {
            for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
                if (plot->axisWidget(axis) == scale)
                    return describe(plot) + QStringLiteral(" %1 axis").arg(QLatin1String(axisNames[axis]));
            }
        }
        return describe(scale);
    }

    // Where the glyphs of a one-line scale title of the given size (along,
    // across the scale) lie in the widget: QwtScaleWidget::draw gives
    // drawTitle the contents less the border distances along the scale,
    // which keeps it `offset` clear of the scale's base line and puts its
    // line against the outer edge (bottom and top scales align it there; the
    // vertical ones turn it and align its top there), centred along the
    // scale. Across the scale the glyphs take the part of the line between
    // the highest and the lowest ink of the text; along it the whole line.
    static QRect titleInk(const QwtScaleWidget *scale, const QFont &font, const QSize &size, int offset)
    {
        const QFontMetrics metrics(font);
        const QRect tight = metrics.tightBoundingRect(scale->title().text());
        // From the line's top, across the scale.
        const int inkTop = metrics.ascent() + tight.top();
        const int inkHeight = tight.height();
        QRect room = scale->contentsRect();
        const int start = scale->startBorderDist();
        const int end = scale->endBorderDist();
        switch (scale->scaleDraw()->alignment()) {
        case QwtScaleDraw::BottomScale:
            room.adjust(start, offset, -end, 0);
            return QRect(room.center().x() - size.width() / 2, room.bottom() + 1 - size.height() + inkTop,
                         size.width(), inkHeight);
        case QwtScaleDraw::TopScale:
            room.adjust(start, 0, -end, -offset);
            return QRect(room.center().x() - size.width() / 2, room.top() + inkTop, size.width(), inkHeight);
        case QwtScaleDraw::LeftScale:
            room.adjust(0, start, -offset, -end);
            return QRect(room.left() + inkTop, room.center().y() - size.width() / 2, inkHeight, size.width());
        case QwtScaleDraw::RightScale:
            room.adjust(offset, start, 0, -end);
            return QRect(room.left() + inkTop, room.center().y() - size.width() / 2, inkHeight, size.width());
        }
        return room;
    }

    // A Qwt scale as it paints itself: its title in what the labels and
    // ticks leave of the widget, each label of a major tick whole inside the
    // widget and clear of its neighbours.
    void checkScale(QwtScaleWidget *scale)
    {
        const QwtScaleDraw *draw = scale->scaleDraw();
        const QFont font = scale->font();
        const bool vertical = draw->orientation() == Qt::Vertical;
        const QString name = describeScale(scale);

        // What QwtScaleWidget::drawTitle gets: the contents less the margin,
        // the spacing, the colour bar and the extent of ticks and labels
        // across the scale. The title wraps at the length it has (a wrapped
        // axis title counts as cut: it takes room from the canvas or runs
        // out of the widget), and a title taller than its room is cut.
        const QwtText title = scale->title();
        if (!title.isEmpty()) {
            int offset = scale->margin() + scale->spacing() + qCeil(draw->extent(font));
            if (scale->isColorBarEnabled() && scale->colorBarInterval().isValid())
                offset += scale->colorBarWidth() + scale->spacing();
            // Along the scale the title keeps clear of the border distances
            // (where a plot's other axes or the canvas frame sit).
            const QRect contents = scale->contentsRect();
            const int borders = scale->startBorderDist() + scale->endBorderDist();
            const QSize available = vertical ? QSize(contents.height() - borders, contents.width() - offset)
                                             : QSize(contents.width() - borders, contents.height() - offset);
            const QSizeF size = title.textSize(font);
            const QSize needed(qCeil(size.width()), qCeil(size.height()));
            if (exceeds(needed, available)) {
                report(name + QStringLiteral(" title"), title.text(), needed, available);
            } else {
                // A parent that cuts the scale may cut the title where it is
                // drawn: cut is what takes from its glyphs.
                const QRect ink = titleInk(scale, title.usedFont(font), needed, offset);
                if (!m_visible.contains(ink)) {
                    const QSize shown = shownSize(ink, m_visible);
                    report(name + QStringLiteral(" title"), title.text(), vertical ? ink.size().transposed() : ink.size(),
                           vertical ? shown.transposed() : shown);
                }
            }
        }

        if (!draw->hasComponent(QwtAbstractScaleDraw::Labels))
            return;
        struct Label
        {
            QString text;
            QRect rect;
            bool plain;
        };
        QList<Label> labels;
        const QwtScaleDiv &division = draw->scaleDiv();
        for (double value : division.ticks(QwtScaleDiv::MajorTick)) {
            if (!division.contains(value))
                continue;
            const QRect rect = draw->boundingLabelRect(font, value);
            if (rect.isEmpty())
                continue;
            // Qwt's automatic format, as the scale draws make their labels.
            QString text = draw->label(value).text();
            const bool plain = !Qt::mightBeRichText(text);
            if (!plain) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            labels.append({text, rect, plain});
            if (!m_visible.contains(rect))
                report(name + QStringLiteral(" label at %1").arg(value), text, rect.size(), shownSize(rect, m_visible));
        }
        // Neighbours along the scale: the distance of their centres against
        // the half lengths of both. Side by side the boxes are the labels'
        // advance widths, which keep the glyphs' bearings apart. Stacked,
        // Qwt cuts a plain label's box to the height of its characters
        // (digits have no descent): two such labels need a quarter line
        // between them, or they run together into one block. A rich-text
        // label's box holds its whole layout, margins included.
        std::sort(labels.begin(), labels.end(), [vertical](const Label &a, const Label &b) {
            return vertical ? a.rect.center().y() < b.rect.center().y() : a.rect.center().x() < b.rect.center().x();
        });
        const int stackedGap = qCeil(QFontMetricsF(font).height() / 4);
        for (int i = 1; i < labels.size(); ++i) {
            const Label &first = labels.at(i - 1);
            const Label &second = labels.at(i);
            const int gap = vertical && first.plain && second.plain ? stackedGap : 0;
            const int needed = vertical ? (first.rect.height() + second.rect.height() + 1) / 2 + gap
                                        : (first.rect.width() + second.rect.width() + 1) / 2 + gap;
            const int distance = vertical ? second.rect.center().y() - first.rect.center().y()
                                          : second.rect.center().x() - first.rect.center().x();
            if (distance >= needed)
                continue;
            const QSize neededSize = vertical ? QSize(first.rect.width(), needed) : QSize(needed, first.rect.height());
            const QSize availableSize =
                vertical ? QSize(first.rect.width(), distance) : QSize(distance, first.rect.height());
            report(name + QStringLiteral(" label beside \"%1\"").arg(second.text), first.text, neededSize,
                   availableSize);
        }
    }

    const QList<QPair<QString, int>> &m_elidedColumns;
    // What the ancestors of the widget in hand leave of it.
    QRect m_visible;
};

} // namespace

QString ClippedText::toString() const
{
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    return QStringLiteral("%1: \"%2\" needs %3x%4 px, has %5x%6")
        .arg(widget, shown)
        .arg(needed.width())
        .arg(needed.height())
        .arg(available.width())
        .arg(available.height());
}

void TextFitCheck::allowElidedColumn(const QString &viewObjectName, int column)
{
    m_elidedColumns.append({viewObjectName, column});
}

void TextFitCheck::allowElided(const char *ancestorClass, const QString &objectName)
{
    m_elidedWidgets.append({QByteArray(ancestorClass), objectName});
}

bool TextFitCheck::mayElide(const QWidget *widget) const
{
    for (const QPair<QByteArray, QString> &allowed : m_elidedWidgets) {
        if (widget->objectName() != allowed.second)
            continue;
        for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
            if (parent->inherits(allowed.first.constData()))
                return true;
        }
    }
    return false;
}

QList<ClippedText> TextFitCheck::clippedTexts(QWidget *widget) const
{
    Walker walker(m_elidedColumns);
    QList<QWidget *> widgets{widget};
    widgets += widget->findChildren<QWidget *>();
    for (QWidget *candidate : qAsConst(widgets)) {
        // Hidden widgets and those of other windows (dialogs owned by this
        // one) show nothing here.
        if (!candidate->isVisible() || candidate->window() != widget->window() || mayElide(candidate))
            continue;
        walker.visit(candidate);
    }
    return walker.clipped;
}

} // namespace GuiTest
