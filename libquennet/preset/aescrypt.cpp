#include "aescrypt.h"

#include <QCryptographicHash>
#include <QtDebug>
#include <QtEndian>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace {

// OpenSSL loads its configuration on first use, and the state that loading
// keeps in the thread that happens to come first is left unreferenced when that
// thread ends (the sanitizer build reports it at exit). Presets are deciphered
// in pool threads, so the thread that loads this library loads it instead.
[[maybe_unused]] const bool openSslLoaded = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr) == 1;

constexpr int blockSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

QByteArray keyFromText(const QByteArray &keyText)
{
    return QCryptographicHash::hash(keyText, QCryptographicHash::Md5);
}

const unsigned char zeroIv[blockSize] = {};

const unsigned char *bytes(const QByteArray &array)
{
    return reinterpret_cast<const unsigned char *>(array.constData());
}

unsigned char *bytes(QByteArray &array)
{
    return reinterpret_cast<unsigned char *>(array.data());
}

// Length of the PKCS#7 padding that ends `deciphered`, 0 when it is malformed.
int paddingLength(const QByteArray &deciphered)
{
    if (deciphered.isEmpty())
        return 0;
    const int p = static_cast<unsigned char>(deciphered.back());
    if (p < 1 || p > blockSize)
        return 0;
    for (int i = deciphered.size() - p; i < deciphered.size(); ++i) {
        if (static_cast<unsigned char>(deciphered.at(i)) != p)
            return 0;
    }
    return p;
}

// The CRC of Boost's crc_optimal<16, 0x8BB7, 0, 0, false, false>, eight bytes
// a step: table k holds the remainder of a byte followed by k zero bytes, so
// the eight lookups of a step do not wait on each other (stored presets run
// to tens of kilobytes, and each is checked on every read and write).
struct Crc16Tables
{
    quint16 t[8][256];

    Crc16Tables()
    {
        constexpr quint16 polynomial = 0x8BB7;
        for (int v = 0; v < 256; ++v) {
            quint16 r = quint16(v << 8);
            for (int bit = 0; bit < 8; ++bit)
                r = quint16((r & 0x8000) ? (r << 1) ^ polynomial : r << 1);
            t[0][v] = r;
        }
        for (int k = 1; k < 8; ++k) {
            for (int v = 0; v < 256; ++v) {
                const quint16 r = t[k - 1][v];
                t[k][v] = quint16((r << 8) ^ t[0][r >> 8]);
            }
        }
    }
};

} // namespace

quint16 AesCrypt::crc16(const QByteArray &data)
{
    static const Crc16Tables tables;
    const auto &t = tables.t;
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    const unsigned char *end = p + data.size();
    quint16 crc = 0;
    for (; end - p >= 8; p += 8) {
        crc = quint16(t[7][(crc >> 8) ^ p[0]] ^ t[6][(crc & 0xff) ^ p[1]] ^ t[5][p[2]] ^ t[4][p[3]]
                      ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
    }
    for (; p < end; ++p)
        crc = quint16((crc << 8) ^ t[0][(crc >> 8) ^ *p]);
    return crc;
}

QByteArray AesCrypt::encrypt(const QByteArray &plain, const QByteArray &keyText)
{
    const int n = plain.size();
    // PKCS#7 always adds between 1 and 16 bytes.
    const int cipherSize = (n / blockSize + 1) * blockSize;

    QByteArray envelope(headerSize + cipherSize, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(n), bytes(envelope));
    qToLittleEndian<quint16>(crc16(plain), bytes(envelope) + 4);

    const QByteArray key = keyFromText(keyText);
    CipherContext ctx = newContext();
    unsigned char *out = bytes(envelope) + headerSize;
    int written = 0;
    int finalWritten = 0;
    if (!ctx
        || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(key), zeroIv) != 1
        || EVP_EncryptUpdate(ctx.get(), out, &written, bytes(plain), n) != 1
        || EVP_EncryptFinal_ex(ctx.get(), out + written, &finalWritten) != 1
        || written + finalWritten != cipherSize) {
        qWarning("AES encryption failed.");
        return QByteArray();
    }
    return envelope;
}

QByteArray AesCrypt::decrypt(const QByteArray &envelope, const QByteArray &keyText)
{
    if (envelope.size() < headerSize) {
        qWarning("Preset envelope is shorter than its header.");
        return QByteArray();
    }
    const quint16 storedCrc = qFromLittleEndian<quint16>(bytes(envelope) + 4);

    // Bytes beyond the last whole block are ignored.
    const int cipherSize = (envelope.size() - headerSize) / blockSize * blockSize;
    QByteArray plain;
    if (cipherSize > 0) {
        const QByteArray key = keyFromText(keyText);
        plain.resize(cipherSize);
        CipherContext ctx = newContext();
        int written = 0;
        int finalWritten = 0;
        // The padding is checked below, so that a wrong key ends in the CRC check.
        if (!ctx
            || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, bytes(key), zeroIv) != 1
            || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
            || EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(envelope) + headerSize,
                                 cipherSize) != 1
            || EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + written, &finalWritten) != 1
            || written + finalWritten != cipherSize) {
            qWarning("AES decryption failed.");
            return QByteArray();
        }
        const int p = paddingLength(plain);
        if (p == 0)
            plain.clear();
        else
            plain.chop(p);
    }

    if (crc16(plain) != storedCrc) {
        qWarning("CRC mismatch. Preset is corrupted.");
        return QByteArray();
    }
    return plain;
}
