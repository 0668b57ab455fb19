#pragma once

#include <QBrush>
#include <QSize>
#include <QWidget>

// A round or square lamp painted with a brush that its owner sets. The owner
// assigns the members below and calls update().
class LedIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit LedIndicator(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Edge of the round lamp, centred in the widget; also the size hint.
    QSize lampSize{24, 24};
    // Nothing is painted while the brush is empty.
    QBrush brush;
    // True: the whole contents rectangle is filled instead of a circle.
    bool square = false;

protected:
    void paintEvent(QPaintEvent *event) override;
};
