#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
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
    // The model's size is a minimum: a cell whose text needs more at the
    // font, dpi and style in use gets what it needs to show it whole.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // Closes the editor last made for the index, if it is still open,
    // without committing it.
    void closeEditorAt(const QModelIndex &index) const;

    // Everything the style draws a text cell from.
    struct CellKey
    {
        QString text;
        QFont font;
        QSize size;
        int state = 0;
        int features = 0;
        int alignment = 0;
        int elideMode = 0;
        int position = 0;
        QRgb textColour = 0;
        QRgb highlightedTextColour = 0;
        QRgb background = 0;
        int backgroundStyle = 0;
        qint64 icon = 0;
        qreal pixelRatio = 1.0;

        bool operator==(const CellKey &other) const;
    };

private:
    // Draws the cell as the style does, from a picture of it kept while its
    // look stays the same: laying out and shaping the texts of every cell on
    // each paint costs more than the rest of the table.
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void ensureBusyLabel(const QModelIndex &index) const;
    void ensureControllerButton(const QModelIndex &index) const;
    void ensureMenuButton(const QModelIndex &index) const;

    QTableView *m_view;
    mutable QHash<QPersistentModelIndex, QPointer<QComboBox>> m_editors;
    mutable QCache<CellKey, QPixmap> m_cellPictures;
};

uint qHash(const OrvDeviceOverviewDelegate::CellKey &key, uint seed = 0);
