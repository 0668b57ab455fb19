#include "placeholdertext.h"

#include <QEvent>
#include <QLineEdit>

namespace {

QColor dimmed(QColor text)
{
    text.setAlpha((text.alpha() + 1) / 2);
    return text;
}

class PlaceholderDimmer : public QObject
{
public:
    explicit PlaceholderDimmer(QLineEdit *edit) : QObject(edit), m_edit(edit) {}

    // Writes the placeholder colours only when they differ, so that the
    // palette change it causes ends here.
    void apply()
    {
        QPalette palette = m_edit->palette();
        bool changed = false;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            const QColor wanted = dimmed(palette.color(group, QPalette::Text));
            if (palette.color(group, QPalette::PlaceholderText) != wanted) {
                palette.setColor(group, QPalette::PlaceholderText, wanted);
                changed = true;
            }
        }
        if (changed)
            m_edit->setPalette(palette);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A style sheet hands over its palette while polishing, before the
        // Polish event, and again on every later change of any sheet above.
        const QEvent::Type type = event->type();
        if (watched == m_edit
            && (type == QEvent::Polish || type == QEvent::PaletteChange || type == QEvent::StyleChange))
            apply();
        return false;
    }

private:
    QLineEdit *m_edit;
};

} // namespace

void dimPlaceholderText(QLineEdit *edit)
{
    auto *dimmer = new PlaceholderDimmer(edit);
    edit->installEventFilter(dimmer);
    dimmer->apply();
}
