/*
 * Measures a text with the line edit's own font and margins, then lets the style add its share to
 * that content width. widenLineEditToText turns the result into a minimum width, which fits the
 * text, font and style present at the call and does not follow later changes.
 */
#include "lineedittextwidth.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// QLineEdit keeps this much room on either side of its text.
constexpr int horizontalTextMargin = 2;
} // namespace

int lineEditWidthForText(QLineEdit *edit, const QString &text)
{
    edit->ensurePolished();
    const QFontMetrics metrics = edit->fontMetrics();
    const QMargins textMargins = edit->textMargins();
    const QMargins contentsMargins = edit->contentsMargins();
    // One pixel more for the cursor at the end of the text.
    const int width = metrics.horizontalAdvance(text) + 1 + 2 * horizontalTextMargin + textMargins.left()
                      + textMargins.right() + contentsMargins.left() + contentsMargins.right();
    const int height = edit->sizeHint().height();
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->contentsRect();
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    if (edit->isReadOnly())
        option.state |= QStyle::State_ReadOnly;
    option.features = QStyleOptionFrame::None;
    // Only the width is used; the height is there because the style takes a whole size.
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height), edit).width();
}

void widenLineEditToText(QLineEdit *edit)
{
    // displayText is what the field draws, so a password echo mode is measured by its mask
    // characters.
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->displayText();
    if (text.isEmpty())
        return;
    edit->setMinimumWidth(qMax(edit->minimumWidth(), lineEditWidthForText(edit, text)));
}
