#pragma once

// Helpers of the signal-flow tests: mouse events sent to a scene as a view
// would send them, scene and picture renderings into images, colour checks,
// and a recorder for the component-id signals (which travel by value,
// unregistered, so QSignalSpy cannot hold them).

#include "componentid.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPicture>
#include <QtMath>
#include <QtTest>

#include <cstdlib>

namespace SignalFlow {

// Names the ids in failure messages of QCOMPARE.
inline char *toString(const ComponentId &id)
{
    return qstrdup(QByteArray("ComponentId{" + QByteArray::number(id.type) + ", " + QByteArray::number(id.index) + "}")
                       .constData());
}

} // namespace SignalFlow

namespace SceneSupport {

// A mouse move without buttons: the scene turns it into hover enter and
// leave events for the items under the point.
inline void moveMouse(QGraphicsScene *scene, const QPointF &scenePos)
{
    QGraphicsSceneMouseEvent move(QEvent::GraphicsSceneMouseMove);
    move.setScenePos(scenePos);
    move.setScreenPos(scenePos.toPoint());
    move.setButton(Qt::NoButton);
    move.setButtons(Qt::NoButton);
    QCoreApplication::sendEvent(scene, &move);
}

// A left press and release at the point.
inline void click(QGraphicsScene *scene, const QPointF &scenePos)
{
    QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
    press.setScenePos(scenePos);
    press.setScreenPos(scenePos.toPoint());
    press.setButtonDownScenePos(Qt::LeftButton, scenePos);
    press.setButton(Qt::LeftButton);
    press.setButtons(Qt::LeftButton);
    QCoreApplication::sendEvent(scene, &press);
    QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
    release.setScenePos(scenePos);
    release.setScreenPos(scenePos.toPoint());
    release.setButtonDownScenePos(Qt::LeftButton, scenePos);
    release.setButton(Qt::LeftButton);
    release.setButtons(Qt::NoButton);
    QCoreApplication::sendEvent(scene, &release);
}

// The scene's area `source` (integral corners) one to one into a
// transparent image: scene point p lands on pixel p - source.topLeft().
inline QImage renderScene(QGraphicsScene *scene, const QRect &source)
{
    QImage image(source.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    scene->render(&painter, QRectF(image.rect()), QRectF(source));
    painter.end();
    return image;
}

// The pixel that covers the scene point.
inline QColor sceneColour(const QImage &image, const QRect &source, const QPointF &scenePos)
{
    const QPointF offset = scenePos - QPointF(source.topLeft());
    return image.pixelColor(qFloor(offset.x()), qFloor(offset.y()));
}

// The picture at the origin of an image of its own size, transparent or
// filled with `background`.
inline QImage renderPicture(const QPicture &picture, const QColor &background = Qt::transparent)
{
    const QRect bounds = picture.boundingRect();
    QImage image(bounds.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.drawPicture(-bounds.topLeft(), picture);
    painter.end();
    return image;
}

// Equal within `tolerance` per channel, alpha included: gradients and
// translucent brushes round differently on different paint paths.
inline bool near(const QColor &actual, const QColor &expected, int tolerance = 3)
{
    return std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}

inline QByteArray describe(const QColor &colour)
{
    return QByteArray::number(colour.red()) + ", " + QByteArray::number(colour.green()) + ", "
        + QByteArray::number(colour.blue()) + ", alpha " + QByteArray::number(colour.alpha());
}

#define SIGNALFLOW_COMPARE_COLOUR(actual, expected)                                                       \
    QVERIFY2(SceneSupport::near((actual), (expected)),                                                    \
             QByteArray("colour " + SceneSupport::describe(actual) + ", expected "                        \
                        + SceneSupport::describe(expected))                                               \
                 .constData())

// The font height that the boxes of the scene use when it is rendered into
// an image: that of the scene's font.
inline int imageFontHeight(const QGraphicsScene *scene)
{
    QImage image(1, 1, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setFont(scene->font());
    return painter.fontMetrics().height();
}

// Records the ids a signal carries, in order.
struct IdRecorder
{
    template<typename Sender, typename Signal>
    void listen(Sender *sender, Signal signal)
    {
        QObject::connect(sender, signal, &context, [this](SignalFlow::ComponentId id) { ids.append(id); });
    }

    QObject context;
    QList<SignalFlow::ComponentId> ids;
};

} // namespace SceneSupport
