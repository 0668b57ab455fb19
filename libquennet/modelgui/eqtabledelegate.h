#pragma once

#include <QStyledItemDelegate>

class QAbstractButton;
class QAbstractItemView;

// The item delegate of the views over tree table models. It knows nothing of
// EQ bands: each cell's editor comes from the model's TreeTable roles (a
// frameless combo box for value lists, a spin box for scalars), check boxes
// and remove buttons live as persistent index widgets of the view, combo-box
// choices and button clicks are written at once, and the cell background is
// the one the model asks for.
class EqTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The view becomes the delegate's parent and the view whose index widgets
    // it manages.
    explicit EqTableDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

public slots:
    // Commits the sending editor or button at once; marks it "justclicked",
    // so that setModelData knows the click came from the user.
    void forceCommit();

protected:
    // The persistent button of a "button" cell: a remove button with the
    // ":/zev_icons/remove_icon" picture, else a check box. Owned by the caller.
    virtual QAbstractButton *createButton(const QModelIndex &index) const;

private:
    QAbstractItemView *m_view;
};
