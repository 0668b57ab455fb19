#pragma once

#include "eqgui.h"
#include "treeitemaddress.h"

#include <QPointer>

class DevicePreset;
class QTableView;

// The EQ plot of a controller tab. Beside the shared plot it follows the
// band table: entering a band's column highlights its marker, leaving the
// table clears it. On an output tab it draws the bands on top of the
// output's active crossover filters, since those shape what the output
// plays as much as the bands do.
class OcEqGui : public EqGui
{
    Q_OBJECT

public:
    explicit OcEqGui(QWidget *parent = nullptr);
    ~OcEqGui() override;

    void setTableView(QTableView *view);
    // Takes the output's filters into every curve; a changed filter value
    // redraws. Nothing is redrawn by the call itself.
    void setPresetOutput(DevicePreset *preset, const TreeItemAddress &outputAddress);

    bool eventFilter(QObject *object, QEvent *event) override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    std::unique_ptr<ZevAlgo::Filter> createBaseFilter() const override;

private:
    QPointer<QTableView> m_tableView;
    TreeItemAddress m_outputAddress;
    QPointer<DevicePreset> m_preset;
    QMetaObject::Connection m_presetConnection;
};
