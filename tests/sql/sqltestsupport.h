#pragma once

// Helpers of the project database tests: fixtures built and read back by the
// sqlite3 command-line tool (independent of our code), a counter of the
// statements a connection runs, and a recorder of log messages.

#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "orvpresetrepairs.h"
#include "presetissue.h"
#include "sqlnames.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include <sqlite3.h>

namespace SqlTest {

// What every project test sets up once: the application's names, the user's
// own settings (preset key text, signature constant) out of reach, so that
// the built-in ones read the fixtures, and the registry of the built-in
// device descriptions.
class ProjectTestEnvironment
{
public:
    ProjectTestEnvironment()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("TELV"));
        QCoreApplication::setApplicationName(QStringLiteral("Sorvane"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome.path()));
        m_registry = std::make_unique<ORVDeviceConfigRepo>(
            QStringLiteral(":/config"), QStringLiteral(":/vt3config"), QStringLiteral(":/wmbrconfig"),
            QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    }

    bool isValid() const { return m_configHome.isValid(); }
    ORVDeviceConfigRepo *registry() const { return m_registry.get(); }

private:
    QTemporaryDir m_configHome;
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

// A new temporary folder whose subfolder `dataFolder` becomes the user's data
// folder (XDG_DATA_HOME), where the working project lives: each test that
// makes one opens a working project of its own. The subfolder itself is made
// by whatever writes there first.
class DataHome : public QTemporaryDir
{
public:
    explicit DataHome(const QString &dataFolder = QStringLiteral("share"))
    {
        if (isValid())
            qputenv("XDG_DATA_HOME", QFile::encodeName(filePath(dataFolder)));
    }
};

// A default amplifier preset in the context, repaired so that it has no
// issues there, with the name.
inline std::unique_ptr<DevicePreset> cleanPreset(const ORVDeviceConfigRepo *registry, PresetContext *context,
                                                 const QString &name)
{
    std::unique_ptr<DevicePreset> preset(registry->createPreset(6500));
    preset->setContext(context);
    Orv::fixPresetIssues(preset.get(), preset->findIssues());
    preset->setName(name);
    return preset;
}

inline QString fixtureScript(int fileVersion)
{
    return QStringLiteral(SORVANE_TEST_DATA_DIR "/project-v%1.sql").arg(fileVersion);
}

// Runs the sqlite3 tool on the file with the arguments; stdin from a file
// when one is given. Returns its standard output; sets error on failure.
inline QByteArray runSqlite(const QStringList &arguments, QString *error,
                            const QString &inputFile = QString())
{
    QProcess sqlite;
    // Fixture scripts ".read" each other by file name.
    sqlite.setWorkingDirectory(QStringLiteral(SORVANE_TEST_DATA_DIR));
    if (!inputFile.isEmpty())
        sqlite.setStandardInputFile(inputFile);
    sqlite.start(QStringLiteral("sqlite3"), arguments);
    if (!sqlite.waitForFinished(30000) || sqlite.exitStatus() != QProcess::NormalExit
        || sqlite.exitCode() != 0) {
        *error = QStringLiteral("sqlite3 %1 failed: %2%3")
                     .arg(arguments.join(QLatin1Char(' ')), sqlite.errorString(),
                          QString::fromLocal8Bit(sqlite.readAllStandardError()));
        return {};
    }
    return sqlite.readAllStandardOutput();
}

// Builds a project file from a SQL script with the sqlite3 tool.
inline bool buildFromScript(const QString &databasePath, const QString &script, QString *error)
{
    runSqlite({QStringLiteral("-batch"), QStringLiteral("-bail"), databasePath}, error, script);
    return error->isEmpty();
}

inline bool buildFixture(const QString &databasePath, int fileVersion, QString *error)
{
    return buildFromScript(databasePath, fixtureScript(fileVersion), error);
}

// Builds a project file of the version at the path (its folder made when
// missing), changed by the SQL when one is given; failures are logged.
inline bool makeFixture(const QString &path, int fileVersion, const QString &change = QString())
{
    QString error;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (buildFixture(path, fileVersion, &error) && !change.isEmpty())
        runSqlite({QStringLiteral("-bail"), path, change}, &error);
    if (!error.isEmpty())
        qWarning() << error;
    return error.isEmpty();
}

// What SQLite answers a write that a trigger of addRefusingTrigger() refuses
// (QSqlError::databaseText()).
inline QString refusedByTest()
{
    return QStringLiteral("refused by test");
}

// Adds to the file, with the sqlite3 tool, a trigger that refuses the
// write before it is made, as any write the file will not take: `write` as
// CREATE TRIGGER names it ("UPDATE OF name ON presets", "INSERT ON
// measurements WHEN NEW.name LIKE '%(Ch. 2)'"). A connection that has the
// file open sees it at its next statement. Failures are logged.
inline bool addRefusingTrigger(const QString &databasePath, const QString &name, const QString &write)
{
    QString error;
    runSqlite({QStringLiteral("-bail"), databasePath,
               QStringLiteral("CREATE TRIGGER %1 BEFORE %2 BEGIN SELECT RAISE(ABORT, '%3'); END;")
                   .arg(name, write, refusedByTest())},
              &error);
    if (!error.isEmpty())
        qWarning() << error;
    return error.isEmpty();
}

// Runs SQL on the file with the sqlite3 tool, read-only, and returns the rows
// as JSON objects (column name to value).
inline QJsonArray queryRows(const QString &databasePath, const QString &sql, QString *error)
{
    const QByteArray out = runSqlite({QStringLiteral("-readonly"), QStringLiteral("-json"),
                                      databasePath, sql},
                                     error);
    if (!error->isEmpty() || out.trimmed().isEmpty())
        return {};
    return QJsonDocument::fromJson(out).array();
}

// A value as text; NULL gives the empty text.
inline QString valueText(const QJsonValue &value)
{
    return value.isNull() ? QString() : value.toVariant().toString();
}

// Each row as its values joined by "|", in the order of the given columns.
inline QStringList rowTexts(const QJsonArray &rows, const QStringList &columns)
{
    QStringList texts;
    for (const QJsonValue &row : rows) {
        QStringList values;
        for (const QString &column : columns)
            values.append(valueText(row.toObject().value(column)));
        texts.append(values.join(QLatin1Char('|')));
    }
    return texts;
}

// The rows of a query run by the sqlite3 tool, as rowTexts() (a failure is
// logged and gives no rows).
inline QStringList selectRows(const QString &databasePath, const QString &sql, const QStringList &columns)
{
    QString error;
    const QStringList rows = rowTexts(queryRows(databasePath, sql, &error), columns);
    if (!error.isEmpty())
        qWarning() << error;
    return rows;
}

// Several queries in one run of the sqlite3 tool (each run costs a process
// start): for each (SQL, columns) its rows as selectRows() gives them.
inline QList<QStringList> selectRowSets(const QString &databasePath,
                                        const QList<QPair<QString, QStringList>> &queries)
{
    const QString separator = QStringLiteral("@@@ next query @@@");
    QStringList arguments{QStringLiteral("-readonly"), QStringLiteral("-json"), databasePath};
    for (const auto &query : queries)
        arguments << QStringLiteral(".print ") + separator << query.first;
    QString error;
    const QString out = QString::fromUtf8(runSqlite(arguments, &error));
    if (!error.isEmpty())
        qWarning() << error;
    const QStringList chunks = out.split(separator + QLatin1Char('\n'));
    QList<QStringList> sets;
    for (int i = 0; i < queries.size(); ++i) {
        const QByteArray json = chunks.value(i + 1).trimmed().toUtf8();
        sets.append(rowTexts(json.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(json).array(),
                             queries.at(i).second));
    }
    return sets;
}

// Column names of a table as the sqlite3 tool reports them, in order.
inline QStringList columnsOf(const QString &databasePath, const QString &table, QString *error)
{
    QStringList names;
    const QJsonArray rows =
        queryRows(databasePath, QStringLiteral("PRAGMA table_info(%1);").arg(table), error);
    for (const QJsonValue &row : rows)
        names.append(row.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// Rebuilds every table of the file with its columns in reverse order (names,
// types, constraints and rows kept), as another SQLite writer may leave them,
// with the sqlite3 tool.
inline bool reverseColumns(const QString &databasePath, QString *error)
{
    const QJsonArray tables =
        queryRows(databasePath, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table';"), error);
    QString script = QStringLiteral("BEGIN;");
    for (const QJsonValue &table : tables) {
        const QString name = table.toObject().value(QStringLiteral("name")).toString();
        const QJsonArray columns =
            queryRows(databasePath, QStringLiteral("PRAGMA table_info(%1);").arg(name), error);
        QStringList declarations;
        QStringList names;
        for (const QJsonValue &value : columns) {
            const QJsonObject column = value.toObject();
            QString declaration = column.value(QStringLiteral("name")).toString() + QLatin1Char(' ')
                + column.value(QStringLiteral("type")).toString();
            if (column.value(QStringLiteral("pk")).toInt() == 1)
                declaration += QStringLiteral(" PRIMARY KEY");
            if (column.value(QStringLiteral("notnull")).toInt() == 1)
                declaration += QStringLiteral(" NOT NULL");
            if (!column.value(QStringLiteral("dflt_value")).isNull())
                declaration += QStringLiteral(" DEFAULT ") + valueText(column.value(QStringLiteral("dflt_value")));
            declarations.prepend(declaration);
            names.prepend(column.value(QStringLiteral("name")).toString());
        }
        script += QStringLiteral("CREATE TABLE reordered (%1);"
                                 "INSERT INTO reordered (%2) SELECT %2 FROM %3;"
                                 "DROP TABLE %3; ALTER TABLE reordered RENAME TO %3;")
                      .arg(declarations.join(QStringLiteral(", ")), names.join(QStringLiteral(", ")), name);
    }
    runSqlite({QStringLiteral("-bail"), databasePath, script + QStringLiteral("COMMIT;")}, error);
    return error->isEmpty() && !tables.isEmpty();
}

// The file's content as SQL text, as the sqlite3 tool dumps it read-only.
inline QByteArray dump(const QString &databasePath, QString *error)
{
    return runSqlite({QStringLiteral("-readonly"), databasePath, QStringLiteral(".dump")}, error);
}

// Every entry of the folder, hidden ones included, by name.
inline QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

inline QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Counts, and keeps the text of, every statement that a connection starts
// (sqlite3_trace_v2), while it lives.
class StatementCounter
{
public:
    explicit StatementCounter(const QSqlDatabase &database)
        : m_handle(Sql::sqliteHandle(database))
    {
        if (m_handle)
            sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &StatementCounter::trace, this);
    }
    ~StatementCounter()
    {
        if (m_handle)
            sqlite3_trace_v2(m_handle, 0, nullptr, nullptr);
    }
    StatementCounter(const StatementCounter &) = delete;
    StatementCounter &operator=(const StatementCounter &) = delete;

    bool isAttached() const { return m_handle != nullptr; }
    int count() const { return m_statements.size(); }
    const QStringList &statements() const { return m_statements; }
    void reset() { m_statements.clear(); }

private:
    static int trace(unsigned, void *context, void *, void *text)
    {
        const char *sql = static_cast<const char *>(text);
        // Statements that triggers run arrive as "-- " comments; only
        // statements of our own count.
        if (sql && qstrncmp(sql, "--", 2) != 0) {
            // Qt's driver may name positional placeholders (":a", ":bb");
            // they count as the "?" that the statement was written with.
            static const QRegularExpression named(QStringLiteral(":[a-z]+\\b"));
            static_cast<StatementCounter *>(context)->m_statements.append(
                QString::fromUtf8(sql).replace(named, QStringLiteral("?")));
        }
        return 0;
    }

    sqlite3 *m_handle = nullptr;
    QStringList m_statements;
};

// Records the messages logged while it lives (one at a time).
class MessageRecorder
{
public:
    MessageRecorder() { s_current = this; m_previous = qInstallMessageHandler(&MessageRecorder::handler); }
    ~MessageRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList messages(QtMsgType type) const
    {
        QStringList texts;
        for (const auto &message : m_messages) {
            if (message.first == type)
                texts.append(message.second);
        }
        return texts;
    }
    int count(QtMsgType type) const { return messages(type).size(); }
    void clear() { m_messages.clear(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (s_current)
            s_current->m_messages.append({type, text});
    }

    static inline MessageRecorder *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QList<QPair<QtMsgType, QString>> m_messages;
};

} // namespace SqlTest
