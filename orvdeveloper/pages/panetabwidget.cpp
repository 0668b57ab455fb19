#include "panetabwidget.h"

#include <QStyle>
#include <QStyleOptionTabWidgetFrame>

PaneTabWidget::PaneTabWidget(QWidget *parent)
    : QTabWidget(parent)
{
}

QSize PaneTabWidget::sizeHint() const
{
    return QTabWidget::sizeHint().expandedTo(aroundPages(&QWidget::sizeHint));
}

QSize PaneTabWidget::minimumSizeHint() const
{
    return QTabWidget::minimumSizeHint().expandedTo(aroundPages(&QWidget::minimumSizeHint));
}

QSize PaneTabWidget::aroundPages(QSize (QWidget::*hint)() const) const
{
    QSize pages(0, 0);
    for (int i = 0; i < count(); ++i) {
        if (isTabVisible(i))
            pages = pages.expandedTo((widget(i)->*hint)());
    }
    if (pages.isEmpty())
        return pages;
    // Where the layout puts the pages in a rectangle of any size: the room
    // around them does not depend on it, and a large one keeps every part
    // of the frame positive.
    QStyleOptionTabWidgetFrame option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, 4096, 4096);
    const QRect contents = style()->subElementRect(QStyle::SE_TabWidgetTabContents, &option, this);
    return pages + (option.rect.size() - contents.size());
}
