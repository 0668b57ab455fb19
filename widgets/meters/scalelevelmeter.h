#pragma once

#include "levelmeter.h"

#include <QWidget>

class QwtScaleDiv;
class QwtScaleDraw;
class QwtScaleWidget;

// A LevelMeter with a Qwt scale on its left that maps values of any range
// (dB, say) onto the meter. The scale's ends line up with the bar's ends.
class ScaleLevelMeter : public QWidget
{
    Q_OBJECT

public:
    explicit ScaleLevelMeter(QWidget *parent = nullptr);

    // Values from a to b, b at full scale (the ends swap while inverted); a
    // base-10 linear scale with at most maxMajorSteps major and 5 minor
    // steps. Equal ends would map nothing: they keep the previous range.
    void setRange(double a, double b, int maxMajorSteps);
    // The value shown as an empty bar: what a channel without data shows.
    double rangeLow() const { return m_rangeLow; }
    double rangeHigh() const { return m_rangeHigh; }

    // Shows (x - range low) / (range high - range low) of the bar.
    void setLevel(double x);
    // The bar grows from the top; the range ends swap.
    void setInverted(bool inverted);
    bool isInverted() const { return m_inverted; }

    void setPeakHold(LevelMeter::PeakHoldMode mode);
    void setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid);
    void setCornerRadius(double radius);
    void setLeftSideUnrounded(bool unrounded);
    // The bar's width in pixels.
    void setWidth(int width);

    void setScaleDiv(const QwtScaleDiv &scaleDiv);
    // Takes ownership of the draw.
    void setScaleDraw(QwtScaleDraw *scaleDraw);

    LevelMeter *meter() const { return m_meter; }
    QwtScaleWidget *scale() const { return m_scale; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QwtScaleWidget *m_scale;
    LevelMeter *m_meter;
    double m_rangeLow = 0;
    double m_rangeHigh = 1;
    bool m_inverted = false;
};
