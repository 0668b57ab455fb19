#pragma once

#include <QStyledItemDelegate>

#include <memory>

class QAbstractButton;
class QAbstractItemView;

// The item delegate of the views over tree table models. It knows nothing of
// EQ bands: each cell's editor comes from the model's TreeTable roles (a
// frameless combo box for value lists, a spin box for scalars), check boxes
// and remove buttons live as persistent index widgets of the view, combo-box
// choices and button clicks are written at once, and the cell background is
// the one the model asks for.
//
// A plain text cell (one line, no icon, no check mark, not being edited) is
// painted in two steps that give the style's own picture: the style draws
// the cell without its text, and the text is drawn from a laid-out
// QTextLayout kept per text, font and width, as the style would lay it out
// and elide it. The style lays the text out several times per paint, which
// made a table of a few dozen cells the costliest part of a page repaint.
class EqTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The view becomes the delegate's parent and the view whose index widgets
    // it manages.
    explicit EqTableDelegate(QAbstractItemView *view);
    ~EqTableDelegate() override;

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
    class CellTexts;

    // Draws a text cell as the style does; false when the cell is not plain
    // enough and the style has to draw it.
    bool paintPlainText(QPainter *painter, const QStyleOptionViewItem &option) const;

    QAbstractItemView *m_view;
    std::unique_ptr<CellTexts> m_texts;
};
