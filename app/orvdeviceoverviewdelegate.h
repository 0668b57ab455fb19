#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QComboBox;
class QTableView;

// Draws and edits the cells of the device table (OrvDeviceOverviewModel) by
// the cell kind the model gives: plain text; a combo box editor for
// "valuelist" cells (preset recall, input selection); the text with a small
// busy animation at its right for "connection" cells; a button bound to the
// row's controller action for "button" cells; a gear button with the row's
// action menu for "menu" cells. Buttons and busy labels are index widgets of
// the view, made on a cell's first paint and kept; their enabled state and
// the label's visibility follow the model at every paint.
//
// An editor opens on the device's current value and sends a request only
// when the user picks another entry: losing focus, picking the entry it
// opened on, or the editor's cell becoming disabled sends nothing.
class OrvDeviceOverviewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The view is the delegate's parent; the delegate installs itself as the
    // view's item delegate.
    explicit OrvDeviceOverviewDelegate(QTableView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Closes the editor last made for the index, if it is still open,
    // without committing it.
    void closeEditorAt(const QModelIndex &index) const;

private:
    void ensureBusyLabel(const QModelIndex &index) const;
    void ensureControllerButton(const QModelIndex &index) const;
    void ensureMenuButton(const QModelIndex &index) const;

    QTableView *m_view;
    mutable QHash<QPersistentModelIndex, QPointer<QComboBox>> m_editors;
};
