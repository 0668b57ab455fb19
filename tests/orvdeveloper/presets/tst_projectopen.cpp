// Opening a project file as the designer does (the open dialog's verdict,
// the read into the working project, the repairs, the reload of the working
// preset), with presets read, checked and written in the thread pool and
// row by row in the GUI thread: on a project of valid rows, rows that need
// repairs and rows that do not read, both give the same presets in the same
// order, the same statuses, the same stored rows, the same signals of the
// manager and of the preset list, and the same log, line by line. The read
// and the repairs are stored by one commit: a crash or a failed commit in
// between leaves the working project as it was, failed repairs leave the
// read.
#include "defaultflatmeasurementlistmodel.h"
#include "fatalcase.h"
#include "guitest.h"
#include "logcapture.h"
#include "presetmanagerfixture.h"
#include "presetxmlwriter.h"
#include "sqltestsupport.h"
#include "treeitem.h"

#include <QApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>

namespace {

TreeItemAddress outputValue(int output, const char *tag)
{
    return outputAddress(output).subAddress(QLatin1String(tag));
}

// What an open leaves and says, and what reading the list again gives.
struct Opened
{
    DbManager::FileState verdict = DbManager::NotOpen;
    bool read = false;
    bool repaired = false;
    QStringList rows;     // id, name, position, status and the parsed preset's XML
    QStringList stored;   // the working project's rows as its file holds them
    QStringList signals_;
    // What the preset list told its views, with the stored text a changed
    // row then shows.
    QStringList listSignals;
    QStringList log;
    QString workingPreset;
    // Every parsed preset has the list's context and lives, with its tree,
    // in the GUI thread.
    bool presetsAtHome = true;
};

Opened openWith(bool inPool, const QString &file)
{
    PresetListSqlModel::setReadsInPool(inPool);
    ManagerProject project;
    PresetManager *manager = project.manager();
    ManagerSignals seen(manager);
    Opened opened;
    PresetListSqlModel *list = project.list();
    const int xmlColumn = list->fieldIndex(QStringLiteral("xml"));
    QObject listContext;
    QObject::connect(list, &QAbstractItemModel::dataChanged, &listContext,
                     [&](const QModelIndex &from, const QModelIndex &to) {
                         opened.listSignals << QStringLiteral("changed %1,%2-%3,%4 %5")
                                                   .arg(from.row())
                                                   .arg(from.column())
                                                   .arg(to.row())
                                                   .arg(to.column())
                                                   .arg(QString::fromLatin1(
                                                       list->data(list->index(from.row(), xmlColumn))
                                                           .toByteArray()
                                                           .toHex()));
                     });
    QObject::connect(list, &QAbstractItemModel::headerDataChanged, &listContext,
                     [&](Qt::Orientation orientation, int first, int last) {
                         opened.listSignals << QStringLiteral("header %1 %2-%3").arg(orientation).arg(first).arg(last);
                     });
    QObject::connect(list, &QAbstractItemModel::modelReset, &listContext,
                     [&] { opened.listSignals << QStringLiteral("reset %1").arg(list->rowCount()); });
    QObject::connect(list, &QAbstractItemModel::rowsInserted, &listContext,
                     [&](const QModelIndex &, int first, int last) {
                         opened.listSignals << QStringLiteral("inserted %1-%2").arg(first).arg(last);
                     });
    QObject::connect(list, &QAbstractItemModel::rowsRemoved, &listContext,
                     [&](const QModelIndex &, int first, int last) {
                         opened.listSignals << QStringLiteral("removed %1-%2").arg(first).arg(last);
                     });
    {
        LogCapture log;
        opened.verdict = DbManager::readProjectFileInfo(project.registry(), file).state;
        opened.read = manager->loadProject(file);
        opened.repaired = manager->finishProjectLoad();
        opened.log = log.lines();
    }
    opened.signals_ = seen.take();
    QObject::disconnect(list, nullptr, &listContext, nullptr);
    {
        // Read again: nothing waits from a verdict, every row is parsed.
        LogCapture log;
        list->select();
        opened.log << QStringLiteral("-- read again") << log.lines();
    }
    for (int row = 0; row < list->rowCount(); ++row) {
        const DevicePreset *preset = list->presetAt(row);
        opened.rows << QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(list->presetId(row))
                           .arg(list->presetName(row))
                           .arg(list->presetPosition(row))
                           .arg(list->rowStatus(row))
                           .arg(preset ? QString::fromUtf8(PresetXmlWriter::writeToArray(*preset)) : QString());
        if (preset && (preset->context() != project.db()->presetContext() || preset->thread() != qApp->thread()
                       || preset->rootItem()->thread() != qApp->thread()
                       || preset->output(preset->outputCount() - 1)->thread() != qApp->thread()))
            opened.presetsAtHome = false;
    }
    opened.stored = SqlTest::selectRows(project.path(),
                                        QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;"),
                                        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"),
                                         QStringLiteral("pos")});
    opened.workingPreset = QString::fromUtf8(PresetXmlWriter::writeToArray(*manager->workingPreset()));
    PresetListSqlModel::setReadsInPool(true);
    return opened;
}

// A project file of the kinds of rows an open meets, by row: fine; a
// measurement that the project lacks (its repair warns); an active
// crossover FIR of the wrong crossover type; a text that is no preset;
// fine, with another output count and a measurement of the project (whose
// offset the checks read); an envelope that does not decipher; the first
// row's text again.
void writeMixedProject(const QString &file)
{
    ManagerProject source;
    QVERIFY(source.isValid());
    PresetListSqlModel *list = source.list();
    QVERIFY(source.db()->measurementListModel()->insertMeasurement(QStringLiteral("Woofer"), QByteArray("spk"),
                                                                   1.5, 4.0));
    source.db()->refreshTableObjects();
    const QVariant measurementId =
        source.db()->measurementListModel()->data(source.db()->measurementListModel()->index(1, 0));
    QSqlQuery insert(source.db()->database());
    insert.prepare(QStringLiteral("INSERT INTO presets (name, xml, pos) "
                                  "SELECT ?, ?, COALESCE(MAX(pos) + 1, 0) FROM presets;"));
    for (int n = 0; n < 42; ++n) {
        const int kind = n % 7;
        if (kind == 3 || kind == 5) {
            insert.addBindValue(QStringLiteral("Unreadable %1").arg(n));
            insert.addBindValue(kind == 3 ? QByteArray("no preset") : QByteArray::fromHex("0400000012340000"));
            QVERIFY(insert.exec());
            continue;
        }
        std::unique_ptr<DevicePreset> preset(source.registry()->createPreset(6500));
        preset->setContext(source.db()->presetContext());
        preset->setOutputCount(kind == 4 ? 3 : 2);
        preset->setValue(TreeItemAddress{"device", "input", 0, "gain"}, kind == 6 || n == 0 ? 0.0 : -0.5 * n);
        Orv::fixPresetIssues(preset.get(), preset->findIssues());
        if (kind == 1)
            preset->setValue(outputValue(1, "measurement-id"), 40 + n);
        if (kind == 4)
            preset->setValue(outputValue(0, "measurement-id"), measurementId);
        if (kind == 2) {
            TreeItem *fir = preset->output(0)->child(QStringLiteral("crossover-fir"));
            fir->setChildValue(QStringLiteral("active"), true);
            fir->setChildValue(QStringLiteral("taps"), 256);
        }
        QVERIFY(list->appendEmptyRow());
        QVERIFY(list->savePresetToNewRow(QStringLiteral("Preset %1").arg(n), preset.get()));
    }
    QVERIFY(source.db()->backupDb(file));
}

// What a project holds, as the sqlite3 tool reads its file.
QStringList projectRows(const QString &path)
{
    const QList<QStringList> sets = SqlTest::selectRowSets(
        path, {{QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;"),
                {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("pos")}},
               {QStringLiteral("SELECT id, name FROM measurements ORDER BY id;"),
                {QStringLiteral("id"), QStringLiteral("name")}},
               {QStringLiteral("SELECT device_type_id, model_id, vendor_id FROM project_settings;"),
                {QStringLiteral("device_type_id"), QStringLiteral("model_id"), QStringLiteral("vendor_id")}}});
    QStringList rows;
    for (const QStringList &set : sets)
        rows << set << QStringLiteral("--");
    return rows;
}

// Child case: the parent's working project (its environment is inherited)
// reads the file named by SORVANE_OPEN_FILE, and the process dies before
// the repairs.
void childCrashAfterRead()
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = ManagerProject::builtInRegistry();
    const auto db = DbManager::openWorkingProject(registry.get());
    PresetManager manager(registry.get(), db.get(), 16);
    const bool read = manager.loadProject(qEnvironmentVariable("SORVANE_OPEN_FILE"));
    std::printf("read %d, %d rows\n", int(read), manager.presetCount());
    std::fflush(stdout);
    std::abort();
}

} // namespace

class TestProjectOpen : public QObject
{
    Q_OBJECT

private slots:
    // One mixed project file for every case: it is only read.
    void initTestCase();
    void inPoolAsRowByRow();
    void crashBeforeRepairsKeepsProject();
    void failedCommitKeepsProject();
    void failedRepairsKeepRead();

private:
    QTemporaryDir m_folder;
    QString m_file;
};

void TestProjectOpen::initTestCase()
{
    QVERIFY(m_folder.isValid());
    m_file = m_folder.filePath(QStringLiteral("mixed.orvp"));
    writeMixedProject(m_file);
}

void TestProjectOpen::inPoolAsRowByRow()
{
    const QString &file = m_file;

    const Opened rowByRow = openWith(false, file);
    const Opened inPool = openWith(true, file);

    // The project is what it should show: rows that do not read, repairs.
    QCOMPARE(rowByRow.verdict, DbManager::PresetsUnreadable);
    QVERIFY(rowByRow.read);
    QVERIFY(rowByRow.repaired);
    // The manager stored its first preset before the rows above.
    QCOMPARE(rowByRow.rows.size(), 43);
    QVERIFY(rowByRow.presetsAtHome);
    QVERIFY(inPool.presetsAtHome);
    QVERIFY(rowByRow.log.filter(QStringLiteral("Fixing:")).size() >= 12);
    QVERIFY(rowByRow.log.filter(QStringLiteral("Failed to parse preset at row")).size() >= 6);
    QVERIFY(!rowByRow.log.filter(QStringLiteral("Finished reading Preset")).isEmpty());

    QCOMPARE(inPool.verdict, rowByRow.verdict);
    QCOMPARE(inPool.read, rowByRow.read);
    QCOMPARE(inPool.repaired, rowByRow.repaired);
    QCOMPARE(inPool.rows, rowByRow.rows);
    QCOMPARE(inPool.stored, rowByRow.stored);
    QCOMPARE(inPool.signals_, rowByRow.signals_);
    // Every repaired row is told to the views once it holds its new text.
    QVERIFY(rowByRow.listSignals.filter(QStringLiteral("header 2")).size() >= 12);
    QCOMPARE(inPool.listSignals.size(), rowByRow.listSignals.size());
    for (int i = 0; i < rowByRow.listSignals.size(); ++i)
        QVERIFY2(inPool.listSignals.at(i) == rowByRow.listSignals.at(i),
                 qPrintable(QStringLiteral("signal %1: %2 | %3")
                                .arg(i)
                                .arg(inPool.listSignals.at(i).left(60), rowByRow.listSignals.at(i).left(60))));
    QCOMPARE(inPool.workingPreset, rowByRow.workingPreset);
    QCOMPARE(inPool.log.size(), rowByRow.log.size());
    for (int i = 0; i < rowByRow.log.size(); ++i)
        QVERIFY2(inPool.log.at(i) == rowByRow.log.at(i),
                 qPrintable(QStringLiteral("line %1: %2 | %3").arg(i).arg(inPool.log.at(i), rowByRow.log.at(i))));
}

void TestProjectOpen::crashBeforeRepairsKeepsProject()
{
    const QString &file = m_file;
    ManagerProject project;
    QVERIFY(project.addPreset(QStringLiteral("Kept")) >= 0);
    const QString path = project.close();
    const QStringList before = projectRows(path);
    QVERIFY(before.filter(QStringLiteral("|Kept|")).size() == 1);

    qputenv("SORVANE_OPEN_FILE", file.toUtf8());
    const FatalCaseResult result = runFatalCase(QStringLiteral("crash-after-read"));
    qunsetenv("SORVANE_OPEN_FILE");
    QVERIFY2(result.crashed, qPrintable(result.output));
    // The child had read the file's 43 rows when it died.
    QVERIFY2(result.output.contains(QStringLiteral("read 1, 43 rows")), qPrintable(result.output));

    // Opening the project again rolls back what its journal holds.
    project.open();
    QVERIFY(project.isValid());
    QCOMPARE(project.manager()->presetCount(), 2);
    QCOMPARE(projectRows(path), before);
}

void TestProjectOpen::failedCommitKeepsProject()
{
    const QString &file = m_file;
    ManagerProject project;
    QVERIFY(project.addPreset(QStringLiteral("Kept")) >= 0);
    const QStringList before = projectRows(project.path());
    PresetManager *manager = project.manager();

    // Another connection reading the file keeps the commit from taking it
    // (after the driver's busy wait).
    {
        QSqlDatabase reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        reader.setDatabaseName(project.path());
        QVERIFY(reader.open());
        QSqlQuery read(reader);
        QVERIFY(read.exec(QStringLiteral("BEGIN;")));
        QVERIFY(read.exec(QStringLiteral("SELECT COUNT(*) FROM presets;")) && read.next());
        read.finish();

        ManagerSignals seen(manager);
        LogCapture log;
        QVERIFY(manager->loadProject(file));
        // Until the commit the file holds the project as before.
        QCOMPARE(projectRows(project.path()), before);
        QCOMPARE(manager->presetCount(), 43);
        QVERIFY(!manager->finishProjectLoad());
        QVERIFY2(!log.lines().filter(QStringLiteral("Failed to commit the import of")).isEmpty(),
                 qPrintable(log.lines().join(QLatin1Char('\n'))));
        QCOMPARE(seen.take(), (QStringList{QStringLiteral("loaded"), QStringLiteral("state"), QStringLiteral("addr 0")}));
        QVERIFY(read.exec(QStringLiteral("COMMIT;")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));

    QCOMPARE(manager->presetCount(), 2);
    QCOMPARE(project.list()->presetName(1), QStringLiteral("Kept"));
    QCOMPARE(manager->workingPreset()->name(), project.list()->presetAt(0)->name());
    QCOMPARE(projectRows(project.path()), before);
    // The next read goes ahead.
    QVERIFY(manager->loadProject(file));
    QVERIFY(manager->finishProjectLoad());
    QCOMPARE(manager->presetCount(), 43);
}

void TestProjectOpen::failedRepairsKeepRead()
{
    const QString &file = m_file;
    ManagerProject project;
    const QString path = project.close();
    QString error;
    SqlTest::runSqlite({path, QStringLiteral("CREATE TRIGGER refuse_updates BEFORE UPDATE ON presets "
                                             "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;")},
                       &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    project.open();
    PresetManager *manager = project.manager();

    LogCapture log;
    QVERIFY(manager->loadProject(file));
    // The repairs are refused and rolled back alone; the read is stored.
    QVERIFY(!manager->finishProjectLoad());
    QVERIFY(!log.lines().filter(QStringLiteral("Repairing the presets failed; nothing was stored.")).isEmpty());
    QCOMPARE(manager->presetCount(), 43);
    const QStringList rows = projectRows(path);
    QStringList fileRows = projectRows(file);
    QCOMPARE(rows.mid(0, rows.indexOf(QStringLiteral("--"))),
             fileRows.mid(0, fileRows.indexOf(QStringLiteral("--"))));
}

// Built like SORVANE_GUITEST_MAIN, but serves the child case first.
int main(int argc, char *argv[])
{
    GuiTest::prepareApplication();
    QApplication app(argc, argv);
    GuiTest::configureApplication();
    if (qEnvironmentVariable("SORVANE_FATAL_CASE") == QLatin1String("crash-after-read")) {
        childCrashAfterRead();
        return 1;
    }
    TestProjectOpen test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_projectopen.moc"
