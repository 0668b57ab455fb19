#include "defaultflatmeasurementlistmodel.h"
#include "defaultpresets.h"
#include "fatalcase.h"
#include "floatvector.h"
#include "guitest.h"
#include "logcapture.h"
#include "presetdescription.h"
#include "presetmanagerfixture.h"
#include "presetxmlreader.h"
#include "sqltestsupport.h"
#include "treeitem.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

TreeItemAddress outputValue(int output, const char *tag)
{
    return outputAddress(output).subAddress(QLatin1String(tag));
}

TreeItemAddress algorithmId(int output)
{
    return outputAddress(output) + TreeItemAddress{"crossover-fir", "algorithm-id"};
}

FloatVector storedTaps(const DevicePreset *preset, int output)
{
    return variantToFloatVector(preset->value(outputValue(output, "fir")));
}

// The preset stored in a row, read from the file by the sqlite3 tool and
// deciphered.
std::unique_ptr<DevicePreset> presetInFile(const QString &path, const QString &name,
                                           const DeviceConfigRepo *registry)
{
    const QStringList rows =
        SqlTest::selectRows(path, QStringLiteral("SELECT hex(xml) AS x FROM presets WHERE name='%1';").arg(name),
                            {QStringLiteral("x")});
    if (rows.size() != 1)
        return nullptr;
    QByteArray xml = PresetListSqlModel::plainPresetXml(QByteArray::fromHex(rows.first().toLatin1()));
    QBuffer buffer(&xml);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::loadPreset(&buffer, registry));
}

QByteArray fileRowsDigest(const QString &path)
{
    const QStringList rows = SqlTest::selectRows(
        path, QStringLiteral("SELECT id, name, hex(xml) AS x, pos FROM presets ORDER BY id;"),
        {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("x"), QStringLiteral("pos")});
    return QCryptographicHash::hash(rows.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex();
}

const QString refuseUpdatesTrigger = QStringLiteral(
    "CREATE TRIGGER refuse_updates BEFORE UPDATE ON presets BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");

// Child cases: the parent's working project (its environment is inherited),
// with the real FIR designs of the routing simulation.
int childQuitWithChanges()
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = ManagerProject::builtInRegistry();
    const auto db = DbManager::openWorkingProject(registry.get());
    PresetManager manager(registry.get(), db.get(), 16);
    manager.setWorkingPresetAddr({nullptr, 0});
    manager.workingPreset()->setValue(outputValue(0, "extgain"), 7.5);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

int childFatalWrite()
{
    const std::unique_ptr<ORVDeviceConfigRepo> registry = ManagerProject::builtInRegistry();
    const auto db = DbManager::openWorkingProject(registry.get());
    PresetManager manager(registry.get(), db.get(), 16);
    manager.setWorkingPresetAddr({nullptr, 0});
    manager.workingPreset()->setValue(outputValue(0, "extgain"), 7.5);
    manager.writeWorkingPresetChangesToDb([] {});
    // The write waits for the FIR designs when they still run.
    QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
    return QCoreApplication::exec();
}

} // namespace

class TestPresetManager : public QObject
{
    Q_OBJECT

private slots:
    void defaultPresetsAreGenerated();
    void firstStart();
    void defaultPresetByProject_data();
    void defaultPresetByProject();
    void sameAddressDoesNothing();
    void switchWaitsForDesigns();
    void requestsQueueBehindOneWrite();
    void onlyFirstEditSmudges();
    void storedPresetChangesSmudge_data();
    void storedPresetChangesSmudge();
    void deleteAndSwapKeepAddress();
    void designedFirsStored();
    void quitting();
    void fatalWrite();
    void importSharesMeasurement();
    void unusedMeasurements();
    void deviceTypeSwitch();
    void deviceTypeSwitchAllOrNothing();
    void loadProject();
};

void TestPresetManager::defaultPresetsAreGenerated()
{
    ManagerProject project;
    QVERIFY(project.isValid());
    const struct
    {
        DefaultPresets::Kind kind;
        int presetType;
        int outputs; // -1: as the description makes it
    } expected[] = {{DefaultPresets::OneWay, 6500, 1},   {DefaultPresets::TwoWay, 6500, 2},
                    {DefaultPresets::ThreeWay, 6500, 3}, {DefaultPresets::FourWay, 6500, 4},
                    {DefaultPresets::Vt3, 2000, -1},     {DefaultPresets::Wmbr, 6401, -1}};
    for (const auto &entry : expected) {
        QFile file(DefaultPresets::resourcePath(entry.kind));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        // The committed files are what the generator writes today.
        QCOMPARE(file.readAll(), DefaultPresets::generate(*project.registry(), entry.kind));
        const DevicePreset *preset = project.manager()->defaultPresetOf(PresetManager::DefaultPresetKind(entry.kind));
        QCOMPARE(preset->presetTypeId(), entry.presetType);
        QCOMPARE(preset->description(), project.registry()->presetDescription(entry.presetType));
        if (entry.outputs > 0)
            QCOMPARE(preset->outputCount(), entry.outputs);
        QCOMPARE(preset->context(), static_cast<PresetContext *>(project.db()->presetContext()));
    }
}

void TestPresetManager::firstStart()
{
    ManagerProject project;
    QVERIFY(project.isValid());
    PresetManager *manager = project.manager();
    QCOMPARE(manager->presetCount(), 1);
    QCOMPARE(manager->workingPresetAddr(), Orv::PresetAddr());
    QVERIFY(!manager->isWorkingPresetDirty());
    QCOMPARE(QMetaType::type("Orv::PresetAddr"), qMetaTypeId<Orv::PresetAddr>());
    QCOMPARE(manager->workingPreset()->context(), static_cast<PresetContext *>(project.db()->presetContext()));

    const DevicePreset *stored = project.list()->presetAt(0);
    QVERIFY(stored);
    QCOMPARE(stored->outputCount(), 2);
    for (const PresetIssue &issue : stored->findIssues())
        QVERIFY2(issue.kind == PresetIssue::RecommendedRangeViolation, qPrintable(QString::number(issue.kind)));

    const QString path = project.close();
    QCOMPARE(SqlTest::selectRows(path, QStringLiteral("SELECT name FROM presets;"), {QStringLiteral("name")}),
             QStringList{QStringLiteral("<Unnamed Preset>")});
    // A later start finds the preset and adds none.
    project.open();
    QCOMPARE(project.manager()->presetCount(), 1);
}

void TestPresetManager::defaultPresetByProject_data()
{
    QTest::addColumn<int>("deviceType");
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("outputs");
    QTest::newRow("one channel") << 140 << 6500 << 1;
    QTest::newRow("two channels") << 138 << 6500 << 2;
    QTest::newRow("three channels") << 142 << 6500 << 3;
    QTest::newRow("four channels") << 143 << 6500 << 4;
    QTest::newRow("no amplifier") << 154 << 6500 << 4;
    QTest::newRow("WMBR") << 64 << 6401 << -1;
    QTest::newRow("VT3 before its four channels") << 134 << 2000 << -1;
}

void TestPresetManager::defaultPresetByProject()
{
    QFETCH(int, deviceType);
    QFETCH(int, presetType);
    QFETCH(int, outputs);
    ManagerProject project;
    QVERIFY(project.isValid());
    QVERIFY(project.db()->setDeviceTypeId(deviceType));
    ManagerSignals seen(project.manager());

    project.manager()->clearProject();
    // The emptied settings row smudges the project before it is loaded.
    const QStringList events = seen.take();
    QCOMPARE(events.mid(events.size() - 2), (QStringList{QStringLiteral("loaded"), QStringLiteral("state")}));
    QCOMPARE(project.manager()->presetCount(), 1);
    const DevicePreset *stored = project.list()->presetAt(0);
    QCOMPARE(project.list()->presetName(0), QStringLiteral("<Unnamed Preset>"));
    for (const DevicePreset *preset : {stored, static_cast<const DevicePreset *>(project.manager()->workingPreset())}) {
        QCOMPARE(preset->presetTypeId(), presetType);
        if (outputs > 0)
            QCOMPARE(preset->outputCount(), outputs);
    }
    QVERIFY(!project.manager()->isWorkingPresetDirty());
}

void TestPresetManager::sameAddressDoesNothing()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 4.0);
    const QByteArray before = fileRowsDigest(project.path());
    ManagerSignals seen(manager);

    manager->setWorkingPresetAddr({nullptr, 0});
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(fileRowsDigest(project.path()), before);
    QCOMPARE(manager->workingPreset()->value(outputValue(0, "extgain")).toDouble(), 4.0);
}

void TestPresetManager::switchWaitsForDesigns()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"), 3);
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 5.0);
    ManagerSignals seen(manager);

    project.designs->hold();
    manager->setWorkingPresetAddr({nullptr, 1});
    QCOMPARE(seen.take(), QStringList{QStringLiteral("saving <Unnamed Preset>")});
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QVERIFY(manager->isWritePending());
    QCOMPARE(manager->workingPreset()->outputCount(), 2);
    const QVariant storedGain = project.list()->presetAt(0)->value(outputValue(0, "extgain"));
    QVERIFY(storedGain.toDouble() != 5.0);

    project.designs->release();
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("addr 1"), QStringLiteral("saved")}));
    QVERIFY(!manager->isWritePending());
    QVERIFY(!manager->isWorkingPresetDirty());
    QCOMPARE(manager->workingPreset()->outputCount(), 3);
    QCOMPARE(presetInFile(project.path(), QStringLiteral("<Unnamed Preset>"), project.registry())
                 ->value(outputValue(0, "extgain")).toDouble(),
             5.0);
}

void TestPresetManager::requestsQueueBehindOneWrite()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"));
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(1, "extgain"), 2.5);
    ManagerSignals seen(manager);
    const QString savedPath = project.environment().tmp() + QStringLiteral("/saved.orvp");

    project.designs->hold();
    manager->setWorkingPresetAddr({nullptr, 1});
    manager->saveProject(
        savedPath, [&seen] { seen.events << QStringLiteral("save ok"); },
        [&seen] { seen.events << QStringLiteral("save failed"); });
    QCOMPARE(seen.take(),
             (QStringList{QStringLiteral("saving <Unnamed Preset>"), QStringLiteral("saving <Unnamed Preset>")}));
    QVERIFY(!QFile::exists(savedPath));

    project.designs->release();
    QCOMPARE(seen.take(),
             (QStringList{QStringLiteral("addr 1"), QStringLiteral("save ok"), QStringLiteral("saved")}));
    // The saved file holds the edit that waited.
    QCOMPARE(presetInFile(savedPath, QStringLiteral("<Unnamed Preset>"), project.registry())
                 ->value(outputValue(1, "extgain")).toDouble(),
             2.5);
    // Nothing waits any more: a second release runs nothing.
    project.designs->release();
    QVERIFY(seen.take().isEmpty());
}

void TestPresetManager::onlyFirstEditSmudges()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Second"));
    manager->setWorkingPresetAddr({nullptr, 0});
    ManagerSignals seen(manager);

    manager->workingPreset()->setValue(outputValue(0, "extgain"), 1.0);
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 2.0);
    QCOMPARE(seen.take().count(QStringLiteral("smudged")), 1);

    manager->writeWorkingPresetChangesToDb([] {});
    QVERIFY(!manager->isWorkingPresetDirty());
    seen.take();
    manager->workingPreset()->setValue(outputValue(0, "extgain"), 3.0);
    QCOMPARE(seen.take().count(QStringLiteral("smudged")), 1);
}

// Every change to the stored presets marks the project as changed, so that
// the user is asked before it is replaced; reading a project is no change.
void TestPresetManager::storedPresetChangesSmudge_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("smudges");
    QTest::newRow("delete") << "delete" << 1;
    QTest::newRow("move") << "move" << 1;
    QTest::newRow("import") << "import" << 1;
    QTest::newRow("import of nothing") << "import nothing" << 0;
    QTest::newRow("repair that writes") << "repair" << 1;
    QTest::newRow("nothing to repair") << "repair nothing" << 0;
    QTest::newRow("conversion to another device type") << "convert" << 1;
    QTest::newRow("load with repairs") << "load" << 0;
}

void TestPresetManager::storedPresetChangesSmudge()
{
    QFETCH(QString, change);
    QFETCH(int, smudges);
    ManagerProject project;
    PresetManager *manager = project.manager();
    QVERIFY(project.db()->setDeviceTypeId(143));
    project.addPreset(QStringLiteral("Second"));
    // What the device type set straight in the database leaves to repair.
    manager->tryRepairPresets();
    const QString source = project.environment().tmp() + QStringLiteral("/source.orvp");
    if (change.startsWith(QLatin1String("repair")) || change == QLatin1String("load")) {
        // Names a measurement the project does not hold: repaired when read.
        std::unique_ptr<DevicePreset> broken(project.registry()->createPreset(6500));
        broken->setContext(project.db()->presetContext());
        Orv::fixPresetIssues(broken.get(), broken->findIssues());
        broken->setValue(outputValue(0, "measurement-id"), 40);
        QVERIFY(project.list()->appendEmptyRow());
        QVERIFY(project.list()->savePresetToNewRow(QStringLiteral("Broken"), broken.get()));
        project.list()->select();
        if (change == QLatin1String("repair nothing"))
            QVERIFY(manager->tryRepairPresets());
    }
    bool saved = false;
    manager->saveProject(source, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    auto sourceDb = DbManager::openReadOnly(project.registry(), source);
    QCOMPARE(sourceDb->fileState(), DbManager::Valid);
    ManagerSignals seen(manager);

    if (change == QLatin1String("delete")) {
        manager->deletePreset(1);
    } else if (change == QLatin1String("move")) {
        manager->swapPresets(0, 1);
    } else if (change == QLatin1String("import")) {
        manager->importPresetsFromDb(sourceDb.get(), {sourceDb->presetList()->presetId(1)});
        QCOMPARE(manager->presetCount(), 3);
    } else if (change == QLatin1String("import nothing")) {
        manager->importPresetsFromDb(sourceDb.get(), {});
    } else if (change.startsWith(QLatin1String("repair"))) {
        QCOMPARE(manager->tryRepairPresets(), smudges > 0);
    } else if (change == QLatin1String("convert")) {
        manager->setCurrentDeviceTypeId(149);
    } else if (change == QLatin1String("load")) {
        QVERIFY(manager->loadProject(source));
        QVERIFY(manager->finishProjectLoad());
    }
    QCOMPARE(seen.take().count(QStringLiteral("smudged")) > 0 ? 1 : 0, smudges);
}

void TestPresetManager::deleteAndSwapKeepAddress()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("B"));
    project.addPreset(QStringLiteral("C"));
    manager->setWorkingPresetAddr({nullptr, 1});
    ManagerSignals seen(manager);

    manager->deletePreset(0);
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QCOMPARE(manager->workingPresetName(), QStringLiteral("B"));
    manager->swapPresets(0, 1);
    QCOMPARE(manager->workingPresetAddr().row, 1);
    QCOMPARE(manager->workingPresetName(), QStringLiteral("B"));
    QCOMPARE(project.list()->presetName(0), QStringLiteral("C"));
    // Both changed the project, neither the working preset.
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("smudged"), QStringLiteral("smudged")}));

    manager->workingPreset()->setValue(outputValue(0, "extgain"), 6.0);
    seen.take();
    manager->deletePreset(1);
    QCOMPARE(manager->workingPresetAddr(), Orv::PresetAddr());
    QCOMPARE(seen.take(), QStringList{QStringLiteral("smudged")});
    const QByteArray before = fileRowsDigest(project.path());
    project.designs->hold();
    bool ran = false;
    manager->writeWorkingPresetChangesToDb([&ran] { ran = true; });
    QVERIFY(ran);
    QVERIFY(seen.take().isEmpty());
    QCOMPARE(fileRowsDigest(project.path()), before);
}

void TestPresetManager::designedFirsStored()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Three"), 3);
    manager->setWorkingPresetAddr({nullptr, 1});
    DevicePreset *working = manager->workingPreset();
    const FloatVector kept{1.0f, 2.0f, 3.0f};
    working->item(outputValue(1, "fir"))->setValue(floatVectorToVariant(kept));
    working->setValue(algorithmId(1), 1);
    working->setValue(outputValue(2, "inputtype"), 16);
    working->item(outputValue(2, "fir"))->setValue(floatVectorToVariant(kept));
    for (int output = 0; output < 3; ++output)
        project.designs->setTaps(output, {0.5f, 0.25f, 0.125f + output});

    manager->setWorkingPresetAddr({nullptr, 0});
    const std::unique_ptr<DevicePreset> stored = presetInFile(project.path(), QStringLiteral("Three"), project.registry());
    QVERIFY(stored);
    QCOMPARE(storedTaps(stored.get(), 0), (FloatVector{0.125f, 0.25f, 0.5f}));
    QCOMPARE(stored->value(algorithmId(0)).toInt(), 2);
    QCOMPARE(storedTaps(stored.get(), 1), kept);
    QCOMPARE(stored->value(algorithmId(1)).toInt(), 1);
    QCOMPARE(storedTaps(stored.get(), 2), kept);
    QCOMPARE(stored->value(algorithmId(2)).toInt(), 0);
}

void TestPresetManager::quitting()
{
    ManagerProject project;
    project.addPreset(QStringLiteral("Second"));
    QString path = project.close();
    const QByteArray before = fileRowsDigest(path);

    // A clean working preset writes nothing.
    project.open();
    project.manager()->setWorkingPresetAddr({nullptr, 0});
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    project.close();
    QCOMPARE(fileRowsDigest(path), before);

    // A changed one is written by the real quit of a process.
    const FatalCaseResult result = runFatalCase(QStringLiteral("quit-with-changes"));
    QVERIFY2(!result.crashed, qPrintable(result.output));
    const std::unique_ptr<DevicePreset> stored = presetInFile(path, QStringLiteral("<Unnamed Preset>"), project.registry());
    QVERIFY(stored);
    QCOMPARE(stored->value(outputValue(0, "extgain")).toDouble(), 7.5);
    const std::unique_ptr<DevicePreset> defaults(project.registry()->createPreset(6500));
    QCOMPARE(presetInFile(path, QStringLiteral("Second"), project.registry())->value(outputValue(0, "extgain")),
             defaults->value(outputValue(0, "extgain")));
}

void TestPresetManager::fatalWrite()
{
    ManagerProject project;
    const QString path = project.close();
    QString error;
    SqlTest::runSqlite({path, refuseUpdatesTrigger}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray before = fileRowsDigest(path);

    const FatalCaseResult result = runFatalCase(QStringLiteral("fatal-write"));
    QVERIFY2(result.crashed, qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("Writing to database failed:")), qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("refused by test")), qPrintable(result.output));
    QVERIFY2(result.output.contains(QStringLiteral("Stopping application.")), qPrintable(result.output));
    QCOMPARE(fileRowsDigest(path), before);
}

void TestPresetManager::importSharesMeasurement()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    DefaultFlatMeasurementListModel *measurements = manager->measurementModel();
    for (int i = 1; i <= 7; ++i)
        QVERIFY(measurements->insertMeasurement(QStringLiteral("m%1").arg(i), QByteArray(64, char(i)), 0.5 * i, 2.83));
    measurements->refresh();
    auto idOf = [measurements](const QString &name) {
        for (int row = 1; row < measurements->rowCount(); ++row) {
            if (measurements->data(measurements->index(row, 1)).toString() == name)
                return measurements->data(measurements->index(row, 0)).toInt();
        }
        return -1;
    };
    const int m3 = idOf(QStringLiteral("m3"));
    const int m5 = idOf(QStringLiteral("m5"));
    const int m7 = idOf(QStringLiteral("m7"));
    auto useMeasurements = [](QList<int> ids) {
        return [ids](DevicePreset *preset) {
            for (int output = 0; output < ids.size(); ++output)
                preset->setValue(outputValue(output, "measurement-id"), ids.at(output));
        };
    };
    project.addPreset(QStringLiteral("Uses7"), 2, useMeasurements({m7, 0}));
    project.addPreset(QStringLiteral("Uses3and7"), 2, useMeasurements({m3, m7}));
    project.addPreset(QStringLiteral("Uses5"), 2, useMeasurements({m5, 0}));
    const QString source = project.environment().tmp() + QStringLiteral("/source.orvp");
    bool saved = false;
    manager->saveProject(source, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);

    manager->clearProject();
    QVERIFY(measurements->insertMeasurement(QStringLiteral("own"), QByteArray(8, 'x'), 0, 2.83));
    measurements->refresh();
    auto sourceDb = DbManager::openReadOnly(project.registry(), source);
    QCOMPARE(sourceDb->fileState(), DbManager::Valid);
    const PresetListSqlModel *sourceList = sourceDb->presetList();
    const QSet<int> ids{sourceList->presetId(1), sourceList->presetId(2)};
    ManagerSignals seen(manager);

    manager->importPresetsFromDb(sourceDb.get(), ids);
    QVERIFY(seen.take().contains(QStringLiteral("imported")));
    QCOMPARE(manager->presetCount(), 3);
    QCOMPARE(project.list()->presetName(1), QStringLiteral("Uses7"));
    QCOMPARE(project.list()->presetName(2), QStringLiteral("Uses3and7"));

    const QStringList copied = SqlTest::selectRows(
        project.path(), QStringLiteral("SELECT name, count(*) AS n, hex(spk) AS s FROM measurements GROUP BY name ORDER BY name;"),
        {QStringLiteral("name"), QStringLiteral("n"), QStringLiteral("s")});
    QCOMPARE(copied, (QStringList{QStringLiteral("m3|1|") + QByteArray(64, char(3)).toHex().toUpper(),
                                  QStringLiteral("m7|1|") + QByteArray(64, char(7)).toHex().toUpper(),
                                  QStringLiteral("own|1|") + QByteArray(8, 'x').toHex().toUpper()}));
    const int newM3 = idOf(QStringLiteral("m3"));
    const int newM7 = idOf(QStringLiteral("m7"));
    QVERIFY(newM7 > 0 && newM3 > 0);
    const DevicePreset *first = project.list()->presetAt(1);
    const DevicePreset *second = project.list()->presetAt(2);
    QCOMPARE(first->value(outputValue(0, "measurement-id")).toInt(), newM7);
    QCOMPARE(second->value(outputValue(0, "measurement-id")).toInt(), newM3);
    QCOMPARE(second->value(outputValue(1, "measurement-id")).toInt(), newM7);
}

void TestPresetManager::unusedMeasurements()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    DefaultFlatMeasurementListModel *measurements = manager->measurementModel();
    for (int i = 1; i <= 3; ++i)
        QVERIFY(measurements->insertMeasurement(QStringLiteral("m%1").arg(i), QByteArray(16, 'm'), 0, 2.83));
    measurements->refresh();
    const int first = measurements->data(measurements->index(1, 0)).toInt();
    project.addPreset(QStringLiteral("Uses second"), 2,
                      [first](DevicePreset *preset) { preset->setValue(outputValue(1, "measurement-id"), first + 1); });
    manager->setWorkingPresetAddr({nullptr, 0});
    manager->workingPreset()->setValue(outputValue(0, "measurement-id"), first + 2);

    // The working preset's change counts once it is written.
    project.designs->hold();
    QList<QList<int>> answers;
    manager->unusedMeasurementIds([&answers](const QList<int> &ids) { answers.append(ids); });
    QVERIFY(answers.isEmpty());
    project.designs->release();
    QCOMPARE(answers, QList<QList<int>>{QList<int>{first}});
}

void TestPresetManager::deviceTypeSwitch()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    QVERIFY(project.db()->setDeviceTypeId(143));
    project.addPreset(QStringLiteral("Second"));
    const int type = manager->deviceTypeId();
    ManagerSignals seen(manager);
    {
        LogCapture log;
        manager->setCurrentDeviceTypeId(type);
        QCOMPARE(log.count(QStringLiteral("Switching device type id to")), 0);
        QVERIFY(seen.take().isEmpty());
    }
    QVERIFY(manager->hasSamePresetType(0x91));
    QVERIFY(!manager->hasSamePresetType(134));

    LogCapture log;
    manager->setCurrentDeviceTypeId(134);
    QCOMPARE(seen.take().filter(QStringLiteral("type")), QStringList{QStringLiteral("type 134")});
    QCOMPARE(log.count(QStringLiteral("Switching PresetDescription for")), 2);
    QCOMPARE(manager->deviceTypeId(), 134);
    const PresetDescription *vt3 = project.registry()->descriptionForDeviceType(134);
    QCOMPARE(manager->workingPreset()->description(), vt3);
    project.list()->select();
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(project.list()->presetAt(row)->description(), vt3);
        QCOMPARE(project.list()->presetAt(row)->presetTypeId(), 2000);
    }
}

void TestPresetManager::deviceTypeSwitchAllOrNothing()
{
    ManagerProject project;
    project.addPreset(QStringLiteral("Second"));
    QString error;
    SqlTest::runSqlite({project.path(), QStringLiteral("CREATE TRIGGER refuse_second BEFORE UPDATE ON presets "
                                                       "WHEN OLD.name = 'Second' BEGIN SELECT RAISE(ABORT, 'no'); END;")},
                       &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QByteArray before = fileRowsDigest(project.path());

    project.manager()->setCurrentDeviceTypeId(134);
    QCOMPARE(fileRowsDigest(project.path()), before);
    QCOMPARE(project.list()->presetAt(0)->presetTypeId(), 6500);
}

void TestPresetManager::loadProject()
{
    ManagerProject project;
    PresetManager *manager = project.manager();
    project.addPreset(QStringLiteral("Three"), 3,
                      [](DevicePreset *preset) { preset->setName(QStringLiteral("Marked")); });
    manager->setCurrentDeviceTypeId(143);
    const QString file = project.environment().tmp() + QStringLiteral("/other.orvp");
    bool saved = false;
    manager->saveProject(file, [&saved] { saved = true; }, [] {});
    QVERIFY(saved);
    manager->setCurrentDeviceTypeId(140);
    manager->clearProject();
    manager->setWorkingPresetAddr({nullptr, 0});
    ManagerSignals seen(manager);

    QVERIFY(!manager->loadProject(project.environment().tmp() + QStringLiteral("/absent.orvp")));
    QVERIFY(manager->loadProject(file));
    QCOMPARE(seen.take(), QStringList{QStringLiteral("type 143")});
    QCOMPARE(manager->presetCount(), 2);
    QVERIFY(!manager->finishProjectLoad());
    // The address was already row 0: only the content is reloaded.
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("loaded"), QStringLiteral("state")}));
    manager->setWorkingPresetAddr({nullptr, 1});
    QCOMPARE(manager->workingPreset()->name(), QStringLiteral("Marked"));
    QVERIFY(manager->loadProject(file));
    seen.take();
    manager->finishProjectLoad();
    QCOMPARE(seen.take(), (QStringList{QStringLiteral("loaded"), QStringLiteral("state"), QStringLiteral("addr 0")}));
    QCOMPARE(manager->workingPresetAddr().row, 0);
    QCOMPARE(manager->workingPreset()->name(), project.list()->presetAt(0)->name());
    QVERIFY(manager->workingPreset()->name() != QStringLiteral("Marked"));
}

// Built like SORVANE_GUITEST_MAIN, but serves the child cases first.
int main(int argc, char *argv[])
{
    GuiTest::prepareApplication();
    QApplication app(argc, argv);
    GuiTest::configureApplication();
    const QString childCase = qEnvironmentVariable("SORVANE_FATAL_CASE");
    if (childCase == QLatin1String("quit-with-changes"))
        return childQuitWithChanges();
    if (childCase == QLatin1String("fatal-write"))
        return childFatalWrite();
    TestPresetManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_presetmanager.moc"
