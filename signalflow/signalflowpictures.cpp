#include "signalflowpictures.h"

#include "curveplotcurve.h"
#include "stylecolours.h"

#include <qwt_scale_map.h>
#include <qwt_transform.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

const QRect previewRect(QPoint(0, 0), QSize(65, 30));

QRectF innerPreviewRect()
{
    return QRectF(previewRect).adjusted(1, 1, -1, -1);
}

QFont previewLabelFont()
{
    return QFont(QStringLiteral("Helvetica"), 11, QFont::Bold, false);
}

// WCAG 2 relative luminance of an opaque colour.
double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The label fields are translucent over a box whose lightest shade is white
// (the active box). The light label pen reads at only about 2.3:1 on the
// green field and below 4.5:1 on the red and blue ones there: the letters
// are white or dark, whichever stands out more from the field as it shows
// over white (dark on green, white on red and blue).
QColor labelTextColour(const QColor &field)
{
    const double cover = field.alphaF();
    const QColor shown = QColor::fromRgbF(cover * field.redF() + 1 - cover, cover * field.greenF() + 1 - cover,
                                          cover * field.blueF() + 1 - cover);
    const QColor light(Qt::white);
    return contrast(light, shown) >= contrast(elementTextColour, shown) ? light : elementTextColour;
}

// A label over a curve on a light translucent field: the light label pen
// reads at only about 1.6:1 there and the curve runs through the letters.
// Dark letters drawn last, outlined in the light label pen so that the
// curve stops short of them.
void drawLabelOverCurve(QPainter *painter, const QString &text, const QRectF &rect)
{
    if (text.isEmpty())
        return;
    const QFont font = previewLabelFont();
    const QFontMetricsF metrics(font, painter->device());
    const QRectF bounds = metrics.boundingRect(rect, Qt::AlignCenter, text);
    QPainterPath letters;
    letters.addText(bounds.left(), bounds.top() + metrics.ascent(), font, text);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPen halo = lightOutlinePen;
    halo.setWidthF(3);
    halo.setJoinStyle(Qt::RoundJoin);
    painter->strokePath(letters, halo);
    painter->fillPath(letters, elementTextColour);
    painter->restore();
}

} // namespace

QPicture curvePreviewPicture(const GridResult &result)
{
    QPicture picture;
    picture.setBoundingRect(previewRect);
    QPainter painter(&picture);
    painter.setPen(elementTextColour);
    painter.setBrush(elementActiveBrush);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF inner = innerPreviewRect();
    painter.drawRoundedRect(inner, 2, 2);
    drawCurvePreview(&painter, result, inner, QPen(elementTextColour));
    painter.end();
    picture.setBoundingRect(previewRect);
    return picture;
}

QPicture limiterTypePicture(int limiterType)
{
    QPicture picture;
    picture.setBoundingRect(previewRect);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    QString label;
    switch (limiterType) {
    case 0:
        painter.setBrush(previewOnBrush);
        label = QObject::tr("Simple");
        break;
    case 1:
        painter.setBrush(previewOnBrush);
        label = QObject::tr("2 Band");
        break;
    case 2:
        painter.setBrush(previewCustomBrush);
        label = QObject::tr("Custom");
        break;
    case 3:
        painter.setBrush(previewOffBrush);
        label = QObject::tr("Off");
        break;
    default:
        break;
    }
    drawPreviewLabel(&painter, label, QRectF(previewRect));
    painter.end();
    picture.setBoundingRect(previewRect);
    return picture;
}

QPicture crossoverPicture(int kind, const GridResult &result)
{
    QPicture picture;
    picture.setBoundingRect(previewRect);
    if (kind < 0 || kind > 4)
        return picture;

    QPainter painter(&picture);
    const QRectF inner = innerPreviewRect();
    if (kind == 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(previewOffBrush);
        drawPreviewLabel(&painter, QObject::tr("Off"), QRectF(previewRect));
    } else {
        painter.setPen(elementTextColour);
        QString label;
        if (kind == 4) {
            painter.setBrush(previewCustomLightBrush);
        } else {
            painter.setBrush(previewOnLightBrush);
            label = kind == 3 ? QObject::tr("IIR") : QObject::tr("FIR");
        }
        painter.drawRoundedRect(inner, 2, 2);
        QColor curveColour = elementTextColour;
        curveColour.setAlpha(110);
        drawCurvePreview(&painter, result, inner, QPen(curveColour, 2));
        drawLabelOverCurve(&painter, label, inner);
    }
    painter.end();
    picture.setBoundingRect(previewRect);
    return picture;
}

QPicture pixmapPicture(const QPixmap &pixmap)
{
    QPicture picture;
    picture.setBoundingRect(pixmap.rect());
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, pixmap);
    painter.end();
    picture.setBoundingRect(pixmap.rect());
    return picture;
}

void drawCurvePreview(QPainter *painter, const GridResult &result, const QRectF &rect, const QPen &pen)
{
    // The program's plot curve: of the points that fall into one pixel column
    // it strokes only those that shape the picture, which keeps the boxes
    // quick to repaint.
    CurvePlotCurve curve;
    curve.setPen(pen);

    QwtScaleMap xMap;
    xMap.setPaintInterval(rect.left(), rect.right());
    xMap.setTransformation(new QwtLogTransform);
    xMap.setScaleInterval(20, 20000);
    QwtScaleMap yMap;
    yMap.setPaintInterval(rect.bottom(), rect.top());
    yMap.setScaleInterval(-20, 20);

    const QVector<std::complex<double>> &response = result.first;
    const int count = std::min(response.size(), result.second.size());
    QVector<double> x(count);
    QVector<double> y(count);
    for (int i = 0; i < count; ++i) {
        x[i] = result.second.at(i);
        y[i] = 20.0 * std::log10(std::abs(response.at(i)));
    }
    curve.setSamples(x, y);
    curve.draw(painter, xMap, yMap, rect.adjusted(3, 3, -3, -3));
}

void drawPreviewLabel(QPainter *painter, const QString &text, const QRectF &rect)
{
    painter->drawRoundedRect(rect, 2, 2);
    painter->setPen(labelTextColour(painter->brush().color()));
    painter->setFont(previewLabelFont());
    painter->drawText(rect, Qt::AlignCenter, text);
}
