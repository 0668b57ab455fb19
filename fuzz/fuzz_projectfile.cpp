// Project and device-definition files are outside input: a file the user
// opens is inspected by a read-only instance (its preset list deciphers and
// parses every row, its signature is computed and checked) and imported into
// the working project.
//
// The first input byte chooses what the rest is:
//   0     the bytes of a database file;
//   1, 2  one preset row of an otherwise sound project of file version 5:
//         a position, a name and the stored "xml" value, which mode 2 puts
//         into the preset cipher envelope first (so that the XML reader sees
//         the bytes).
//
// Whatever the file holds: the instance's verdict agrees with its preset
// list, every row is either parsed or marked unreadable, the signature is
// 28 bytes and the same when computed twice, and the working project stays a
// usable project that a failed import leaves exactly as it was.

#include "fuzzregistry.h"
#include "fuzzsupport.h"

#include "aescrypt.h"
#include "commonconstants.h"
#include "dbmanager.h"
#include "devicepreset.h"
#include "presetlistsqlmodel.h"
#include "projectschema.h"
#include "projectsettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace {

const QByteArray presetXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<configuration preset-type-id=\"6500\">\n"
    "    <device>\n        <name>\n            Main\n        </name>\n    </device>\n</configuration>\n";

struct Environment
{
    QTemporaryDir folder;
    std::unique_ptr<DbManager> working;

    Environment()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.filePath(QStringLiteral("share"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.filePath(QStringLiteral("config"))));
        working = DbManager::openWorkingProject(&Fuzz::registry());
        // Imports commit to disk; syncing each one would leave few inputs a second.
        QSqlQuery(working->database()).exec(QStringLiteral("PRAGMA synchronous=OFF;"));
    }

    QString inputPath() const { return folder.filePath(QStringLiteral("input.orvp")); }
};

Environment &environment()
{
    static Environment env;
    return env;
}

// A project file of the current version with the given preset rows (name,
// stored xml, pos), written through our own schema. Small pages keep seeds
// small.
bool writeProject(const QString &path, const QList<std::tuple<QString, QVariant, int>> &presets)
{
    QFile::remove(path);
    const QString connection = QStringLiteral("fuzz_project");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("PRAGMA page_size=512;"))
            && query.exec(QStringLiteral("PRAGMA synchronous=OFF;"))
            && query.exec(QStringLiteral("PRAGMA journal_mode=MEMORY;"));
        const QStringList statements = ProjectSchema::createStatements();
        for (const QString &statement : statements)
            ok = ok && query.exec(statement);
        ok = ok
            && query.exec(QStringLiteral("INSERT INTO project_settings VALUES "
                                         "(1, 5, 136, 60, 120, 0, 10, '', 17, 'R506', 7);"))
            && query.exec(QStringLiteral("INSERT INTO demo_devices VALUES (1, 'DEMO', 1, 1, 1);"));
        for (const auto &preset : presets) {
            query.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) VALUES (?, ?, ?);"));
            query.addBindValue(std::get<0>(preset));
            query.addBindValue(std::get<1>(preset));
            query.addBindValue(std::get<2>(preset));
            ok = ok && query.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path + QStringLiteral("-journal"));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every row of the working project's tables, hashed.
QByteArray fingerprint(const QSqlDatabase &db)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const char *table : {"presets", "measurements", "extra_measurements", "project_settings", "demo_devices"}) {
        QSqlQuery query(db);
        query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY id;").arg(QLatin1String(table)));
        while (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                hash.addData(query.value(i).toString().toUtf8() + '\x1f');
        }
    }
    return hash.result();
}

void inspect(const QString &path)
{
    const std::unique_ptr<DbManager> file = DbManager::openReadOnly(&Fuzz::registry(), path);
    const DbManager::FileState state = file->fileState();
    PresetListSqlModel *list = file->presetList();
    if (!list)
        return;
    FUZZ_CHECK((state == DbManager::PresetsUnreadable) == !list->allPresetsParsed());
    for (int row = 0; row < list->rowCount(); ++row) {
        const bool parsed = list->presetAt(row) != nullptr;
        FUZZ_CHECK(parsed == (list->rowStatus(row) != PresetListSqlModel::PresetUnreadable));
        FUZZ_CHECK(parsed == (list->presetCopy(row, true) != nullptr));
        (void)list->presetName(row);
        (void)list->presetPosition(row);
    }
    const QByteArray signature = file->computeDddSignature();
    FUZZ_CHECK(signature.size() == 28);
    FUZZ_CHECK(file->computeDddSignature() == signature);
    (void)file->hasValidDddSignature();
}

void import(const QString &path)
{
    DbManager *working = environment().working.get();
    const QByteArray before = fingerprint(working->database());
    const bool imported = working->readProject(path);
    if (!imported)
        FUZZ_CHECK(fingerprint(working->database()) == before);
    FUZZ_CHECK(DbManager::verifyApplicationDatabase(working->database()) == DbManager::Valid);
    working->refreshTableObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Environment &env = environment();
    Fuzz::Input input(data, size);
    const int mode = input.byte() % 3;
    const QString path = env.inputPath();
    if (mode == 0) {
        if (!writeBytes(path, input.rest()))
            return 0;
    } else {
        const int position = int(qint16(input.uint16()));
        const QString name = QString::fromUtf8(input.block(64));
        QByteArray stored = input.rest();
        if (mode == 2)
            stored = AesCrypt::encrypt(stored, cipherKeyText());
        if (!writeProject(path, {{name, stored, position}, {QStringLiteral("Second"), presetXml, position + 1}}))
            return 0;
    }
    inspect(path);
    import(path);
    Fuzz::runDeferredDeletes();
    return 0;
}

QList<Fuzz::Seed> sorvaneFuzzSeeds()
{
    Environment &env = environment();
    const QString path = env.folder.filePath(QStringLiteral("seed.orvp"));
    QList<Fuzz::Seed> seeds;
    const auto fileSeed = [&](const QString &name) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            seeds.append({name, QByteArray(1, '\0') + file.readAll()});
    };
    if (writeProject(path, {{QStringLiteral("Main"), presetXml, 0},
                            {QStringLiteral("Sub"), AesCrypt::encrypt(presetXml, cipherKeyText()), 1}}))
        fileSeed(QStringLiteral("project"));
    if (writeProject(path, {{QStringLiteral("Broken"), QByteArray("no preset"), 0}}))
        fileSeed(QStringLiteral("project-unreadable-preset"));

    // A device-definition file: the signature column, holding the signature.
    if (writeProject(path, {{QStringLiteral("Main"), presetXml, 0}})) {
        const QByteArray signature = DbManager::openReadOnly(&Fuzz::registry(), path)->computeDddSignature();
        const QString connection = QStringLiteral("fuzz_sign");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            QSqlQuery query(db);
            if (db.open() && query.exec(QStringLiteral("ALTER TABLE project_settings ADD COLUMN ddd_signature BLOB;"))
                && query.prepare(QStringLiteral("UPDATE project_settings SET ddd_signature=?;"))) {
                query.addBindValue(signature);
                query.exec();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        fileSeed(QStringLiteral("device-definition"));
    }

    // Files of other writers: columns in another order, no settings row, a
    // version lowered below the columns the file holds.
    const auto changedSeed = [&](const QString &name, const QStringList &statements) {
        if (!writeProject(path, {{QStringLiteral("Main"), presetXml, 0},
                                 {QStringLiteral("Sub"), AesCrypt::encrypt(presetXml, cipherKeyText()), 1}}))
            return;
        const QString connection = QStringLiteral("fuzz_change");
        bool changed = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(path);
            QSqlQuery query(db);
            changed = db.open();
            for (const QString &statement : statements)
                changed = changed && query.exec(statement);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (changed)
            fileSeed(name);
    };
    changedSeed(QStringLiteral("columns-reordered"),
                {QStringLiteral("CREATE TABLE r (pos INTEGER, xml TEXT NOT NULL, name TEXT NOT NULL, "
                                "id INTEGER PRIMARY KEY);"),
                 QStringLiteral("INSERT INTO r (pos, xml, name, id) SELECT pos, xml, name, id FROM presets;"),
                 QStringLiteral("DROP TABLE presets;"), QStringLiteral("ALTER TABLE r RENAME TO presets;"),
                 QStringLiteral("CREATE TABLE s (vendor_id INTEGER, model_name TEXT, model_id INTEGER, "
                                "device_configuration TEXT, group_delay_range_hi REAL, group_delay_range_lo REAL, "
                                "spl_range_hi REAL, spl_range_lo REAL, device_type_id INTEGER, "
                                "file_version INTEGER, id INTEGER PRIMARY KEY);"),
                 QStringLiteral("INSERT INTO s (vendor_id, model_name, model_id, device_configuration, "
                                "group_delay_range_hi, group_delay_range_lo, spl_range_hi, spl_range_lo, "
                                "device_type_id, file_version, id) SELECT vendor_id, model_name, model_id, "
                                "device_configuration, group_delay_range_hi, group_delay_range_lo, spl_range_hi, "
                                "spl_range_lo, device_type_id, file_version, id FROM project_settings;"),
                 QStringLiteral("DROP TABLE project_settings;"),
                 QStringLiteral("ALTER TABLE s RENAME TO project_settings;")});
    changedSeed(QStringLiteral("no-settings-row"), {QStringLiteral("DELETE FROM project_settings;")});
    changedSeed(QStringLiteral("version-lowered"), {QStringLiteral("UPDATE project_settings SET file_version=3;")});

    const auto rowSeed = [](char mode, const QByteArray &name, const QByteArray &xml) -> QByteArray {
        QByteArray bytes(1, mode);
        bytes += QByteArray("\x05\x00", 2);
        const quint32 nameSize = quint32(name.size());
        for (int shift = 0; shift < 32; shift += 8)
            bytes += char((nameSize >> shift) & 0xFF);
        return bytes + name + xml;
    };
    seeds.append({QStringLiteral("row-plain"), rowSeed('\1', "Main", presetXml)});
    seeds.append({QStringLiteral("row-enciphered"), rowSeed('\2', "Sub", presetXml)});
    seeds.append({QStringLiteral("row-envelope"), rowSeed('\1', "Raw", AesCrypt::encrypt(presetXml, cipherKeyText()))});
    return seeds;
}
