#pragma once

#include <QLabel>

// A wrapped label in a form row. The form sizes the row by the field and by
// the label's height at the width it had when the row was laid out, so a
// label that wraps to more lines at its final width lost its lower pixels.
// Holding the height its current width needs keeps every line whole.
class WrappedFormLabel : public QLabel
{
public:
    explicit WrappedFormLabel(const QString &text = QString(), QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
