/*
 * Lists the siblings of a channel, preselects those that can take its EQ bands, and on OK replaces
 * bands in each chosen one with clones of the source's. The constructor builds the widgets, then
 * the model, then the selection; accept() turns the selection into addresses and hands them to
 * copyTo() one by one. The filter number decides both which bands a target loses and which it
 * receives.
 */
#include "copyeqstosiblingsdialog.h"

#include "devicepreset.h"
#include "orvoutputorder.h"
#include "siblinglistmodel.h"
#include "treeitem.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace {

const QString eqTag = QStringLiteral("eq");
const QString isSpecialTag = QStringLiteral("is-special");
const QString iirsConfigurableTag = QStringLiteral("iirs-configurable");

} // namespace

CopyEqsToSiblingsDialog::CopyEqsToSiblingsDialog(DevicePreset *preset, const TreeItemAddress &source, int filter,
                                                 const QString &elementName, QWidget *parent)
    : QDialog(parent)
    , m_preset(preset)
    , m_source(source)
    , m_filter(filter)
{
    // Comes first because it creates the list and the label used below. The title and warning it
    // sets are general texts, replaced here by ones naming the element and the channel.
    buildForm();
    const QString channel = preset && !source.isEmpty() ? Orv::channelName(preset, source) : QString();
    setWindowTitle(tr("Copy %1 from %2 to sibling channels").arg(elementName, channel));

    m_model = new SiblingListModel(preset, source, filter, this);
    // Setting a model gives the view a new selection model, so rows can be selected only after
    // this.
    m_listView->setModel(m_model);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row, 0);
        // A target that cannot take the bands stays unselected.
        if (m_model->flags(index) & Qt::ItemIsSelectable)
            m_listView->selectionModel()->select(index, QItemSelectionModel::Select);
    }
    m_warningText->setText(
        tr("All %1s in the selected channels will be overwritten. Please be careful!").arg(elementName));
}

CopyEqsToSiblingsDialog::~CopyEqsToSiblingsDialog() = default;

void CopyEqsToSiblingsDialog::buildForm()
{
    setObjectName(QStringLiteral("CopyEqsToSiblingsDialog"));
    resize(319, 303);
    setWindowTitle(tr("Copy EQs to sibling channels"));

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Holds the dialog at the layout's size hint, so the user cannot resize it.
    m_verticalLayout->setSizeConstraint(QLayout::SetFixedSize);

    m_listView = new QListView(this);
    m_listView->setObjectName(QStringLiteral("listView"));
    // A click toggles one row and leaves the others, so the preselection survives until the user
    // changes it row by row.
    m_listView->setSelectionMode(QAbstractItemView::MultiSelection);
    m_verticalLayout->addWidget(m_listView);

    m_warningText = new QLabel(tr("EQs in the selected Channels will be overwritten!"), this);
    m_warningText->setObjectName(QStringLiteral("warningText"));
    m_verticalLayout->addWidget(m_warningText);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_verticalLayout->addWidget(m_buttonBox);

    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &CopyEqsToSiblingsDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &CopyEqsToSiblingsDialog::reject);
}

void CopyEqsToSiblingsDialog::accept()
{
    // The targets first: each copy changes the preset under the selection.
    QList<TreeItemAddress> targets;
    const QModelIndexList selected = m_listView->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        // Checked again here: a selection made around the list's flags must
        // not push a target past its description's limit.
        if (m_model->hasEnoughFreeEqs(index.row()))
            targets.append(m_source.withLastIndex(index.data(SiblingListModel::SiblingIndexRole).toInt()));
    }
    for (const TreeItemAddress &target : qAsConst(targets))
        copyTo(target);
    QDialog::accept();
}

void CopyEqsToSiblingsDialog::copyTo(const TreeItemAddress &target)
{
    // The preset is held guarded and may be gone, or either channel may have left it. Such a
    // target is skipped and the dialog still closes with OK.
    if (!m_preset || !m_preset->hasItem(target) || !m_preset->hasItem(m_source))
        return;
    TreeItem *targetItem = m_preset->item(target);
    const QList<TreeItem *> bands = m_preset->findItems({m_source + TreeItemAddress{eqTag, -1}});

    // Example for filter 1: a target with bands room, master, room and a source with two room
    // bands ends as master, room, room.
    if (m_filter == 1 || m_filter == 2) {
        const bool flag = m_filter == 1;
        // The list is a copy of the pointers, so removing children does not disturb the loop.
        const QList<TreeItem *> replaced = targetItem->children(eqTag);
        for (TreeItem *band : replaced) {
            if (band->childValue(isSpecialTag).toBool() == flag)
                targetItem->removeChild(band);
        }
        for (const TreeItem *band : bands) {
            if (band->childValue(isSpecialTag).toBool() == flag)
                targetItem->appendChild(band->clone());
        }
        // Leaves before the rewrite of the setting below, so the copies keep the "is-special"
        // value they were chosen by.
        return;
    }

    // Emptying the list first makes the clones the whole list, in the source's order: three old
    // bands and five source bands leave five.
    targetItem->setChildCount(eqTag, 0);
    for (const TreeItem *band : bands)
        targetItem->appendChild(band->clone());
    // Writing the target's own setting again lets the preset's rule give the
    // copied bands the target's "is-special".
    if (targetItem->hasChild(iirsConfigurableTag)) {
        const TreeItemAddress configurable = target + TreeItemAddress{iirsConfigurableTag};
        m_preset->setValue(configurable, m_preset->value(configurable));
    }
}
