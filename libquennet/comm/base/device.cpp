#include "device.h"

Device::Device(QObject *parent) : QObject(parent) {}

Device::~Device() = default;

QString Device::name() const
{
    return deviceData().name();
}

quint16 Device::deviceTypeId() const
{
    return deviceData().deviceTypeId();
}
