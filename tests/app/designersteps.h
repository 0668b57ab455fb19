#pragma once

// A user's steps in the designer window, for the tests of tests/app that run
// the program with a script of them (ProgramRun in sorvanerun.h): menu
// entries by their text, the project page's preset list, a rename in place
// and an edit of the shown preset. What went wrong on the way is said on
// standard error as a line "Sorvane test: ...", for the test to read.

#include "abstractconfigurationwidget.h"
#include "orvdeveloperwindow.h"
#include "orvpresetlistview.h"
#include "presetoverviewwidget.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QtTest>

#include <cstdio>

namespace DesignerSteps {

// Writes "Sorvane test: <text>" on standard error.
inline void say(const QString &text)
{
    std::fprintf(stderr, "Sorvane test: %s\n", qPrintable(text));
    std::fflush(stderr);
}

inline QAction *menuAction(QWidget *window, const QString &text)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

inline OrvPresetListView *presetListView(OrvDeveloperWindow *designer)
{
    return designer->presetOverview()->findChild<OrvPresetListView *>(QStringLiteral("presetList"));
}

inline QRect presetCell(OrvPresetListView *view, int row)
{
    return view->visualRect(view->model()->index(row, view->modelColumn()));
}

// The preset of the row renamed in the list's editor, as the user does it.
inline void renameInPlace(OrvDeveloperWindow *designer, int row, const QString &name)
{
    OrvPresetListView *view = presetListView(designer);
    // A double click as the toolkit sees one: press, release, then the
    // second press as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, presetCell(view, row).center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, presetCell(view, row).center());
    QPointer<QLineEdit> editor = view->viewport()->findChild<QLineEdit *>();
    if (!editor) {
        say(QStringLiteral("no name editor"));
        return;
    }
    editor->selectAll();
    QTest::keyClicks(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the name once the editor had the key.
    if (!QTest::qWaitFor([&editor] { return editor.isNull(); }))
        say(QStringLiteral("the name editor stays"));
}

// What a user changes in the shown preset: "User Controllable Output" of
// Out 1 on the Inputs page.
inline void editShownPreset(OrvDeveloperWindow *designer)
{
    AbstractConfigurationWidget *inputs = designer->page(OrvDeveloperWindow::InputsPage);
    designer->pageTabs()->setCurrentWidget(inputs);
    QCoreApplication::processEvents();
    if (auto *box = inputs->findChild<QCheckBox *>(QStringLiteral("userControllableBox")))
        box->click();
    else
        say(QStringLiteral("no box for user controllable outputs"));
}

} // namespace DesignerSteps
