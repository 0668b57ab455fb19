/*
 * Lists filter slopes as fixed texts and works out in flags() which of them can be chosen. The
 * labels are built once, while the characteristics are read from the preset at each flags() call,
 * so no enabled state is stored here.
 */
#include "filterordermodel.h"

#include "devicepreset.h"
#include "orvpresethelpers.h"

namespace {

// Positions in the descriptions' "characteristic" value list
// ("Critical", "Bessel", "Butterworth", "Linkwitz-Riley").
constexpr int besselCharacteristic = 1;
constexpr int linkwitzRileyCharacteristic = 3;
constexpr int highestBesselOrder = 10;

} // namespace

FilterOrderModel::FilterOrderModel(DevicePreset *preset,
                                   const QList<TreeItemAddress> &characteristicAddresses,
                                   QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
    , m_characteristicAddresses(characteristicAddresses)
{
    // Each order adds 6 dB/Oct: row 0 gives 6, row 15 gives 96.
    for (int row = 0; row < OrderCount; ++row)
        m_labels.append(tr("%1 dB/Oct").arg(6 * (row + 1)));
}

int FilterOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : OrderCount;
}

QVariant FilterOrderModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= OrderCount)
        return QVariant();
    return m_labels.at(index.row());
}

Qt::ItemFlags FilterOrderModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (!index.isValid())
        return flags;
    const int order = index.row() + 1;
    // One matching characteristic is enough to disable a row. Row 10 is order 11 (66 dB/Oct),
    // which both rules refuse; row 9 is order 10, even and not above the Bessel limit, so it stays
    // enabled.
    if ((order % 2 == 1 && anyCharacteristicIs(linkwitzRileyCharacteristic))
        || (order > highestBesselOrder && anyCharacteristicIs(besselCharacteristic)))
        flags &= ~Qt::ItemIsEnabled;
    return flags;
}

bool FilterOrderModel::anyCharacteristicIs(int characteristic) const
{
    if (!m_preset)
        return false;
    return Orv::anyValueMatches(m_preset, m_characteristicAddresses, [characteristic](const QVariant &value) {
        return value.toInt() == characteristic;
    });
}
