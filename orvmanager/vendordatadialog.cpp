/*
 * Shows a device's identity fields in a form and sends them back as one item. The constructor
 * builds the form, fills it from the device's data and then connects the number boxes to the name
 * displays beside them. Accepting packs the form with vendorDataItem, submits it through the
 * device and leaves the dialog open; the request's finished or failed signal closes it. Feature
 * boxes are tied to bits purely by their position in the list, for reading and writing alike.
 */
#include "vendordatadialog.h"

#include "device.h"
#include "identityitems.h"
#include "numberspinbox.h"
#include "orvdeviceconfigrepo.h"
#include "plaintextprompt.h"
#include "submitdevicedatarequest.h"
#include "vendorname.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The device must not be null here, as its name, address and data are read at once; only later may
// it disappear, which the QPointer notices.
VendorDataDialog::VendorDataDialog(Device *device, const ORVDeviceConfigRepo *registry, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_registry(registry)
{
    setupForm();
    // The two-argument arg() replaces both markers in one pass, so a "%2" inside the device's name
    // stays as it is.
    m_connLabel->setText(
        tr("Enter Vendor Data for \"%1\" (%2):").arg(device->name(), device->address().toString()));

    const DeviceData data = device->deviceData();
    // The index in the list is the bit number, so the boxes must have been appended in bit order.
    for (int bit = 0; bit < m_featureBoxes.size(); ++bit)
        m_featureBoxes.at(bit)->setChecked(data.hasHwFeature(bit));
    m_deviceIdBox->setValue(data.deviceTypeId());
    m_serialNumberSpinBox->setValue(data.serial());
    m_vidBox->setValue(data.vendorId());

    connect(m_deviceIdBox, qOverload<int>(&QSpinBox::valueChanged), this, &VendorDataDialog::onDeviceTypeIdChanged);
    connect(m_vidBox, qOverload<int>(&QSpinBox::valueChanged), this, &VendorDataDialog::onVendorIdChanged);
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(device->isOnline());
    // Called by hand because the values were set before the connections existed. Connecting
    // earlier would not be enough: setting a box to the value it already has, such as 0, emits no
    // signal.
    onDeviceTypeIdChanged(m_deviceIdBox->value());
    onVendorIdChanged(m_vidBox->value());
}

VendorDataDialog::~VendorDataDialog() = default;

void VendorDataDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VendorDataDialog"));
    setWindowTitle(tr("System Vendor Data"));
    resize(279, 277);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // Ties the dialog to its layout's size hint, so it follows its contents and the user cannot
    // resize it.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_connLabel = new QLabel(tr("Sending Vendor Data to ..."), this);
    m_connLabel->setObjectName(QStringLiteral("connLabel"));
    // The device's name is the device's, not markup.
    m_connLabel->setTextFormat(Qt::PlainText);
    verticalLayout->addWidget(m_connLabel);
    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    verticalLayout->addLayout(formLayout);

    const auto label = [this](const char *name, const QString &text) {
        auto *result = new QLabel(text, this);
        result->setObjectName(QLatin1String(name));
        return result;
    };
    // The maximum passed in must fit the field's width in the item: 65535 for the 16-bit fields
    // and 255 for the 8-bit vendor id. That is what keeps the casts in vendorDataItem lossless.
    const auto spinBox = [this](const char *name, int maximum) {
        auto *box = new NumberSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(0, maximum);
        return box;
    };

    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_deviceIdBox = spinBox("deviceIdBox", 65535);
    m_deviceIdBox->setMinimumWidth(55);
    horizontalLayout->addWidget(m_deviceIdBox);
    m_deviceIdDisplay = new QLineEdit(this);
    m_deviceIdDisplay->setObjectName(QStringLiteral("deviceIdDisplay"));
    m_deviceIdDisplay->setReadOnly(true);
    horizontalLayout->addWidget(m_deviceIdDisplay);
    formLayout->addRow(label("deviceIdLabel", tr("Device Type Id")), horizontalLayout);

    m_serialNumberSpinBox = spinBox("serialNumberSpinBox", 65535);
    formLayout->addRow(label("serialNumberLabel", tr("Serial Number")), m_serialNumberSpinBox);

    auto *horizontalLayout2 = new QHBoxLayout;
    horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_vidBox = spinBox("vidBox", 255);
    m_vidBox->setMinimumWidth(55);
    horizontalLayout2->addWidget(m_vidBox);
    m_vidDisplay = new QLineEdit(this);
    m_vidDisplay->setObjectName(QStringLiteral("vidDisplay"));
    horizontalLayout2->addWidget(m_vidDisplay);
    formLayout->addRow(label("vendorIdLabel", tr("Vendor Id")), horizontalLayout2);

    struct Feature
    {
        const char *label;
        const char *box;
        const char *text;
    };
    // The row order is the bit order, from "Analog 2" at bit 0 to "Ext MCU" at bit 6. Moving a row
    // changes which bit its box reads and sets. QT_TR_NOOP only marks the texts for translation;
    // tr() looks them up when the rows are built.
    static const Feature features[] = {
        {"analog2Label", "analog2CheckBox", QT_TR_NOOP("Analog 2")},
        {"aESLabel", "aESCheckBox", QT_TR_NOOP("AES")},
        {"ultimoLabel", "ultimoCheckBox", QT_TR_NOOP("Ultimo")},
        {"sRConverterLabel", "sRConverterCheckBox", QT_TR_NOOP("SR Converter")},
        {"intShiftRegLabel", "intShiftRegCheckBox", QT_TR_NOOP("Int Shift Reg")},
        {"extShiftRegLabel", "extShiftRegCheckBox", QT_TR_NOOP("Ext Shift Reg")},
        {"extMCULabel", "extMCUCheckBox", QT_TR_NOOP("Ext MCU")},
    };
    for (const Feature &feature : features) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QLatin1String(feature.box));
        formLayout->addRow(label(feature.label, tr(feature.text)), box);
        m_featureBoxes.append(box);
    }

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(m_buttonBox);
    // accept() is overridden, so Ok submits the data and does not close the dialog directly.
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &VendorDataDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &VendorDataDialog::reject);
}

void VendorDataDialog::onDeviceTypeIdChanged(int id)
{
    const QString name = m_registry->deviceTypeName(id);
    // An id the registry has no name for can still be entered and sent; only the display says it
    // is unknown.
    m_deviceIdDisplay->setText(name.isEmpty() ? tr("-- unknown --") : name);
}

void VendorDataDialog::onVendorIdChanged(int id)
{
    m_vidDisplay->setText(vendorName(quint8(id)));
}

QByteArray VendorDataDialog::vendorDataItem() const
{
    // Starts from 0, not from the device's present flags, so only the boxes decide. With "Analog
    // 2" (bit 0) and "Ultimo" (bit 2) checked the result is 1 | 4 = 5.
    quint32 features = 0;
    for (int bit = 0; bit < m_featureBoxes.size(); ++bit) {
        if (m_featureBoxes.at(bit)->isChecked())
            features |= 1u << bit;
    }
    return IdentityItems::vendorData(features, quint16(m_deviceIdBox->value()),
                                     quint16(m_serialNumberSpinBox->value()), quint8(m_vidBox->value()));
}

void VendorDataDialog::accept()
{
    // The QPointer turns null when the device is destroyed while the dialog is open; there is
    // nothing left to write to, so the dialog closes as cancelled.
    if (!m_device) {
        reject();
        return;
    }
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(vendorDataItem());
    // Calls the base class explicitly, because the override would submit the item again. With this
    // dialog as context, the connection ends if the dialog is destroyed first.
    connect(request, &BasicRequest::finished, this, [this] { QDialog::accept(); });
    connect(request, &BasicRequest::failed, this, &VendorDataDialog::onSubmitFailed);
}

void VendorDataDialog::onSubmitFailed(BasicRequest::FailureReason reason)
{
    // The message is shown before the dialog closes, so that it still has its parent. The caller
    // then sees a rejected dialog, the same result as after Cancel.
    askPlainText(this, QMessageBox::Critical, tr("Error Sending Vendor Data"),
                 tr("Sending vendor data failed: %1").arg(BasicRequest::failureReasonText(reason)));
    QDialog::reject();
}
