#pragma once

// Project files for the project handling tests: real SQLite files built by
// the sqlite3 tool from the project database's fixture scripts, folders that
// cannot be written, and the settings file read back by Python's configparser.

#include "pythontool.h"
#include "sqltestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QString>

#include <unistd.h>

namespace ProjectFiles {

// A project file of the file version (-1 to 6) at the path, changed by the
// SQL when given. The scripts read each other from their own folder.
inline bool makeFromFixture(const QString &path, int fileVersion, const QString &change = QString())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString folder = QStringLiteral(SORVANE_SOURCE_DIR "/tests/sql/data");
    QProcess sqlite;
    sqlite.setWorkingDirectory(folder);
    sqlite.setStandardInputFile(folder + QStringLiteral("/project-v%1.sql").arg(fileVersion));
    sqlite.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), QStringLiteral("-bail"), path});
    if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0) {
        qWarning() << "sqlite3 failed:" << sqlite.readAllStandardError();
        return false;
    }
    if (change.isEmpty())
        return true;
    QString error;
    SqlTest::runSqlite({QStringLiteral("-bail"), path, change}, &error);
    if (!error.isEmpty())
        qWarning() << error;
    return error.isEmpty();
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Makes the folder (existing or not) one in which no file can be made:
// read-only for a normal user; for root, who writes anyway, a plain file
// takes the folder's place. Returns the path.
inline QString lockFolder(const QString &path)
{
    if (::geteuid() == 0) {
        QDir(path).removeRecursively();
        writeFile(path, "not a folder");
        return path;
    }
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
    return path;
}

// The settings file of the application as Python's configparser reads it:
// section -> key -> value, keys as written. Unless syncFirst, what this
// process set but has not written yet is left out: the file as a run that
// ended now would leave it.
inline QJsonObject settingsAsConfigParserReadsThem(bool syncFirst = true)
{
    QSettings settings;
    const QString path = settings.fileName();
    if (syncFirst)
        settings.sync();
    const QByteArray script =
        "import configparser, json, sys\n"
        "parser = configparser.ConfigParser(interpolation=None)\n"
        "parser.optionxform = str\n"
        "parser.read(sys.argv[1])\n"
        "print(json.dumps({s: dict(parser[s]) for s in parser.sections()}))\n";
    const QByteArray out = runPython({QStringLiteral("-c"), QString::fromLatin1(script), path}, QByteArray());
    return QJsonDocument::fromJson(out).object();
}

} // namespace ProjectFiles
