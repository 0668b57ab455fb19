#pragma once

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPen>
#include <QVector>

// The one application-wide record of the pens, brushes, colours, icons and
// sizes with which the plots, the EQ markers and the level meters draw.
// Built on first use and kept until the program ends. Widgets read it when
// they are built or painted; the start-up (setUpPlotStyle) overwrites some
// values before the first window, so a widget built earlier keeps the values
// it has read.
class UiStyle
{
public:
    static UiStyle &instance();

    UiStyle(const UiStyle &) = delete;
    UiStyle &operator=(const UiStyle &) = delete;

    // Grid of every curve plot.
    QPen gridPen;
    // Summed response of the EQ plot.
    QPen sumPen;
    // Response of the one active EQ band, and its fill.
    QPen bandPen;
    QBrush bandBrush;
    // One EQ marker per icon; entry n - 1 shows band marker n.
    QVector<QIcon> markerIcons;

    // Edge of the normal marker image, in pixels.
    int markerIconSize() const { return m_markerIconSize; }
    void setMarkerIconSize(int pixels) { m_markerIconSize = pixels; }
    // Edge of a marker widget and of its hover image, in pixels.
    int markerSize() const { return m_markerSize; }
    void setMarkerSize(int pixels) { m_markerSize = pixels; }

    // Default level colours of the level meters.
    QColor meterLowColour() const { return m_meterLowColour; }
    QColor meterMidColour() const { return m_meterMidColour; }
    QColor meterHighColour() const { return m_meterHighColour; }
    QBrush meterBackground() const { return m_meterBackground; }
    void setMeterBackground(const QBrush &brush) { m_meterBackground = brush; }

private:
    UiStyle();

    int m_markerIconSize = 14;
    int m_markerSize = 14;
    QColor m_meterLowColour{0, 200, 0};
    QColor m_meterMidColour{255, 255, 0};
    QColor m_meterHighColour{255, 0, 0};
    QBrush m_meterBackground{Qt::black, Qt::SolidPattern};
};
