#include "defaultflatmeasurementlistmodel.h"
#include "measurementlistmodel.h"
#include "sqltestsupport.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace SqlTest;

namespace {

const QString targetConnection = QStringLiteral("measurements_target");
const QString sourceConnection = QStringLiteral("measurements_source");

QSqlDatabase openConnection(const QString &name, const QString &path, bool readOnly)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.open();
    return db;
}

} // namespace

class TestMeasurementListModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void flatRowLeadsTheStoredRows();
    void plainListOfExtraMeasurements();
    void missingMeasurementReadsAsZero();
    void importFromAnotherFile_data();
    void importFromAnotherFile();
    void importFailures_data();
    void importFailures();
    void everyRowIsRead();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QSqlDatabase m_db;
};

void TestMeasurementListModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("project"));
    QString error;
    QVERIFY2(buildFixture(m_path, 5, &error), qPrintable(error));
    m_db = openConnection(targetConnection, m_path, false);
    QVERIFY(m_db.isOpen());
}

void TestMeasurementListModel::cleanup()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(targetConnection);
    QSqlDatabase::removeDatabase(sourceConnection);
    m_dir.reset();
}

void TestMeasurementListModel::flatRowLeadsTheStoredRows()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(0, 0)).toInt(), 0);
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Flat, 94 dB"));
    QCOMPARE(model.data(model.index(0, 1), Qt::ForegroundRole).value<QColor>(), QColor::fromHsv(37, 5, 70));
    QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
    QCOMPARE(model.data(model.index(1, 0)).toInt(), 1);
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("Woofer"));
    QCOMPARE(model.data(model.index(2, 0)).toInt(), 4);
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("Tweeter"));

    QCOMPARE(model.rowForId(0), 0);
    QCOMPARE(model.rowForId(1), 1);
    QCOMPARE(model.rowForId(4), 2);
    QCOMPARE(model.rowForId(2), -1);
    QCOMPARE(model.offsetMsForId(0), 0.0);
    QCOMPARE(model.measurementVoltageForId(0), 0.0);
    QCOMPARE(model.offsetMsForId(4), 0.25);
    QCOMPARE(model.measurementVoltageForId(1), 4.0);

    // Read through the interface the preset context uses.
    const AbstractMeasurementList &list = model;
    QCOMPARE(list.offsetMsForId(1), 1.5);
    QCOMPARE(list.measurementVoltageForId(4), 2.0);

    // And through the curve calculators' one: the flat row is 1 Pa everywhere.
    const AbstractMeasurementCurves &curves = model;
    const SampledResult flat = curves.curveForId(0);
    QCOMPARE(flat.second, ZevAlgo::SamplingMetaData());
    QCOMPARE(flat.first, QVector<std::complex<float>>(flat.second.pointCount, 1.0f));
    QObject receiver;
    QList<QPair<int, double>> changes;
    curves.connectMeasurementVoltageChanged(&receiver,
                                            [&changes](int id, double volts) { changes.append({id, volts}); });
    emit model.measurementVoltageChanged(4, 2.83);
    QCOMPARE(changes, (QList<QPair<int, double>>{{4, 2.83}}));
}

void TestMeasurementListModel::plainListOfExtraMeasurements()
{
    MeasurementListModel model(QStringLiteral("extra_measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.rowForId(2), 0);
    QCOMPARE(model.rowForId(0), -1);
    QCOMPARE(model.offsetMsForId(2), -0.5);
    QCOMPARE(model.measurementVoltageForId(2), 8.0);
}

void TestMeasurementListModel::missingMeasurementReadsAsZero()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    MessageRecorder log;
    QCOMPARE(model.offsetMsForId(9), 0.0);
    QCOMPARE(model.measurementVoltageForId(9), 0.0);
    QCOMPARE(log.messages(QtCriticalMsg),
             (QStringList{QStringLiteral("Couldn't retrieve \"offset_ms\" from database."),
                          QStringLiteral("Couldn't retrieve \"measurement_voltage\" from database.")}));
}

void TestMeasurementListModel::importFromAnotherFile_data()
{
    QTest::addColumn<int>("sourceVersion");
    QTest::addColumn<bool>("flatList");
    QTest::addColumn<double>("voltage");

    QTest::newRow("version 5: its voltage") << 5 << true << 4.0;
    QTest::newRow("version 3: its voltage") << 3 << false << 4.0;
    QTest::newRow("version 2: default voltage") << 2 << true << 2.83;
    QTest::newRow("version -1: default voltage") << -1 << false << 2.83;
}

void TestMeasurementListModel::importFromAnotherFile()
{
    QFETCH(int, sourceVersion);
    QFETCH(bool, flatList);
    QFETCH(double, voltage);

    const QString sourcePath = m_dir->filePath(QStringLiteral("source.orvp"));
    QString error;
    QVERIFY2(buildFixture(sourcePath, sourceVersion, &error), qPrintable(error));
    const QByteArray sourceHash = fileHash(sourcePath);
    QSqlDatabase source = openConnection(sourceConnection, sourcePath, true);
    QVERIFY(source.isOpen());

    std::unique_ptr<MeasurementListModel> model;
    if (flatList)
        model = std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), m_db);
    else
        model = std::make_unique<MeasurementListModel>(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int rowsBefore = model->rowCount();

    const int row = model->importMeasurementFromDb(source, 1, sourceVersion);
    QCOMPARE(model->rowCount(), rowsBefore + 1);
    QCOMPARE(row, model->rowCount() - 1); // counts the flat row too
    const int newId = model->data(model->index(row, 0)).toInt();
    QCOMPARE(newId, 5);
    QCOMPARE(model->data(model->index(row, 1)).toString(), QStringLiteral("Woofer"));
    QCOMPARE(model->measurementVoltageForId(newId), voltage);

    const QJsonArray rows = queryRows(
        m_path, QStringLiteral("SELECT name, hex(spk) AS spk, offset_ms, measurement_voltage FROM measurements WHERE id=5;"),
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    const QJsonObject stored = rows.at(0).toObject();
    QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Woofer"));
    QCOMPARE(stored.value(QStringLiteral("spk")).toString(), QStringLiteral("0102"));
    QCOMPARE(stored.value(QStringLiteral("offset_ms")).toDouble(), 1.5);
    QCOMPARE(stored.value(QStringLiteral("measurement_voltage")).toDouble(), voltage);

    source.close();
    QCOMPARE(fileHash(sourcePath), sourceHash);
}

void TestMeasurementListModel::importFailures_data()
{
    QTest::addColumn<QString>("sourceScript");
    QTest::addColumn<int>("sourceId");
    QTest::addColumn<QString>("message");

    const QString table = QStringLiteral("CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT, "
                                         "spk BLOB, offset_ms REAL, measurement_voltage REAL);");
    QTest::newRow("no such row") << table + QStringLiteral("INSERT INTO measurements VALUES (1, 'A', X'01', 0, 1);")
                                 << 2 << "Couldn't import spk from database.";
    QTest::newRow("no such table") << QStringLiteral("CREATE TABLE other (id INTEGER);") << 1
                                   << "Couldn't import spk from database.";
    // The target's NOT NULL refuses the copy: the list must not answer the
    // row of another measurement.
    QTest::newRow("no curve") << table + QStringLiteral("INSERT INTO measurements VALUES (1, 'A', NULL, 0, 1);")
                              << 1 << "Failed inserting measurement";
}

void TestMeasurementListModel::importFailures()
{
    QFETCH(QString, sourceScript);
    QFETCH(int, sourceId);
    QFETCH(QString, message);

    const QString sourcePath = m_dir->filePath(QStringLiteral("source.orvp"));
    QString error;
    runSqlite({QStringLiteral("-bail"), sourcePath, sourceScript}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSqlDatabase source = openConnection(sourceConnection, sourcePath, true);

    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    MessageRecorder log;
    QCOMPARE(model.importMeasurementFromDb(source, sourceId, 5), -1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(reset.count(), 0);
    const QStringList messages = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).startsWith(message), qPrintable(messages.at(0)));
    source.close();
}

void TestMeasurementListModel::everyRowIsRead()
{
    // More rows than the query model reads in one go.
    QString error;
    runSqlite({m_path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 609) "
                                      "INSERT INTO measurements (id, name, spk, offset_ms) "
                                      "SELECT i, 'm' || i, X'00', i FROM n;")},
              &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QCOMPARE(model.rowCount(), 603);
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(model.rowForId(609), 602);

    model.refresh();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.rowCount(), 603);
    QCOMPARE(model.data(model.index(602, 1)).toString(), QStringLiteral("m609"));
}

QTEST_GUILESS_MAIN(TestMeasurementListModel)
#include "tst_measurementlistmodel.moc"
