#pragma once

#include "treeitemaddress.h"

#include <QDialog>
#include <QPointer>

class DevicePreset;
class QDialogButtonBox;
class QLabel;
class QListView;
class QVBoxLayout;
class SiblingListModel;

// Copies the EQ bands of one channel (an input or an output) to other
// channels of the same kind in the same preset, chosen in a list of the
// siblings. The EQ filter selects the bands: 0 every "eq" item (the target's
// whole list is replaced), 1 the room bands ("is-special" true), 2 the
// master bands ("is-special" false); with 1 and 2 only the target's bands of
// that kind are replaced and its others stay in front of the copies. Nothing
// is written before OK. Made for one exec().
class CopyEqsToSiblingsDialog : public QDialog
{
    Q_OBJECT

public:
    CopyEqsToSiblingsDialog(DevicePreset *preset, const TreeItemAddress &source, int filter,
                            const QString &elementName, QWidget *parent = nullptr);
    ~CopyEqsToSiblingsDialog() override;

    // Copies into every selected sibling, then closes with OK.
    void accept() override;

    QVBoxLayout *verticalLayout() const { return m_verticalLayout; }
    QListView *listView() const { return m_listView; }
    QLabel *warningText() const { return m_warningText; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }
    SiblingListModel *siblingModel() const { return m_model; }

private:
    void buildForm();
    void copyTo(const TreeItemAddress &target);

    QVBoxLayout *m_verticalLayout;
    QListView *m_listView;
    QLabel *m_warningText;
    QDialogButtonBox *m_buttonBox;
    SiblingListModel *m_model;
    QPointer<DevicePreset> m_preset;
    TreeItemAddress m_source;
    int m_filter;
};
