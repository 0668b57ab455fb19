/*
 * Sorts the received bytes by prefix; a message that matches neither prefix keeps the default kind
 * and path.
 */
#include "applicationmessage.h"

ApplicationMessage ApplicationMessage::parse(const QByteArray &message)
{
    ApplicationMessage result;
    if (message.startsWith("raise")) {
        result.kind = Raise;
    } else if (message.startsWith("open:")) {
        result.kind = Open;
        result.path = QString::fromUtf8(message.mid(5));
    }
    return result;
}
