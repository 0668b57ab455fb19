/*
 * Extends the shared band table with a reset button per band and a limit on the rows that accept
 * edits. The constructor prepares the reset actions and, for an input, the connections that watch
 * stereo links, then attaches the model to its channel. data() and flags() answer from the actions
 * and from m_editableRows and leave the rest to the base class. updateEditableRows() is the one
 * place that changes the limit.
 */
#include "oceqtablemodel.h"

#include "devicepreset.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "treetableroles.h"
#include "userpresetsync.h"

#include <QAction>
#include <QDebug>
#include <QLocale>

using namespace TreeTable;

namespace {

const QString inputTag = QStringLiteral("input");
const QString stereoLinkTag = QStringLiteral("stereo-link");
const QString eqTag = QStringLiteral("eq");

} // namespace

OcEqTableModel::OcEqTableModel(DevicePreset *preset, const TreeItemAddress &channelAddress, QObject *parent)
    : EqTableModel(parent), m_preset(preset), m_channelAddress(channelAddress)
{
    // One action per possible band is made up front, each bound to its row number, so data() and
    // resetAction() only look them up.
    m_resetActions.reserve(maxBands);
    for (int i = 0; i < maxBands; ++i) {
        auto *action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, i] { resetEq(i); });
        m_resetActions.append(action);
    }
    // Outputs skip these connections and keep the initial limit of maxBands.
    if (isInput()) {
        connect(preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
            if (address.containsTag(stereoLinkTag))
                updateEditableRows();
        });
        // The limit is also worked out again after a model reset, not only when a link value
        // changes.
        connect(this, &QAbstractItemModel::modelReset, this, &OcEqTableModel::updateEditableRows);
    }
    // Attached after the connections are made, so that any model reset this raises already reaches
    // updateEditableRows().
    setParentItem(preset, channelAddress);
}

OcEqTableModel::~OcEqTableModel() = default;

// The last tag of the address decides. The emptiness test comes first because an empty address
// would ask for tag -1.
bool OcEqTableModel::isInput() const
{
    return !m_channelAddress.isEmpty() && m_channelAddress.tagAt(m_channelAddress.size() - 1) == inputTag;
}

int OcEqTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ResetColumn + 1;
}

QString OcEqTableModel::headerTitle(int column) const
{
    if (column == ResetColumn)
        return tr("Reset");
    return EqTableModel::headerTitle(column);
}

QVariant OcEqTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == ResetColumn) {
        switch (role) {
        case CellKindRole:
            return QStringLiteral("button");
        case ButtonKindRole:
            return QStringLiteral("reset");
        case ValueListRole:
            // value() gives a null action for a row outside the list, where at() would assert.
            return QVariant::fromValue(m_resetActions.value(index.row()));
        default:
            break;
        }
    }
    // With the unit Hz, 950 is shown as "950 Hz" and 1250 as "1.25 kHz". At most six significant
    // digits are kept, in the default locale's format.
    if (index.column() == FrequencyColumn && role == Qt::DisplayRole) {
        const TreeItem *item = itemAt(index);
        if (item) {
            const double v = item->value().toDouble();
            const QString unit = item->description()->unit();
            const QLocale locale;
            if (v < 1000)
                return QString(locale.toString(v, 'g', 6) + QLatin1Char(' ') + unit);
            return QString(locale.toString(v / 1000, 'g', 6) + QLatin1String(" k") + unit);
        }
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    return EqTableModel::data(index, role);
}

Qt::ItemFlags OcEqTableModel::flags(const QModelIndex &index) const
{
    // Reset cells are enabled but neither selectable nor editable; they act through their button
    // alone.
    Qt::ItemFlags result = index.column() == ResetColumn ? Qt::ItemFlags(Qt::ItemIsEnabled)
                                                         : EqTableModel::flags(index);
    // Applied last, so that it takes the enabled flag from reset cells as well as from band cells.
    if (index.row() >= m_editableRows)
        result &= ~Qt::ItemIsEnabled;
    return result;
}

void OcEqTableModel::resetEq(int row)
{
    qDebug() << "Resetting EQ" << row;
    const TreeItem *band = rowItem(row);
    if (!band)
        return;
    // The preset carries a pointer to its base preset as a value in its context. A missing or
    // foreign value converts to null and ends the reset below.
    const QVariant base = m_preset->value(TreeItemAddress{QStringLiteral("context"), QStringLiteral("base-preset")});
    const DevicePreset *basePreset = base.value<DevicePreset *>();
    if (!basePreset) {
        qDebug() << "No base preset to reset EQ" << row << "from";
        return;
    }
    Orv::resetEqToBasePreset(m_preset, basePreset, m_preset->addressOf(band));
    emit dataChanged(index(row, 0), index(row, ResetColumn));
}

// With n = 3 the loop tries links 2 and 3, whose partners are inputs 2 and 4. If only link 3 is on
// and input 4 has 6 EQs, the limit drops from 20 to 6. With both links on, the smaller partner
// count wins.
void OcEqTableModel::updateEditableRows()
{
    if (!isInput())
        return;
    int limit = maxBands;
    const int n = m_channelAddress.indexAt(m_channelAddress.size() - 1);
    const TreeItemAddress device = m_channelAddress.parentAddress();
    // Link n - 1 joins input n to n - 1, link n joins it to n + 1.
    for (const int link : {n - 1, n}) {
        // The first input, n = 0, has no link below it.
        if (link < 0)
            continue;
        const TreeItemAddress linkAddress = device + TreeItemAddress{stereoLinkTag, link};
        const int partner = link == n ? n + 1 : n - 1;
        const TreeItemAddress partnerAddress = device + TreeItemAddress{inputTag, partner};
        if (m_preset->hasItem(linkAddress) && m_preset->value(linkAddress).toBool()
            && m_preset->hasItem(partnerAddress))
            limit = qMin(limit, m_preset->childCount(partnerAddress, eqTag));
    }
    if (limit == m_editableRows)
        return;
    const int old = m_editableRows;
    m_editableRows = limit;
    emit dataChanged(index(qMin(old, limit), 0), index(qMax(old, limit), ResetColumn));
}
