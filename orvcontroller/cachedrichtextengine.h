#pragma once

#include <qwt_text.h>
#include <qwt_text_engine.h>

#include <QFont>
#include <QString>

#include <list>
#include <memory>

class QTextDocument;

namespace OcHelper {

// Qwt's rich-text engine with its laid-out documents kept. Qwt builds and
// lays out a QTextDocument (twice: the document and a clone) every time a
// rich label is drawn, and the scales of the controller's strips draw the
// heading "0 dB" on every repaint; this engine lays a label out once per
// text, flags, font and width and replays the same layout, so it paints the
// very same pixels as QwtRichTextEngine. At most 32 layouts are kept (the
// least recently drawn go first). GUI thread only, as QTextDocument is.
class CachedRichTextEngine : public QwtRichTextEngine
{
public:
    CachedRichTextEngine();
    ~CachedRichTextEngine() override;

    void draw(QPainter *painter, const QRectF &rect, int flags, const QString &text) const override;

    // Layouts held now; for tests.
    int cachedLayouts() const { return int(m_layouts.size()); }

    // The text format under which one engine is registered with QwtText,
    // registered on the first call: a QwtText made with it draws through
    // the cache, every other rich text as Qwt does.
    static QwtText::TextFormat format();

private:
    struct Layout
    {
        QString text;
        int flags;
        QFont font;
        double width;
        std::unique_ptr<QTextDocument> document;
    };

    QTextDocument *layout(const QString &text, int flags, const QFont &font, double width) const;

    mutable std::list<Layout> m_layouts;
};

} // namespace OcHelper
