#include "cachedrichtextengine.h"

#include "cachedplaintextengine.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextOption>
#include <QWidget>

namespace OcHelper {

namespace {

constexpr std::size_t maxLayouts = 32;

// The document as QwtRichTextEngine sets it up: the text as HTML in the
// given font, wrapped only for Qt::TextWordWrap, aligned by the flags, a
// root frame without border, margin or padding, as wide as the rectangle.
std::unique_ptr<QTextDocument> richTextDocument(const QString &text, int flags, const QFont &font, double width)
{
    auto document = std::make_unique<QTextDocument>();
    document->setUndoRedoEnabled(false);
    document->setDefaultFont(font);
    document->setHtml(text);
    (void)document->documentLayout();

    QTextOption option = document->defaultTextOption();
    option.setWrapMode((flags & Qt::TextWordWrap) ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setAlignment(static_cast<Qt::Alignment>(flags));
    document->setDefaultTextOption(option);

    QTextFrame *root = document->rootFrame();
    QTextFrameFormat format = root->frameFormat();
    format.setBorder(0);
    format.setMargin(0);
    format.setPadding(0);
    format.setBottomMargin(0);
    format.setLeftMargin(0);
    root->setFrameFormat(format);

    document->setPageSize(QSizeF(width, QWIDGETSIZE_MAX));
    (void)document->documentLayout()->documentSize();
    return document;
}

} // namespace

CachedRichTextEngine::CachedRichTextEngine() = default;

CachedRichTextEngine::~CachedRichTextEngine() = default;

QTextDocument *CachedRichTextEngine::layout(const QString &text, int flags, const QFont &font, double width) const
{
    for (auto it = m_layouts.begin(); it != m_layouts.end(); ++it) {
        if (it->flags == flags && it->width == width && it->text == text && it->font == font
            && it->font.resolve() == font.resolve()) {
            m_layouts.splice(m_layouts.begin(), m_layouts, it);
            return m_layouts.front().document.get();
        }
    }
    m_layouts.push_front(Layout{text, flags, font, width, richTextDocument(text, flags, font, width)});
    if (m_layouts.size() > maxLayouts)
        m_layouts.pop_back();
    return m_layouts.front().document.get();
}

void CachedRichTextEngine::draw(QPainter *painter, const QRectF &rect, int flags, const QString &text) const
{
    if (!drawsAtScreenResolution(painter)) {
        QwtRichTextEngine::draw(painter, rect, flags, text);
        return;
    }

    // The steps of QwtPainter::drawSimpleRichText on the kept layout.
    QTextDocument *document = layout(text, flags, painter->font(), rect.width());
    QAbstractTextDocumentLayout *documentLayout = document->documentLayout();
    const double height = documentLayout->documentSize().height();
    double y = rect.y();
    if (flags & Qt::AlignBottom)
        y += rect.height() - height;
    else if (flags & Qt::AlignVCenter)
        y += (rect.height() - height) / 2;

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, painter->pen().color());

    painter->save();
    painter->translate(rect.x(), y);
    documentLayout->draw(painter, context);
    painter->restore();
}

QwtText::TextFormat CachedRichTextEngine::format()
{
    // QwtText owns the engine from here on.
    static const QwtText::TextFormat registered = [] {
        // Above the formats Qwt uses, and within the values the enumeration
        // can hold (up to 127): a value beyond that is undefined behaviour.
        const auto format = static_cast<QwtText::TextFormat>(QwtText::OtherFormat + 21);
        QwtText::setTextEngine(format, new CachedRichTextEngine);
        return format;
    }();
    return registered;
}

} // namespace OcHelper
