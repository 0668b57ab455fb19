/*
 * Checks how DemoDeviceController turns a demo project file into a simulated device, and when that
 * device is announced through OrvDeviceManager. Before a test row runs, init() copies the built
 * project into a fresh folder, so the row can edit, delete or overwrite its copy and leave the
 * original alone. The controller is then built on that folder and examined straight after
 * construction: it holds either one device with the expected data, or none and a log line that
 * names the file. A second test switches the device off and on and counts the manager's signals.
 */
#include "builtinregistry.h"
#include "demodevicecontroller.h"
#include "guitest.h"
#include "isolatedenvironment.h"
#include "listedserialports.h"
#include "logcapture.h"
#include "orvdevicemanager.h"
#include "orvmockdevice.h"
#include "versionnumber.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

namespace {

// The demo project the build exported beside the program.
const QString builtDemoProject = QStringLiteral(SORVANE_APP_DIR "/demo-projects/R506LOW.ddd");

bool runSql(const QString &path, const QString &statement)
{
    // False also covers a file that cannot be opened. True means only that the statement ran: an
    // UPDATE that matches no row succeeds as well.
    bool ok = false;
    {
        // The inner block ends the life of db and query before removeDatabase(), since Qt wants no
        // object left on a connection that is removed. Removing it also frees the name for the
        // next row's edit.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit_demo"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok)
                qWarning() << query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("edit_demo"));
    return ok;
}

} // namespace

class TestDemoDeviceController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void demoProjectFiles_data();
    void demoProjectFiles();
    void announcedOnceOnFirstSwitchOn();

private:
    // The folder of the program as the controller sees it, holding the
    // demo project (or what the test makes of it).
    QString appDirectory() const { return m_environment->root() + QStringLiteral("/app"); }
    QString demoPath() const { return appDirectory() + QStringLiteral("/demo-projects/R506LOW.ddd"); }

    // Made once for the whole run and handed to the managers and controllers as a plain pointer,
    // so it has to outlive them; being declared first, it is destroyed last.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<OrvDeviceManager> m_manager;
};

void TestDemoDeviceController::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, so the pointer type must be registered
    // before a spy records deviceFound.
    qRegisterMetaType<Device *>("Device*");
    m_registry = makeBuiltinRegistry();
    QVERIFY2(QFileInfo::exists(builtDemoProject), qPrintable(builtDemoProject));
}

void TestDemoDeviceController::init()
{
    // The environment comes first because demoPath() is built from its root. The copy relies on a
    // fresh folder too: QFile::copy() does not overwrite an existing file and would return false.
    m_environment = std::make_unique<IsolatedEnvironment>();
    QVERIFY(QDir().mkpath(QFileInfo(demoPath()).absolutePath()));
    QVERIFY(QFile::copy(builtDemoProject, demoPath()));
    m_manager = std::make_unique<OrvDeviceManager>(m_registry.get(), QHostAddress::LocalHost, nullptr,
                                                   std::make_unique<ListedSerialPorts>());
}

void TestDemoDeviceController::cleanup()
{
    m_manager.reset();
    m_environment.reset();
}

void TestDemoDeviceController::demoProjectFiles_data()
{
    QTest::addColumn<QString>("change"); // SQL on the file, "missing" or "garbage"
    QTest::addColumn<QString>("name");   // empty: no device
    // QTest checks a value against the type of its column, so the rows need the u suffix: a plain
    // 11 would be an int.
    QTest::addColumn<quint32>("features");
    QTest::addColumn<int>("vendor");
    QTest::addColumn<QString>("critical");

    // The baseline, with the file left as it is. Its 11 is 8+2+1; the Dante row below gives 12,
    // which is 8+4, and the row with every input gives 15. So 4 stands for Dante, the other two
    // inputs share 1 and 2, and 8 stays set in all of them.
    QTest::newRow("as exported by the build") << QString() << "R506 LOW Demo" << 11u << 2 << QString();
    QTest::newRow("DEMO with every input")
        << "UPDATE demo_devices SET name='DEMO', has_analog2=1, has_aes=1, has_dante=1" << "DEMO" << 15u << 2
        << QString();
    QTest::newRow("Dante only") << "UPDATE demo_devices SET name='X', has_analog2=0, has_aes=0, has_dante=1" << "X"
                                << 12u << 2 << QString();
    // An oversized vendor is limited, not wrapped: 300 becomes 255, where cutting it to a byte
    // would give 44.
    QTest::newRow("vendor beyond a byte") << "UPDATE project_settings SET vendor_id=300" << "R506 LOW Demo" << 11u
                                          << 255 << QString();
    // A name of 32 characters does not cost the device: it is still built, under the default name.
    // The empty name in the next row does prevent it.
    QTest::newRow("name too long keeps the factory's")
        << QStringLiteral("UPDATE demo_devices SET name='%1'").arg(QString(32, QLatin1Char('n'))) << "Mock Device"
        << 11u << 2 << QString();
    QTest::newRow("empty name: refused") << "UPDATE demo_devices SET name=''" << QString() << 0u << 0
                                         << "is refused: Illegal device name";
    QTest::newRow("file version 4") << "UPDATE project_settings SET file_version=4" << QString() << 0u << 0
                                    << "too old for Demo Device creation, version= 4";
    // 134 is 0x86, while the accepted rows end up with type 0x88.
    QTest::newRow("type without binary images")
        << "UPDATE project_settings SET device_type_id=134" << QString() << 0u << 0
        << "names a device type that cannot be simulated";
    QTest::newRow("missing") << "missing" << QString() << 0u << 0 << "is broken, code 4";
    QTest::newRow("not a database") << "garbage" << QString() << 0u << 0 << "is broken, code";
}

void TestDemoDeviceController::demoProjectFiles()
{
    QFETCH(QString, change);
    QFETCH(QString, name);
    QFETCH(quint32, features);
    QFETCH(int, vendor);
    QFETCH(QString, critical);

    if (change == QLatin1String("missing")) {
        QVERIFY(QFile::remove(demoPath()));
    } else if (change == QLatin1String("garbage")) {
        // The 28-byte line repeated 100 times gives 2800 bytes, longer than the 100-byte header of
        // an SQLite file. The file object closes at the end of this branch, which flushes the text
        // before the controller reads it.
        QFile file(demoPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("no database, only some text\n").repeated(100));
    } else if (!change.isEmpty()) {
        QVERIFY(runSql(demoPath(), change));
    }

    // Capturing starts before the controller exists, because the messages under test are logged
    // while it is constructed.
    LogCapture log;
    DemoDeviceController controller(m_registry.get(), m_manager.get(), nullptr, appDirectory());
    const QStringList criticals = log.linesStartingWith(QString());
    if (name.isEmpty()) {
        QVERIFY(controller.demoDevices().isEmpty());
        // value(0) yields an empty string when no line matches, so the check below fails with the
        // captured lines in its message, where first() on an empty list would assert.
        const QString line = criticals.filter(critical).value(0);
        QVERIFY2(!line.isEmpty(), qPrintable(criticals.join(QLatin1Char('\n'))));
        QVERIFY(line.contains(demoPath()));
        return;
    }
    QCOMPARE(controller.demoDevices().size(), 1);
    const DeviceData data = controller.demoDevices().first()->deviceData();
    QCOMPARE(data.name(), name);
    QCOMPARE(data.hwFeatures(), features);
    QCOMPARE(int(data.vendorId()), vendor);
    QCOMPARE(int(data.deviceTypeId()), 0x88);
    QCOMPARE(data.firmwareVersion(), VersionNumber(1, 0, 0, 5));
}

void TestDemoDeviceController::announcedOnceOnFirstSwitchOn()
{
    // Both spies are connected before the controller is built, so an announcement made during its
    // construction would be counted as well.
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    QSignalSpy initialized(m_manager.get(), &OrvDeviceManager::deviceInitialized);
    DemoDeviceController controller(m_registry.get(), m_manager.get(), nullptr, appDirectory());
    QCOMPARE(controller.demoDevices().size(), 1);
    OrvMockDevice *device = controller.demoDevices().first();
    // Built and on line, but known to nobody yet.
    QVERIFY(device->isOnline());
    QCOMPARE(found.size(), 0);

    // Switching off first announces nothing.
    controller.setDemoDevicesOnline(false);
    QVERIFY(!device->isOnline());
    QCOMPARE(found.size(), 0);

    // The counts are compared without running the event loop in between, so both signals have to
    // be emitted within this call. The presets arrive later, which is why they are awaited with
    // QTRY_COMPARE.
    controller.setDemoDevicesOnline(true);
    QVERIFY(device->isOnline());
    QCOMPARE(found.size(), 1);
    QCOMPARE(initialized.size(), 1);
    QCOMPARE(found.first().first().value<Device *>(), static_cast<Device *>(device));
    // The project's presets, read through the device protocol at 50 ms.
    QTRY_COMPARE(device->presetList().names(), (QStringList{"Speech", "Music", "Low Cut"}));

    // A second round of off and on changes the online state only: both counts stay at 1, so
    // listeners do not get the same device twice.
    controller.setDemoDevicesOnline(false);
    QVERIFY(!device->isOnline());
    controller.setDemoDevicesOnline(true);
    QVERIFY(device->isOnline());
    QCOMPARE(found.size(), 1);
    QCOMPARE(initialized.size(), 1);
}

SORVANE_GUITEST_MAIN(TestDemoDeviceController)

#include "tst_demodevicecontroller.moc"
