/*
 * Shows one device's identity in a form and sends back what the user changes. The constructor
 * builds the widgets, fills them from the device and only then connects the change signals, so the
 * upload button appears on the first edit. accept() compares the form with the device's record and
 * sends up to two requests in sequence: type id and flags first, then the record with the new
 * name, started by the first request's finished signal. Either request's failure ends in
 * showSubmitFailure(), which closes the dialog as rejected.
 */
#include "deviceinfodialog.h"

#include "device.h"
#include "identityitems.h"
#include "lineedittextwidth.h"
#include "numberspinbox.h"
#include "orvdeviceconfigrepo.h"
#include "orvdevicehelpers.h"
#include "placeholdertext.h"
#include "plaintextprompt.h"
#include "submitdevicedatarequest.h"
#include "vendorname.h"
#include "zevexception.h"

#include <QCheckBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What setName would store as Latin-1 unchanged: anything beyond it would
// reach the device as '?'.
bool isLatin1(const QString &text)
{
    // Example: "ü" (U+00FC) passes, "€" (U+20AC) does not. An empty text passes too, so accept()
    // tests for emptiness separately.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

// The analog entry is there in either case, so the text is never empty. Example: with Analog2 and
// Ultimo set it reads "2 Channel Analog + Dante". The strings go through DeviceInfoDialog::tr
// because a free function has no translation context of its own.
QString inputConfigurationText(const DeviceData &data)
{
    QStringList parts{data.hasHwFeature(DeviceData::Analog2) ? DeviceInfoDialog::tr("2 Channel Analog")
                                                            : DeviceInfoDialog::tr("DRC Analog")};
    if (data.hasHwFeature(DeviceData::Aes))
        parts << DeviceInfoDialog::tr("AES");
    if (data.hasHwFeature(DeviceData::Ultimo))
        parts << DeviceInfoDialog::tr("Dante");
    if (data.hasHwFeature(DeviceData::SrConverter))
        parts << DeviceInfoDialog::tr("SR Converter");
    return parts.join(QStringLiteral(" + "));
}

// The device must not be null here, as its name is read in the initializer list. That copy of the
// name lets showSubmitFailure() still name the device after it has been destroyed and m_device has
// become null.
DeviceInfoDialog::DeviceInfoDialog(Device *device, const ORVDeviceConfigRepo *registry, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_registry(registry)
    , m_deviceName(device->name())
{
    setupForm();
    fillForm();

    // Connected only after fillForm(): earlier, setting the initial values would already count as
    // edits and show the upload button.
    connect(m_deviceIdBox, qOverload<int>(&QSpinBox::valueChanged), this, &DeviceInfoDialog::onDeviceTypeIdChanged);
    connect(m_deviceIdBox, qOverload<int>(&QSpinBox::valueChanged), this, &DeviceInfoDialog::showUploadButton);
    connect(m_deviceNameLineEdit, &QLineEdit::textChanged, this, &DeviceInfoDialog::showUploadButton);
    for (QCheckBox *box : qAsConst(m_flagBoxes))
        connect(box, &QCheckBox::stateChanged, this, &DeviceInfoDialog::showUploadButton);
}

DeviceInfoDialog::~DeviceInfoDialog() = default;

// This is the box's Ok button under another text, so clicking it emits accepted() and runs
// accept().
QPushButton *DeviceInfoDialog::uploadButton() const
{
    return m_buttonBox->button(QDialogButtonBox::Ok);
}

// Creates the widgets without any device values; those come from fillForm(), which needs every
// field to exist.
void DeviceInfoDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DeviceInfoDialog"));
    setWindowTitle(tr("Device Info"));
    resize(275, 393);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // The dialog keeps to its layout's size hint: the user cannot resize it, and it follows fields
    // that grow.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setSizeConstraint(QLayout::SetFixedSize);
    verticalLayout->addLayout(formLayout);

    const auto addRow = [this, formLayout](const char *labelName, const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        label->setObjectName(QLatin1String(labelName));
        formLayout->addRow(label, field);
    };
    const auto lineEdit = [this](const char *name, bool readOnly) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(readOnly);
        return edit;
    };

    m_deviceNameLineEdit = lineEdit("deviceNameLineEdit", false);
    // The field itself enforces the upper length, so accept() has no check of its own for names
    // that are too long.
    m_deviceNameLineEdit->setMaxLength(DeviceData::maxNameLength);
    addRow("deviceNameLabel", tr("Device Name"), m_deviceNameLineEdit);
    m_vendorLineEdit = lineEdit("vendorLineEdit", true);
    addRow("vendorLabel", tr("Vendor"), m_vendorLineEdit);
    m_modelLineEdit = lineEdit("modelLineEdit", true);
    m_modelLineEdit->setPlaceholderText(tr("not set"));
    dimPlaceholderText(m_modelLineEdit);
    addRow("modelLabel", tr("Model Name"), m_modelLineEdit);
    m_modelIdLineEdit = lineEdit("modelIdLineEdit", true);
    addRow("label", tr("Model Id"), m_modelIdLineEdit);

    auto *dtiLayout = new QHBoxLayout;
    dtiLayout->setObjectName(QStringLiteral("dtiLayout"));
    dtiLayout->setSpacing(0);
    dtiLayout->setContentsMargins(-1, -1, -1, 0);
    m_deviceIdBox = new NumberSpinBox(this);
    m_deviceIdBox->setObjectName(QStringLiteral("deviceIdBox"));
    // Exactly the range of quint16, so the cast in accept() loses nothing.
    m_deviceIdBox->setRange(0, 65535);
    m_deviceIdBox->setMinimumWidth(55);
    m_deviceIdBox->setStyleSheet(QStringLiteral("margin-right: 3px;"));
    dtiLayout->addWidget(m_deviceIdBox);
    m_deviceTypeLineEdit = lineEdit("deviceTypeLineEdit", true);
    dtiLayout->addWidget(m_deviceTypeLineEdit);
    // Added by hand because addRow above takes a single widget, while this row holds a layout with
    // the number and its name side by side.
    auto *deviceTypeLabel = new QLabel(tr("Device Type"), this);
    deviceTypeLabel->setObjectName(QStringLiteral("deviceTypeLabel"));
    formLayout->addRow(deviceTypeLabel, dtiLayout);

    m_firmwareVersionLineEdit = lineEdit("firmwareVersionLineEdit", true);
    addRow("firmwareVersionLabel", tr("Firmware Version"), m_firmwareVersionLineEdit);
    m_serialNoLineEdit = lineEdit("serialNoLineEdit", true);
    addRow("serialNoLabel", tr("Serial No."), m_serialNoLineEdit);
    m_inputConfigurationLineEdit = lineEdit("inputConfigurationLineEdit", true);
    addRow("inputConfigurationLabel", tr("Input Configuration"), m_inputConfigurationLineEdit);

    struct Flag
    {
        const char *label;
        const char *box;
        const char *text;
    };
    // The order is the bit order: entry n becomes m_flagBoxes[n], which fillForm() and accept()
    // treat as feature bit n. Moving an entry would make its box edit a different bit. QT_TR_NOOP
    // only marks the texts for extraction; tr() below translates them each time a dialog is made,
    // so the static table holds no fixed language.
    static const Flag flags[flagCount] = {
        {"flag0Analog2Label", "flag0Box", QT_TR_NOOP("Flag 0 (Analog 2)")},
        {"flag1AESLabel", "flag1Box", QT_TR_NOOP("Flag 1 (AES)")},
        {"flag2UltimoLabel", "flag2Box", QT_TR_NOOP("Flag 2 (Ultimo)")},
        {"flag3SRCLabel", "flag3Box", QT_TR_NOOP("Flag 3 (SRC)")},
        {"flag4IntShiftRegLabel", "flag4Box", QT_TR_NOOP("Flag 4 (IntShiftReg)")},
        {"flag5ExtShiftRegLabel", "flag5Box", QT_TR_NOOP("Flag 5 (ExtShiftReg)")},
        {"flag6ExtMCULabel", "flag6Box", QT_TR_NOOP("Flag 6 (Ext MCU)")},
    };
    for (const Flag &flag : flags) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QLatin1String(flag.box));
        addRow(flag.label, tr(flag.text), box);
        m_flagBoxes.append(box);
    }

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(m_buttonBox);
    uploadButton()->setText(tr("Upload Changes"));
    // Stays hidden until showUploadButton() reports a first edit.
    uploadButton()->hide();
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &DeviceInfoDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &DeviceInfoDialog::reject);
}

// Runs once, before the change signals are connected, so the type name is set here directly and
// not through onDeviceTypeIdChanged().
void DeviceInfoDialog::fillForm()
{
    const DeviceData data = m_device->deviceData();
    const DeviceDataExtension extension = m_device->deviceDataExtension();
    m_deviceNameLineEdit->setText(data.name());
    m_vendorLineEdit->setText(vendorName(data.vendorId()));
    m_modelLineEdit->setText(Orv::modelName(extension));
    m_modelIdLineEdit->setText(Orv::modelIdText(m_device));
    m_deviceIdBox->setValue(data.deviceTypeId());
    m_deviceTypeLineEdit->setText(m_registry->deviceTypeName(data.deviceTypeId()));
    m_firmwareVersionLineEdit->setText(data.firmwareVersion().toFirmwareString());
    m_serialNoLineEdit->setText(QString::number(data.serial()));
    m_inputConfigurationLineEdit->setText(inputConfigurationText(data));
    for (int bit = 0; bit < flagCount; ++bit)
        m_flagBoxes.at(bit)->setChecked(data.hasHwFeature(bit));
    // Long texts show their start, as they are read from the left.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setCursorPosition(0);
    // The values are read whole: their fields grow with the text at the
    // font and dpi in use (the dialog takes its size from its layout).
    for (QLineEdit *edit : {m_vendorLineEdit, m_modelLineEdit, m_modelIdLineEdit, m_deviceTypeLineEdit,
                            m_firmwareVersionLineEdit, m_serialNoLineEdit, m_inputConfigurationLineEdit})
        widenLineEditToText(edit);
}

// Keeps the name beside the number in step while the user edits the id. An id for which the
// registry returns an empty name is shown as unknown, but can still be uploaded.
void DeviceInfoDialog::onDeviceTypeIdChanged(int id)
{
    const QString name = m_registry->deviceTypeName(id);
    m_deviceTypeLineEdit->setText(name.isEmpty() ? tr("-- unknown --") : name);
}

// Works one way only: restoring the old values does not hide the button again. accept() finds out
// by comparison whether there is anything to send.
void DeviceInfoDialog::showUploadButton()
{
    uploadButton()->show();
}

void DeviceInfoDialog::accept()
{
    // The QPointer turns null when the device is destroyed while the dialog is open; then there is
    // nothing left to send to.
    if (!m_device) {
        reject();
        return;
    }
    // Asked for again here, so the comparisons below run against what the device object reports
    // now, not against the values that filled the form.
    DeviceData record = m_device->deviceData();

    const QString name = m_deviceNameLineEdit->text();
    const bool nameChanged = name != record.name();
    // Only a changed name is checked. A device whose present name would be refused can still have
    // its type id and flags changed.
    if (nameChanged) {
        if (name.isEmpty() || !isLatin1(name)) {
            askPlainText(this, QMessageBox::Warning, tr("Invalid Device Name"),
                         tr("The device name must have 1 to %1 characters, and only characters of the "
                            "Latin-1 set (Western European letters, digits and signs).")
                             .arg(DeviceData::maxNameLength));
            return;
        }
        // If setName() throws, the method returns before any request is made and the dialog stays
        // open.
        try {
            record.setName(name);
        } catch (const ZevException &failure) {
            qWarning().noquote() << failure.message();
            return;
        }
    }

    // Only the flags the dialog shows are the user's; the device's other
    // feature bits travel back unchanged.
    quint32 features = record.hwFeatures() & ~editableFeatureMask;
    // Example: with hwFeatures 0x85 and only box 1 checked, the mask 0x7F leaves 0x80 and the loop
    // adds 0x02, giving 0x82.
    for (int bit = 0; bit < flagCount; ++bit) {
        if (m_flagBoxes.at(bit)->isChecked())
            features |= 1u << bit;
    }
    const auto typeId = quint16(m_deviceIdBox->value());
    // Compared by value, so a box that was checked and unchecked again is no change. If the name
    // is unchanged as well, submitName() just closes the dialog as accepted.
    const bool identityChanged = typeId != record.deviceTypeId() || features != record.hwFeatures();

    if (identityChanged) {
        // Written into the record before the lambda below copies it, so the name request that
        // follows carries the new type id and flags and not the old ones.
        record.data().deviceTypeId = typeId;
        record.data().hwFeatures = features;
        SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(
            IdentityItems::vendorData(features, typeId, record.serial(), record.vendorId()));
        connect(request, &BasicRequest::finished, this,
                [this, record, nameChanged] { submitName(record, nameChanged); });
        connect(request, &BasicRequest::failed, this, &DeviceInfoDialog::showSubmitFailure);
        // Prevents a second submission while the request is under way. The box is not enabled
        // again, since both outcomes lead on to closing the dialog.
        m_buttonBox->setEnabled(false);
        return;
    }
    submitName(record, nameChanged);
}

// Reached directly from accept() when only the name may have changed, or from the finished signal
// of the identity request. The device may have gone in between, hence the second test of m_device.
// QDialog::accept() is called by its full name because this class's accept() would start the
// submission over again.
void DeviceInfoDialog::submitName(const DeviceData &record, bool nameChanged)
{
    if (!nameChanged || !m_device) {
        QDialog::accept();
        return;
    }
    SubmitDeviceDataRequest *request = m_device->submitDeviceData(record);
    connect(request, &BasicRequest::finished, this, [this] { QDialog::accept(); });
    connect(request, &BasicRequest::failed, this, &DeviceInfoDialog::showSubmitFailure);
    m_buttonBox->setEnabled(false);
}

// Shared by both requests. The message box comes first and the dialog closes after it, so the user
// does not return to the form.
void DeviceInfoDialog::showSubmitFailure(BasicRequest::FailureReason reason)
{
    const QString text = reason == BasicRequest::TimedOut
        ? tr("I couldn't get an answer from %1 to our request for changing the Device Info.").arg(m_deviceName)
        : tr("Setting Device Info on %1 failed due to a system error.").arg(m_deviceName);
    askPlainText(this, QMessageBox::Critical, tr("Failed Setting Device Info"), text);
    QDialog::reject();
}
