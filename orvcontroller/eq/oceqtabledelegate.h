#pragma once

#include "eqtabledelegate.h"

// The cells of a controller band table (a transposed OcEqTableModel): band
// buttons showing each band's marker image, reset buttons, a frequency box
// and a quality box whose step follows the value, every spin box committing
// each step at once, and a frame around the highlighted band. Whatever band
// the pointer enters or an editor opens on is reported, so that the plot can
// highlight its marker.
class OcEqTableDelegate : public EqTableDelegate
{
    Q_OBJECT

public:
    explicit OcEqTableDelegate(QAbstractItemView *view);
    ~OcEqTableDelegate() override;

    bool eventFilter(QObject *object, QEvent *event) override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;

signals:
    void elementHovered(int eqId);

protected:
    QAbstractButton *createButton(const QModelIndex &index) const override;

private:
    QAbstractItemView *m_view;
};
