/*
 * Edits the name and the three options of the demo device in a small dialog of fixed size. open()
 * copies the values from the table into the fields, and accept() hands them back in one call;
 * between the two, edits live in the widgets alone, so Cancel leaves the table as it was. The form
 * itself is built once, in the constructor. The table is used through a plain pointer and has to
 * outlive the dialog.
 */
#include "demodeviceeditordialog.h"

#include "demodevicesingletontable.h"
#include "lineedittextwidth.h"
#include "placeholdertext.h"
#include "storabletextvalidator.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

DemoDeviceEditorDialog::DemoDeviceEditorDialog(DemoDeviceSingletonTable *table, QWidget *parent)
    : QDialog(parent)
    , m_table(table)
{
    setupForm();
}

namespace {
const QSize designedSize(218, 150);
} // namespace

void DemoDeviceEditorDialog::setupForm()
{
    setObjectName(QStringLiteral("DemoDeviceEditorDialog"));
    setWindowTitle(tr("Demo Device"));
    resize(designedSize);
    setFixedSize(designedSize);

    auto *vertical = new QVBoxLayout(this);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));

    auto addRow = [this, form](const char *labelName, const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(labelName));
        form->addRow(label, field);
    };
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setMaxLength(31);
    m_nameEdit->setValidator(new StorableTextValidator(m_nameEdit));
    m_nameEdit->setPlaceholderText(tr("Enter name here"));
    dimPlaceholderText(m_nameEdit);
    addRow("label", tr("Device Name"), m_nameEdit);
    m_analog2CheckBox = new QCheckBox(this);
    m_analog2CheckBox->setObjectName(QStringLiteral("analog2CheckBox"));
    addRow("analog2Label", tr("Analog 2"), m_analog2CheckBox);
    m_aESCheckBox = new QCheckBox(this);
    m_aESCheckBox->setObjectName(QStringLiteral("aESCheckBox"));
    addRow("aESLabel", tr("AES"), m_aESCheckBox);
    m_danteCheckBox = new QCheckBox(this);
    m_danteCheckBox->setObjectName(QStringLiteral("danteCheckBox"));
    addRow("danteLabel", tr("Dante"), m_danteCheckBox);
    vertical->addLayout(form);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    // accept() is virtual, so OK runs the override below, which stores the fields before the
    // dialog closes.
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &DemoDeviceEditorDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &DemoDeviceEditorDialog::reject);
    vertical->addWidget(m_buttonBox);
}

// Loads the fields anew at each call, which also clears away edits left by an earlier Cancel.
// Showing the dialog through show() or exec() would bypass this and leave the fields as they were.
void DemoDeviceEditorDialog::open()
{
    m_danteCheckBox->setChecked(m_table->get(QStringLiteral("has_dante")).toBool());
    m_aESCheckBox->setChecked(m_table->get(QStringLiteral("has_aes")).toBool());
    m_analog2CheckBox->setChecked(m_table->get(QStringLiteral("has_analog2")).toBool());
    m_nameEdit->setText(m_table->get(QStringLiteral("name")).toString());
    // The designed size suits one font at one dpi: where the form needs
    // more at those in use (and the parent's style sheet), it gets more.
    ensurePolished();
    // Comes after setText(), since the width is meant to suit the name just loaded, and before the
    // size hint is read below, so that the hint can take the wider field into account.
    widenLineEditToText(m_nameEdit);
    // Takes the larger value in each direction: a hint of 240 by 140 gives 240 by 150. Starting
    // from the designed size and not the current one lets the dialog shrink again when a later
    // name needs less room.
    setFixedSize(designedSize.expandedTo(minimumSizeHint()));
    QDialog::open();
}

void DemoDeviceEditorDialog::accept()
{
    // Stored before the base class closes the dialog and emits accepted(), so whoever reacts to
    // that signal comes after the table was given the new values.
    m_table->setDemoDevice(m_nameEdit->text(), m_analog2CheckBox->isChecked(), m_aESCheckBox->isChecked(),
                           m_danteCheckBox->isChecked());
    QDialog::accept();
}
