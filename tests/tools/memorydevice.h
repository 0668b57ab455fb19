#pragma once

#include <QByteArray>
#include <QIODevice>

#include <cstring>

// Bytes in memory behind a device that is not a QBuffer, as a file is not:
// readers that take a shortcut for QBuffer go their general way here.
class MemoryDevice : public QIODevice
{
public:
    explicit MemoryDevice(const QByteArray &data) : m_data(data) {}
    qint64 size() const override { return m_data.size(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size()) - pos());
        std::memcpy(data, m_data.constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
};
