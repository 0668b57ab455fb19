/*
 * Measures how fast AesCrypt encrypts and decrypts repeated XML text of 64 KiB, 1 MiB and 4 MiB,
 * building text and key before the timed loop so that only the cipher call counts.
 */
#include "aescrypt.h"
#include "commonconstants.h"

#include <benchmark/benchmark.h>

namespace {

// A project opens with presets of about 1 MB of XML text each.
QByteArray presetSizedText(int size)
{
    QByteArray text;
    text.reserve(size);
    while (text.size() < size)
        text.append("<eq><gain>-3.5</gain><frequency>1000</frequency><q>0.707</q></eq>\n");
    // The last append overshoots: 993 lines of 66 bytes make 65538, cut here to 65536.
    text.truncate(size);
    return text;
}

void encryptPreset(benchmark::State &state)
{
    const QByteArray plain = presetSizedText(static_cast<int>(state.range(0)));
    const QByteArray key(defaultCipherKeyText);
    for (auto _ : state)
        benchmark::DoNotOptimize(AesCrypt::encrypt(plain, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void decryptPreset(benchmark::State &state)
{
    const QByteArray key(defaultCipherKeyText);
    const QByteArray envelope = AesCrypt::encrypt(presetSizedText(static_cast<int>(state.range(0))), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(AesCrypt::decrypt(envelope, key));
    // Counts plain bytes, not the envelope's length, so both directions' rates compare.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(encryptPreset)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);
BENCHMARK(decryptPreset)->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20);
BENCHMARK_MAIN();
