#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>
#include <QtGlobal>

// The header of one message to or from a device, whichever protocol
// generation it belongs to. Headers are immutable once handed around; they
// travel as AbstractHeaderPtr.
class AbstractHeader
{
public:
    // What uniqueId() gives for a header that carries no unique id.
    static constexpr quint32 noUniqueId = 0xFFFFFFFFu;
    // What errorCode() gives when there is no error code.
    static constexpr quint32 noErrorCode = 0xFFFFu;

    virtual ~AbstractHeader();

    // 0 for the first generation, 1 for the second.
    virtual int protocolVersion() const = 0;
    // What goes on the wire for this header.
    virtual QByteArray bytes() const = 0;
    // One bit of the header's flag word.
    virtual bool flag(int bit) const = 0;
    // No further messages follow for this command.
    virtual bool isFinalResponse() const = 0;
    // The device rejected the command.
    virtual bool isError() const = 0;
    // The command asks for data.
    virtual bool isRequest() const = 0;
    // Data follows by block transfer.
    virtual bool hasBlockFlag() const = 0;
    // The device's error code when isError(), else noErrorCode.
    virtual quint32 errorCode() const = 0;
    // noUniqueId when the header has none.
    virtual quint32 uniqueId() const = 0;
    virtual quint16 seqNo() const = 0;
    virtual quint8 component() const = 0;
    // The message type, or the command code of the first generation.
    virtual int msgType() const = 0;
    // The data behind the header.
    virtual QByteArray payload() const = 0;
protected:
    // One bit of a 16-bit flag word, as flag() gives it: false for a bit
    // number outside the word.
    static bool flagBit(quint16 flags, int bit) { return bit >= 0 && bit <= 15 && (flags & (1u << bit)); }
};

using AbstractHeaderPtr = QSharedPointer<const AbstractHeader>;

Q_DECLARE_METATYPE(AbstractHeaderPtr)
