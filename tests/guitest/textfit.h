#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>
#include <QStringList>

class QWidget;

namespace GuiTest {

// One text that does not fit the room its widget gives it.
struct ClippedText
{
    QString widget; // class, object name (or its parent's) and, for cells and sections, the place
    QString text;
    QSize needed;
    QSize available;

    // "QLabel \"orvSystemDescLabel\": \"TBD / Summary of ...\" needs 230x64 px, has 230x40"
    // (line breaks of the text shown as " / ")
    QString toString() const;
};

// Finds the texts that a window shows cut off: walks the window and every
// visible widget in it, and measures, with the widget's own font and style
// (style sheets included), the text of every label, push button, check box,
// radio button, tool button, line edit (its text, else its placeholder),
// combo box (its current text), header section and item view cell against
// the room the widget gives it. Word-wrapped and rich-text labels need the
// height their text takes at their width. A cell that shows another widget
// (an index widget, an open editor) is left to that widget; only the cell
// under the mouse is measured as hovered, as the view draws it. A column
// whose section ends behind the right edge of its view, under the scroll
// bar, is cut. Of a Qwt scale (QwtScaleWidget) it measures the axis title in
// the room its ticks, labels and border distances leave it (wrapped counts
// as cut) and the label of each major tick: whole inside the scale widget,
// and clear of its neighbours (stacked plain labels, whose boxes Qwt cuts to
// the characters' height, a quarter line apart).
//
// The room of a widget is what its ancestors leave in sight of it, up to
// its window or the viewport of the scroll area it lies in (whose contents
// run on beyond it by design): a layout squeezed below a widget's fixed or
// minimum size lets a parent cut it. Of an axis title so cut, what counts is
// its glyphs (the lowest ink, not the line's descent). A text that gets no
// room at all (a widget squeezed to nothing, or cut away wholly) is cut;
// only hidden widgets are left out.
//
// Some cells elide on purpose (a long device name in a stretching column):
// allowElidedColumn() names them by the view's object name and the column.
// Parts of the toolkit's own widgets that elide by design (the path box and
// the file lists of an embedded file browser) are named by allowElided():
// the object name of the widget within a widget of that class.
//
// Use it on shown windows whose layout has settled (after show(), or after
// grab(), which settles it). GUI thread only.
class TextFitCheck
{
public:
    void allowElidedColumn(const QString &viewObjectName, int column);
    void allowElided(const char *ancestorClass, const QString &objectName);

    // The clipped texts of the widget and the widgets in it (those of its
    // own window: not dialogs it owns), in the order they were found.
    QList<ClippedText> clippedTexts(QWidget *widget) const;

private:
    bool mayElide(const QWidget *widget) const;

    QList<QPair<QString, int>> m_elidedColumns;
    QList<QPair<QByteArray, QString>> m_elidedWidgets;
};

} // namespace GuiTest
