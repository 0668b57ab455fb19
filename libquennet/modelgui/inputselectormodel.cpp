/*
 * Keeps the selectable input codes as a byte array, one byte per row, and turns a row's byte into
 * a name or a number on request.
 */
#include "inputselectormodel.h"

#include "orvdevicehelpers.h"

InputSelectorModel::InputSelectorModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void InputSelectorModel::setInputs(const QByteArray &inputs)
{
    if (inputs == m_inputs)
        return;
    beginResetModel();
    // A deep copy: the caller's bytes may be raw data it reuses.
    m_inputs = QByteArray(inputs.constData(), inputs.size());
    endResetModel();
}

int InputSelectorModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_inputs.size();
}

QVariant InputSelectorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_inputs.size())
        return QVariant();
    // The cast to quint8 stops sign extension where char is signed: the byte 0xFF gives 255, not a
    // huge unsigned number.
    const uint code = quint8(m_inputs.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return Orv::userInputName(int(code));
    case Qt::UserRole:
        return code;
    default:
        return QVariant();
    }
}
