#pragma once

// Whether a spin box shows its whole value text: the text as its line edit
// lays it out must end (cursor included) left of the spin buttons, which a
// style sheet may lay over the edit field's right end, and of the box's
// right edge. GUI thread; on a shown, polished box.

#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace GuiTest {

// Empty when the text shows whole, else what is cut: "delayMmBox "1718 mm"
// ends at x = 74, the buttons start at 66 (box 79 px wide)".
inline QString spinBoxTextCut(QAbstractSpinBox *box)
{
    auto *edit = box->findChild<QLineEdit *>();
    if (!edit)
        return QStringLiteral("%1 has no line edit").arg(box->objectName());
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    int visibleRight = std::min(edit->geometry().right() + 1, box->width());
    if (box->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        for (QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown})
            visibleRight = std::min(visibleRight, box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, box).left());
    }
    // QLineEdit keeps 2 pixels between its contents edge and the text, and
    // the cursor takes one more at the end.
    const int textEnd = edit->x() + edit->contentsMargins().left() + edit->textMargins().left() + 2
                        + edit->fontMetrics().horizontalAdvance(edit->text()) + 1;
    if (textEnd <= visibleRight)
        return QString();
    return QStringLiteral("%1 \"%2\" ends at x = %3, the visible field at %4 (box %5 px wide)")
        .arg(box->objectName(), edit->text())
        .arg(textEnd)
        .arg(visibleRight)
        .arg(box->width());
}

} // namespace GuiTest
