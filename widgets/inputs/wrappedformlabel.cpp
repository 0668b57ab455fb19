/*
 * After each resize, fits the minimum height to the wrapped text at the new width, skipping an
 * unchanged height.
 */
#include "wrappedformlabel.h"

WrappedFormLabel::WrappedFormLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    setWordWrap(true);
}

void WrappedFormLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    const int needed = heightForWidth(width());
    if (needed > 0 && needed != minimumHeight())
        setMinimumHeight(needed);
}
