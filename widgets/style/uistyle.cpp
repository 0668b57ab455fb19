/*
 * Keeps the one style record in a function-local static, so it is complete whenever it is first
 * asked for.
 */
#include "uistyle.h"

UiStyle &UiStyle::instance()
{
    static UiStyle style;
    return style;
}

UiStyle::UiStyle()
    : gridPen(QBrush(QColor(30, 30, 30)), 1, Qt::SolidLine)
    , sumPen(QBrush(Qt::white, Qt::SolidPattern), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
    , bandPen(QColor::fromHsv(232, 163, 200), 1)
    , bandBrush(QColor::fromHsv(232, 163, 200, 50), Qt::SolidPattern)
{
}
