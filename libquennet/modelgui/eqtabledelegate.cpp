#include "eqtabledelegate.h"

#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "treetableroles.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDebug>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

using namespace TreeTable;

// Q_INIT_RESOURCE declares the resource's init function in the enclosing
// scope, so it is called from outside any namespace. The pictures live in a
// static library, whose resource object the linker drops unless referenced.
static int registerTableIcons()
{
    Q_INIT_RESOURCE(tableicons);
    return 0;
}

namespace {

const char justClickedProperty[] = "justclicked";

// Decimals that show one resolution step: 0.1 gives 1, 0.05 gives 1, 1 gives 0.
int decimalsFor(double resolution)
{
    // A little slack, so that 0.001 (log10 a hair above -3) still gives 3.
    const double digits = std::floor(-std::log10(resolution) + 1e-9);
    return std::isfinite(digits) ? std::max(0, int(digits)) : 0;
}

} // namespace

EqTableDelegate::EqTableDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
    static const int registered = registerTableIcons();
    Q_UNUSED(registered)
}

QWidget *EqTableDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                       const QModelIndex &index) const
{
    const QString kind = index.data(CellKindRole).toString();
    if (kind == QLatin1String("valuelist")) {
        auto *box = new CautiousComboBox(parent);
        const QStringList texts = index.data(ValueListRole).toStringList();
        const QVariantList datas = index.data(ValueListDataRole).toList();
        for (int i = 0; i < texts.size(); ++i)
            box->addItem(texts.at(i), i < datas.size() ? datas.at(i) : QVariant());
        box->setFrame(false);
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &EqTableDelegate::forceCommit);
        return box;
    }
    if (kind == QLatin1String("scalar")) {
        auto *box = new CautiousDoubleSpinBox(parent);
        const double resolution = index.data(ResolutionRole).toDouble();
        box->setDecimals(decimalsFor(resolution));
        box->setMinimum(index.data(MinimumRole).toDouble());
        box->setMaximum(index.data(MaximumRole).toDouble());
        box->setSingleStep(resolution * 10);
        box->setSuffix(index.data(UnitSuffixRole).toString());
        return box;
    }
    if (kind != QLatin1String("button"))
        qWarning() << "No editor implemented for type" << kind << "in EqTableDelegate!";
    return nullptr;
}

void EqTableDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        // Showing the model's value is no choice of the user: nothing is committed.
        const QSignalBlocker blocker(box);
        box->setCurrentText(index.data(Qt::DisplayRole).toString());
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void EqTableDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *box = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, box->currentData(Qt::UserRole), Qt::EditRole);
        return;
    }
    if (auto *button = qobject_cast<QAbstractButton *>(editor)) {
        if (!button->property(justClickedProperty).toBool())
            return;
        button->setProperty(justClickedProperty, false);
        if (index.data(ButtonKindRole).toString() == QLatin1String("remove")) {
            model->removeRow(index.row());
            return;
        }
        if (button->isChecked() != index.data(Qt::DisplayRole).toBool())
            model->setData(index, button->isChecked(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void EqTableDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.isValid()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QBrush(background.value<QColor>()));
        painter->drawRect(option.rect);
        painter->restore();
    }
    if (index.data(CellKindRole).toString() != QLatin1String("button")) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (!m_view->indexWidget(index))
        m_view->setIndexWidget(index, createButton(index));
    auto *button = qobject_cast<QAbstractButton *>(m_view->indexWidget(index));
    if (!button)
        return;
    button->setEnabled(index.flags().testFlag(Qt::ItemIsEnabled));
    const QVariant checked = index.data(Qt::DisplayRole);
    if (checked.userType() == QMetaType::Bool) {
        // Showing the model's value is no click: nothing is committed.
        const QSignalBlocker blocker(button);
        button->setChecked(checked.toBool());
    }
}

QAbstractButton *EqTableDelegate::createButton(const QModelIndex &index) const
{
    if (index.data(ButtonKindRole).toString() == QLatin1String("remove")) {
        auto *button = new QPushButton;
        button->setIcon(QIcon(QStringLiteral(":/zev_icons/remove_icon")));
        connect(button, &QAbstractButton::clicked, this, &EqTableDelegate::forceCommit);
        return button;
    }
    auto *box = new QCheckBox;
    connect(box, &QAbstractButton::toggled, this, &EqTableDelegate::forceCommit);
    return box;
}

void EqTableDelegate::forceCommit()
{
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    editor->setProperty(justClickedProperty, true);
    emit commitData(editor);
}
