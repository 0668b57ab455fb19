#include "cachedplaintextengine.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QPainter>
#include <QSize>
#include <QStyle>
#include <QTextLayout>

namespace OcHelper {

namespace {

// The flags a kept layout follows: alignment and clipping, nothing that
// changes the shaping.
constexpr int handledFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignAbsolute | Qt::AlignTop
    | Qt::AlignBottom | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;

// Characters QPainter::drawText replaces or interprets before shaping, and
// spaces at either end, which its right alignment measures apart.
bool isPlainLabel(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\n' || u == '\r' || u == '\t' || u == '&' || u == 0x9c || c == QChar::LineSeparator)
            return false;
    }
    return true;
}

bool isDecorated(const QFont &font)
{
    return font.underline() || font.overline() || font.strikeOut();
}

// Qwt takes the screen's resolution once, at its first scaled text, and
// keeps it; so do the cached engines, which saves asking the desktop for
// each label.
QSize screenResolution()
{
    static QSize screen;
    if (!screen.isValid()) {
        if (const QDesktopWidget *desktop = QApplication::desktop())
            screen = QSize(desktop->logicalDpiX(), desktop->logicalDpiY());
    }
    return screen;
}

} // namespace

bool drawsAtScreenResolution(const QPainter *painter)
{
    if (painter->font().pixelSize() >= 0)
        return true;
    const QPaintDevice *device = painter->device();
    return device && QSize(device->logicalDpiX(), device->logicalDpiY()) == screenResolution();
}

struct CachedPlainTextEngine::Layout
{
    QFont font;
    int dpi;
    Qt::LayoutDirection direction;
    QTextLayout layout;
    // The bounds of the text, as QPainter::drawText measures them.
    double width = 0;
    double height = 0;
};

CachedPlainTextEngine::CachedPlainTextEngine() = default;

CachedPlainTextEngine::~CachedPlainTextEngine() = default;

void CachedPlainTextEngine::textMargins(const QFont &font, const QString &text, double &left, double &right,
                                        double &top, double &bottom) const
{
    if (!m_valid || m_font != font || m_font.resolve() != font.resolve()) {
        QwtPlainTextEngine::textMargins(font, text, m_margins[0], m_margins[1], m_margins[2], m_margins[3]);
        m_font = font;
        m_valid = true;
    }
    left = m_margins[0];
    right = m_margins[1];
    top = m_margins[2];
    bottom = m_margins[3];
}

const CachedPlainTextEngine::Layout *CachedPlainTextEngine::layout(const QString &text, const QFont &font, int dpi,
                                                                   Qt::LayoutDirection direction) const
{
    std::vector<std::unique_ptr<Layout>> &kept = m_layouts[text];
    for (const std::unique_ptr<Layout> &entry : kept) {
        if (entry->dpi == dpi && entry->direction == direction && entry->font == font
            && entry->font.resolve() == font.resolve())
            return entry.get();
    }
    if (m_layoutCount >= maxLayouts) {
        m_layouts.clear();
        m_layoutCount = 0;
    }

    // One line laid out as QPainter::drawText lays out a text that is not
    // wrapped: left aligned in the painter's direction, on a line wide
    // enough for anything, at the top.
    auto entry = std::make_unique<Layout>();
    entry->font = font;
    entry->dpi = dpi;
    entry->direction = direction;
    entry->layout.setText(text);
    entry->layout.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    entry->layout.setTextOption(option);
    entry->layout.setCacheEnabled(true);
    entry->layout.beginLayout();
    QTextLine line = entry->layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    entry->layout.endLayout();
    entry->width = line.naturalTextWidth();
    entry->height = line.ascent() + line.descent();

    std::vector<std::unique_ptr<Layout>> &slot = m_layouts[text];
    slot.push_back(std::move(entry));
    ++m_layoutCount;
    return slot.back().get();
}

void CachedPlainTextEngine::draw(QPainter *painter, const QRectF &rect, int flags, const QString &text) const
{
    const QFont &font = painter->font();
    const QPaintDevice *device = painter->device();
    const QSize resolution = device ? QSize(device->logicalDpiX(), device->logicalDpiY()) : QSize();
    if (!device || (flags & ~handledFlags) || isDecorated(font) || !isPlainLabel(text)
        || !drawsAtScreenResolution(painter)) {
        QwtPlainTextEngine::draw(painter, rect, flags, text);
        return;
    }
    if (painter->pen().style() == Qt::NoPen)
        return;

    const Qt::LayoutDirection direction = painter->layoutDirection();
    const Layout *kept = layout(text, font, resolution.height(), direction);

    // QPainter::drawText's placement: the text's bounds aligned in the
    // rectangle and clipped to it where they reach out, the line moved by
    // its own advance.
    const Qt::Alignment align = QStyle::visualAlignment(direction, Qt::Alignment(flags));
    double yOffset = 0;
    if (align & Qt::AlignBottom)
        yOffset = rect.height() - kept->height;
    else if (align & Qt::AlignVCenter)
        yOffset = (rect.height() - kept->height) / 2;
    double boundsXOffset = 0;
    if (align & Qt::AlignRight)
        boundsXOffset = rect.width() - kept->width;
    else if (align & Qt::AlignHCenter)
        boundsXOffset = (rect.width() - kept->width) / 2;
    const QRectF bounds(rect.x() + boundsXOffset, rect.y() + yOffset, kept->width, kept->height);
    const bool clip = !(flags & Qt::TextDontClip) && !rect.contains(bounds);
    if (clip) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }

    const QTextLine line = kept->layout.lineAt(0);
    const double advance = line.horizontalAdvance();
    double xOffset = 0;
    if (align & Qt::AlignRight)
        xOffset = rect.width() - advance;
    else if (align & Qt::AlignHCenter)
        xOffset = (rect.width() - advance) / 2;
    line.draw(painter, QPointF(rect.x() + xOffset, rect.y() + yOffset));

    if (clip)
        painter->restore();
}

QwtText::TextFormat CachedPlainTextEngine::format()
{
    // QwtText owns the engine from here on.
    static const QwtText::TextFormat registered = [] {
        // Above the formats Qwt uses, and within the values the enumeration
        // can hold (up to 127): a value beyond that is undefined behaviour.
        const auto format = static_cast<QwtText::TextFormat>(QwtText::OtherFormat + 22);
        QwtText::setTextEngine(format, new CachedPlainTextEngine);
        return format;
    }();
    return registered;
}

} // namespace OcHelper
