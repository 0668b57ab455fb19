#pragma once

#include <QByteArray>

// The envelope in which preset texts are stored enciphered:
//   bytes 0-3   plain length, uint32 little-endian (informative only)
//   bytes 4-5   CRC-16/T10-DIF of the plain text, little-endian
//   bytes 6-15  zero
//   bytes 16-   AES-128-CBC (FIPS 197) of the PKCS#7-padded plain text,
//               key = MD5 of the key text, initialisation vector zero.
// The envelope of n plain bytes is 16 * floor(n / 16) + 32 bytes long.
class AesCrypt
{
public:
    static constexpr int headerSize = 16;

    // The envelope of `plain`, enciphered with the key derived from `keyText`.
    // Enciphering is deterministic: the same text gives the same envelope.
    static QByteArray encrypt(const QByteArray &plain, const QByteArray &keyText);

    // The plain text of `envelope`; an empty array when the envelope is damaged
    // or `keyText` is not the one it was enciphered with (a warning is logged
    // when the CRC does not match).
    static QByteArray decrypt(const QByteArray &envelope, const QByteArray &keyText);

    // CRC-16 with polynomial 0x8BB7, initial value 0, no reflection, no final
    // XOR (CRC-16/T10-DIF); 0 for no bytes.
    static quint16 crc16(const QByteArray &data);
};
