#pragma once

// What every fuzz target shares; see README.md in this folder.
//
// A target is one source file that defines
//     extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
// and, optionally,
//     QList<Fuzz::Seed> sorvaneFuzzSeeds();
// The same file builds into a libFuzzer binary (clang fuzz build) and into a
// replay test that runs it over its committed corpus (every build). This
// folder's LLVMFuzzerInitialize calls Fuzz::initialize() for every target;
// a target that needs more set-up does it once in function-local statics.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// One seed input that our own writers make, written as "seed-<name>".
struct Seed
{
    QString name;
    QByteArray bytes;
};

// Creates the QCoreApplication that some readers need (resources, settings)
// and drops Qt's log output unless SORVANE_FUZZ_VERBOSE is set: readers of
// outside input log every refusal, and logging would slow fuzzing tenfold.
// Safe to call more than once.
void initialize();

// Deletes the objects handed to deleteLater() (tree items that a preset
// removed): there is no event loop to do it, and they would pile up across
// inputs. Call at the end of a target that builds presets.
void runDeferredDeletes();

// The input as bytes, without copying; valid for the call only.
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<int>(size));
}

// Reads an input piece by piece, like libFuzzer's FuzzedDataProvider (which
// g++ builds do not have): integers from the front, the rest as one block.
// Reads past the end give zeros and empty arrays.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_pos >= m_size; }
    size_t remaining() const { return m_size - m_pos; }

    quint8 byte();
    quint16 uint16();
    quint32 uint32();
    bool boolean() { return byte() & 1; }
    // A value in [low, high] (low <= high).
    int intInRange(int low, int high);
    // Up to `maxSize` bytes, the count taken from the input.
    QByteArray block(int maxSize);
    QByteArray rest();

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The four bytes that Input::uint32 reads back as the value (little-endian),
// for seeds.
inline QByteArray uint32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// A block as Input::block reads it, for seeds: its size, then its bytes.
QByteArray sizedBlock(const QByteArray &bytes);

// Ends the process with the message: a finding for libFuzzer, a failure for
// the replay test.
[[noreturn]] void fail(const char *condition, const char *file, int line, const QString &detail);

} // namespace Fuzz

// A property the input must not break (round trips, promises of a header).
// Active in every build type, unlike Q_ASSERT.
#define FUZZ_CHECK(condition) \
    do { \
        if (!(condition)) \
            Fuzz::fail(#condition, __FILE__, __LINE__, QString()); \
    } while (false)

#define FUZZ_CHECK_MSG(condition, detail) \
    do { \
        if (!(condition)) \
            Fuzz::fail(#condition, __FILE__, __LINE__, (detail)); \
    } while (false)

// Optional in a target: the seeds our own writers make (default presets,
// their images, records built by our encoders). The replay test runs them
// besides the committed corpus; `replay --write-seeds DIR` writes them.
QList<Fuzz::Seed> sorvaneFuzzSeeds();
