#pragma once

// The project's stored presets as independent tools read them: the sqlite3
// tool takes the "xml" column out of the project file, and a Python reader
// (tests/orvdeveloper/data/preset_fields.py, on the envelope reader of the
// database tests) deciphers it and picks the fields the pages copy.

#include "commonconstants.h"
#include "devicepreset.h"
#include "sqltestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace StoredPresets {

// The stored "xml" values by row order, as bytes.
inline QList<QByteArray> storedXml(const QString &databasePath)
{
    QList<QByteArray> values;
    const QStringList rows =
        SqlTest::selectRows(databasePath, QStringLiteral("SELECT hex(xml) AS x FROM presets ORDER BY pos, id;"),
                   {QStringLiteral("x")});
    for (const QString &row : rows)
        values.append(QByteArray::fromHex(row.toLatin1()));
    return values;
}

// The fields of each file's preset (plain XML or envelope); an empty array
// when the reader fails.
inline QJsonArray fieldsOfFiles(const QStringList &paths)
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/preset_fields.py"),
                             QString::fromLatin1(cipherKeyText())}
                     + paths);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << "preset_fields.py failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The fields of every stored preset, in row order, and of the preset given
// (written as plain XML), last.
inline QJsonArray fields(const QString &databasePath, const DevicePreset *plain = nullptr)
{
    QTemporaryDir folder;
    QStringList paths;
    const QList<QByteArray> stored = storedXml(databasePath);
    for (int i = 0; i < stored.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("row%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(stored.at(i));
        paths << file.fileName();
    }
    if (plain) {
        paths << folder.filePath(QStringLiteral("plain.xml"));
        plain->save(paths.last());
    }
    return fieldsOfFiles(paths);
}

} // namespace StoredPresets
