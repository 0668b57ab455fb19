/*
 * Compares the window's frame rectangle with the available geometry of its screen and words any
 * mismatch, with both rectangles in one form.
 */
#include "windowfit.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace GuiTest {

namespace {

QString rectText(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

} // namespace

QString outsideAvailableArea(const QWidget *window)
{
    const QScreen *screen = window->screen();
    if (!screen)
        return QStringLiteral("%1 \"%2\": on no screen")
            .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
    const QRect area = screen->availableGeometry();
    const QRect frame = window->frameGeometry();
    // QRect::contains() accepts shared edges here, so a frame exactly as large as the area still
    // counts as inside.
    if (area.contains(frame))
        return QString();
    return QStringLiteral("%1 \"%2\": frame %3 outside the available %4")
        .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle(), rectText(frame),
             rectText(area));
}

} // namespace GuiTest
