#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

// The signature of a device-definition file: SHA-224 (FIPS 180-4) over
//   "<model id>/<model name>/<vendor id>/<device type id>" (UTF-8, decimal),
//   the 20 bytes of the signature constant,
//   and for each preset in list order its plain XML followed by
//   "<name>/<pos>" (UTF-8).
// It covers the model assignment, the vendor, the device type and every
// preset's content, name and position, and nothing else of the file.
class DddSignature
{
public:
    static constexpr int size = 28; // bytes

    DddSignature(int modelId, const QString &modelName, int vendorId, int deviceTypeId);

    void addPreset(const QByteArray &plainXml, const QString &name, int position);
    QByteArray result() const;

private:
    QCryptographicHash m_hash;
};
