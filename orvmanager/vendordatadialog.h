#pragma once

#include "basicrequest.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class Device;
class ORVDeviceConfigRepo;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// Writes a device's system vendor data (developer mode): device type id,
// serial number, vendor id and the seven hardware feature flags, all in one
// vendor data item that overwrites the device's fields, feature bits 7 to 31
// included (they are sent as 0). Ok is enabled only when the device is on
// line as the dialog opens. Made for one modal run; it closes itself when the
// request has ended.
class VendorDataDialog : public QDialog
{
    Q_OBJECT

public:
    // Neither the device nor the registry is owned.
    VendorDataDialog(Device *device, const ORVDeviceConfigRepo *registry, QWidget *parent = nullptr);
    ~VendorDataDialog() override;

    // Sends the item, also when nothing was changed; the dialog stays open
    // until the request has ended.
    void accept() override;

    // The item the form describes.
    QByteArray vendorDataItem() const;

    void onDeviceTypeIdChanged(int id);
    void onVendorIdChanged(int id);

private:
    void setupForm();
    void onSubmitFailed(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    const ORVDeviceConfigRepo *m_registry;

    QLabel *m_connLabel = nullptr;
    QSpinBox *m_deviceIdBox = nullptr;
    QLineEdit *m_deviceIdDisplay = nullptr;
    QSpinBox *m_serialNumberSpinBox = nullptr;
    QSpinBox *m_vidBox = nullptr;
    QLineEdit *m_vidDisplay = nullptr;
    QList<QCheckBox *> m_featureBoxes; // in bit order
    QDialogButtonBox *m_buttonBox = nullptr;
};
