#pragma once

#include <QDialog>

class DemoDeviceSingletonTable;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

// "Demo Device": edits the demo device record of the open project (name and
// its optional inputs). The record reaches the demo devices only through a
// device-definition export that becomes a demo project file.
class DemoDeviceEditorDialog : public QDialog
{
    Q_OBJECT

public:
    // The table is not owned and must outlive the dialog.
    explicit DemoDeviceEditorDialog(DemoDeviceSingletonTable *table, QWidget *parent = nullptr);

    // Reads the stored record into the form, then opens window-modally.
    void open() override;
    // Writes the form in one update, then closes as accepted.
    void accept() override;

    QLineEdit *nameEdit() const { return m_nameEdit; }
    QCheckBox *analog2CheckBox() const { return m_analog2CheckBox; }
    QCheckBox *aesCheckBox() const { return m_aESCheckBox; }
    QCheckBox *danteCheckBox() const { return m_danteCheckBox; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

private:
    void setupForm();

    DemoDeviceSingletonTable *m_table;
    QLineEdit *m_nameEdit = nullptr;
    QCheckBox *m_analog2CheckBox = nullptr;
    QCheckBox *m_aESCheckBox = nullptr;
    QCheckBox *m_danteCheckBox = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
