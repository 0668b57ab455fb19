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
#include <QRegularExpression>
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

// The rows whose stored XML differs between two readings of the file, a
// row that only one of them holds included.
inline QList<int> changedRows(const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    QList<int> rows;
    for (int row = 0; row < qMax(before.size(), after.size()); ++row) {
        if (before.value(row) != after.value(row) || row >= before.size() || row >= after.size())
            rows << row;
    }
    return rows;
}

// The fields of each file's preset (plain XML or envelope); an empty array
// when the reader fails.
inline QJsonArray fieldsOfFiles(const QStringList &paths,
                                const QString &script = QStringLiteral(SORVANE_TEST_DATA_DIR "/preset_fields.py"))
{
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 QStringList{script,
                             QString::fromLatin1(cipherKeyText())}
                     + paths);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << script << "failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// The fields of every stored preset, in row order, and of the preset given
// (written as plain XML), last.
inline QJsonArray fields(const QString &databasePath, const DevicePreset *plain = nullptr,
                         const QString &script = QStringLiteral(SORVANE_TEST_DATA_DIR "/preset_fields.py"))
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
    return fieldsOfFiles(paths, script);
}

// Every value of the device of every stored preset and of the preset given,
// as fields() orders them: one object per preset mapping a leaf's path below
// the device ("output[1]/gain", "input[0]/eq[2]/is-special") to its text.
inline QJsonArray leaves(const QString &databasePath, const DevicePreset *plain = nullptr)
{
    return fields(databasePath, plain, QStringLiteral(SORVANE_SOURCE_DIR "/tests/orvdeveloper/pages/preset_leaves.py"));
}

// The paths of `object` that the pattern matches whole, with their texts.
inline QJsonObject selectLeaves(const QJsonObject &object, const QString &pattern)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern));
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (expression.match(it.key()).hasMatch())
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace StoredPresets
