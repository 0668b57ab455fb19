#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The SHA-256 digest in lower-case hex, the form in which the Python peers
// report what they received.
inline QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
