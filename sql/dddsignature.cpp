/*
 * Feeds one running SHA-224 hash, the device line and the constant first and then each preset, so
 * the digest depends on the order of the addPreset() calls.
 */
#include "dddsignature.h"

#include "commonconstants.h"

DddSignature::DddSignature(int modelId, const QString &modelName, int vendorId, int deviceTypeId)
    : m_hash(QCryptographicHash::Sha224)
{
    // The multi-argument arg() substitutes in one pass, so a model name that contains "%3" is
    // hashed as it stands.
    m_hash.addData(QStringLiteral("%1/%2/%3/%4")
                       .arg(QString::number(modelId), modelName, QString::number(vendorId),
                            QString::number(deviceTypeId))
                       .toUtf8());
    m_hash.addData(dddSignatureConstant());
}

void DddSignature::addPreset(const QByteArray &plainXml, const QString &name, int position)
{
    m_hash.addData(plainXml);
    m_hash.addData(QStringLiteral("%1/%2").arg(name, QString::number(position)).toUtf8());
}

QByteArray DddSignature::result() const
{
    return m_hash.result();
}
