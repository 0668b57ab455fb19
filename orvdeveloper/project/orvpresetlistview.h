#pragma once

#include <QListView>
#include <QPersistentModelIndex>

#include <memory>

class QMenu;

// The list of the project's presets on the project page. Its context menu
// moves a preset up or down or deletes it; these wishes leave as signals for
// the page to carry out, the view never changes the model itself. A change
// of the current preset is reported only when there is one.
//
// When the current row is removed, the row after it (else the one before)
// becomes current, unless a row to go back to was given for it
// (setReturnRow()): a new preset's row that Escape takes back returns the
// selection to the preset selected before, without passing through another.
class OrvPresetListView : public QListView
{
    Q_OBJECT

public:
    explicit OrvPresetListView(QWidget *parent = nullptr);

    // Makes (row, 1) the current index; -1 clears the selection.
    void selectRow(int row);
    // The row that becomes current, instead of a neighbour, when the current
    // row is removed while it is still current; -1 (or a row that is gone
    // by then, or removed with it) leaves the neighbour. It follows moved
    // rows and is forgotten once the current row changes or the model is
    // reset.
    void setReturnRow(int row);
    // The context menu of the row of the index, its actions wired to the
    // signals; null for an invalid index. The event handler runs it modally.
    std::unique_ptr<QMenu> contextMenuFor(const QModelIndex &index);

signals:
    void sigCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void deleteRequested(int row);
    void presetSwapRequested(int rowA, int rowB);

protected slots:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    // Makes the return row current before the base view would make a
    // neighbour of the removed current row current.
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Only the left button selects, so that a right click opens the menu
    // without changing the current preset.
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPersistentModelIndex m_returnIndex;
};
