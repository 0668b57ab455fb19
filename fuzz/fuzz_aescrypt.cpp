// The preset cipher envelope: what decrypts must re-encrypt to an envelope
// that decrypts to the same text, and every plain text must survive a trip
// through the cipher. The first input byte chooses which of the two runs.

#include "fuzzsupport.h"

#include "aescrypt.h"
#include "commonconstants.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const bool asPlainText = input.boolean();
    const QByteArray bytes = input.rest();
    const QByteArray &key = cipherKeyText();

    if (asPlainText) {
        const QByteArray envelope = AesCrypt::encrypt(bytes, key);
        FUZZ_CHECK(envelope.size() == bytes.size() / 16 * 16 + 32);
        FUZZ_CHECK(AesCrypt::decrypt(envelope, key) == bytes);
        return 0;
    }

    const QByteArray plain = AesCrypt::decrypt(bytes, key);
    if (plain.isEmpty())
        return 0;
    const QByteArray again = AesCrypt::encrypt(plain, key);
    FUZZ_CHECK(AesCrypt::decrypt(again, key) == plain);
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const QByteArray text = "<configuration preset-type-id=\"6500\"/>";
    return {
        {QStringLiteral("envelope"), QByteArray(1, '\0') + AesCrypt::encrypt(text, cipherKeyText())},
        {QStringLiteral("envelope-empty"), QByteArray(1, '\0') + AesCrypt::encrypt(QByteArray(), cipherKeyText())},
        {QStringLiteral("plain"), QByteArray(1, '\1') + text},
    };
}
