#pragma once

#include <QWidget>

// One bracket of a stereo-link group on the main tab: a line from the link
// button out to the widget's far edge, a corner of radius 5 and a line up
// that edge to the top, towards the input column it links. A right line
// (side 1) opens to the right; a left line (side 0) is its mirror image.
// Drawn in the widget's foreground colour (the style sheet's rule for
// ConnectionLine).
class ConnectionLine : public QWidget
{
    Q_OBJECT

public:
    enum Side : int {
        Left = 0,
        Right = 1,
    };

    // A left line.
    explicit ConnectionLine(QWidget *parent = nullptr);
    ~ConnectionLine() override;

    // Left (0) or Right (1); any other value draws as a right line.
    void setSide(int side);
    int side() const { return m_side; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_side = Left;
};
