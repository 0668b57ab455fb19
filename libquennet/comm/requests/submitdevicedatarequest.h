#pragma once

#include "basicrequest.h"
#include "devicedata.h"

#include <QPointer>

class Device;

// Writes a new identity record with extension bytes, or only extension
// items, through each command factory of the device. Answers are counted,
// not read.
class SubmitDeviceDataRequest : public BasicRequest
{
    Q_OBJECT

public:
    // The whole record plus the extension bytes.
    SubmitDeviceDataRequest(Device *device, const tDeviceData &record, const QByteArray &extension);
    // Extension items only.
    SubmitDeviceDataRequest(Device *device, const QByteArray &extension);
    ~SubmitDeviceDataRequest() override;

    bool itemsOnly() const { return m_itemsOnly; }
    // Null once the device has gone.
    Device *device() const { return m_device; }

public slots:
    void send() override;

protected:
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    QPointer<Device> m_device;
    tDeviceData m_record;
    QByteArray m_extension;
    bool m_itemsOnly;
    int m_expected = 0;
    int m_answered = 0;
};
