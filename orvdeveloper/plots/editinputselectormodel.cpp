/*
 * Keeps a sorted list of the distinct input types found in the preset and offers it as rows. The
 * preset's signals are filtered by address, so that only a changed input type, a changed device
 * structure or a changed preset leads to rebuild. There the wanted types are read afresh and
 * m_types is edited towards them row by row, without a model reset.
 */
#include "editinputselectormodel.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "treeitemaddress.h"

#include <algorithm>

EditInputSelectorModel::EditInputSelectorModel(DevicePreset *preset, QObject *parent)
    : QAbstractListModel(parent)
    , m_preset(preset)
{
    if (preset) {
        connect(preset, &DevicePreset::valueChanged, this, &EditInputSelectorModel::onValueChanged);
        connect(preset, &DevicePreset::structureChanged, this, &EditInputSelectorModel::onStructureChanged);
        connect(preset, &DevicePreset::presetChanged, this, &EditInputSelectorModel::rebuild);
    }
    rebuild();
}

EditInputSelectorModel::~EditInputSelectorModel() = default;

const TreeItemAddress &EditInputSelectorModel::inputTypePattern()
{
    // The index -1 stands for every input, both in the preset's values() query and in
    // isInputTypeAddress.
    static const TreeItemAddress pattern{deviceAddress(), "input", -1, "inputtype"};
    return pattern;
}

bool EditInputSelectorModel::isInputTypeAddress(const TreeItemAddress &address)
{
    const TreeItemAddress &pattern = inputTypePattern();
    if (address.size() != pattern.size())
        return false;
    for (int i = 0; i < pattern.size(); ++i) {
        const TreeItemAddress::Segment &part = pattern.segment(i);
        // A negative pattern index matches any index, so /device[0]/input[3]/inputtype[0] passes,
        // while another tag or another device index does not.
        if (address.tagAt(i) != part.tag || (part.index >= 0 && address.indexAt(i) != part.index))
            return false;
    }
    return true;
}

int EditInputSelectorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_types.size();
}

QVariant EditInputSelectorModel::data(const QModelIndex &index, int role) const
{
    // Also rejects rows out of range, which makes the at() below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const int type = m_types.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return Orv::hardwareInputNames.value(Orv::HardwareInput(type));
    case Qt::UserRole:
        return type;
    default:
        return QVariant();
    }
}

void EditInputSelectorModel::onValueChanged(const TreeItemAddress &address)
{
    if (isInputTypeAddress(address))
        rebuild();
}

void EditInputSelectorModel::onStructureChanged(const TreeItemAddress &address)
{
    // Structure changes elsewhere in the tree are ignored; only one reported at the device itself
    // leads to a new read of the inputs.
    if (address == deviceAddress())
        rebuild();
}

void EditInputSelectorModel::rebuild()
{
    QList<int> types;
    if (m_preset) {
        const QVariantList values = m_preset->values({inputTypePattern()});
        for (const QVariant &value : values)
            types.append(value.toInt());
    }
    std::sort(types.begin(), types.end());
    // std::unique drops only adjacent duplicates and so needs the sort before it: 5, 2, 5 becomes
    // 2, 5.
    types.erase(std::unique(types.begin(), types.end()), types.end());

    // Runs from the last row up, so that a removal does not shift the rows still to be visited.
    for (int row = m_types.size() - 1; row >= 0; --row) {
        if (types.contains(m_types.at(row)))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_types.removeAt(row);
        endRemoveRows();
    }
    for (int type : qAsConst(types)) {
        if (m_types.contains(type))
            continue;
        // Inserting before the first greater type keeps m_types ascending: 3 goes into 1, 4 at row
        // 1. Without a greater type the row is the end of the list.
        const auto greater = std::find_if(m_types.cbegin(), m_types.cend(), [type](int t) { return t > type; });
        const int row = int(greater - m_types.cbegin());
        beginInsertRows(QModelIndex(), row, row);
        m_types.insert(row, type);
        endInsertRows();
    }
}
