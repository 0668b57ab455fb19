// Demo devices made from real project files: the project database answers
// what the simulated-device factory and the project upload read of it.

#include "abstractvendornamelookup.h"
#include "dbmanager.h"
#include "devicepreset.h"
#include "devicerequest.h"
#include "identityitems.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "presetlistsqlmodel.h"
#include "projectdeviceuploader.h"
#include "sqltestsupport.h"
#include "uploadasker.h"

#include <QtTest>

using namespace SqlTest;

namespace {

// Says yes to every question and keeps the titles.
class ConsentingAsker : public AbstractUploadAsker
{
public:
    // The parent widget is ignored, so the upload can run with none. Title and text are appended
    // together, so the same index in both lists belongs to the same question.
    bool ask(QWidget *, const UploadMessage &message) override
    {
        titles << message.title;
        texts << message.text;
        return true;
    }
    QStringList titles;
    QStringList texts;
};

// Derives the name from the id alone, 7 giving "Vendor 7", so the text of the question can be
// predicted.
class VendorNames : public AbstractVendorNameLookup
{
public:
    QString vendorDisplayName(quint8 vendorId) const override { return QStringLiteral("Vendor %1").arg(vendorId); }
};

} // namespace

// The tests share one registry from m_environment, while init() gives each its own directory. The
// database, factory and device are locals of each test and go before the next init().
class TestDemoDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void demoDeviceFromProjectFile();
    void projectWithoutVendorColumns();
    void brokenPresetInstallsNothing();
    void projectFileUploadedAsDeviceDefinition();

private:
    // Null means that the fixture could not be written or that the file opened in a state no test
    // here works with, so check the pointer before using it.
    std::unique_ptr<DbManager> open(int fileVersion, const QString &change = QString());

    std::unique_ptr<ProjectTestEnvironment> m_environment;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDemoDevice::initTestCase()
{
    m_environment = std::make_unique<ProjectTestEnvironment>();
    QVERIFY(m_environment->isValid());
}

void TestDemoDevice::cleanupTestCase()
{
    m_environment.reset();
}

void TestDemoDevice::init()
{
    // Assigning also deletes the previous test's directory, which is why open() can use the same
    // file name in every test.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

std::unique_ptr<DbManager> TestDemoDevice::open(int fileVersion, const QString &change)
{
    const QString path = m_dir->filePath(QStringLiteral("demo.orvp"));
    if (!makeFixture(path, fileVersion, change))
        return nullptr;
    std::unique_ptr<DbManager> db = DbManager::openReadOnly(m_environment->registry(), path);
    // PresetsUnreadable counts as usable because brokenPresetInstallsNothing() has to get such a
    // database rather than null.
    const bool usable = db && (db->fileState() == DbManager::Valid || db->fileState() == DbManager::PresetsUnreadable);
    return usable ? std::move(db) : nullptr;
}

void TestDemoDevice::demoDeviceFromProjectFile()
{
    const std::unique_ptr<DbManager> db = open(5);
    QVERIFY(db);
    const AbstractDemoProjectDatabase *project = db.get();
    QCOMPARE(project->projectPresetCount(), 2);
    QVERIFY(project->allProjectPresetsValid());
    const AbstractDemoProjectDatabase::DemoDeviceRecord demo = project->demoDeviceRecord();
    QCOMPARE(demo.name, QStringLiteral("Stage"));
    QVERIFY(!demo.hasAnalog2 && demo.hasAes && !demo.hasDante);

    OrvMockDeviceFactory factory(m_environment->registry());
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(db.get()));
    QVERIFY(device);
    const DeviceData data = device->deviceData();
    QCOMPARE(data.name(), QStringLiteral("Stage"));
    QCOMPARE(data.deviceTypeId(), quint16(136));
    QCOMPARE(data.vendorId(), quint8(7));
    QCOMPARE(data.hwFeatures(), 0x0Au);

    // The project's presets in row order, with their names.
    const DevicePresetList list = device->presetList();
    QCOMPARE(list.count(), 2);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(list.positionAt(row), PresetPosition(quint8(row), false));
        QCOMPARE(list.nameAt(row), db->presetList()->presetName(row));
    }

    // Recall of the first, input 1 and the project's model once answered.
    device->setResponseInterval(1);
    QTRY_VERIFY(device->activePosition().has_value());
    QCOMPARE(*device->activePosition(), PresetPosition(0, false));
    QTRY_COMPARE(quint8(device->deviceDataExtension().at(2)), quint8(1));
    const QByteArray model = ExtensionItem::find(device->deviceDataExtension(), ExtensionItem::ModelIdentity);
    // The explicit length 5 keeps the terminating zero in the expected bytes; without it
    // QByteArray would stop after "R506".
    QTRY_COMPARE(model.mid(2, 5), QByteArray("R506\0", 5));
    QCOMPARE(model.mid(26, 2), QByteArray::fromHex("1100"));
    QCOMPARE(presetName(device->activePreset().get()), list.nameAt(0));
}

void TestDemoDevice::projectWithoutVendorColumns()
{
    const std::unique_ptr<DbManager> db = open(3);
    QVERIFY(db);
    const std::optional<AbstractDemoProjectDatabase::DeviceSettings> settings = db->deviceSettings();
    QVERIFY(settings);
    QVERIFY(!settings->hasVendorColumns);
    OrvMockDeviceFactory factory(m_environment->registry());
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(db.get()));
    QVERIFY(device);
    // A project without vendor columns still makes a device: the vendor falls back to 255, while
    // the type id comes from the project's settings.
    QCOMPARE(device->deviceData().vendorId(), quint8(255));
    QCOMPARE(int(device->deviceData().deviceTypeId()), settings->deviceTypeId);
}

void TestDemoDevice::brokenPresetInstallsNothing()
{
    // The change is part of making the fixture, so the file is already broken when open() reads
    // it. Only one of the presets is touched.
    const std::unique_ptr<DbManager> db = open(5, QStringLiteral("UPDATE presets SET xml = 'not a preset' WHERE id = 7;"));
    QVERIFY(db);
    QCOMPARE(db->fileState(), DbManager::PresetsUnreadable);
    QVERIFY(!db->allProjectPresetsValid());
    OrvMockDeviceFactory factory(m_environment->registry());
    // Must exist before createFromDb(), since the message it looks for is written during that
    // call.
    MessageRecorder recorder;
    std::unique_ptr<OrvMockDevice> device(factory.createFromDb(db.get()));
    QVERIFY(device);
    // One unreadable preset keeps out the readable one too: the device has either all presets of
    // the project or none.
    QCOMPARE(device->presetList().count(), 0);
    QVERIFY(recorder.messages(QtCriticalMsg)
                .contains(QStringLiteral("Project file used for MockDevice %1 contains broken presets. Ignoring.")
                              .arg(db->databaseName())));
}

void TestDemoDevice::projectFileUploadedAsDeviceDefinition()
{
    const std::unique_ptr<DbManager> db = open(5);
    QVERIFY(db);
    OrvMockDeviceFactory factory(m_environment->registry());
    factory.setDeviceTypeId(136);
    std::unique_ptr<OrvMockDevice> device(factory.build());
    QVERIFY(device);
    device->setResponseInterval(1);
    // The slots start as project presets 0, 0 and 1, while the project holds just 0 and 1. To end
    // up with the project's two rows, the upload has to change slot 1 and shorten the list.
    QVERIFY(device->addPreset(db->presetList()->presetAt(0), false));
    QVERIFY(device->addPreset(db->presetList()->presetAt(0), false));
    QVERIFY(device->addPreset(db->presetList()->presetAt(1), false));

    // Requests alive, so that the device outlives every one of them.
    int live = 0;
    connect(device.get(), &Device::requestSent, this, [&live](DeviceRequest *request) {
        ++live;
        connect(request, &QObject::destroyed, [&live] { --live; });
    });
    ConsentingAsker asker;
    VendorNames vendors;
    ProjectDeviceUploader::upload(db.get(), device.get(), &vendors, false, nullptr, &asker);
    // Checked right after upload() returns, without waiting: the question is asked within the
    // call, and just once.
    QCOMPARE(asker.titles, QStringList{QStringLiteral("Assigning Model Identity")});
    QVERIFY2(asker.texts.at(0).contains(QStringLiteral("<li>R506 (Vendor 7)</li>")), qPrintable(asker.texts.at(0)));

    // The project's rows by slot, the third base preset deleted, the
    // project's identity, the first preset recalled.
    QTRY_COMPARE(device->simulatedActivePosition(), PresetPosition(0, false));
    // Waited for separately from the active position, because nothing here fixes the order in
    // which the device takes over the two.
    QTRY_COMPARE(device->deviceData().vendorId(), quint8(7));
    const DevicePresetList list = device->presetList();
    QCOMPARE(list.count(), 2);
    for (int row = 0; row < 2; ++row)
        QCOMPARE(list.nameAt(row), db->presetList()->presetName(row));
    QCOMPARE(ExtensionItem::find(device->deviceDataExtension(), ExtensionItem::ModelIdentity).toHex(),
             IdentityItems::modelIdentity(QStringLiteral("R506"), 0x11).toHex());
    // The lambdas write to live, which is destroyed before the device because it is declared after
    // it. Waiting for zero means no request is left that could still count down a variable that is
    // gone.
    QTRY_COMPARE(live, 0);
}

// A QCoreApplication is enough: the asker shows nothing and the upload gets no parent widget.
QTEST_GUILESS_MAIN(TestDemoDevice)
#include "tst_demodevice.moc"
