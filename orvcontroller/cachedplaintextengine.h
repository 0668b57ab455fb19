#pragma once

#include <qwt_text.h>
#include <qwt_text_engine.h>

#include <QFont>
#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class QPainter;
class QTextLayout;

namespace OcHelper {

// Qwt's plain-text engine with the margins of the last font and the laid-out
// labels kept. Scale labels carry Qwt's minimum layout, so every label Qwt
// measures or draws asks for its margins, and Qwt looks the font's ascent up
// by QFont::key() (the font written out as a string) each time; the margins
// depend on the font alone, so one remembered font answers a whole scale.
// Drawing, Qwt hands each label to QPainter::drawText, which shapes the text
// anew on every paint (a strip's scales hold some two hundred labels); a
// one-line label is shaped once per text, flags, font, resolution and
// direction and its line drawn where QPainter::drawText draws it, through
// the same QTextLine::draw, so the pixels are those of QwtPlainTextEngine.
// Texts drawText treats specially (line breaks, tabs, mnemonics, length
// variants, spaces at an end), decorated fonts and other resolutions than
// the screen's go Qwt's way. At most 256 layouts are kept; then they are
// dropped and made again. GUI thread only.
class CachedPlainTextEngine : public QwtPlainTextEngine
{
public:
    CachedPlainTextEngine();
    ~CachedPlainTextEngine() override;

    void textMargins(const QFont &font, const QString &text, double &left, double &right, double &top,
                     double &bottom) const override;
    void draw(QPainter *painter, const QRectF &rect, int flags, const QString &text) const override;

    // Layouts held now; for tests.
    int cachedLayouts() const { return m_layoutCount; }

    // The text format under which one engine is registered with QwtText,
    // registered on the first call.
    static QwtText::TextFormat format();

    static constexpr int maxLayouts = 256;

private:
    struct Layout;

    const Layout *layout(const QString &text, const QFont &font, int dpi, Qt::LayoutDirection direction) const;

    mutable bool m_valid = false;
    mutable QFont m_font;
    mutable double m_margins[4] = {};
    // Per text, its layouts in the fonts, resolutions and directions drawn.
    struct TextHash
    {
        std::size_t operator()(const QString &text) const { return qHash(text); }
    };
    mutable std::unordered_map<QString, std::vector<std::unique_ptr<Layout>>, TextHash> m_layouts;
    mutable int m_layoutCount = 0;
};

// Whether Qwt draws text on this painter as on the screen: a font sized in
// pixels, or a device at the screen's logical resolution. Qwt scales other
// fonts in points through its own steps (a printer, an image with its own
// dots per metre), which the cached engines leave to Qwt. As Qwt, it takes
// the screen's resolution once, on the first call, and keeps it.
bool drawsAtScreenResolution(const QPainter *painter);

} // namespace OcHelper
