#pragma once

#include "eqtablemodel.h"
#include "treeitemaddress.h"

#include <QVector>

class DevicePreset;
class QAction;

// The EQ bands of one controller channel (an input or output of a user
// preset) with two additions to the shared band table: a sixth column of
// reset buttons, each restoring its band from the base preset the device
// holds, and a limit on the bands an input may edit while it is stereo
// linked: two linked inputs edit only as many bands as the smaller of them
// has, because the device applies the same EQs to both. Band rows beyond the
// limit are shown disabled.
class OcEqTableModel : public EqTableModel
{
    Q_OBJECT

public:
    static constexpr int ResetColumn = ColumnCount;
    static constexpr int maxBands = 20;

    OcEqTableModel(DevicePreset *preset, const TreeItemAddress &channelAddress, QObject *parent = nullptr);
    ~OcEqTableModel() override;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    int editableRowCount() const { return m_editableRows; }
    QAction *resetAction(int row) const { return m_resetActions.value(row); }

public slots:
    // Copies the matching EQ of the base preset into band `row`. Without a
    // base preset (before the first synchronisation) nothing changes.
    void resetEq(int row);
    // Recomputes the bands an input may edit from its stereo links; output
    // models keep all of them.
    void updateEditableRows();

protected:
    QString headerTitle(int column) const override;

private:
    bool isInput() const;

    DevicePreset *m_preset;
    TreeItemAddress m_channelAddress;
    QVector<QAction *> m_resetActions;
    int m_editableRows = maxBands;
};
