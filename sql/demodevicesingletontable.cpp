/*
 * Binds the generic one-row table to "demo_devices" and hands all four columns to setValues() in a
 * single call.
 */
#include "demodevicesingletontable.h"

DemoDeviceSingletonTable::DemoDeviceSingletonTable(QSqlDatabase connection, QObject *parent)
    : SqlSingeltonTable(connection, QStringLiteral("demo_devices"), parent)
{
}

DemoDeviceSingletonTable::~DemoDeviceSingletonTable() = default;

bool DemoDeviceSingletonTable::setDemoDevice(const QString &name, bool hasAnalog2, bool hasAes,
                                             bool hasDante)
{
    // uint(true) is 1 and uint(false) is 0, so setValues() is given numbers for the flags.
    return setValues({
        {QStringLiteral("name"), name},
        {QStringLiteral("has_analog2"), uint(hasAnalog2)},
        {QStringLiteral("has_aes"), uint(hasAes)},
        {QStringLiteral("has_dante"), uint(hasDante)},
    });
}
