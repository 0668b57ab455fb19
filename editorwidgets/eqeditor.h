#pragma once

#include "treeitemaddress.h"

#include <QList>
#include <QPointer>
#include <QVector>
#include <QWidget>

class AbstractTreeTableModel;
class DevicePreset;
class EqGui;
class QAbstractItemModel;
class QHBoxLayout;
class QPushButton;
class QTableView;
class QVBoxLayout;
class RoomEqFilterModel;

// Edits one list of bands of one channel: the EQ bands of an input or output,
// the IIR crossover filters of an output, or the target-response bands of an
// output's crossover FIR. The host hands in the table model (a
// DeveloperEqTableModel for EQ lists, a DynamicFilterTableModel for filters);
// the editor shows it as a table with cell editors, draws the EQ bands' sum
// in a plot, adds bands, keeps the buttons' states and, for filter tables,
// the maximum-order column in line with the output's "is-special", and opens
// the dialog that copies the bands to the channel's siblings.
class EqEditor : public QWidget
{
    Q_OBJECT

public:
    explicit EqEditor(QWidget *parent = nullptr);
    ~EqEditor() override;

    // Binds the editor: the model (not owned; an AbstractTreeTableModel) is
    // shown and bound to the channel's bands in the preset (not owned, held
    // guarded); `name` goes into the button captions and the copy dialog. A
    // second call drops the earlier binding first.
    void setup(DevicePreset *preset, QAbstractItemModel *model, const QString &name,
               const TreeItemAddress &channelAddress, bool copyEnabled);

    // 0 every band (default), 1 only bands whose "is-special" is true (room
    // EQs), 2 only those whose "is-special" is false (master EQs). Other
    // numbers are kept but filter nothing.
    void setBandFilter(int mode);
    int bandFilter() const { return m_filterMode; }

    // The width of each column as a fraction of the table's viewport width,
    // applied at once and on every resize; columns beyond the list keep
    // their width.
    void setColumnWidths(const QList<double> &fractions);
    const QList<double> &columnWidths() const { return m_columnFractions; }

    DevicePreset *preset() const;
    QAbstractItemModel *model() const;
    const QString &name() const { return m_name; }
    const TreeItemAddress &channelAddress() const { return m_channelAddress; }

    QVBoxLayout *verticalLayout() const { return m_verticalLayout; }
    EqGui *eqGui() const { return m_eqGui; }
    QTableView *eqTableView() const { return m_eqTableView; }
    QHBoxLayout *horizontalLayout() const { return m_horizontalLayout; }
    QPushButton *addEqButton() const { return m_addEqButton; }
    QPushButton *copyButton() const { return m_copyButton; }

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // Appends a band (active) to the model and returns its row in the model,
    // -1 when the list is full or unbound. Under a band filter the band gets
    // the filter's "is-special", so that it lands in this editor; unfiltered
    // on an output, it takes the output's "iirs-configurable".
    int addElement();

private:
    void buildForm();
    void unbind();
    AbstractTreeTableModel *treeModel() const;
    bool isEqTable() const;
    QStringList eqTypeNames() const;
    void showRows();
    void applyColumnWidths();
    void updateButtons();
    void updateSpecialColumn();
    void onPresetValueChanged(const TreeItemAddress &address);
    void openCopyDialog();

    QVBoxLayout *m_verticalLayout;
    EqGui *m_eqGui;
    QTableView *m_eqTableView;
    QHBoxLayout *m_horizontalLayout;
    QPushButton *m_addEqButton;
    QPushButton *m_copyButton;

    QPointer<DevicePreset> m_preset;
    QPointer<QAbstractItemModel> m_model;
    // The row filter of modes 1 and 2, a Qt child of the editor; null in mode 0.
    QPointer<RoomEqFilterModel> m_proxy;
    int m_filterMode = 0;
    QString m_name;
    TreeItemAddress m_channelAddress;
    QList<double> m_columnFractions;
    bool m_isSetUp = false;
    // Dropped by the next setup.
    QVector<QMetaObject::Connection> m_connections;
};
