#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The messages of one piece of work done in the thread pool, kept so that
// the GUI thread logs them where that work stands in a sequence: a read of
// rows in the pool then logs exactly what, and in what order, a read row by
// row in the GUI thread logs.
//
// Messages are kept while a Capture lives in the thread that logs them and
// the Handler is installed; fatal messages are never kept.
class WorkerLog
{
public:
    // Keeps the thread's messages in `log` while it lives. Nests: the
    // innermost capture of a thread keeps them.
    class Capture
    {
    public:
        explicit Capture(WorkerLog *log);
        ~Capture();
        Capture(const Capture &) = delete;
        Capture &operator=(const Capture &) = delete;

    private:
        WorkerLog *m_previous;
    };

    // Installs, while it lives, the message handler that keeps the messages
    // of capturing threads and passes all others to the handler it replaced.
    // GUI thread; not nested.
    class Handler
    {
    public:
        Handler();
        ~Handler();
        Handler(const Handler &) = delete;
        Handler &operator=(const Handler &) = delete;
    };

    bool isEmpty() const { return m_messages.isEmpty(); }
    // Logs the kept messages in the order they came, with their types and
    // places, and forgets them.
    void replay();

private:
    struct Message
    {
        QtMsgType type;
        QByteArray file;
        int line;
        QByteArray function;
        QByteArray category;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text);

    QVector<Message> m_messages;
};
