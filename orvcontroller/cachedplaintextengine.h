#pragma once

#include <qwt_text.h>
#include <qwt_text_engine.h>

#include <QFont>

namespace OcHelper {

// Qwt's plain-text engine with the margins of the last font kept. Scale
// labels carry Qwt's minimum layout, so every label Qwt measures or draws
// asks for its margins, and Qwt looks the font's ascent up by QFont::key()
// (the font written out as a string) each time; the margins depend on the
// font alone, so one remembered font answers a whole scale. Sizes and
// pixels are those of QwtPlainTextEngine. GUI thread only.
class CachedPlainTextEngine : public QwtPlainTextEngine
{
public:
    void textMargins(const QFont &font, const QString &text, double &left, double &right, double &top,
                     double &bottom) const override;

    // The text format under which one engine is registered with QwtText,
    // registered on the first call.
    static QwtText::TextFormat format();

private:
    mutable bool m_valid = false;
    mutable QFont m_font;
    mutable double m_margins[4] = {};
};

} // namespace OcHelper
