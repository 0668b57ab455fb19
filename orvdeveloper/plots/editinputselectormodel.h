#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class DevicePreset;
class TreeItemAddress;

// The input sources of a preset's inputs, for the input selector of the
// curve panel: one row per distinct "inputtype" of /device[0]/input[*],
// ascending. The display role names the source ("Analog 1", "Dante 3+4";
// empty for a type without a name), Qt::UserRole gives the type as int.
//
// Follows the preset: rows that went away are removed and new ones inserted
// one by one, so that a view keeps its current row while the set of types
// does not change.
class EditInputSelectorModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // `preset` is not owned and may be null or go away (the model is then
    // empty).
    EditInputSelectorModel(DevicePreset *preset, QObject *parent = nullptr);
    ~EditInputSelectorModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The input types, one per row.
    const QList<int> &types() const { return m_types; }

    // /device[0]/input[-1]/inputtype[0]: every input's "inputtype".
    static const TreeItemAddress &inputTypePattern();
    // Whether the address is an input's "inputtype" (any input index).
    static bool isInputTypeAddress(const TreeItemAddress &address);

private:
    void rebuild();
    void onValueChanged(const TreeItemAddress &address);
    void onStructureChanged(const TreeItemAddress &address);

    QPointer<DevicePreset> m_preset;
    QList<int> m_types;
};
