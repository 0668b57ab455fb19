#pragma once

#include <QByteArray>
#include <QString>

// A message that a later start sent to the running instance, as bytes from a
// local socket (any process of the same user may send them): "raise", or
// "open:" and a UTF-8 path. Only the prefix counts, so "raise" followed by
// more bytes still raises, and "open:" alone names an empty path.
struct ApplicationMessage
{
    enum Kind { Raise, Open, NotUnderstood };

    static ApplicationMessage parse(const QByteArray &message);

    Kind kind = NotUnderstood;
    QString path; // Open only; invalid UTF-8 becomes replacement characters
};
