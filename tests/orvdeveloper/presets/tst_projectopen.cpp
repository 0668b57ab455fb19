// Opening a project file as the designer does (the open dialog's verdict,
// the read into the working project, the repairs, the reload of the working
// preset), with presets read, checked and written in the thread pool and
// row by row in the GUI thread: on a project of valid rows, rows that need
// repairs and rows that do not read, both give the same presets in the same
// order, the same statuses, the same stored rows, the same signals of the
// manager and of the preset list, and the same log, line by line.
#include "defaultflatmeasurementlistmodel.h"
#include "guitest.h"
#include "logcapture.h"
#include "presetmanagerfixture.h"
#include "presetxmlwriter.h"
#include "sqltestsupport.h"
#include "treeitem.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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

} // namespace

class TestProjectOpen : public QObject
{
    Q_OBJECT

private slots:
    void inPoolAsRowByRow();
};

void TestProjectOpen::inPoolAsRowByRow()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("mixed.orvp"));
    {
        ManagerProject source;
        QVERIFY(source.isValid());
        PresetListSqlModel *list = source.list();
        // Kinds by row: fine; a measurement that the project lacks (its
        // repair warns); an active crossover FIR of the wrong crossover type;
        // a text that is no preset; fine, with another output count and a
        // measurement of the project (whose offset the checks read); an
        // envelope that does not decipher; the first row's text again.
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

SORVANE_GUITEST_MAIN(TestProjectOpen)
#include "tst_projectopen.moc"
