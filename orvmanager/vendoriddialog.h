#pragma once

#include "basicrequest.h"

#include <QDialog>
#include <QPointer>

class Device;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Assigns a device to another vendor: sends a vendor data item that keeps the
// device's type id, serial number and whole feature word and carries the
// chosen vendor id. Ok follows the device's on-line state and the choice
// while the dialog is open. Made for one modal run; it closes itself when the
// request has ended.
class VendorIdDialog : public QDialog
{
    Q_OBJECT

public:
    // The vendors the list offers, in this order.
    static const QList<quint8> &selectableVendors();

    // The device is not owned.
    explicit VendorIdDialog(Device *device, QWidget *parent = nullptr);
    ~VendorIdDialog() override;

    // Sends the item; the dialog stays open until the request has ended.
    void accept() override;

    // Enabled exactly when the device is on line and a vendor other than the
    // device's current one is chosen.
    void updateOkButton();

private:
    void setupForm();
    void onSubmitFailed(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    QString m_deviceName;

    QLabel *m_headerLabel = nullptr;
    QLineEdit *m_currentVendorDisplay = nullptr;
    QComboBox *m_vendorSelector = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
