#pragma once

#include <QComboBox>

// A combo box that takes the mouse wheel (which changes the current item) only
// while it has the keyboard focus, so that scrolling a long form over it
// scrolls the form. Tab and click give it the focus, the wheel does not.
class CautiousComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CautiousComboBox(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
