/*
 * Runs the measurement list models on real SQLite project files and compares what they show with
 * what the files hold. Before each test or data row a fresh version 5 project is built and opened
 * as the target connection; the models read and write through it, while the peer and the select
 * helpers look into the same file by its path. A second connection serves as import source, or as
 * a read-only view of the project whose writes are refused. The .spk files are made once and
 * shared by all tests. Log recorders, signal spies and statement counters have to be set up before
 * the call they watch, and both connections must be released before the directory is deleted.
 */
#include "defaultflatmeasurementlistmodel.h"
#include "measurementlistmodel.h"
#include "measurementpeer.h"
#include "sqltestsupport.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace SqlTest;
using MeasurementPeer::StoredRow;

namespace {

// QSqlDatabase registers connections globally by name, so target and source need different names
// to be open together. cleanup() removes exactly these two; a test that opens one under another
// name removes it itself.
const QString targetConnection = QStringLiteral("measurements_target");
const QString sourceConnection = QStringLiteral("measurements_source");

// The read-only option has to be set before open(), as it has no effect on a connection already
// open. The handle is returned even if opening failed; isOpen() tells.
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

// A test with a _data partner runs once for each of its rows, with init() and cleanup() around
// every run, so no row sees what another one wrote.
class TestMeasurementListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void flatRowLeadsTheStoredRows();
    void plainListOfExtraMeasurements();
    void missingMeasurementReadsAsZero();
    void snapshotAnswersAsTheList_data();
    void snapshotAnswersAsTheList();
    void importFromAnotherFile_data();
    void importFromAnotherFile();
    void importFailures_data();
    void importFailures();
    void everyRowIsRead();

    void importSpkFile_data();
    void importSpkFile();
    void laterChannelFails();
    void refusedChannelTakesBackTheFile_data();
    void refusedChannelTakesBackTheFile();
    void importCurve_data();
    void importCurve();
    void failedInsertStoresNothing();
    void impulseStartIsCachedUntilRefresh();
    void impulseStartOfMissingCurve();
    void voltageChange();
    void removal();
    void changesAreAnnounced_data();
    void changesAreAnnounced();
    void names();
    void statementsBindEveryValue();

private:
    // The rows of the table that the peer sees, without the fixture's own.
    QList<StoredRow> storedRowsAfter(const QString &table);
    // Builds the path only; the file need not exist, which the row for "missing.spk" relies on.
    QString fixture(const QString &name) const { return m_fixtures.filePath(name); }

    // Filled once by initTestCase() and only read afterwards, unlike m_dir, which is new for every
    // test.
    QTemporaryDir m_fixtures;
    // Describes the peer's own fixtures by file name: where the expected values are and the sample
    // rate. Files that initTestCase() adds itself have no entry, and importSpkFile() tells the two
    // kinds apart by that.
    QJsonObject m_manifest;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    // A copy of the registered handle. It has to be replaced by an empty one before the connection
    // can be removed, see cleanup().
    QSqlDatabase m_db;
};

void TestMeasurementListModel::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    m_manifest = MeasurementPeer::writeFixtures(m_fixtures.path());
    // Looking for one known entry catches a failed writeFixtures(), whose result would lack it.
    QVERIFY(m_manifest.contains(QStringLiteral("spk_one_channel.spk")));

    // Two channels with their impulses at 40 and 100 samples; three channels
    // whose third is cut short.
    const ZevAlgo::SamplingMetaData sampling(44100.0, 1025);
    // The impulses lie 60 samples apart, about 1.36 ms at 44.1 kHz. That is enough for
    // importSpkFile() to ask for more than 1 ms between the offsets of the two channels.
    const auto first = MeasurementPeer::delayedResponse(1025, 40);
    const auto second = MeasurementPeer::delayedResponse(1025, 100, 0.8);
    QVERIFY(MeasurementPeer::writeFile(fixture(QStringLiteral("Mid.spk")),
                                       MeasurementPeer::spkBytes(sampling, {first, second})));
    const QByteArray three = MeasurementPeer::spkBytes(sampling, {first, second, first});
    // 100 bytes are less than one channel of 1025 values, so the cut falls into the third channel
    // and leaves the first two whole.
    QVERIFY(MeasurementPeer::writeFile(fixture(QStringLiteral("Cut.spk")), three.left(three.size() - 100)));
    QVERIFY(MeasurementPeer::writeFile(fixture(QStringLiteral("None.spk")), MeasurementPeer::spkBytes(sampling, {})));
    QVERIFY(QFile::copy(fixture(QStringLiteral("spk_one_channel.spk")), fixture(QStringLiteral("LOW.SPK"))));
    // The name holds place markers on purpose: putting the channel number into a text that already
    // contains this name would replace them.
    QVERIFY(QFile::copy(fixture(QStringLiteral("Mid.spk")), fixture(QStringLiteral("Mic %1 pos %2.spk"))));
}

void TestMeasurementListModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("project"));
    QString error;
    // QVERIFY2 prints the helper's error text, so a fixture that could not be built is not
    // mistaken for a fault of the model.
    QVERIFY2(buildFixture(m_path, 5, &error), qPrintable(error));
    m_db = openConnection(targetConnection, m_path, false);
    QVERIFY(m_db.isOpen());
}

void TestMeasurementListModel::cleanup()
{
    m_db.close();
    // Qt warns about a connection still in use if a handle to it remains when it is removed, so
    // the member is emptied first. The tests' own models and queries are locals and already gone.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(targetConnection);
    // Removed whether or not the test opened it; Qt ignores a name it does not know.
    QSqlDatabase::removeDatabase(sourceConnection);
    // Last, so that no connection has a file open in the directory while it is deleted.
    m_dir.reset();
}

void TestMeasurementListModel::flatRowLeadsTheStoredRows()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    // Checks the model's signals, indexes and row counts against Qt's rules each time the model
    // changes, and reports a violation as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The flat row has id 0 and comes first, followed by the stored ids 1 and 4. The gap makes row
    // and id differ, as for id 4 in row 2, so a mix-up of the two would show.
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
    // Id 2 exists in "extra_measurements" only; a list must not find the rows of the other table.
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
    // The flat curve uses the default sampling, and its length is taken from there rather than
    // from a stored row.
    QCOMPARE(flat.second, ZevAlgo::SamplingMetaData());
    QCOMPARE(flat.first, QVector<std::complex<float>>(flat.second.pointCount, 1.0f));
    QObject receiver;
    QList<QPair<int, double>> changes;
    curves.connectMeasurementVoltageChanged(&receiver,
                                            [&changes](int id, double volts) { changes.append({id, volts}); });
    // The signal is emitted by hand, so this checks the forwarding to the callback alone and
    // leaves the database as it is.
    emit model.measurementVoltageChanged(4, 2.83);
    // The parentheses keep the commas of the template arguments and braces from splitting the
    // macro's arguments.
    QCOMPARE(changes, (QList<QPair<int, double>>{{4, 2.83}}));
}

void TestMeasurementListModel::plainListOfExtraMeasurements()
{
    MeasurementListModel model(QStringLiteral("extra_measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model.rowCount(), 1);
    // Without the flat row the stored rows start at 0, and id 0 is as unknown as any other id
    // missing from the table.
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
    // Comparing the whole list fixes the number and order of the messages: one for each failed
    // read, in the order of the two calls above.
    QCOMPARE(log.messages(QtCriticalMsg),
             (QStringList{QStringLiteral("Couldn't retrieve \"offset_ms\" from database."),
                          QStringLiteral("Couldn't retrieve \"measurement_voltage\" from database.")}));
}

void TestMeasurementListModel::snapshotAnswersAsTheList_data()
{
    QTest::addColumn<int>("fileVersion");
    QTest::addColumn<bool>("flatList");

    QTest::newRow("version 5, flat row") << 5 << true;
    QTest::newRow("version 5, stored rows only") << 5 << false;
    // The voltage read fails and logs for every id: no snapshot.
    QTest::newRow("version 2: no voltages") << 2 << true;
}

// The list is asked first and the snapshot second, and both must agree in the row, the two values
// and even the messages they log for an unknown id.
void TestMeasurementListModel::snapshotAnswersAsTheList()
{
    QFETCH(int, fileVersion);
    QFETCH(bool, flatList);

    const QString path = m_dir->filePath(QStringLiteral("other"));
    QString error;
    QVERIFY2(buildFixture(path, fileVersion, &error), qPrintable(error));
    // Writable, since the row the list does not know is inserted over this same connection.
    QSqlDatabase db = openConnection(sourceConnection, path, false);
    std::unique_ptr<MeasurementListModel> model =
        flatList ? std::make_unique<DefaultFlatMeasurementListModel>(QStringLiteral("measurements"), db)
                 : std::make_unique<MeasurementListModel>(QStringLiteral("measurements"), db);
    // A row the list has not read yet: the table answers for it, the rows not.
    QSqlQuery insert(db);
    // An INSERT without column names must give a value for every column, and the voltage column is
    // there from version 3 on: five values then, four before.
    QVERIFY(insert.exec(fileVersion >= 3 ? QStringLiteral("INSERT INTO measurements VALUES (7, 'Mid', X'00', 3.5, 5.0);")
                                         : QStringLiteral("INSERT INTO measurements VALUES (7, 'Mid', X'00', 3.5);")));
    insert.finish();

    MessageRecorder log;
    const std::unique_ptr<AbstractMeasurementList> snapshot = model->snapshot();
    // A snapshot that cannot be made is reported by the null pointer alone; logging would repeat
    // for every project of that version.
    QVERIFY(log.messages(QtCriticalMsg).isEmpty());
    QCOMPARE(snapshot != nullptr, fileVersion >= 3);
    if (!snapshot)
        return;
    // 0 is the flat row, or unknown in the plain list; 1 and 4 are listed; 7 is in the table but
    // not in the list; 9 is nowhere.
    for (int id : {0, 1, 4, 7, 9}) {
        log.clear();
        const int row = model->rowForId(id);
        const double offset = model->offsetMsForId(id);
        const double volts = model->measurementVoltageForId(id);
        const QStringList listSays = log.messages(QtCriticalMsg);
        // Cleared between the two rounds, or the messages of the list would count as those of the
        // snapshot.
        log.clear();
        QCOMPARE(snapshot->rowForId(id), row);
        QCOMPARE(snapshot->offsetMsForId(id), offset);
        QCOMPARE(snapshot->measurementVoltageForId(id), volts);
        QCOMPARE(log.messages(QtCriticalMsg), listSays);
    }
    // Fixed numbers in addition to the comparison, which would also hold if both sides were wrong
    // in the same way. The offset comes from the table, the row number from the rows read earlier.
    QCOMPARE(snapshot->offsetMsForId(7), 3.5);
    QCOMPARE(snapshot->rowForId(7), -1);
}

// Versions below 3 have no voltage to copy, so the import takes 2.83 instead of the 4.0 that the
// other sources store for the same measurement.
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
    // Taken before the source is opened, so that anything opening, reading or closing it writes to
    // the file would change the hash compared at the end.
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
    // The copy does not keep its source id 1, which the target already uses. SQLite gives it one
    // more than the largest id in the table, and the target's rows are 1 and 4.
    QCOMPARE(newId, 5);
    QCOMPARE(model->data(model->index(row, 1)).toString(), QStringLiteral("Woofer"));
    QCOMPARE(model->measurementVoltageForId(newId), voltage);

    // Read from the file by path instead of through the model, to see what was really stored.
    // hex() turns the blob into text that fits into JSON.
    const QJsonArray rows = queryRows(
        m_path, QStringLiteral("SELECT name, hex(spk) AS spk, offset_ms, measurement_voltage FROM measurements WHERE id=5;"),
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    const QJsonObject stored = rows.at(0).toObject();
    QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("Woofer"));
    // These two bytes are no .spk document, yet they arrive unchanged: this import copies the
    // curve and its offset as stored, without decoding or recomputing them.
    QCOMPARE(stored.value(QStringLiteral("spk")).toString(), QStringLiteral("0102"));
    QCOMPARE(stored.value(QStringLiteral("offset_ms")).toDouble(), 1.5);
    QCOMPARE(stored.value(QStringLiteral("measurement_voltage")).toDouble(), voltage);

    // Closed before hashing, so that a change made on closing would be noticed too.
    source.close();
    QCOMPARE(fileHash(sourcePath), sourceHash);
}

void TestMeasurementListModel::importFailures_data()
{
    QTest::addColumn<QString>("sourceScript");
    QTest::addColumn<int>("sourceId");
    QTest::addColumn<QString>("message");

    // Made by hand because this table allows an empty curve, which the NOT NULL of the project's
    // own table does not. Only so can the row be read from the source and still be refused by the
    // target.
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
    // With -bail sqlite3 stops at the first failing statement, so no test runs on a source that is
    // only partly built.
    runSqlite({QStringLiteral("-bail"), sourcePath, sourceScript}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QSqlDatabase source = openConnection(sourceConnection, sourcePath, true);

    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    MessageRecorder log;
    QCOMPARE(model.importMeasurementFromDb(source, sourceId, 5), -1);
    QCOMPARE(model.rowCount(), 3);
    // A failed import leaves the list alone. A reset would make views lose their selection
    // although nothing changed.
    QCOMPARE(reset.count(), 0);
    // Both levels are put together, since the cases need not log at the same one. What counts is
    // that the user gets one message per failure.
    const QStringList messages = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).startsWith(message), qPrintable(messages.at(0)));
    source.close();
}

void TestMeasurementListModel::everyRowIsRead()
{
    // More rows than the query model reads in one go.
    QString error;
    // Adds the ids 10 to 609, that is 600 rows. With the two stored ones and the flat row the list
    // has 603, and id 609 is in the last row, 602.
    runSqlite({m_path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 10 UNION ALL SELECT i + 1 FROM n WHERE i < 609) "
                                      "INSERT INTO measurements (id, name, spk, offset_ms) "
                                      "SELECT i, 'm' || i, X'00', i FROM n;")},
              &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Created after the model, so the signals of its first reading are not counted, only those of
    // refresh() below.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QCOMPARE(model.rowCount(), 603);
    // QSqlQueryModel normally fetches rows in portions as a view asks for them. Nothing may be
    // left to fetch here, because rowForId() could not find an id that has not been read.
    QVERIFY(!model.canFetchMore(QModelIndex()));
    QCOMPARE(model.rowForId(609), 602);

    model.refresh();
    QCOMPARE(reset.count(), 1);
    // The further portions are fetched within the reset. Rows announced as inserted on top of it
    // would make a view handle the same rows twice.
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(model.rowCount(), 603);
    QCOMPARE(model.data(model.index(602, 1)).toString(), QStringLiteral("m609"));
}

QList<StoredRow> TestMeasurementListModel::storedRowsAfter(const QString &table)
{
    // The fixture's last ids: 4 in "measurements", 2 in "extra_measurements".
    const int afterId = table == QLatin1String("measurements") ? 4 : 2;
    // The peer opens the file by its path and so sees committed rows only. New rows get ids above
    // the largest one present, which is why comparing with the fixture's last id is enough to pick
    // them out.
    QList<StoredRow> rows = MeasurementPeer::storedRows(m_path, table, m_dir->path());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [afterId](const StoredRow &r) { return r.id <= afterId; }),
               rows.end());
    return rows;
}

namespace {

// The stored row holds a one-channel curve with these values and sampling,
// its offset is the numpy centroid and the model's impulse start the numpy
// onset (within a sample: our transform runs in float32).
void verifyStoredCurve(const MeasurementListModel &model, const StoredRow &row,
                       const QVector<std::complex<float>> &values, double rate)
{
    // QVERIFY2 and QCOMPARE leave only this helper when they fail. A caller with more steps to do
    // asks QTest::currentTestFailed() afterwards.
    QVERIFY2(row.channels == 1, qPrintable(row.name));
    QCOMPARE(row.headerErrors, QStringList());
    QCOMPARE(row.count, values.size());
    QCOMPARE(row.rate, rate);
    QCOMPARE(row.values(), values);
    // Neither an .spk file nor a curve brings a voltage along, so the stored one is the default.
    QCOMPARE(row.voltage, 2.83);
    QVERIFY2(MeasurementPeer::near(row.offsetMs, row.centroidMs, 1e-4, 1e-9),
             qPrintable(QStringLiteral("%1: offset %2, numpy centroid %3").arg(row.name).arg(row.offsetMs).arg(row.centroidMs)));
    const double start = model.impulseStartForId(row.id);
    // One sample in milliseconds is 1000 / rate: about 0.0227 at 44.1 kHz and 0.0208 at 48 kHz.
    // The tiny addend keeps rounding from failing a difference of exactly one sample.
    QVERIFY2(std::abs(start - row.onsetMs) <= 1000.0 / rate + 1e-9,
             qPrintable(QStringLiteral("%1: impulse start %2, numpy onset %3").arg(row.name).arg(start).arg(row.onsetMs)));
    // Reads the curve back through the model, so that the stored bytes are checked by our own
    // reader as well as by the peer.
    const SampledResult curve = model.curveForId(row.id);
    QCOMPARE(curve.first, values);
    QCOMPARE(curve.second, ZevAlgo::SamplingMetaData(rate, values.size()));
}

// The list of the table: the one with the built-in flat row, or a plain one.
std::unique_ptr<MeasurementListModel> listOf(const QString &table, bool flatList, const QSqlDatabase &database)
{
    if (flatList)
        return std::make_unique<DefaultFlatMeasurementListModel>(table, database);
    return std::make_unique<MeasurementListModel>(table, database);
}

} // namespace

void TestMeasurementListModel::importSpkFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("flatList");
    QTest::addColumn<QStringList>("names");   // of the rows stored; none: the import fails
    QTest::addColumn<QString>("warning");     // the start of the one warning of a failure

    QTest::newRow("one channel, name less its ending in any case")
        << "LOW.SPK" << true << QStringList{"LOW"} << QString();
    QTest::newRow("one channel, plain list") << "spk_one_channel.spk" << false << QStringList{"spk_one_channel"}
                                             << QString();
    QTest::newRow("two channels, a row each") << "Mid.spk" << true << QStringList{"Mid (Ch. 1)", "Mid (Ch. 2)"}
                                              << QString();
    // The channel number fills the text's place marker, not the name's.
    QTest::newRow("two channels, place markers in the name")
        << "Mic %1 pos %2.spk" << false << QStringList{"Mic %1 pos %2 (Ch. 1)", "Mic %1 pos %2 (Ch. 2)"} << QString();
    QTest::newRow("no channel") << "None.spk" << true << QStringList() << "The spk file of";
    QTest::newRow("no points") << "spk_zero_points.spk" << false << QStringList() << "Measurement";
    QTest::newRow("missing file") << "missing.spk" << true << QStringList()
                                  << "Failed to read spk: Could not read spk header.";
    // This file has no end, so a reader that first loaded everything would never return. The
    // import has to give up at the header.
    QTest::newRow("a device that never ends") << "/dev/zero" << false << QStringList()
                                              << "Failed to read spk: Could not read spk header.";
    // The count of 10000001 is refused with the header already, while 10000000 below gets past it
    // and fails at the channel for lack of data. The two rows stand on either side of the limit.
    for (const char *broken : {"spk_count_10000001.spk", "spk_empty.spk", "spk_short_header.spk"})
        QTest::newRow(broken) << broken << true << QStringList() << "Failed to read spk: Could not read spk header.";
    for (const char *broken : {"spk_count_10000000.spk", "spk_truncated_channel.spk"})
        QTest::newRow(broken) << broken << false << QStringList() << "Failed to read spk: Could not read channel.";
}

void TestMeasurementListModel::importSpkFile()
{
    QFETCH(QString, file);
    QFETCH(bool, flatList);
    QFETCH(QStringList, names);
    QFETCH(QString, warning);

    // Each kind of list gets its own table, so both tables and both ways of counting rows are
    // covered by the same data.
    const QString table = flatList ? QStringLiteral("measurements") : QStringLiteral("extra_measurements");
    const std::unique_ptr<MeasurementListModel> model = listOf(table, flatList, m_db);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int rowsBefore = model->rowCount();

    MessageRecorder log;
    // An absolute path such as that of the device is used as it is; the other names are looked up
    // among the fixtures.
    const int row = model->importMeasurementFromSpkFile(file.startsWith(QLatin1Char('/')) ? file : fixture(file));
    const QList<StoredRow> stored = storedRowsAfter(table);
    QCOMPARE(stored.size(), names.size());
    QCOMPARE(model->rowCount(), rowsBefore + names.size());
    if (names.isEmpty()) {
        QCOMPARE(row, -1);
        const QStringList warnings = log.messages(QtWarningMsg);
        // One warning for the whole file, and its start tells at which stage reading stopped.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.at(0).startsWith(warning), qPrintable(warnings.at(0)));
        return;
    }
    QCOMPARE(log.count(QtWarningMsg) + log.count(QtCriticalMsg), 0);
    // The row of the last channel, counted with the flat row.
    QCOMPARE(row, model->rowCount() - 1);
    // Row and id must belong together: in the list with the flat row, the first new row is 3 while
    // its id is 5.
    QCOMPARE(row, model->rowForId(stored.last().id));

    // LOW.SPK is a copy of the one-channel file, so its expected values are listed under the
    // original's name. For files without an entry the object is empty and the values are computed
    // below.
    const QJsonObject expected = m_manifest.value(file == QLatin1String("LOW.SPK") ? QStringLiteral("spk_one_channel.spk") : file).toObject();
    for (int k = 0; k < stored.size(); ++k) {
        const StoredRow &r = stored.at(k);
        QCOMPARE(r.name, names.at(k));
        QCOMPARE(model->nameForId(r.id), names.at(k));
        QVector<std::complex<float>> values;
        double rate = 44100.0;
        if (expected.isEmpty()) {
            // Must repeat the arguments with which initTestCase() made the two channels, 40
            // samples for the first and 100 for the second.
            values = MeasurementPeer::delayedResponse(1025, k == 0 ? 40 : 100, k == 0 ? 0.9 : 0.8);
        } else {
            values = MeasurementPeer::expectedValues(m_fixtures.filePath(expected.value(QStringLiteral("values")).toString()));
            rate = expected.value(QStringLiteral("sampleRate")).toDouble();
        }
        verifyStoredCurve(*model, r, values, rate);
        // Without this, a failed helper would let the loop go on and add further failures that
        // only follow from the first.
        if (QTest::currentTestFailed())
            return;
    }
    // A file of one channel is stored byte for byte.
    if (stored.size() == 1)
        QCOMPARE(MeasurementPeer::fileBytes(stored.at(0).blob), MeasurementPeer::fileBytes(fixture(file)));
    // Each channel has its own offset.
    if (stored.size() == 2)
        QVERIFY(stored.at(1).offsetMs > stored.at(0).offsetMs + 1.0);
}

void TestMeasurementListModel::laterChannelFails()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    MessageRecorder log;
    // Failing to read a channel differs from failing to store one: the result is -1 in both cases,
    // but here the complete channels are kept, while refusedChannelTakesBackTheFile() expects
    // none.
    QCOMPARE(model.importMeasurementFromSpkFile(fixture(QStringLiteral("Cut.spk"))), -1);
    QCOMPARE(log.messages(QtWarningMsg), QStringList{"Failed to read spk: Could not read channel."});
    // The channels read before stay.
    const QList<StoredRow> stored = storedRowsAfter(QStringLiteral("measurements"));
    QCOMPARE(stored.size(), 2);
    QCOMPARE(stored.at(0).name, QStringLiteral("Cut (Ch. 1)"));
    QCOMPARE(stored.at(1).name, QStringLiteral("Cut (Ch. 2)"));
    verifyStoredCurve(model, stored.at(1), MeasurementPeer::delayedResponse(1025, 100, 0.8), 44100.0);
    // Three rows before and two stored channels: the list shows them even though the import
    // reports a failure.
    QCOMPARE(model.rowCount(), 5);
}

void TestMeasurementListModel::refusedChannelTakesBackTheFile_data()
{
    QTest::addColumn<bool>("flatList");
    QTest::addColumn<bool>("callerTransaction"); // the caller wrote a row in a transaction it keeps open

    QTest::newRow("list with the flat row") << true << false;
    QTest::newRow("plain list") << false << false;
    QTest::newRow("inside the caller's transaction") << true << true;
}

// The project cannot take the file: none of its channels stays, and the
// failure is told once the list no longer shows any of them. What the
// caller wrote before stays.
void TestMeasurementListModel::refusedChannelTakesBackTheFile()
{
    QFETCH(bool, flatList);
    QFETCH(bool, callerTransaction);

    const QString table = flatList ? QStringLiteral("measurements") : QStringLiteral("extra_measurements");
    // The trigger lets "Mid (Ch. 1)" in and refuses "Mid (Ch. 2)". When the error comes, a row has
    // already been written that the import must take back.
    QVERIFY(addRefusingTrigger(m_path, QStringLiteral("refuse_second_channel"),
                               QStringLiteral("INSERT ON %1 WHEN NEW.name LIKE '%(Ch. 2)'").arg(table)));
    const std::unique_ptr<MeasurementListModel> model = listOf(table, flatList, m_db);
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    const QString namesSql = QStringLiteral("SELECT name FROM %1 ORDER BY id;").arg(table);
    // Read before the caller's row is written, so that row has to be added to the expected names
    // separately.
    const QStringList namesBefore = selectRows(m_path, namesSql, {QStringLiteral("name")});
    QSqlQuery caller(m_db);
    if (callerTransaction) {
        // SQLite allows no second BEGIN on a connection with an open transaction. The import has
        // to undo its own rows without ending this one, or the caller's row would be lost or
        // committed too early.
        QVERIFY(caller.exec(QStringLiteral("BEGIN")));
        QVERIFY(caller.exec(QStringLiteral("INSERT INTO %1 (name, spk, offset_ms) VALUES ('Caller', X'00', 0);").arg(table)));
    }
    // Reads the names through the model, so it gives what a view would show at that moment. That
    // is what makes it useful inside the slot below.
    const auto listed = [&model] {
        QStringList names;
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->data(model->index(row, 1)).toString());
        return names;
    };
    // The list as it is to show afterwards: the rows before, and the caller's.
    const QStringList expected =
        (flatList ? QStringList{QStringLiteral("Flat, 94 dB")} : QStringList()) + namesBefore
        + (callerTransaction ? QStringList{QStringLiteral("Caller")} : QStringList());
    QList<QSqlError> told;
    QList<QStringList> listedWhenTold;
    // The slot runs within the emit, as sender and receiver live in one thread. The names it
    // records are therefore those the list has while the failure is being told, not some later
    // state.
    connect(model.get(), &MeasurementListModel::writeFailed, this, [&](const QSqlError &error) {
        told.append(error);
        listedWhenTold.append(listed());
    });
    QSignalSpy changed(model.get(), &MeasurementListModel::measurementsChanged);

    MessageRecorder log;
    QCOMPARE(model->importMeasurementFromSpkFile(fixture(QStringLiteral("Mid.spk"))), -1);
    // Only the second channel was refused.
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QVERIFY2(log.messages(QtCriticalMsg).at(0).startsWith(QStringLiteral("Failed inserting measurement \"Mid (Ch. 2)\"")),
             qPrintable(log.messages(QtCriticalMsg).at(0)));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.at(0).databaseText(), refusedByTest());
    // The caller's row was written after the model had read the table. Finding it here shows that
    // the list was read again before the signal went out.
    QCOMPARE(listedWhenTold.at(0), expected);
    QCOMPARE(listed(), expected);
    // The first channel was written and taken back, so the table is as before and the project must
    // not count as changed.
    QCOMPARE(changed.count(), 0);
    // COMMIT fails when no transaction is open, so this also proves that the import did not end
    // the caller's. Only after it does the select below, which opens the file by path, see the
    // row.
    if (callerTransaction)
        QVERIFY(caller.exec(QStringLiteral("COMMIT")));
    QCOMPARE(selectRows(m_path, namesSql, {QStringLiteral("name")}),
             namesBefore + (callerTransaction ? QStringList{QStringLiteral("Caller")} : QStringList()));
}

// "points" goes into the sampling and "values" is the real length of the curve. Surplus values are
// cut, so 70 become 65, but missing ones are not made up: 64 of 65 is refused.
void TestMeasurementListModel::importCurve_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("values");   // how many the curve holds
    QTest::addColumn<bool>("silent");
    QTest::addColumn<bool>("stored");

    QTest::newRow("8193 points at 48 kHz") << 8193 << 8193 << false << true;
    QTest::newRow("more values than points: the first are kept") << 65 << 70 << false << true;
    QTest::newRow("fewer values than points") << 65 << 64 << false << false;
    QTest::newRow("no values") << 0 << 0 << false << false;
    QTest::newRow("one point") << 1 << 1 << false << false;
    QTest::newRow("silence has no offset") << 65 << 65 << true << false;
}

void TestMeasurementListModel::importCurve()
{
    QFETCH(int, points);
    QFETCH(int, values);
    QFETCH(bool, silent);
    QFETCH(bool, stored);

    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The response is made with at least two points and then cut, so that the rows with no value
    // and with a single one do not ask the helper for such a length.
    QVector<std::complex<float>> curve = MeasurementPeer::delayedResponse(std::max(values, 2), 25).mid(0, values);
    // With all values zero there is no energy whose centre could give the offset, so the curve has
    // to be refused rather than stored with a meaningless one.
    if (silent)
        curve.fill(0.0f);
    const ZevAlgo::SamplingMetaData sampling(48000.0, points);

    MessageRecorder log;
    const int row = model.importCurve(QStringLiteral("Curve"), {curve, sampling});
    const QList<StoredRow> rows = storedRowsAfter(QStringLiteral("measurements"));
    if (!stored) {
        QCOMPARE(row, -1);
        QCOMPARE(rows.size(), 0);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(log.count(QtWarningMsg), 1);
        return;
    }
    QCOMPARE(rows.size(), 1);
    // The rows 0 to 2 were there before, so the index of the new row is 3.
    QCOMPARE(row, 3);
    QCOMPARE(model.data(model.index(row, 1)).toString(), QStringLiteral("Curve"));
    // Only the first "points" values are expected back, which matters for the row with 70 values
    // for 65 points.
    verifyStoredCurve(model, rows.at(0), curve.mid(0, points), 48000.0);
}

void TestMeasurementListModel::failedInsertStoresNothing()
{
    // A read-only connection refuses every insert: no row may be answered,
    // although the list has rows.
    QSqlDatabase readOnly = openConnection(sourceConnection, m_path, true);
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), readOnly);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    MessageRecorder log;
    const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
    QCOMPARE(model.importCurve(QStringLiteral("Curve"), {MeasurementPeer::delayedResponse(65, 3), sampling}), -1);
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.importMeasurementFromSpkFile(fixture(QStringLiteral("Mid.spk"))), -1);
    // One message for the curve and one for the file: after its first channel is refused, the
    // second of "Mid.spk" is not tried.
    QCOMPARE(log.count(QtCriticalMsg), 2);
    QVERIFY(log.messages(QtCriticalMsg).at(0).startsWith(QStringLiteral("Failed inserting measurement")));
    QCOMPARE(model.rowCount(), 3);
    readOnly.close();
}

void TestMeasurementListModel::impulseStartIsCachedUntilRefresh()
{
    MeasurementListModel model(QStringLiteral("extra_measurements"), m_db);
    const ZevAlgo::SamplingMetaData sampling(48000.0, 257);
    const int row = model.importCurve(QStringLiteral("Curve"), {MeasurementPeer::delayedResponse(257, 48), sampling});
    QVERIFY(row >= 0);
    const int id = model.data(model.index(row, 0)).toInt();

    // Attached after the import, so that only the statements of the calls below are counted.
    StatementCounter statements(m_db);
    QVERIFY(statements.isAttached());
    // Counts the reads of the curve itself. That is how the cache shows from outside, since the
    // returned value is the same with and without it.
    const auto curveReads = [&statements] {
        return int(std::count_if(statements.statements().cbegin(), statements.statements().cend(),
                                 [](const QString &sql) { return sql.startsWith(QStringLiteral("SELECT spk")); }));
    };
    const double start = model.impulseStartForId(id);
    // 48 samples at 48 kHz; the decaying cosine's first samples are the loudest.
    QCOMPARE(start, 1.0);
    QCOMPARE(model.impulseStartForId(id), start);
    QCOMPARE(curveReads(), 1);

    // A voltage change keeps it; any refresh (a removal of another row) drops it.
    QVERIFY(model.setMeasurementVoltageForId(id, 4.0));
    QCOMPARE(model.impulseStartForId(id), start);
    QCOMPARE(curveReads(), 1);
    // Id 2 is the fixture's own row, not the curve under test. Its removal still drops the cached
    // value, because every refresh clears the cache as a whole, and the next call reads the curve
    // a second time.
    model.removeMeasurementById(2);
    QCOMPARE(model.impulseStartForId(id), start);
    QCOMPARE(curveReads(), 2);
}

void TestMeasurementListModel::impulseStartOfMissingCurve()
{
    // The fixture's blobs are no .spk documents; id 9 is no row at all.
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    MessageRecorder log;
    // A blob that cannot be decoded and a row that does not exist look the same to the caller: 0.0
    // and one message each.
    QCOMPARE(model.impulseStartForId(1), 0.0);
    QCOMPARE(model.impulseStartForId(9), 0.0);
    QCOMPARE(log.messages(QtCriticalMsg),
             (QStringList{"Couldn't retrieve spk from database.", "Couldn't retrieve spk from database."}));
    // The flat row: 1 Pa everywhere is an impulse at 0.
    QCOMPARE(model.impulseStartForId(0), 0.0);
}

void TestMeasurementListModel::voltageChange()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(&model, &MeasurementListModel::measurementVoltageChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QVERIFY(model.setMeasurementVoltageForId(4, 11.5));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 4);
    QCOMPARE(changed.at(0).at(1).toDouble(), 11.5);
    // The list shows names, not voltages, so the change needs no reset and a view keeps its
    // selection.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("Tweeter"));
    // Both rows are read from the file to show that only id 4 was changed and id 1 kept its 4.
    QCOMPARE(selectRows(m_path, QStringLiteral("SELECT id, measurement_voltage FROM measurements ORDER BY id;"),
                        {QStringLiteral("id"), QStringLiteral("measurement_voltage")}),
             (QStringList{"1|4", "4|11.5"}));

    MessageRecorder log;
    // An UPDATE that matches no row is no error in SQL. The model has to notice that nothing was
    // changed, return false and leave the signal out, so the count stays at 1.
    QVERIFY(!model.setMeasurementVoltageForId(9, 3.0));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QVERIFY(log.messages(QtCriticalMsg).at(0).startsWith(QStringLiteral("Failed setting measurement voltage 9 3")));
}

void TestMeasurementListModel::removal()
{
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), m_db);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.removeMeasurementById(1);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.rowForId(1), -1);
    // Id 4 moves up from row 2 to row 1, so a row number kept from before a removal no longer fits
    // its id.
    QCOMPARE(model.rowForId(4), 1);
    QCOMPARE(selectRows(m_path, QStringLiteral("SELECT id FROM measurements;"), {QStringLiteral("id")}),
             QStringList{"4"});

    // Refused by a read-only connection: logged, the list read again.
    QSqlDatabase readOnly = openConnection(sourceConnection, m_path, true);
    DefaultFlatMeasurementListModel readOnlyModel(QStringLiteral("measurements"), readOnly);
    QSignalSpy readOnlyReset(&readOnlyModel, &QAbstractItemModel::modelReset);
    MessageRecorder log;
    readOnlyModel.removeMeasurementById(4);
    QCOMPARE(log.count(QtCriticalMsg), 1);
    QVERIFY(log.messages(QtCriticalMsg).at(0).startsWith(QStringLiteral("DELETE query failed for id 4")));
    // Unlike a refused insert, a refused removal still reads the list again; the row is then found
    // where it was.
    QCOMPARE(readOnlyReset.count(), 1);
    QCOMPARE(readOnlyModel.rowForId(4), 1);
    readOnly.close();
}

// The first word of "change" picks the call in the test and the rest is its argument. The number
// expected is per call and not per row: a file of two channels is announced once.
void TestMeasurementListModel::changesAreAnnounced_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("readOnly"); // the connection refuses every write
    QTest::addColumn<int>("announced");

    QTest::newRow("curve stored") << "curve" << false << 1;
    QTest::newRow("curve refused") << "curve" << true << 0;
    QTest::newRow(".spk file of two channels stored") << "spk Mid" << false << 1;
    QTest::newRow(".spk file whose third channel is cut: two stored") << "spk Cut" << false << 1;
    QTest::newRow(".spk file without channels") << "spk None" << false << 0;
    QTest::newRow("row inserted") << "insert" << false << 1;
    QTest::newRow("row copied from another file") << "copy" << false << 1;
    QTest::newRow("removed") << "remove 1" << false << 1;
    // Id 2 belongs to the other table. The DELETE succeeds without touching a row, so success of
    // the statement alone is no reason to announce a change.
    QTest::newRow("removal of an id the table lacks") << "remove 2" << false << 0;
    QTest::newRow("removal refused") << "remove 1" << true << 0;
    QTest::newRow("voltage") << "voltage 4" << false << 1;
    QTest::newRow("voltage of an id the table lacks") << "voltage 9" << false << 0;
    // What a project opened, cleared or saved wrote is read, not changed.
    QTest::newRow("read again") << "refresh" << false << 0;
}

// Every change the model makes to its table is announced once it shows it,
// so that the project counts as unsaved; its re-reads are no change.
void TestMeasurementListModel::changesAreAnnounced()
{
    QFETCH(QString, change);
    QFETCH(bool, readOnly);
    QFETCH(int, announced);

    // In the read-only case the model works on a second connection to the same file; otherwise db
    // is a further handle to m_db.
    QSqlDatabase db = readOnly ? openConnection(sourceConnection, m_path, true) : m_db;
    DefaultFlatMeasurementListModel model(QStringLiteral("measurements"), db);
    const int rowsBefore = model.rowCount();
    QSignalSpy changed(&model, &MeasurementListModel::measurementsChanged);
    // Keeps the number of rows the model had when it announced the change. If that came too early,
    // the count would be smaller or larger than the final one.
    int rowsSeen = -1;
    connect(&model, &MeasurementListModel::measurementsChanged, this, [&] { rowsSeen = model.rowCount(); });
    const QString what = change.section(QLatin1Char(' '), 0, 0);
    // Everything after the first blank, or empty when there is none, as for "refresh".
    const QString argument = change.section(QLatin1Char(' '), 1);
    MessageRecorder log;

    if (what == QLatin1String("curve")) {
        const ZevAlgo::SamplingMetaData sampling(48000.0, 65);
        model.importCurve(QStringLiteral("Curve"), {MeasurementPeer::delayedResponse(65, 3), sampling});
    } else if (what == QLatin1String("spk")) {
        model.importMeasurementFromSpkFile(fixture(argument + QStringLiteral(".spk")));
    } else if (what == QLatin1String("insert")) {
        QVERIFY(model.insertMeasurement(QStringLiteral("Row"), QByteArray("spk"), 1.0, 2.83));
        // This refresh is made by the test, after the insert has announced itself. That is why the
        // comparison of rowsSeen below leaves "insert" out, and it also shows that the refresh
        // adds no second announcement.
        model.refresh();
    } else if (what == QLatin1String("copy")) {
        const QString sourcePath = m_dir->filePath(QStringLiteral("source.orvp"));
        QString error;
        QVERIFY2(buildFixture(sourcePath, 5, &error), qPrintable(error));
        // Has a name of its own that cleanup() does not know, so the connection is closed, its
        // handle emptied and its name removed right here.
        QSqlDatabase source = openConnection(QStringLiteral("copy_source"), sourcePath, true);
        QVERIFY(model.importMeasurementFromDb(source, 4, 5) >= 0);
        source.close();
        source = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("copy_source"));
    } else if (what == QLatin1String("remove")) {
        model.removeMeasurementById(argument.toInt());
    } else if (what == QLatin1String("voltage")) {
        model.setMeasurementVoltageForId(argument.toInt(), 7.5);
    } else {
        model.refresh();
    }

    QCOMPARE(changed.count(), announced);
    const int rowsAfter = model.rowCount();
    // Compares the count seen in the slot with the final one: equal means that the list had been
    // read again before the signal.
    if (announced > 0 && what != QLatin1String("insert") && what != QLatin1String("voltage"))
        QCOMPARE(rowsSeen, rowsAfter);
    // Nothing announced, nothing changed in the table.
    if (announced == 0)
        QCOMPARE(rowsAfter, rowsBefore);
    // Closes only the extra connection. Otherwise db shares its connection with m_db, which
    // cleanup() closes.
    if (readOnly)
        db.close();
}

void TestMeasurementListModel::names()
{
    DefaultFlatMeasurementListModel flat(QStringLiteral("measurements"), m_db);
    QCOMPARE(flat.nameForId(0), QStringLiteral("Flat, 94 dB"));
    QCOMPARE(flat.nameForId(4), QStringLiteral("Tweeter"));
    // An unknown id gives an empty name. For id 0 that depends on the list: the flat row has a
    // name, while the plain list below knows no such id.
    QCOMPARE(flat.nameForId(2), QString());
    MeasurementListModel extra(QStringLiteral("extra_measurements"), m_db);
    QCOMPARE(extra.nameForId(2), QStringLiteral("Room"));
    QCOMPARE(extra.nameForId(0), QString());
}

void TestMeasurementListModel::statementsBindEveryValue()
{
    MeasurementListModel model(QStringLiteral("extra_measurements"), m_db);
    // Attached after the model has read its rows, so the first statement recorded is the INSERT
    // and not the SELECT of the constructor.
    StatementCounter statements(m_db);
    QVERIFY(statements.isAttached());
    const ZevAlgo::SamplingMetaData sampling(48000.0, 17);
    // The quote and the semicolon would break or end a statement put together as text. Bound as a
    // value, they are simply part of the name.
    const int row = model.importCurve(QStringLiteral("O'Brien; DROP TABLE presets"),
                                      {MeasurementPeer::delayedResponse(17, 2), sampling});
    QVERIFY(row >= 0);
    const int id = model.data(model.index(row, 0)).toInt();
    model.setMeasurementVoltageForId(id, 1.5);
    model.impulseStartForId(id);
    model.removeMeasurementById(id);
    // The exact order also shows the cost of each call. Storing and removing are each followed by
    // one reading of the list, while the voltage change and the impulse start need a single
    // statement.
    QCOMPARE(statements.statements(),
             (QStringList{"INSERT INTO `extra_measurements` (name, spk, offset_ms, measurement_voltage) VALUES (?, ?, ?, ?)",
                          "SELECT id, name FROM `extra_measurements` ORDER BY id",
                          "UPDATE `extra_measurements` SET measurement_voltage=? WHERE id=?",
                          "SELECT spk FROM `extra_measurements` WHERE id=?",
                          "DELETE FROM `extra_measurements` WHERE id=?",
                          "SELECT id, name FROM `extra_measurements` ORDER BY id"}));
    // The count gives one row only if the table named in the measurement is still there; without
    // it the query would fail.
    QCOMPARE(selectRows(m_path, QStringLiteral("SELECT count(*) AS n FROM presets;"), {QStringLiteral("n")}).size(), 1);
}

// No GUI application is needed: the models are used without a view, and QColor is a plain value.
QTEST_GUILESS_MAIN(TestMeasurementListModel)
#include "tst_measurementlistmodel.moc"
