#pragma once

#include <QStyle>
#include <QStyleOptionSpinBox>

// A spin box (QDoubleSpinBox or a subclass) that asks its layout for the
// width that the texts of its range need and is never squeezed below it.
// Read-only unit boxes use it, so that a wide font or a long range does not
// cut their text. Size policy and range decide the width; the box calls
// updateGeometry() itself only where Qt does (callers that change the range
// of a shown box call it).
template <typename SpinBox>
class TextFittingSpinBox : public SpinBox
{
public:
    using SpinBox::SpinBox;

    QSize sizeHint() const override
    {
        QSize hint = SpinBox::sizeHint();
        // A style may let the edit field run past the frame (the program's
        // style sheet does for boxes without buttons), hiding that much text.
        QStyleOptionSpinBox option;
        this->initStyleOption(&option);
        const QRect field =
            this->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
        hint.rwidth() += qMax(0, field.right() - option.rect.right());
        return hint;
    }

    QSize minimumSizeHint() const override { return sizeHint(); }
};
