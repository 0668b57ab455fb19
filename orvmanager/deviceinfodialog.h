#pragma once

#include "basicrequest.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class Device;
class DeviceData;
class ORVDeviceConfigRepo;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The input hardware the feature bits describe: "2 Channel Analog" (bit 0)
// or "DRC Analog", then "AES" (bit 1), "Dante" (bit 2) and "SR Converter"
// (bit 3) where set, joined by " + ".
QString inputConfigurationText(const DeviceData &data);

// Shows the identity of one device and lets the user change its name, its
// device type id and its seven hardware feature flags. Type id and flags go
// to the device first, in a vendor data item; a changed name follows in the
// whole device data record once the item has been taken. The device's
// data are read once, when the dialog is made. Made for one modal run;
// the dialog closes itself when its requests have ended.
class DeviceInfoDialog : public QDialog
{
    Q_OBJECT

public:
    // The feature bits the dialog shows and edits; the others are the
    // device's and stay as they are.
    static constexpr int flagCount = 7;
    static constexpr quint32 editableFeatureMask = (1u << flagCount) - 1;

    // Neither the device nor the registry is owned.
    DeviceInfoDialog(Device *device, const ORVDeviceConfigRepo *registry, QWidget *parent = nullptr);
    ~DeviceInfoDialog() override;

    // Sends what the user changed; the dialog stays open until the
    // requests have ended. An empty name, or one with characters outside
    // Latin-1, is refused with a warning and nothing is sent.
    void accept() override;

    QPushButton *uploadButton() const;

private:
    void setupForm();
    void fillForm();
    void onDeviceTypeIdChanged(int id);
    void showUploadButton();
    // Sends the whole record with the new name, or closes when there is
    // none to send.
    void submitName(const DeviceData &record, bool nameChanged);
    void showSubmitFailure(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    const ORVDeviceConfigRepo *m_registry;
    QString m_deviceName;

    QLineEdit *m_deviceNameLineEdit = nullptr;
    QLineEdit *m_vendorLineEdit = nullptr;
    QLineEdit *m_modelLineEdit = nullptr;
    QLineEdit *m_modelIdLineEdit = nullptr;
    QSpinBox *m_deviceIdBox = nullptr;
    QLineEdit *m_deviceTypeLineEdit = nullptr;
    QLineEdit *m_firmwareVersionLineEdit = nullptr;
    QLineEdit *m_serialNoLineEdit = nullptr;
    QLineEdit *m_inputConfigurationLineEdit = nullptr;
    QList<QCheckBox *> m_flagBoxes;
    QDialogButtonBox *m_buttonBox = nullptr;
};
