#pragma once

#include "basicrequest.h"
#include "devicedata.h"

#include <QByteArrayList>
#include <QHostAddress>

class AbstractDeviceCommandFactory;
class DirectlyConnectedDevice;

// Reads the 68-byte identity record and the extension bytes of every
// component. Answers must all come from one device: the one with the given
// unique id, or, without one, the device that answers first.
class RetrieveDeviceDataRequest : public BasicRequest
{
    Q_OBJECT

public:
    // On the device's communicator, with its command factory and unique id.
    explicit RetrieveDeviceDataRequest(DirectlyConnectedDevice *device);
    // For a device that has no object yet; the factory is not owned and must
    // outlive the request.
    RetrieveDeviceDataRequest(const AbstractDeviceCommandFactory *factory, QObject *communicator);
    ~RetrieveDeviceDataRequest() override;

    // One record per answering component, in answer order.
    DeviceData deviceData() const { return m_deviceData; }
    // The id the answers carried.
    quint32 uniqueId() const { return m_uniqueId; }
    // The extension bytes of the index-th second-generation answer; empty
    // when the request holds none at all.
    QByteArray extension(int index) const;
    int extensionCount() const { return m_extensions.size(); }
    // The IP part of the factory's device address.
    QHostAddress hostAddress() const;

public slots:
    void send() override;

protected:
    void processResponse(const AbstractHeaderPtr &header, const QByteArray &blockData) override;

private:
    const AbstractDeviceCommandFactory *m_factory;
    DeviceData m_deviceData;
    QByteArrayList m_extensions;
    int m_expected = 0;
    int m_received = 0;
    quint32 m_uniqueId = 0;
};
