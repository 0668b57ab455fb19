#include "eqtabledelegate.h"

#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "treetableroles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCache>
#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

using namespace TreeTable;

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it is called from outside any namespace. The pictures live in a
// static library, whose resource object the linker drops unless referenced.
static int registerTableIcons()
{
    Q_INIT_RESOURCE(tableicons);
    return 0;
}

namespace {

const char justClickedProperty[] = "justclicked";

// Decimals that show one resolution step: 0.1 gives 1, 0.05 gives 1, 1 gives 0.
int decimalsFor(double resolution)
{
    // A little slack, so that 0.001 (log10 a hair above -3) still gives 3.
    const double digits = std::floor(-std::log10(resolution) + 1e-9);
    return std::isfinite(digits) ? std::max(0, int(digits)) : 0;
}

// What the style's text drawing of a cell depends on, besides the text
// rectangle's position and height.
struct TextKey
{
    QString text;
    QFont font;
    int width;
    int alignment;
    int direction;
    int elideMode;
    bool wrap;

    bool operator==(const TextKey &other) const
    {
        return width == other.width && alignment == other.alignment && direction == other.direction
               && elideMode == other.elideMode && wrap == other.wrap && text == other.text && font == other.font;
    }
};

uint qHash(const TextKey &key, uint seed = 0)
{
    return ::qHash(key.text, seed) ^ ::qHash(key.font, seed) ^ ::qHash(key.width, seed)
           ^ ::qHash((key.alignment << 8) ^ (key.direction << 4) ^ (key.elideMode << 1) ^ int(key.wrap), seed);
}

// The text as the style draws it: laid out (elided where it is too wide)
// and the height by which the style aligns it in the cell. A text of several
// lines is only marked as such: the style places and elides it line by line.
struct LaidOutText
{
    bool oneLine = true;
    QTextLayout layout;
    int alignedHeight = 0;
    qreal lineHeight = 0;
};

// What the style's choice of the text pen depends on: its rules read the
// item's state, and the palette gives the colour those rules leave alone.
struct PenKey
{
    const QStyle *style;
    int state;
    int features;
    int position;
    QRgb text;
    QRgb highlightedText;
    QFont font;

    bool operator==(const PenKey &other) const
    {
        return style == other.style && state == other.state && features == other.features
               && position == other.position && text == other.text && highlightedText == other.highlightedText
               && font == other.font;
    }
};

uint qHash(const PenKey &key, uint seed = 0)
{
    return ::qHash(quintptr(key.style), seed) ^ ::qHash(key.state, seed) ^ ::qHash(key.features << 4, seed)
           ^ ::qHash(key.position, seed) ^ ::qHash(key.text, seed) ^ ::qHash(key.highlightedText << 1, seed)
           ^ ::qHash(key.font, seed);
}

// A paint device that draws nothing and notes the pen and font of the first
// text drawn on it: what the style's rules made of the item's palette.
class TextPenRecorder : public QPaintDevice
{
public:
    explicit TextPenRecorder(const QPaintDevice *model)
        : m_model(model)
    {
    }

    QPaintEngine *paintEngine() const override { return &m_engine; }

    bool hasText() const { return m_engine.hasText; }
    QPen pen() const { return m_engine.textPen; }
    QFont font() const { return m_engine.textFont; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        // The fonts are those of the view: same resolution.
        switch (metric) {
        case PdmDpiX:
            return m_model->logicalDpiX();
        case PdmDpiY:
            return m_model->logicalDpiY();
        case PdmPhysicalDpiX:
            return m_model->physicalDpiX();
        case PdmPhysicalDpiY:
            return m_model->physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        default:
            return 1 << 12;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine()
            : QPaintEngine(QPaintEngine::AllFeatures)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyPen)
                pen = state.pen();
        }
        void drawTextItem(const QPointF &, const QTextItem &item) override
        {
            if (hasText)
                return;
            hasText = true;
            textPen = pen;
            textFont = item.font();
        }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
        void drawRects(const QRectF *, int) override {}
        void drawRects(const QRect *, int) override {}
        void drawLines(const QLineF *, int) override {}
        void drawLines(const QLine *, int) override {}
        void drawEllipse(const QRectF &) override {}
        void drawPoints(const QPointF *, int) override {}

        QPen pen;
        QPen textPen;
        QFont textFont;
        bool hasText = false;
    };

    const QPaintDevice *m_model;
    mutable Engine m_engine;
};

// Lays text out the way the common style's item views do: one QTextLayout
// line per line, each as wide as the text rectangle.
void layOut(QTextLayout &layout, int width)
{
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
}

} // namespace

// The laid-out texts and text pens of the cells the delegate painted. Both
// depend on the view's style and palette only through their keys, yet a new
// style sheet may give the same style other rules: a style or palette change
// of the view forgets them.
class EqTableDelegate::CellTexts : public QObject
{
public:
    explicit CellTexts(QWidget *view)
    {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) {
            texts.clear();
            pens.clear();
        }
        return false;
    }

    // Room for the cells of a tall table at a few column widths.
    QCache<TextKey, LaidOutText> texts{1024};
    // The pen of the style's text; none where the style draws it in another
    // font than the item's (then the style draws the cell).
    QHash<PenKey, std::optional<QPen>> pens;
};

EqTableDelegate::EqTableDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_texts(std::make_unique<CellTexts>(view))
{
    static const int registered = registerTableIcons();
    Q_UNUSED(registered)
}

EqTableDelegate::~EqTableDelegate() = default;

QWidget *EqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const
{
    const QString kind = index.data(CellKindRole).toString();
    if (kind == QLatin1String("valuelist")) {
        auto *box = new CautiousComboBox(parent);
        const QStringList texts = index.data(ValueListRole).toStringList();
        const QVariantList datas = index.data(ValueListDataRole).toList();
        for (int i = 0; i < texts.size(); ++i)
            box->addItem(texts.at(i), i < datas.size() ? datas.at(i) : QVariant());
        box->setFrame(false);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EqTableDelegate::forceCommit);
        return box;
    }
    if (kind == QLatin1String("scalar")) {
        auto *box = new CautiousDoubleSpinBox(parent);
        const double resolution = index.data(ResolutionRole).toDouble();
        box->setDecimals(decimalsFor(resolution));
        box->setMinimum(index.data(MinimumRole).toDouble());
        box->setMaximum(index.data(MaximumRole).toDouble());
        box->setSingleStep(resolution * 10);
        box->setSuffix(index.data(UnitSuffixRole).toString());
        return box;
    }
    if (kind != QLatin1String("button"))
        qWarning() << "No editor implemented for type" << kind << "in EqTableDelegate!";
    return nullptr;
}

void EqTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Showing the model's value is no choice of the user: nothing is committed.
        const QSignalBlocker blocker(box);
        box->setCurrentText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void EqTableDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, box->currentData(Qt::UserRole), Qt::EditRole);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(editor)) {
        if (!button->property(justClickedProperty).toBool())
            return;
        button->setProperty(justClickedProperty, false);
        if (index.data(ButtonKindRole).toString() == QLatin1String("remove")) {
            model->removeRow(index.row());
            return;
        }
        if (button->isChecked() != index.data(Qt::DisplayRole).toBool())
            model->setData(index, button->isChecked(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void EqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(background.value<QColor>()));
        painter->drawRect(option.rect);
        painter->restore();
    }
    if (index.data(CellKindRole).toString() != QLatin1String("button")) {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        if (!paintPlainText(painter, cell)) {
            const QWidget *widget = cell.widget;
            QStyle *style = widget ? widget->style() : QApplication::style();
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        }
        return;
    }
    if (!m_view->indexWidget(index))
        m_view->setIndexWidget(index, createButton(index));
    auto *button = qobject_cast<QAbstractButton *>(m_view->indexWidget(index));
    if (!button)
        return;
    button->setEnabled(index.flags().testFlag(Qt::ItemIsEnabled));
    const QVariant checked = index.data(Qt::DisplayRole);
    if (checked.userType() == QMetaType::Bool) {
        // Showing the model's value is no click: nothing is committed.
        const QSignalBlocker blocker(button);
        button->setChecked(checked.toBool());
    }
}

bool EqTableDelegate::paintPlainText(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QWidget *widget = option.widget;
    // The style's text rectangle would depend on the text's size, or the style
    // draws something over the text (the focus frame, the editing frame).
    const QStyleOptionViewItem::ViewItemFeatures ownDrawing =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration;
    if (!widget || option.text.isEmpty() || (option.features & ownDrawing) || !option.showDecorationSelected
        || (option.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        || option.text.contains(QLatin1Char('\x9c')))
        return false;
    QStyle *style = widget->style();

    QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(option.state & QStyle::State_Active))
        group = QPalette::Inactive;
    const PenKey penKey{style,
                        int(option.state),
                        int(option.features),
                        int(option.viewItemPosition),
                        option.palette.color(group, QPalette::Text).rgba(),
                        option.palette.color(group, QPalette::HighlightedText).rgba(),
                        option.font};
    auto pen = m_texts->pens.constFind(penKey);
    if (pen == m_texts->pens.constEnd()) {
        // Once per state: the style draws a cell with its text, unseen, and
        // shows the pen its rules chose.
        TextPenRecorder recorder(widget);
        QPainter probe(&recorder);
        style->drawControl(QStyle::CE_ItemViewItem, &option, &probe, widget);
        probe.end();
        std::optional<QPen> textPen;
        if (recorder.hasText() && recorder.font() == option.font)
            textPen = recorder.pen();
        pen = m_texts->pens.insert(penKey, textPen);
    }
    if (!pen->has_value())
        return false;

    QStyleOptionViewItem withoutText = option;
    withoutText.text.clear();
    withoutText.features &= ~QStyleOptionViewItem::HasDisplay;
    const QRect cellTextRect = style->subElementRect(QStyle::SE_ItemViewItemText, &withoutText, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = cellTextRect.adjusted(margin, 0, -margin, 0);

    const bool wrap = option.features & QStyleOptionViewItem::WrapText;
    const TextKey textKey{option.text,           option.font,    textRect.width(), int(option.displayAlignment),
                          int(option.direction), int(option.textElideMode), wrap};
    LaidOutText *text = m_texts->texts.object(textKey);
    if (!text) {
        QTextOption textOption;
        textOption.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
        textOption.setTextDirection(option.direction);
        textOption.setAlignment(QStyle::visualAlignment(option.direction, option.displayAlignment));
        auto laidOut = std::make_unique<LaidOutText>();
        // Else the layout forgets its shaped glyphs at every draw.
        laidOut->layout.setCacheEnabled(true);
        laidOut->layout.setText(option.text);
        laidOut->layout.setFont(option.font);
        laidOut->layout.setTextOption(textOption);
        layOut(laidOut->layout, textRect.width());
        laidOut->oneLine = laidOut->layout.lineCount() == 1;
        if (!laidOut->oneLine) {
            laidOut->layout.clearLayout();
            m_texts->texts.insert(textKey, laidOut.release());
            return false;
        }
        laidOut->alignedHeight = laidOut->layout.boundingRect().size().toSize().height();
        laidOut->lineHeight = laidOut->layout.lineAt(0).height();
        if (laidOut->layout.lineAt(0).naturalTextWidth() > textRect.width()) {
            // The style aligns the whole text, then draws it elided.
            const QString elided =
                QFontMetrics(option.font).elidedText(option.text, option.textElideMode, textRect.width());
            laidOut->layout.clearLayout();
            laidOut->layout.setText(elided);
            layOut(laidOut->layout, textRect.width());
        }
        text = laidOut.get();
        m_texts->texts.insert(textKey, laidOut.release());
    }
    if (!text->oneLine)
        return false;
    const QRect aligned = QStyle::alignedRect(Qt::LeftToRight, option.displayAlignment,
                                              QSize(0, text->alignedHeight), textRect);
    // A text wholly above the cell is not drawn at all by the style.
    if (text->lineHeight + aligned.top() <= textRect.top())
        return false;

    style->drawControl(QStyle::CE_ItemViewItem, &withoutText, painter, widget);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setPen(**pen);
    text->layout.draw(painter, QPointF(textRect.x(), aligned.top()));
    painter->restore();
    return true;
}

QAbstractButton *EqTableDelegate::createButton(const QModelIndex &index) const
{
    if (index.data(ButtonKindRole).toString() == QLatin1String("remove")) {
        auto *button = new QPushButton;
        button->setIcon(QIcon(QStringLiteral(":/zev_icons/remove_icon")));
        connect(button, &QAbstractButton::clicked, this, &EqTableDelegate::forceCommit);
        return button;
    }
    auto *box = new QCheckBox;
    connect(box, &QAbstractButton::toggled, this, &EqTableDelegate::forceCommit);
    return box;
}

void EqTableDelegate::forceCommit()
{
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    editor->setProperty(justClickedProperty, true);
    emit commitData(editor);
}
