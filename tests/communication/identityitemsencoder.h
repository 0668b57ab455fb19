#pragma once

// The identity items as the independent Python encoder
// (tests/communication/data/identity_items.py) writes them from the items'
// field tables.

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QProcess>
#include <QStringList>

// One item per argument ("vendor:<features>:<type>:<serial>:<vendor>",
// "model:<model id>:<hex of the Latin-1 name>"); empty when the encoder
// failed.
inline QList<QByteArray> pythonIdentityItems(const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 QStringList{QStringLiteral(SORVANE_SOURCE_DIR "/tests/communication/data/identity_items.py")}
                     + arguments);
    if (!python.waitForFinished(20000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    QList<QByteArray> items;
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            items << QByteArray::fromHex(line);
    }
    return items;
}

inline QByteArray pythonVendorItem(quint32 features, int type, int serial, int vendor)
{
    return pythonIdentityItems({QStringLiteral("vendor:%1:%2:%3:%4").arg(features).arg(type).arg(serial).arg(vendor)})
        .value(0);
}
