/*
 * Diverts a thread's Qt messages into the WorkerLog its thread-local pointer names; other threads'
 * messages go to the replaced handler. Captures set and restore that pointer. replay() later sends
 * the kept messages through the handler then installed.
 */
#include "workerlog.h"

#include <QAtomicPointer>

namespace {

thread_local WorkerLog *capturing = nullptr;
QAtomicPointer<void> replacedHandler;

} // namespace

WorkerLog::Capture::Capture(WorkerLog *log)
    : m_previous(capturing)
{
    capturing = log;
}

WorkerLog::Capture::~Capture()
{
    capturing = m_previous;
}

WorkerLog::Handler::Handler()
{
    replacedHandler.storeRelease(reinterpret_cast<void *>(qInstallMessageHandler(&WorkerLog::handle)));
}

WorkerLog::Handler::~Handler()
{
    qInstallMessageHandler(reinterpret_cast<QtMessageHandler>(replacedHandler.loadAcquire()));
}

void WorkerLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Fatal messages pass on even under capture, since Qt aborts once the handler returns.
    if (capturing && type != QtFatalMsg) {
        // Copies the context's strings, whose pointers need not outlive this call; a nullptr
        // becomes a null QByteArray, which replay() turns back.
        capturing->m_messages.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                                      QByteArray(context.category), text});
        return;
    }
    if (const auto previous = reinterpret_cast<QtMessageHandler>(replacedHandler.loadAcquire()))
        previous(type, context, text);
}

void WorkerLog::replay()
{
    // Emptied before the loop, so that messages captured into this log during replay don't alter
    // the list being walked.
    const QVector<Message> messages = std::move(m_messages);
    m_messages.clear();
    for (const Message &message : messages) {
        const QMessageLogContext context(message.file.isNull() ? nullptr : message.file.constData(), message.line,
                                         message.function.isNull() ? nullptr : message.function.constData(),
                                         message.category.isNull() ? nullptr : message.category.constData());
        qt_message_output(message.type, context, message.text);
    }
}
