#include "uiscalefactor.h"

#include <QApplication>
#include <QFontInfo>
#include <QWidget>

double uiScaleFactor(const QWidget *widget)
{
    const QFont font = QApplication::font();
    double pointSize = font.pointSizeF();
    // A font given in pixels has no point size of its own (-1): take the one it resolves to.
    if (pointSize <= 0)
        pointSize = QFontInfo(font).pointSizeF();
    return widget->logicalDpiX() / 96.0 * (pointSize / 8.25);
}
