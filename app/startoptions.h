#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// What the command line asks of a start.
struct StartOptions
{
    // "console", "session", or anything else for the daily files.
    QString loggingMode = QStringLiteral("circular");
    // Size of the device flash; 0 when "flash_mbit" is not a decimal number.
    int flashSizeMbit = 16;
    bool developerMode = false;
    // From "itf"; null when empty or malformed.
    QHostAddress interfaceAddress;
    // The positional arguments; the first names a file to open.
    QStringList files;
    // "raise", or "open:" and the UTF-8 bytes of the first file as typed.
    QByteArray startMessage;
};

// Registers, in this order and each with its long name only: "log"
// (loggingMode, default "circular"), "flash_mbit" (flashSize, "16"), the
// hidden flag "d3v", "itf" (itf, empty), then the parser's version option.
// There is no help option.
void addStartOptions(QCommandLineParser &parser);

// Reads a parser that has processed the arguments.
StartOptions readStartOptions(const QCommandLineParser &parser);

// The message a start hands to a running instance.
QByteArray startMessage(const QStringList &positionalArguments);
