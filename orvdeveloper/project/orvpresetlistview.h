#pragma once

#include <QListView>

#include <memory>

class QMenu;

// The list of the project's presets on the project page. Its context menu
// moves a preset up or down or deletes it; these wishes leave as signals for
// the page to carry out, the view never changes the model itself. A change
// of the current preset is reported only when there is one.
class OrvPresetListView : public QListView
{
    Q_OBJECT

public:
    explicit OrvPresetListView(QWidget *parent = nullptr);

    // Makes (row, 1) the current index; -1 clears the selection.
    void selectRow(int row);
    // The context menu of the row of the index, its actions wired to the
    // signals; null for an invalid index. The event handler runs it modally.
    std::unique_ptr<QMenu> contextMenuFor(const QModelIndex &index);

signals:
    void sigCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void deleteRequested(int row);
    void presetSwapRequested(int rowA, int rowB);

protected slots:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Only the left button selects, so that a right click opens the menu
    // without changing the current preset.
    void mousePressEvent(QMouseEvent *event) override;
};
