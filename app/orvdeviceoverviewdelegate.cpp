/*
 * Paints the cells of a table view, keeps rendered pictures of text cells, and puts widgets into
 * the connection, button and menu cells. paint() branches on the kind string the model gives; it
 * also creates the index widgets and closes editors of disabled cells, so painting has side
 * effects. An edit runs from createEditor() through setEditorData(), which records the opening
 * entry, to the combo's activated signal, which marks the pick and commits it through
 * setModelData(). That mark, a property on the combo, separates a user's pick from the commits a
 * view makes by itself.
 */
#include "orvdeviceoverviewdelegate.h"

#include "actionpushbutton.h"
#include "monochromeicon.h"
#include "orvdeviceoverviewmodel.h"
#include "widgetresources.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTextLayout>
#include <QtMath>

namespace {

// These must match the strings the model returns for CellKindRole. The menu kind has no constant
// here because paint() treats every remaining non-empty kind as a menu cell.
const QLatin1String valueListKind("valuelist");
const QLatin1String connectionKind("connection");
const QLatin1String buttonKind("button");

// Properties of an open combo editor: the entry it opened on, and whether
// the user has picked another one since.
const char *const openedOnProperty = "openedOn";
const char *const chosenProperty = "chosen";

// Bytes of cell pictures kept: every text cell of a few hundred rows.
constexpr int cellPictureBytes = 32 * 1024 * 1024;

QString cellKind(const QModelIndex &index)
{
    return index.data(OrvDeviceOverviewModel::CellKindRole).toString();
}

bool isEnabled(const QModelIndex &index)
{
    return index.flags().testFlag(Qt::ItemIsEnabled);
}

} // namespace

// Compares the cheap integers and the size before the text, and leaves the font to the end. A new
// field in the key has to be compared here too, or cells that differ in it would share one
// picture.
bool OrvDeviceOverviewDelegate::CellKey::operator==(const CellKey &other) const
{
    return state == other.state && size == other.size && text == other.text && textColour == other.textColour
        && highlightedTextColour == other.highlightedTextColour && background == other.background
        && backgroundStyle == other.backgroundStyle && features == other.features && alignment == other.alignment
        && elideMode == other.elideMode && position == other.position && icon == other.icon
        && pixelRatio == other.pixelRatio && font == other.font;
}

// Mixes in just part of the key, which is enough because equal keys still hash equally. Two keys
// that differ in the font alone land on the same hash and are told apart by operator==.
uint qHash(const OrvDeviceOverviewDelegate::CellKey &key, uint seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, key.text);
    seed = combine(seed, key.size.width());
    seed = combine(seed, key.size.height());
    seed = combine(seed, key.state);
    seed = combine(seed, key.textColour);
    return combine(seed, key.background);
}

OrvDeviceOverviewDelegate::OrvDeviceOverviewDelegate(QTableView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_cellPictures(cellPictureBytes)
{
    view->setItemDelegate(this);
    // Drops the closed editor from the table, together with entries whose combo has been destroyed
    // meanwhile and left a null pointer.
    connect(this, &QAbstractItemDelegate::closeEditor, this, [this](QWidget *editor) {
        for (auto it = m_editors.begin(); it != m_editors.end();) {
            if (!it.value() || it.value() == editor)
                it = m_editors.erase(it);
            else
                ++it;
        }
    });
}

void OrvDeviceOverviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    const QString kind = cellKind(index);
    QStyleOptionViewItem readOnlyAware(option);
    // The style sheet's hover look is for editable cells only.
    if (!index.flags().testFlag(Qt::ItemIsEditable))
        readOnlyAware.state |= QStyle::State_ReadOnly;

    // Plain text and value lists look alike until an editor opens. A cell that turned disabled
    // while its editor was open loses the editor here, at its next paint, without a commit.
    if (kind.isEmpty() || kind == valueListKind) {
        paintCell(painter, readOnlyAware, index);
        if (!isEnabled(index))
            closeEditorAt(index);
        return;
    }
    if (kind == connectionKind) {
        paintCell(painter, readOnlyAware, index);
        ensureBusyLabel(index);
        // Cannot be null: ensureBusyLabel() has just made the label if there was none.
        QWidget *label = m_view->indexWidget(index);
        const bool busy = index.data(OrvDeviceOverviewModel::BusyRole).toBool();
        // Switching the visibility only on a difference keeps a paint from causing further widget
        // events.
        if (label->isVisible() != busy)
            label->setVisible(busy);
        return;
    }
    if (kind == buttonKind)
        ensureControllerButton(index);
    else
        ensureMenuButton(index);
    // The controller button may be missing when the model had no action to offer, hence the test.
    if (QWidget *button = m_view->indexWidget(index))
        button->setEnabled(isEnabled(index));
}

void OrvDeviceOverviewDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const qreal pixelRatio = painter->device()->devicePixelRatioF();
    // Four bytes per physical pixel: a 100 by 20 cell takes 8000 bytes at pixel ratio 1 and 32000
    // at ratio 2. The same number is the cache cost, so the cache limit is a limit in bytes.
    const qreal bytes = cell.rect.width() * cell.rect.height() * 4 * pixelRatio * pixelRatio;
    const QPixmap *picture = nullptr;
    CellKey key;
    // An empty cell, or one whose picture alone would exceed the cache, leaves the picture null
    // and is drawn directly at the end.
    if (!cell.rect.isEmpty() && bytes <= cellPictureBytes) {
        key.text = cell.text;
        key.font = cell.font;
        key.size = cell.rect.size();
        key.state = int(cell.state);
        key.features = int(cell.features);
        key.alignment = int(cell.displayAlignment);
        key.elideMode = int(cell.textElideMode);
        // Two small enumerations share one integer. The position uses values up to 4 and stays in
        // the low byte, the check state sits above it: a checked cell (2) that is the only one in
        // its row (4) gives 512 + 4 = 516.
        key.position = int(cell.viewItemPosition) | (int(cell.checkState) << 8);
        key.textColour = cell.palette.color(QPalette::Text).rgba();
        key.highlightedTextColour = cell.palette.color(QPalette::HighlightedText).rgba();
        key.background = cell.backgroundBrush.color().rgba();
        key.backgroundStyle = int(cell.backgroundBrush.style());
        key.icon = cell.icon.cacheKey();
        key.pixelRatio = pixelRatio;
        picture = m_cellPictures.object(key);
        if (!picture) {
            // Drawn on transparency at the origin, the picture blends onto
            // the view as the style's own drawing would.
            auto *made = new QPixmap(cell.rect.size() * pixelRatio);
            // The pixmap is made in physical pixels, 200 by 40 for a 100 by 20 cell at ratio 2.
            // With the ratio set, the style still draws in logical coordinates.
            made->setDevicePixelRatio(pixelRatio);
            made->fill(Qt::transparent);
            QPainter cellPainter(made);
            QStyleOptionViewItem atOrigin(cell);
            // The key holds the cell's size but not its place, so the same picture serves equal
            // cells in different rows.
            atOrigin.rect.moveTo(0, 0);
            const QWidget *widget = cell.widget;
            QStyle *style = widget ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &atOrigin, &cellPainter, widget);
            // The painter must be finished before the cache gets the pixmap, because a refused
            // insert deletes it.
            cellPainter.end();
            // The cache owns the picture from here on. The pointer is good until a later insert
            // evicts it, so it is used at once and not stored.
            picture = m_cellPictures.insert(key, made, int(bytes)) ? made : nullptr;
        }
    }
    if (picture)
        painter->drawPixmap(cell.rect.topLeft(), *picture);
    else
        QStyledItemDelegate::paint(painter, option, index);
}

void OrvDeviceOverviewDelegate::ensureBusyLabel(const QModelIndex &index) const
{
    // An existing index widget is kept, so repeated paints add nothing.
    if (m_view->indexWidget(index))
        return;
    initWidgetResources();
    auto *label = new QLabel;
    // The label is the movie's parent, so the animation goes when the view deletes the label.
    auto *movie = new QMovie(QStringLiteral("://resources/minibusy.gif"), QByteArray(), label);
    label->setMovie(movie);
    movie->start();
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("padding-right: 5px;"));
    m_view->setIndexWidget(index, label);
}

// Without an action from the model no button is made, and the next paint tries again.
void OrvDeviceOverviewDelegate::ensureControllerButton(const QModelIndex &index) const
{
    if (m_view->indexWidget(index))
        return;
    auto *action = index.data(OrvDeviceOverviewModel::ChoicesRole).value<QAction *>();
    if (!action)
        return;
    m_view->setIndexWidget(index, new ActionPushButton(action, action->icon()));
}

void OrvDeviceOverviewDelegate::ensureMenuButton(const QModelIndex &index) const
{
    if (m_view->indexWidget(index))
        return;
    auto *button = new QPushButton(monochromeIcon(QStringLiteral("gear32"), 1), QString());
    // The menu belongs to the button but refers to the model's own actions, so text, visibility
    // and enabled state set by the model show up here without rebuilding the menu.
    auto *menu = new QMenu(button);
    const auto actions = index.data(OrvDeviceOverviewModel::ChoicesRole).value<QList<QAction *>>();
    for (QAction *action : actions)
        menu->addAction(action);
    button->setMenu(menu);
    m_view->setIndexWidget(index, button);
}

QSize OrvDeviceOverviewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The model may give a width of -1 to set a height alone; expandedTo() takes the larger value
    // in each dimension, so -1 gives way to the measured width.
    const QSize given = index.data(Qt::SizeHintRole).toSize();
    QStyleOptionViewItem content = option;
    initStyleOption(&content, index);
    if (content.text.isEmpty())
        return given.expandedTo(QStyledItemDelegate::sizeHint(option, index));
    // The room the style leaves the text of a cell (style sheet rules
    // included), and the text laid out as the style lays it out.
    const QWidget *widget = content.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // Wide enough that the style's margins appear as a fixed loss, whatever the text's length.
    const int probeWidth = 10000;
    content.rect = QRect(0, 0, probeWidth, qMax(given.height(), content.fontMetrics.height()));
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &content, widget);
    const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QTextLayout layout(content.text, content.font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(probeWidth);
    // Rounded up, so that a width of 80.2 asks for 81 pixels and the text is not elided for a
    // fraction.
    const int textWidth = qCeil(line.naturalTextWidth());
    layout.endLayout();
    // Text, its margins on both sides, and what the style takes from the cell: a text of 80 with a
    // margin of 3, where the style leaves 9990 of 10000, needs 80 + 6 + 10 = 96.
    const QSize needed(textWidth + 2 * textMargin + probeWidth - textRect.width(), content.fontMetrics.height());
    return needed.expandedTo(given);
}

QWidget *OrvDeviceOverviewDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                 const QModelIndex &index) const
{
    if (cellKind(index) != valueListKind)
        return nullptr;

    auto *combo = new QComboBox(parent);
    // Texts and values are parallel lists. An entry without a value gets an invalid one instead of
    // reading past the end.
    const QStringList texts = index.data(OrvDeviceOverviewModel::ChoicesRole).toStringList();
    const auto values = index.data(OrvDeviceOverviewModel::ChoiceValuesRole).value<QVector<int>>();
    for (int i = 0; i < texts.size(); ++i)
        combo->addItem(texts.at(i), i < values.size() ? QVariant(values.at(i)) : QVariant());
    combo->setFrame(false);

    // Only a pick of the user counts, and only of another entry than the
    // device's current one: that is committed at once and closes the editor.
    auto *self = const_cast<OrvDeviceOverviewDelegate *>(this);
    // The activated signal comes from user interaction, not from setCurrentIndex(). The mark must
    // be set before commitData, since setModelData() reads it. Opened on entry 2, picking 2 just
    // closes the editor, while picking 0 commits first; opened on no entry (-1), any pick commits.
    connect(combo, qOverload<int>(&QComboBox::activated), self, [self, combo](int picked) {
        if (picked != combo->property(openedOnProperty).toInt()) {
            combo->setProperty(chosenProperty, true);
            emit self->commitData(combo);
        }
        emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
    });

    m_editors.insert(QPersistentModelIndex(index), combo);
    return combo;
}

void OrvDeviceOverviewDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || cellKind(index) != valueListKind) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    // The device's current value (the active preset's index, the selected
    // input's code); no entry is current when it has none of the entries.
    const int current = combo->findData(index.data(Qt::EditRole));
    // Filling the editor is not a user's change, so the combo's signals stay quiet meanwhile.
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(current);
    // Also moves along when the view refreshes an open editor after a data change, so a pick is
    // compared with the latest value.
    combo->setProperty(openedOnProperty, current);
}

void OrvDeviceOverviewDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                             const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo || cellKind(index) != valueListKind) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // Views also commit when an editor loses focus; without this test that would send the device a
    // request nobody made.
    if (!combo->property(chosenProperty).toBool())
        return;
    // Cleared before the value is sent, so that a second commit of the same editor sends nothing.
    combo->setProperty(chosenProperty, false);
    // Hands on the entry's value, not its position: for inputs the two can differ.
    model->setData(index, combo->currentData(Qt::UserRole), Qt::EditRole);
}

void OrvDeviceOverviewDelegate::closeEditorAt(const QModelIndex &index) const
{
    const QPersistentModelIndex key(index);
    // Taken out of the table before closeEditor is emitted, because the handler connected in the
    // constructor walks and erases the same table.
    const QPointer<QComboBox> editor = m_editors.take(key);
    if (!editor)
        return;
    emit const_cast<OrvDeviceOverviewDelegate *>(this)->closeEditor(editor, QAbstractItemDelegate::NoHint);
}
