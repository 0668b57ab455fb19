/*
 * Takes a vendor change from the choice to the result. The constructor builds the form, fills the
 * list and only then connects the signals that make updateOkButton() judge the choice again. Ok
 * leads to accept(), which starts the request and returns; the request's signals close the dialog
 * later, through the base class or onSubmitFailed(). m_device turns null when the device is
 * destroyed, so the steps after construction test it, while the copied name stays usable for the
 * error message.
 */
#include "vendoriddialog.h"

#include "device.h"
#include "identityitems.h"
#include "plaintextprompt.h"
#include "submitdevicedatarequest.h"
#include "vendorname.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// A vendor added here also needs a case in vendorName(), or the list shows it as a number such as
// "0x5".
const QList<quint8> &VendorIdDialog::selectableVendors()
{
    static const QList<quint8> vendors{1, 2, 3, 4};
    return vendors;
}

// The device must not be null: its name and data are read here without a test.
VendorIdDialog::VendorIdDialog(Device *device, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_deviceName(device->name())
{
    setupForm();
    // The label renders rich text, so the name is escaped; otherwise a name such as "A<B" would be
    // parsed as markup.
    m_headerLabel->setText(tr("<h2>Change Vendor Id for \"%1\":</h2>").arg(m_deviceName.toHtmlEscaped()));
    const quint8 vendorId = device->deviceData().vendorId();
    m_currentVendorDisplay->setText(vendorName(vendorId));
    for (quint8 vendor : selectableVendors())
        m_vendorSelector->addItem(vendorName(vendor), uint(vendor));
    // A current vendor outside the list, such as 255, gives index -1. That clears the first item,
    // which the combo box selected by itself while being filled, so Ok stays disabled until the
    // user chooses.
    m_vendorSelector->setCurrentIndex(m_vendorSelector->findData(uint(vendorId)));

    connect(m_vendorSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &VendorIdDialog::updateOkButton);
    connect(device, &Device::onlineStateChanged, this, &VendorIdDialog::updateOkButton);
    updateOkButton();
}

VendorIdDialog::~VendorIdDialog() = default;

void VendorIdDialog::setupForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("VendorIdDialog"));
    setWindowTitle(tr("Change Vendor Id..."));
    resize(332, 122);

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    // The dialog takes its size from the layout's size hint: a long device name widens it and the
    // user cannot resize it.
    verticalLayout->setSizeConstraint(QLayout::SetFixedSize);
    m_headerLabel = new QLabel(tr("<h2>Change VID of XYZ:</h2>"), this);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    m_headerLabel->setTextFormat(Qt::RichText);
    verticalLayout->addWidget(m_headerLabel);

    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    verticalLayout->addLayout(formLayout);
    auto *belongsLabel = new QLabel(tr("Device currently belongs to"), this);
    belongsLabel->setObjectName(QStringLiteral("deviceCurrentlyBelongsToLabel"));
    m_currentVendorDisplay = new QLineEdit(this);
    m_currentVendorDisplay->setObjectName(QStringLiteral("currentVendorDisplay"));
    m_currentVendorDisplay->setReadOnly(true);
    formLayout->addRow(belongsLabel, m_currentVendorDisplay);
    auto *assignedLabel = new QLabel(tr("Device will be assigned to"), this);
    assignedLabel->setObjectName(QStringLiteral("deviceWillBeAssignedToLabel"));
    m_vendorSelector = new QComboBox(this);
    m_vendorSelector->setObjectName(QStringLiteral("vendorSelector"));
    formLayout->addRow(assignedLabel, m_vendorSelector);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    verticalLayout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &VendorIdDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &VendorIdDialog::reject);
}

void VendorIdDialog::updateOkButton()
{
    const QVariant chosen = m_vendorSelector->currentData();
    // The null test must come first, as the later terms dereference the device. With current
    // vendor 2, choosing 2 disables Ok and choosing 3 enables it.
    const bool enabled = m_device && m_device->isOnline() && chosen.isValid()
                         && quint8(chosen.toUInt()) != m_device->deviceData().vendorId();
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

void VendorIdDialog::accept()
{
    const QVariant chosen = m_vendorSelector->currentData();
    if (!m_device || !chosen.isValid())
        return;
    const DeviceData data = m_device->deviceData();
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(
        IdentityItems::vendorData(data.constData(), quint8(chosen.toUInt())));
    // Calls the base class, since this class's accept() would send the item again. With the dialog
    // as context, the connection ends when the dialog is destroyed.
    connect(request, &BasicRequest::finished, this, [this] { QDialog::accept(); });
    connect(request, &BasicRequest::failed, this, &VendorIdDialog::onSubmitFailed);
}

void VendorIdDialog::onSubmitFailed(BasicRequest::FailureReason reason)
{
    // Both values go into one arg() call, so a "%2" inside the device name is not taken for a
    // placeholder.
    askPlainText(this, QMessageBox::Critical, tr("Error Setting Vendor ID"),
                 tr("Oops! Something went wrong while trying to assign a new vendor id to \"%1\":\n%2")
                     .arg(m_deviceName, BasicRequest::failureReasonText(reason)));
    QDialog::reject();
}
