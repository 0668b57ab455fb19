/*
 * Turns a raw input into integers and byte blocks, and gives targets their process set-up and
 * their way to fail. The integer readers all draw on byte(), which handles the end of the input.
 * Ranges build on uint32() and block lengths on ranges, so changing a width or the byte order here
 * changes what stored inputs mean.
 */
#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {

void dropMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // A fatal message still ends the process, and says why.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "fatal: %s\n", qPrintable(message));
}

} // namespace

void initialize()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (qEnvironmentVariableIsEmpty("SORVANE_FUZZ_VERBOSE"))
        qInstallMessageHandler(dropMessage);
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so they must live as long as it
        // does.
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        static std::unique_ptr<QCoreApplication> app(new QCoreApplication(argc, argv));
    }
}

void runDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

quint8 Input::byte()
{
    return m_pos < m_size ? m_data[m_pos++] : 0;
}

quint16 Input::uint16()
{
    // Read in its own statement because C++ does not fix the order of two calls within one
    // expression.
    const quint16 low = byte();
    return quint16(low | (byte() << 8));
}

quint32 Input::uint32()
{
    const quint32 low = uint16();
    return low | (quint32(uint16()) << 16);
}

int Input::intInRange(int low, int high)
{
    // Computed in 64 bits, since the full int range has 2^32 values. For 0 to 2 the span is 3, so
    // a read of 5 gives 2.
    const quint64 span = quint64(qint64(high) - qint64(low)) + 1;
    return int(qint64(low) + qint64(uint32() % span));
}

QByteArray Input::block(int maxSize)
{
    // The count wraps modulo maxSize + 1: with a limit of 1000, a stored 1300 becomes 299.
    const int wanted = intInRange(0, maxSize);
    const int n = int(qMin<size_t>(size_t(wanted), remaining()));
    QByteArray result(reinterpret_cast<const char *>(m_data + m_pos), n);
    m_pos += size_t(n);
    return result;
}

QByteArray Input::rest()
{
    QByteArray result(reinterpret_cast<const char *>(m_data + m_pos), int(remaining()));
    m_pos = m_size;
    return result;
}

QByteArray sizedBlock(const QByteArray &bytes)
{
    return uint32Bytes(quint32(bytes.size())) + bytes;
}

void fail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: FUZZ_CHECK(%s) failed%s%s\n", file, line, condition,
                 detail.isEmpty() ? "" : ": ", qPrintable(detail));
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::initialize();
    return 0;
}
