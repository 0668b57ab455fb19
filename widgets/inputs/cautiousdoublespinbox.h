#pragma once

#include <QDoubleSpinBox>

// A double spin box that takes the mouse wheel only while it has the keyboard
// focus, so that scrolling a long form over it scrolls the form. Tab and
// click give it the focus, the wheel does not.
class CautiousDoubleSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    explicit CautiousDoubleSpinBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
