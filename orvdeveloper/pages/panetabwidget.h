#pragma once

#include <QTabWidget>

// A tab widget whose size hints make room for the pane that a style sheet
// draws around its pages. Qt lays the pages out inside the sheet's pane
// border and padding (the program's sheet: 6 pixels on each side) but sizes
// the widget as the base style would (a 2-pixel frame), so a layout that
// gives the widget its hint squeezes the current page by the difference; a
// page of fixed height (the Crossover page's target plot, alone on its input
// tab) is then cut at its bottom edge. The hints here are at least the
// largest page's hint plus what the style takes around the pages (tab bar,
// pane border and padding), as the widget's own layout takes it.
class PaneTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit PaneTabWidget(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    // The largest hint of the pages with a shown tab, plus the room the
    // style leaves around them.
    QSize aroundPages(QSize (QWidget::*hint)() const) const;
};
