#pragma once

#include "sqlsingeltontable.h"

// The project's demo device record, the one row of "demo_devices": "name"
// (text), "has_analog2", "has_aes" and "has_dante" (0 or 1). Read by column
// name through the base.
class DemoDeviceSingletonTable : public SqlSingeltonTable
{
    Q_OBJECT

public:
    explicit DemoDeviceSingletonTable(QSqlDatabase connection, QObject *parent = nullptr);
    ~DemoDeviceSingletonTable() override;

    // One update of the changed columns among the four; the flags are stored
    // as the numbers 0 and 1. False when the write failed.
    bool setDemoDevice(const QString &name, bool hasAnalog2, bool hasAes, bool hasDante);
};
