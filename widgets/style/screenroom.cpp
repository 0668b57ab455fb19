/*
 * Finds the room a window has on its screen and moves the window into it, frame included. The
 * difference between a window's outer and inner geometry gives its frame margins; both the room
 * and the move are calculated from them, so the two agree about the frame.
 */
#include "screenroom.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace {

QMargins ownFrameMargins(const QWidget *window)
{
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QRect availableArea(const QWidget *window)
{
    const QScreen *screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

QMargins expectedFrameMargins(const QWidget *window)
{
    const QMargins own = ownFrameMargins(window);
    // Null margins mean that no frame is known for the window yet, or that it has none.
    if (!own.isNull())
        return own;
    // Side by side the widest: a maximised window may have lost its borders.
    QMargins expected;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        if (other == window || !other->isVisible() || other->windowType() != Qt::Window)
            continue;
        const QMargins margins = ownFrameMargins(other);
        expected = QMargins(qMax(expected.left(), margins.left()), qMax(expected.top(), margins.top()),
                            qMax(expected.right(), margins.right()), qMax(expected.bottom(), margins.bottom()));
    }
    return expected;
}

QRect availableWindowRoom(const QWidget *window)
{
    return availableArea(window).marginsRemoved(expectedFrameMargins(window));
}

bool moveIntoAvailableArea(QWidget *window)
{
    const QRect area = availableArea(window);
    // Also the way out for a window without a screen, whose area is a null rectangle.
    if (area.isEmpty())
        return false;
    // A top-level widget's position is its frame's.
    const QMargins frame = expectedFrameMargins(window);
    const QRect outer(window->pos(), window->size().grownBy(frame));
    QPoint position = outer.topLeft();
    // With an area from 0 to 1919 and an outer width of 800, x = 1500 becomes 1120. With a width
    // of 2000 the right limit is -80, and the outer qMax puts the left edge at 0.
    position.setX(qMax(area.left(), qMin(position.x(), area.right() + 1 - outer.width())));
    position.setY(qMax(area.top(), qMin(position.y(), area.bottom() + 1 - outer.height())));
    if (position == outer.topLeft())
        return false;
    window->move(position);
    return true;
}
