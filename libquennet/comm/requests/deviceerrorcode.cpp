/*
 * Reads the error word from a rejecting answer and gives its text form, for which only the low 16
 * bits count.
 */
#include "deviceerrorcode.h"

#include <QtEndian>

DeviceErrorCode DeviceErrorCode::fromPayload(const QByteArray &payload)
{
    if (payload.size() <= 3)
        return DeviceErrorCode();
    return DeviceErrorCode(qFromLittleEndian<quint32>(payload.constData()));
}

QString DeviceErrorCode::toString() const
{
    // For example, the payload 03 00 00 00 and the word 0x00010003 both give BUSY, while code 7
    // matches no case and gives UNKNOWN (7).
    switch (code()) {
    case BadRequest:
        return QStringLiteral("BAD_REQUEST");
    case UnknownResource:
        return QStringLiteral("UNKNOWN_RESOURCE");
    case Busy:
        return QStringLiteral("BUSY");
    case OutOfResource:
        return QStringLiteral("OUT_OF_RESOURCE");
    case Internal:
        return QStringLiteral("INTERNAL");
    case InconsistentBootloader:
        return QStringLiteral("INCONSISTENT_BOOTLOADER");
    case NoErrorCode:
        return QStringLiteral("(no error code)");
    }
    return QStringLiteral("UNKNOWN (%1)").arg(code());
}
