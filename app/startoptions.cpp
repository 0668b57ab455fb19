/*
 * Registers the command line options and turns a parsed command line into a StartOptions.
 * addStartOptions() must run before the parser parses, readStartOptions() after it; both take the
 * option names from the same constants, so that they agree.
 */
#include "startoptions.h"

#include <QCommandLineParser>

namespace {

const QString logOption = QStringLiteral("log");
const QString flashOption = QStringLiteral("flash_mbit");
const QString developerOption = QStringLiteral("d3v");
const QString interfaceOption = QStringLiteral("itf");

} // namespace

void addStartOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(logOption, QString(), QStringLiteral("loggingMode"),
                                        QStringLiteral("circular")));
    parser.addOption(QCommandLineOption(flashOption, QString(), QStringLiteral("flashSize"), QStringLiteral("16")));
    QCommandLineOption developer(developerOption);
    developer.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(developer);
    parser.addOption(QCommandLineOption(interfaceOption, QString(), QStringLiteral("itf")));
    parser.addVersionOption();
}

StartOptions readStartOptions(const QCommandLineParser &parser)
{
    StartOptions options;
    options.loggingMode = parser.value(logOption);
    // Base 10 takes no prefix or unit: "16" gives 16, while "0x10" and "16M" both give 0, without
    // a message here.
    options.flashSizeMbit = parser.value(flashOption).toInt(nullptr, 10);
    options.developerMode = parser.isSet(developerOption);
    options.interfaceAddress = QHostAddress(parser.value(interfaceOption));
    options.files = parser.positionalArguments();
    options.startMessage = startMessage(options.files);
    return options;
}

QByteArray startMessage(const QStringList &positionalArguments)
{
    if (positionalArguments.isEmpty())
        return QByteArrayLiteral("raise");
    // Further files do not reach the message: with the arguments "a" and "b" it is "open:a".
    return QByteArrayLiteral("open:") + positionalArguments.first().toUtf8();
}
