#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The error code with which a device rejects a command: one 32-bit word whose
// low 16 bits are the device's code; 0xFFFF when there is none.
class DeviceErrorCode
{
public:
    enum Code : quint16 {
        BadRequest = 1,
        UnknownResource = 2,
        Busy = 3,
        OutOfResource = 4,
        Internal = 5,
        InconsistentBootloader = 6,
        NoErrorCode = 0xFFFF,
    };

    // No error code (0xFFFF).
    DeviceErrorCode() = default;
    explicit DeviceErrorCode(quint32 word) : m_word(word) {}
    // From the payload of a rejecting answer: its first four bytes as a
    // little-endian word when it holds more than 3 bytes, else no code.
    static DeviceErrorCode fromPayload(const QByteArray &payload);

    quint32 word() const { return m_word; }
    quint16 code() const { return quint16(m_word & 0xFFFF); }

    // "BAD_REQUEST" ... "INCONSISTENT_BOOTLOADER", "(no error code)" for
    // 0xFFFF, "UNKNOWN (n)" for any other code.
    QString toString() const;

    bool operator==(const DeviceErrorCode &other) const { return m_word == other.m_word; }
    bool operator!=(const DeviceErrorCode &other) const { return !(*this == other); }

private:
    quint32 m_word = NoErrorCode;
};
