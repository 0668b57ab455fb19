#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;

// Base of the translucent control panels that float over a plot: 5 pixels from
// the parent's top left corner, opacity 0.7, nearly opaque and on top of its
// siblings while the pointer is over it. Subclasses add their controls.
class PlotControl : public QWidget
{
    Q_OBJECT

public:
    explicit PlotControl(QWidget *parent = nullptr);

    static constexpr double restingOpacity = 0.7;
    static constexpr double hoveredOpacity = 0.99;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QGraphicsOpacityEffect *m_opacityEffect;
};
