// What reaches the program at start: its command line, and the messages that
// later starts send to the running instance over the local socket.

#include "fuzzsupport.h"

#include "applicationmessage.h"
#include "startoptions.h"

#include <QCommandLineParser>
#include <QStringList>

// Feeds one input to either of two paths, chosen by a boolean read ahead of the rest. One path
// parses the rest as a message and, if it asks to open a path, checks that a message built from
// that path parses back to the same one. The other parses the rest as a command line and checks
// that the start message made from its options agrees with the files given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::Input input(data, size);
    const bool commandLine = input.boolean();
    const QByteArray rest = input.rest();

    if (!commandLine) {
        const ApplicationMessage message = ApplicationMessage::parse(rest);
        if (message.kind == ApplicationMessage::Open) {
            // What a later start sends for that path names it again.
            const ApplicationMessage again = ApplicationMessage::parse(startMessage({message.path}));
            FUZZ_CHECK(again.kind == ApplicationMessage::Open);
            FUZZ_CHECK(again.path == message.path);
        }
        return 0;
    }

    // One argument per line.
    QStringList arguments{QStringLiteral("sorvane")};
    // The parser takes the first entry as the program name, so the input's lines go after it. The
    // split keeps empty parts: "a\n\nb" gives three arguments, the middle one empty.
    arguments += QString::fromUtf8(rest).split(QLatin1Char('\n'));
    QCommandLineParser parser;
    addStartOptions(parser);
    // parse() reports bad options by returning false, where process() would exit and end the
    // fuzzing run.
    if (!parser.parse(arguments))
        return 0;
    const StartOptions options = readStartOptions(parser);
    FUZZ_CHECK(options.files == parser.positionalArguments());
    const ApplicationMessage message = ApplicationMessage::parse(options.startMessage);
    FUZZ_CHECK(message.kind == (options.files.isEmpty() ? ApplicationMessage::Raise : ApplicationMessage::Open));
    // The message carries one path: for files a and b it must name a.
    if (!options.files.isEmpty())
        FUZZ_CHECK(message.path == options.files.first());
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    const auto message = [](const QString &name, const QByteArray &bytes) {
        // The count constructor is needed because a "\0" literal would convert to an empty array
        // and drop the selecting byte.
        return Fuzz::Seed{name, QByteArray(1, '\0') + bytes};
    };
    // Arguments are joined by the line feed they are split at later, so none may contain one.
    const auto commandLine = [](const QString &name, const QStringList &arguments) {
        return Fuzz::Seed{name, QByteArray(1, '\1') + arguments.join(QLatin1Char('\n')).toUtf8()};
    };
    return {
        message(QStringLiteral("raise"), startMessage({})),
        message(QStringLiteral("open"), startMessage({QStringLiteral("../projects/Prüfstand.orvp")})),
        commandLine(QStringLiteral("options"), {QStringLiteral("--log"), QStringLiteral("session"),
                                                QStringLiteral("--flash_mbit=32"), QStringLiteral("--d3v"),
                                                QStringLiteral("--itf"), QStringLiteral("fe80::1"),
                                                QStringLiteral("room.orvp"), QStringLiteral("second.ddd")}),
    };
}
