#pragma once

// Small helpers of the editor tests: typing into a focused box as a user
// does, and the form that hosts an editor for a screenshot with the
// designer's look.

#include "guitest.h"
#include "stylecolours.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace EditorTest {

// Focuses the box, replaces its text by `text` and, unless told not to,
// presses Enter. The box's window must be active (GuiTest::showActive).
inline void typeInto(QAbstractSpinBox *box, const QString &text, bool pressEnter = true)
{
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    if (pressEnter)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
}

// The application's style sheet and the designer window's own rules (among
// them the colour of a range-violating box), as the designer shows its pages.
inline QString designerStyleSheet()
{
    return loadStyleSheet() + developerWindowStyleSheet;
}

// A form with the designer's look holding `content` in a column of the
// given width (pixels at scale factor 1, scaled by uiScaleFactor).
inline QWidget *makeHostForm(QWidget *content, int columnWidth)
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("hostForm"));
    form->setStyleSheet(designerStyleSheet());
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(content);
    layout->addStretch(1);
    form->setFixedWidth(qRound(columnWidth * uiScaleFactor(form)));
    return form;
}

} // namespace EditorTest
