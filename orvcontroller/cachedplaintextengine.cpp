#include "cachedplaintextengine.h"

namespace OcHelper {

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

QwtText::TextFormat CachedPlainTextEngine::format()
{
    // QwtText owns the engine from here on.
    static const QwtText::TextFormat registered = [] {
        const auto format = static_cast<QwtText::TextFormat>(QwtText::OtherFormat + 62);
        QwtText::setTextEngine(format, new CachedPlainTextEngine);
        return format;
    }();
    return registered;
}

} // namespace OcHelper
