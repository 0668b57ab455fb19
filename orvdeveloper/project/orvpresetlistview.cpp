/*
 * Turns clicks on a list row into requests for its owner and controls which row becomes current
 * when the current one is removed. A context menu event builds a menu for the row under the
 * pointer, and its actions emit that row's number. Each change of the current index passes through
 * currentChanged(), which drops the remembered return row, so setReturnRow() has to come after the
 * row it belongs to was selected.
 */
#include "orvpresetlistview.h"

#include "menutext.h"

#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>

#include <utility>

OrvPresetListView::OrvPresetListView(QWidget *parent)
    : QListView(parent)
{
}

void OrvPresetListView::selectRow(int row)
{
    setCurrentIndex(model() ? model()->index(row, 1) : QModelIndex());
}

void OrvPresetListView::setReturnRow(int row)
{
    m_returnIndex = model() && row >= 0 ? QPersistentModelIndex(model()->index(row, modelColumn()))
                                        : QPersistentModelIndex();
}

std::unique_ptr<QMenu> OrvPresetListView::contextMenuFor(const QModelIndex &index)
{
    if (!index.isValid() || !model())
        return nullptr;
    const int row = index.row();
    const int rows = model()->rowCount();
    // Shown in menu entries, where an & would become a shortcut.
    const QString name = menuText(index.data(Qt::DisplayRole).toString());
    // The actions keep the row numbers of this moment, so the menu should not outlive a change of
    // the row order. In a list of three, row 0 can only ask for the swap (0, 1) and row 2 only for
    // (2, 1).
    auto menu = std::make_unique<QMenu>(this);
    QAction *up = menu->addAction(QIcon(QStringLiteral("://resources/arrowup.png")),
                                  tr("Move \"%1\" up in list").arg(name));
    up->setEnabled(row > 0);
    connect(up, &QAction::triggered, this, [this, row] { emit presetSwapRequested(row, row - 1); });
    QAction *down = menu->addAction(QIcon(QStringLiteral("://resources/arrowdown.png")),
                                    tr("Move \"%1\" down in list").arg(name));
    down->setEnabled(row < rows - 1);
    connect(down, &QAction::triggered, this, [this, row] { emit presetSwapRequested(row, row + 1); });
    menu->addSeparator();
    QAction *remove = menu->addAction(QIcon(QStringLiteral(":/zev_icons/remove_icon")), tr("Delete \"%1\"").arg(name));
    // The last remaining preset cannot be deleted from here.
    remove->setEnabled(rows > 1);
    connect(remove, &QAction::triggered, this, [this, row] { emit deleteRequested(row); });
    return menu;
}

void OrvPresetListView::contextMenuEvent(QContextMenuEvent *event)
{
    const std::unique_ptr<QMenu> menu = contextMenuFor(indexAt(event->pos()));
    if (menu)
        menu->exec(event->globalPos());
}

void OrvPresetListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QListView::mousePressEvent(event);
}

void OrvPresetListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    m_returnIndex = QPersistentModelIndex();
    if (current.isValid())
        emit sigCurrentChanged(current, previous);
}

void OrvPresetListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    const QModelIndex current = currentIndex();
    // With rows 0 to 4, current row 4 and return row 1, removing row 4 makes row 1 current while
    // row 4 still exists. The return index is taken out first because setCurrentIndex() clears the
    // member through currentChanged().
    if (current.isValid() && current.parent() == parent && current.row() >= start && current.row() <= end) {
        // Forgotten either way: it was given for this row only.
        const QModelIndex back = std::exchange(m_returnIndex, QPersistentModelIndex());
        // Outside the removed rows, the base view leaves the current row as
        // it is now.
        if (back.isValid() && back.model() == model() && back.parent() == parent
            && (back.row() < start || back.row() > end))
            setCurrentIndex(back);
    }
    QListView::rowsAboutToBeRemoved(parent, start, end);
}
