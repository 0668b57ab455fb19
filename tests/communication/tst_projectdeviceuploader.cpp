// Putting a designer project or a device definition onto a simulated device:
// the checks with their questions, the five stages, the identity items (held
// against an encoder written in Python from the item tables), failing stages
// with their one error, and the real message boxes clicked as a user would.

#include "commonconstants.h"
#include "demoprojectdouble.h"
#include "guitest.h"
#include "identityitems.h"
#include "identityitemsencoder.h"
#include "logcapture.h"
#include "mockdevicefixture.h"
#include "orvdevicehelpers.h"
#include "projectdeviceuploader.h"
#include "treeitemaddress.h"
#include "uploaddoubles.h"
#include "versionnumber.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

using namespace MockFixture;
using Msg = V2DeviceCommandFactory;
using Settings = AbstractDemoProjectDatabase::DeviceSettings;
using Stage = ProjectDeviceUploader::UploadProjectStage;

Q_DECLARE_METATYPE(std::optional<Settings>)

namespace {

const QString modelChange = QStringLiteral("Model ID Change");
const QString vendorNotSet = QStringLiteral("Project Vendor Id NOT_SET");
const QString identity = QStringLiteral("Assigning Model Identity");
const QString cannotUpload = QStringLiteral("Designer Project Cannot be Uploaded");
const QString userPresets = QStringLiteral("Update Breaks User Preset Compatibility");
const QString compatibility = QStringLiteral("Project Not Fully Compatible");
const QString failedTitle = QStringLiteral("Failed Uploading Project");
const QString afterTitle = QStringLiteral("Error After Uploading Project");
const QString finishedLine = QStringLiteral("ProjectDeviceUploader finished successfully!");

// The identity a device carries.
struct DeviceIdentity
{
    int vendor = 1;
    int modelId = 0xFFFF;
    QString modelName = QStringLiteral("Virtual Device");
};

QStringList listedNames(const Device &device, bool flag)
{
    QStringList names;
    const DevicePresetList list = device.presetList();
    for (int i = 0; i < list.count(); ++i) {
        if (list.positionAt(i).flag == flag)
            names << list.nameAt(i);
    }
    return names;
}

// Everything the simulated device holds that an upload could change.
QByteArray deviceState(const OrvMockDevice &device)
{
    QByteArray state = device.deviceData().toByteArray() + device.deviceDataExtension();
    for (const PresetPosition &position : device.storedPositions())
        state += QByteArray::number(position.slot) + char(position.flag) + device.storedImage(position);
    return state;
}

QByteArray pythonModelItem(const QString &name, int modelId)
{
    const QList<QByteArray> items = pythonIdentityItems(
        {QStringLiteral("model:%1:%2").arg(modelId).arg(QString::fromLatin1(name.toLatin1().toHex()))});
    return items.value(0);
}

} // namespace

Q_DECLARE_METATYPE(DeviceIdentity)

class TestProjectDeviceUploader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identityItemsMatchTheEncoder_data();
    void identityItemsMatchTheEncoder();
    void firmwareUpdateRequired_data();
    void firmwareUpdateRequired();
    void errorTexts_data();
    void errorTexts();

    void identityChecks_data();
    void identityChecks();
    void questionTextsEscapeNames();
    void userPresetsInTheWay_data();
    void userPresetsInTheWay();
    void lostByIndexDeletedBySlot();
    void incompatibleInputsAsked_data();
    void incompatibleInputsAsked();
    void emptyProjectClearsBasePresets();
    void oversizedProjectRefused();
    void unreadableRowRefused();
    void failingStages_data();
    void failingStages();
    void offlineDeviceShowsOneError();
    void windowClosedWhileAsked();
    void windowClosedDuringStages();
    void realBoxesClickedByUser();

private:
    // Runs the upload and, when it got past its check, waits until the
    // uploader has removed itself.
    bool uploadAndWait(bool designerProject, Device *device = nullptr);
    // Counts the device's requests, sent and still alive.
    void track(Device &device);
    // Waits until every request has ended and gone (the reads that follow a
    // deletion or a recall included), before a device is destroyed.
    void settle();
    // The factory's device, answering every millisecond, its requests counted.
    void useDevice(const OrvMockDeviceFactory &factory);
    void addBasePresets(const QStringList &names);
    void setDeviceIdentity(const DeviceIdentity &identity);
    void setProjectPresets(const QStringList &names);

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvMockDevice> m_device;
    std::unique_ptr<DemoProjectDouble> m_project;
    std::unique_ptr<QWidget> m_window;
    RecordingUploadAsker m_asker;
    VendorNamesDouble m_vendors;
    int m_requestsSent = 0;
    int m_liveRequests = 0;
};

void TestProjectDeviceUploader::initTestCase()
{
    m_registry = makeBuiltinRegistry();
}

void TestProjectDeviceUploader::init()
{
    m_project = std::make_unique<DemoProjectDouble>();
    m_window = std::make_unique<QWidget>();
    m_asker = RecordingUploadAsker();
    m_asker.requestsSent = [this] { return m_requestsSent; };
    OrvMockDeviceFactory factory(m_registry.get());
    useDevice(factory);
    QVERIFY(m_device);
}

void TestProjectDeviceUploader::track(Device &device)
{
    connect(&device, &Device::requestSent, this, [this](DeviceRequest *request) {
        ++m_requestsSent;
        ++m_liveRequests;
        connect(request, &QObject::destroyed, this, [this] { --m_liveRequests; });
    });
}

void TestProjectDeviceUploader::settle()
{
    QTRY_COMPARE_WITH_TIMEOUT(m_liveRequests, 0, 10000);
}

void TestProjectDeviceUploader::useDevice(const OrvMockDeviceFactory &factory)
{
    settle();
    m_device.reset(factory.build());
    m_device->setResponseInterval(1);
    m_requestsSent = 0;
    track(*m_device);
}

void TestProjectDeviceUploader::cleanup()
{
    settle();
    m_window.reset();
    m_device.reset();
    m_project.reset();
}

bool TestProjectDeviceUploader::uploadAndWait(bool designerProject, Device *device)
{
    Device *target = device ? device : m_device.get();
    ProjectDeviceUploader::upload(m_project.get(), target, &m_vendors, designerProject, m_window.get(), &m_asker);
    QPointer<ProjectDeviceUploader> uploader = m_window->findChild<ProjectDeviceUploader *>();
    if (!uploader)
        return false;
    // Every stage but the recall has been sent by now.
    return QTest::qWaitFor([&] { return uploader.isNull(); }, 10000);
}

void TestProjectDeviceUploader::addBasePresets(const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(m_device->addPreset(namedPreset(*m_registry, name).get(), false));
}

void TestProjectDeviceUploader::setDeviceIdentity(const DeviceIdentity &identity)
{
    const QByteArray items =
        IdentityItems::vendorData(m_device->deviceData().constData(), quint8(identity.vendor))
        + IdentityItems::modelIdentity(identity.modelName, quint16(identity.modelId));
    QVERIFY(run(m_device->submitDeviceDataExtension(items)).finished);
    QCOMPARE(m_device->deviceData().vendorId(), quint8(identity.vendor));
    QTRY_COMPARE(m_device->mockCommunicator()->queuedCount(), 0);
    m_requestsSent = 0;
}

void TestProjectDeviceUploader::setProjectPresets(const QStringList &names)
{
    m_project->presets.clear();
    for (const QString &name : names)
        m_project->presets.push_back(namedPreset(*m_registry, name));
}

void TestProjectDeviceUploader::identityItemsMatchTheEncoder_data()
{
    QTest::addColumn<QString>("modelName");
    QTest::addColumn<int>("modelId");
    QTest::addColumn<quint32>("features");
    QTest::addColumn<int>("serial");
    QTest::addColumn<int>("vendor");

    QTest::newRow("empty name, no model") << QString() << 0xFFFF << 0u << 0 << 255;
    QTest::newRow("short name") << QStringLiteral("Line 12") << 0x1234 << 0x0Fu << 12345 << 2;
    QTest::newRow("23 characters") << QString(23, QLatin1Char('a')) << 1 << 0x80000001u << 65535 << 0;
    QTest::newRow("24 characters, no terminating zero") << QString(24, QLatin1Char('b')) << 0x8000 << 0xFFFFFFFFu
                                                       << 1 << 4;
    QTest::newRow("longer than the field") << QStringLiteral("A name far longer than twenty-four") << 0xABCD
                                           << 0x1234u << 777 << 3;
    QTest::newRow("Latin-1 letters") << QStringLiteral("Zürich Saal Ø") << 0x00FF << 0x7u << 42 << 254;
}

void TestProjectDeviceUploader::identityItemsMatchTheEncoder()
{
    QFETCH(QString, modelName);
    QFETCH(int, modelId);
    QFETCH(quint32, features);
    QFETCH(int, serial);
    QFETCH(int, vendor);

    DeviceData data = m_device->deviceData();
    data.data().hwFeatures = features;
    data.data().serial = quint16(serial);
    const QList<QByteArray> expected = pythonIdentityItems(
        {QStringLiteral("vendor:%1:%2:%3:%4").arg(features).arg(data.deviceTypeId()).arg(serial).arg(vendor),
         QStringLiteral("model:%1:%2").arg(modelId).arg(QString::fromLatin1(modelName.toLatin1().toHex()))});
    QCOMPARE(expected.size(), 2);
    QCOMPARE(IdentityItems::vendorData(data.constData(), quint8(vendor)).toHex(), expected.at(0).toHex());
    QCOMPARE(IdentityItems::modelIdentity(modelName, quint16(modelId)).toHex(), expected.at(1).toHex());
}

void TestProjectDeviceUploader::firmwareUpdateRequired_data()
{
    QTest::addColumn<VersionNumber>("version");
    QTest::addColumn<bool>("required");
    QTest::newRow("0.9.10.0") << VersionNumber(0, 9, 10, 0) << true;
    QTest::newRow("0.255.255.255") << VersionNumber(0, 255, 255, 255) << true;
    QTest::newRow("1.0.0.4") << VersionNumber(1, 0, 0, 4) << true;
    QTest::newRow("1.0.0.5") << VersionNumber(1, 0, 0, 5) << false;
    QTest::newRow("1.0.0.200 (development build)") << VersionNumber(1, 0, 0, 200) << false;
    QTest::newRow("1.0.1.0") << VersionNumber(1, 0, 1, 0) << false;
    QTest::newRow("2.0.0.0") << VersionNumber(2, 0, 0, 0) << false;
}

void TestProjectDeviceUploader::firmwareUpdateRequired()
{
    QFETCH(VersionNumber, version);
    QFETCH(bool, required);
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setFirmwareVersion(version);
    QCOMPARE(ProjectDeviceUploader::firmwareUpdateRequired(factory.deviceData()), required);
}

void TestProjectDeviceUploader::errorTexts_data()
{
    QTest::addColumn<int>("stage");
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("delete aborted")
        << int(Stage::DeleteOldPresets) << int(BasicRequest::Aborted) << failedTitle
        << QStringLiteral("I could not delete old presets on \"Amp\": The request was aborted.");
    QTest::newRow("preset rejected")
        << int(Stage::UploadPreset) << int(BasicRequest::Rejected) << failedTitle
        << QStringLiteral("I could not upload the preset \"Speech\" to \"Amp\": "
                          "The request was rejected by device (Code 4).");
    QTest::newRow("identity timed out")
        << int(Stage::UpdateModelIdent) << int(BasicRequest::TimedOut) << failedTitle
        << QStringLiteral("Presets were uploaded, but updating model identification on \"Amp\" failed: "
                          "No answer was received from the device.");
    QTest::newRow("list processing error")
        << int(Stage::RefreshPresetList) << int(BasicRequest::ProcessingError) << afterTitle
        << QStringLiteral("Refreshing preset list failed after uploading the project to \"Amp\": Application Error.");
    QTest::newRow("recall, reason unknown")
        << int(Stage::RecallFirstPreset) << 9 << afterTitle
        << QStringLiteral("After uploading the project to \"Amp\", I could not recall the first preset: ");
}

void TestProjectDeviceUploader::errorTexts()
{
    QFETCH(int, stage);
    QFETCH(int, reason);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QCOMPARE(ProjectDeviceUploader::uploadProjectErrorTitle(Stage(stage)), title);
    QCOMPARE(ProjectDeviceUploader::uploadProjectErrorText(Stage(stage), QStringLiteral("Speech"),
                                                           QStringLiteral("Amp"),
                                                           BasicRequest::FailureReason(reason), 4),
             text);
}

void TestProjectDeviceUploader::identityChecks_data()
{
    QTest::addColumn<bool>("designer");
    QTest::addColumn<DeviceIdentity>("device");
    QTest::addColumn<std::optional<Settings>>("settings");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("uploaded");
    // What the device carries afterwards.
    QTest::addColumn<DeviceIdentity>("after");

    const DeviceIdentity unassigned;
    const DeviceIdentity line{2, 0x1234, QStringLiteral("Demo Line")};
    const DeviceIdentity otherModel{2, 7, QStringLiteral("Old Model")};
    const DeviceIdentity otherVendor{3, 0x1234, QStringLiteral("Demo Line")};
    const DeviceIdentity otherName{2, 0x1234, QStringLiteral("Old Name")};
    const Settings project{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    Settings noVendor = project;
    noVendor.vendorId = 255;
    Settings vendorOutOfRange = project;
    vendorOutOfRange.vendorId = 300;
    const Settings noColumns{0x84, false, 0, 0, QString()};

    QTest::newRow("designer, identities equal") << true << line << std::optional(project) << true
                                                << QStringList() << true << line;
    QTest::newRow("designer, other model, changed") << true << otherModel << std::optional(project) << true
                                                    << QStringList{modelChange} << true << line;
    QTest::newRow("designer, other model, refused") << true << otherModel << std::optional(project) << false
                                                    << QStringList{modelChange} << false << otherModel;
    QTest::newRow("designer, other vendor, changed") << true << otherVendor << std::optional(project) << true
                                                     << QStringList{modelChange} << true << line;
    QTest::newRow("designer, same model, other name") << true << otherName << std::optional(project) << true
                                                      << QStringList() << true << line;
    QTest::newRow("designer, device without model") << true << unassigned << std::optional(project) << true
                                                    << QStringList() << true << line;
    QTest::newRow("designer, project without vendor, presets only")
        << true << otherModel << std::optional(noVendor) << true << QStringList{vendorNotSet} << true << otherModel;
    QTest::newRow("designer, project without vendor, cancelled")
        << true << otherModel << std::optional(noVendor) << false << QStringList{vendorNotSet} << false
        << otherModel;
    QTest::newRow("designer, old project without vendor columns")
        << true << unassigned << std::optional(noColumns) << true << QStringList() << true
        << DeviceIdentity{1, 0xFFFF, QString()};

    QTest::newRow("DDD, identities equal") << false << line << std::optional(project) << true << QStringList()
                                           << true << line;
    QTest::newRow("DDD, other identity, assigned") << false << otherModel << std::optional(project) << true
                                                   << QStringList{identity} << true << line;
    QTest::newRow("DDD, other identity, refused") << false << otherModel << std::optional(project) << false
                                                  << QStringList{identity} << false << otherModel;
    QTest::newRow("DDD, unassigned device") << false << unassigned << std::optional(project) << true
                                            << QStringList{identity} << true << line;
    QTest::newRow("DDD without vendor: presets only") << false << otherModel << std::optional(noVendor) << true
                                                      << QStringList{identity} << true << otherModel;
    QTest::newRow("DDD with a vendor beyond 255: model only")
        << false << unassigned << std::optional(vendorOutOfRange) << true << QStringList{identity} << true
        << DeviceIdentity{1, 0x1234, QStringLiteral("Demo Line")};
    QTest::newRow("DDD without settings") << false << unassigned << std::optional<Settings>() << true
                                          << QStringList{identity} << true
                                          << DeviceIdentity{1, 0xFFFF, QString()};
}

void TestProjectDeviceUploader::identityChecks()
{
    QFETCH(bool, designer);
    QFETCH(DeviceIdentity, device);
    QFETCH(std::optional<Settings>, settings);
    QFETCH(bool, answer);
    QFETCH(QStringList, questions);
    QFETCH(bool, uploaded);
    QFETCH(DeviceIdentity, after);

    setDeviceIdentity(device);
    addBasePresets({"Alpha", "Old", "Gone"});
    setProjectPresets({"Alpha", "Beta"});
    m_project->settings = settings;
    m_asker.defaultAnswer = answer;
    const QByteArray before = deviceState(*m_device);
    const QByteArray modelBefore = ExtensionItem::find(m_device->deviceDataExtension(), ExtensionItem::ModelIdentity);

    LogCapture log;
    QCOMPARE(uploadAndWait(designer), uploaded);
    QCOMPARE(m_asker.titles(), questions);
    for (const RecordingUploadAsker::Shown &shown : qAsConst(m_asker.shown))
        QCOMPARE(shown.requestsSentBefore, 0);

    if (!uploaded) {
        // A refused check sends nothing and leaves the device as it was.
        QCOMPARE(m_requestsSent, 0);
        QCOMPARE(m_device->mockCommunicator()->queuedCount(), 0);
        QCOMPARE(deviceState(*m_device), before);
        return;
    }
    QCOMPARE(log.count(finishedLine), 1);
    QCOMPARE(listedNames(*m_device, false), (QStringList{"Alpha", "Beta"}));
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition(0, false));

    const DeviceData data = m_device->deviceData();
    QCOMPARE(int(data.vendorId()), after.vendor);
    // The vendor item keeps the record's own fields.
    QCOMPARE(data.deviceTypeId(), quint16(defaultDeviceType));
    QCOMPARE(data.serial(), quint16(12345));
    const QByteArray model = ExtensionItem::find(m_device->deviceDataExtension(), ExtensionItem::ModelIdentity);
    QCOMPARE(model.toHex(), pythonModelItem(after.modelName, after.modelId).toHex());
    QCOMPARE(log.count(QStringLiteral("Upload modelIdent skipped")) + log.count(QStringLiteral("Skipping upload of model")),
             model == modelBefore ? 1 : 0);
    QCOMPARE(log.count(QStringLiteral("Setting vendorId skipped")), after.vendor == device.vendor ? 1 : 0);
}

void TestProjectDeviceUploader::questionTextsEscapeNames()
{
    m_vendors.names.insert(3, QStringLiteral("Brel & <Sons>"));
    setDeviceIdentity({2, 7, QStringLiteral("<b>Old</b>")});
    setProjectPresets({"Alpha"});
    m_project->settings = Settings{0x84, true, 3, 0x1234, QStringLiteral("Hall <A&B>")};
    m_asker.defaultAnswer = false;

    ProjectDeviceUploader::upload(m_project.get(), m_device.get(), &m_vendors, true, m_window.get(), &m_asker);
    ProjectDeviceUploader::upload(m_project.get(), m_device.get(), &m_vendors, false, m_window.get(), &m_asker);
    QCOMPARE(m_asker.titles(), (QStringList{modelChange, identity}));

    const UploadMessage change = m_asker.shown.at(0).message;
    QCOMPARE(change.icon, QMessageBox::Warning);
    QCOMPARE(change.format, Qt::RichText);
    QCOMPARE(change.acceptButton, QStringLiteral("Change Device Model"));
    QCOMPARE(change.text, QStringLiteral("<p>The project you are uploading belongs to model id 0x03:0084:1234 "
                                         "(Hall &lt;A&amp;B&gt;), but the device is currently assigned to: "
                                         "0x02:0084:0007 (&lt;b&gt;Old&lt;/b&gt;)</p>"
                                         "<p>Do you want to change the device model?</p>"));

    const UploadMessage assign = m_asker.shown.at(1).message;
    QCOMPARE(assign.icon, QMessageBox::Information);
    QCOMPARE(assign.acceptButton, QStringLiteral("Do it!"));
    QCOMPARE(assign.text, QStringLiteral("\n\t\t\t<p>The DDD you are uploading will assign\n\t\t\t   the following "
                                         "identity to the device:\n\t\t\t</p>\n\t\t\t<ul>\n\t\t\t\t<li>Hall &lt;A&amp;B&gt; "
                                         "(Brel &amp; &lt;Sons&gt;)</li>\n\t\t\t</ul>\n\t\t\t<p><strong>\n\t\t\t\tThis "
                                         "action cannot be undone.\n\t\t\t</strong></p>\n\t\t"));
    QCOMPARE(m_requestsSent, 0);
}

void TestProjectDeviceUploader::userPresetsInTheWay_data()
{
    QTest::addColumn<bool>("designer");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("uploaded");

    QTest::newRow("designer project refused") << true << true << cannotUpload << false;
    QTest::newRow("DDD, user presets deleted") << false << true << userPresets << true;
    QTest::newRow("DDD, user presets kept") << false << false << userPresets << false;
}

void TestProjectDeviceUploader::userPresetsInTheWay()
{
    QFETCH(bool, designer);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(bool, uploaded);

    OrvMockDeviceFactory factory(m_registry.get());
    factory.setName(QStringLiteral("Amp <1> & 2"));
    useDevice(factory);
    // The identity differs, but consent to delete the user presets asks no
    // further question.
    setDeviceIdentity({2, 7, QStringLiteral("Old")});
    addBasePresets({"Speech", "Music", "Old Show"});
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, "Mine").get(), true));
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, "Yours").get(), true));
    setProjectPresets({"Speech", "Music"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    m_asker.defaultAnswer = answer;
    const QByteArray before = deviceState(*m_device);

    QCOMPARE(uploadAndWait(designer), uploaded);
    QCOMPARE(m_asker.titles(), QStringList{question});
    const UploadMessage message = m_asker.shown.at(0).message;
    QCOMPARE(message.format, Qt::RichText);
    if (designer) {
        QCOMPARE(message.icon, QMessageBox::Critical);
        QVERIFY(message.acceptButton.isEmpty());
        QVERIFY2(message.text.contains(QStringLiteral("would delete the following base presets: </p><p>Old Show</p>")),
                 qPrintable(message.text));
    } else {
        QCOMPARE(message.text, QStringLiteral("<p>The DDD you are about to install is not compatible with the User "
                                              "Presets on Amp &lt;1&gt; &amp; 2.</p><b>In order to install it, we'd "
                                              "need to delete all User Presets...</b>"));
        QCOMPARE(message.acceptButton, QStringLiteral("Delete All User Presets and Update"));
    }
    if (!uploaded) {
        QCOMPARE(m_requestsSent, 0);
        QCOMPARE(deviceState(*m_device), before);
        return;
    }
    QCOMPARE(listedNames(*m_device, true), QStringList());
    QCOMPARE(listedNames(*m_device, false), (QStringList{"Speech", "Music"}));
    QCOMPARE(Orv::modelId(m_device->deviceDataExtension()), quint16(0x1234));
}

void TestProjectDeviceUploader::lostByIndexDeletedBySlot()
{
    // Base slots 0, 1 and 3 (slot 2 deleted) and a user preset: list index 2
    // holds slot 3, named as project row 2, so nothing counts as lost and the
    // designer check passes; slot 3 lies beyond the rows and is deleted, and
    // row 2 is written to slot 2.
    addBasePresets({"A", "B", "X", "C"});
    QVERIFY(run(m_device->deletePreset({2, false})).finished);
    QVERIFY(m_device->addPreset(namedPreset(*m_registry, "Mine").get(), true));
    QTRY_COMPARE(m_device->mockCommunicator()->queuedCount(), 0);
    m_requestsSent = 0;
    setProjectPresets({"A", "B", "C"});
    m_project->settings = Settings{0x84, true, 1, 0xFFFF, QStringLiteral("Virtual Device")};

    QVERIFY(uploadAndWait(true));
    QCOMPARE(m_asker.titles(), QStringList());
    const DevicePresetList list = m_device->presetList();
    QCOMPARE(list.count(), 4);
    for (int slot = 0; slot < 3; ++slot) {
        QCOMPARE(list.positionAt(slot), PresetPosition(quint8(slot), false));
        QCOMPARE(list.nameAt(slot), QStringList({"A", "B", "C"}).at(slot));
    }
    QCOMPARE(listedNames(*m_device, true), QStringList{"Mine"});

    // Named apart at index 2 now: lost, and with the user preset in place the
    // designer project is refused.
    setProjectPresets({"A", "B", "Z"});
    m_asker.shown.clear();
    QTRY_COMPARE(m_device->mockCommunicator()->queuedCount(), 0);
    m_requestsSent = 0;
    QVERIFY(!uploadAndWait(true));
    QCOMPARE(m_asker.titles(), QStringList{cannotUpload});
    QVERIFY(m_asker.shown.at(0).message.text.contains(QStringLiteral("base presets: </p><p>C</p>")));
    QCOMPARE(m_requestsSent, 0);
}

void TestProjectDeviceUploader::incompatibleInputsAsked_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("questions");
    QTest::newRow("continued") << 1 << true << QStringList{compatibility};
    QTest::newRow("cancelled") << 1 << false << QStringList{compatibility};
    QTest::newRow("presets only, continued") << 255 << true << QStringList{vendorNotSet, compatibility};
}

void TestProjectDeviceUploader::incompatibleInputsAsked()
{
    QFETCH(int, vendor);
    QFETCH(bool, answer);
    QFETCH(QStringList, questions);
    // Without AES and Dante, a preset whose input reads AES refers to an
    // input the device does not have.
    OrvMockDeviceFactory factory(m_registry.get());
    factory.setHwFeatures(0);
    factory.setName(QStringLiteral("Rack <7>"));
    useDevice(factory);
    setProjectPresets({"Speech"});
    DevicePreset *preset = m_project->presets.front().get();
    const TreeItemAddress inputType{deviceAddress(), "input", 0, "inputtype", 0};
    QVERIFY(preset->hasItem(inputType));
    preset->setValue(inputType, int(Orv::InputAes1));
    QCOMPARE(preset->value(inputType).toInt(), int(Orv::InputAes1));
    m_project->settings = Settings{0x84, true, vendor, 0xFFFF, QStringLiteral("Virtual Device")};
    m_asker.defaultAnswer = answer;

    QCOMPARE(uploadAndWait(true), answer);
    QCOMPARE(m_asker.titles(), questions);
    const UploadMessage message = m_asker.shown.last().message;
    QCOMPARE(message.acceptButton, QStringLiteral("Continue"));
    QVERIFY2(message.text.startsWith(QStringLiteral("<p>The presets you are trying to upload to \"Rack &lt;7&gt;\" are "
                                                    "not fully compatible to the device:</p> <ul><li>In preset "
                                                    "\"Speech\": Reference to uninstalled input")),
             qPrintable(message.text));
    QCOMPARE(listedNames(*m_device, false), answer ? QStringList{"Speech"} : QStringList());
}

void TestProjectDeviceUploader::emptyProjectClearsBasePresets()
{
    addBasePresets({"A", "B"});
    m_project->settings = Settings{0x84, true, 1, 0xFFFF, QStringLiteral("Virtual Device")};
    const QByteArray working = m_device->storedImage(PresetPosition::workingPreset());
    LogCapture log;
    QVERIFY(uploadAndWait(true));
    QCOMPARE(m_asker.titles(), QStringList());
    QCOMPARE(m_device->presetList().count(), 0);
    // Index 0 of an empty list is the working preset.
    QCOMPARE(m_device->simulatedActivePosition(), PresetPosition::workingPreset());
    QCOMPARE(m_device->storedImage(PresetPosition::workingPreset()), working);
    QCOMPARE(log.count(finishedLine), 1);
}

void TestProjectDeviceUploader::oversizedProjectRefused()
{
    addBasePresets({"A"});
    const std::unique_ptr<DevicePreset> preset = namedPreset(*m_registry, QStringLiteral("Row"));
    for (int row = 0; row <= ProjectDeviceUploader::maxProjectPresets; ++row)
        m_project->presets.emplace_back(preset->clone());
    const QByteArray before = deviceState(*m_device);
    QVERIFY(!uploadAndWait(true));
    QCOMPARE(m_asker.titles(), QStringList{QStringLiteral("Project Cannot be Uploaded")});
    QCOMPARE(m_asker.shown.at(0).message.text,
             QStringLiteral("The project holds 256 presets, but a device takes at most 255 base presets. Nothing was "
                            "sent to \"Mock Device\"."));
    QCOMPARE(m_requestsSent, 0);
    QCOMPARE(deviceState(*m_device), before);
}

void TestProjectDeviceUploader::unreadableRowRefused()
{
    setProjectPresets({"A", "B"});
    m_project->presets.at(1).reset();
    m_project->settings = Settings{0x84, true, 1, 0xFFFF, QStringLiteral("Virtual Device")};
    QVERIFY(!uploadAndWait(true));
    QCOMPARE(m_asker.titles(), QStringList{failedTitle});
    QVERIFY(m_asker.shown.at(0).message.text.startsWith(QStringLiteral("The preset in row 2 of the project cannot be read")));
    QCOMPARE(m_requestsSent, 0);
}

void TestProjectDeviceUploader::failingStages_data()
{
    QTest::addColumn<QList<int>>("refused");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recalled");

    const QString rejected = QStringLiteral("The request was rejected by device (Code 4).");
    QTest::newRow("deleting refused")
        << QList<int>{Msg::DeletePresetMsg} << failedTitle
        << QStringLiteral("I could not delete old presets on \"Mock Device\": ") + rejected << true;
    QTest::newRow("presets refused")
        << QList<int>{Msg::PresetTransferMsg} << failedTitle
        << QStringLiteral("I could not upload the preset \"Alpha\" to \"Mock Device\": ") + rejected << true;
    QTest::newRow("identity refused")
        << QList<int>{Msg::DeviceDataMsg} << failedTitle
        << QStringLiteral("Presets were uploaded, but updating model identification on \"Mock Device\" failed: ")
               + rejected
        << true;
    QTest::newRow("recall refused")
        << QList<int>{Msg::ActivePresetMsg} << afterTitle
        << QStringLiteral("After uploading the project to \"Mock Device\", I could not recall the first preset: ")
               + rejected
        << false;
    QTest::newRow("presets and recall refused: one box")
        << QList<int>{Msg::PresetTransferMsg, Msg::ActivePresetMsg} << failedTitle
        << QStringLiteral("I could not upload the preset \"Alpha\" to \"Mock Device\": ") + rejected << false;
    QTest::newRow("list reading refused")
        << QList<int>{Msg::PresetListMsg} << afterTitle
        << QStringLiteral("Refreshing preset list failed after uploading the project to \"Mock Device\": ")
               + rejected
        << false;
}

void TestProjectDeviceUploader::failingStages()
{
    QFETCH(QList<int>, refused);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(bool, recalled);

    OrvMockDeviceFactory factory(m_registry.get());
    RefusingMockDevice device(*m_registry, factory.deviceData());
    track(device);
    for (const char *name : {"Alpha", "Old", "Gone"})
        QVERIFY(device.addPreset(namedPreset(*m_registry, name).get(), false));
    setProjectPresets({"Alpha", "Beta"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    // Submissions and recalls only: the device still answers what is read.
    device.refuse = [refused](const BasicHeader &message) {
        const int type = message.msgType();
        if (!refused.contains(type))
            return false;
        const bool query = message.flag(BasicHeader::REQ);
        return type == Msg::PresetListMsg ? query : !query;
    };
    QSignalSpy recalls(&device, &Device::activePresetPositionChanged);

    LogCapture log;
    QVERIFY(uploadAndWait(true, &device));
    QCOMPARE(m_asker.titles(), QStringList{title});
    const UploadMessage error = m_asker.shown.at(0).message;
    QCOMPARE(error.icon, QMessageBox::Critical);
    QCOMPARE(error.format, Qt::PlainText);
    QCOMPARE(error.text, text);
    QCOMPARE(log.count(text), 1);
    if (refused.contains(Msg::DeviceDataMsg))
        QCOMPARE(log.count(QStringLiteral("Failed setting vendor block, reason:")), 1);
    // Later stages ran all the same.
    QCOMPARE(log.count(finishedLine), recalled ? 1 : 0);
    QCOMPARE(device.simulatedActivePosition() == PresetPosition(0, false), recalled);
    settle();
}

void TestProjectDeviceUploader::offlineDeviceShowsOneError()
{
    addBasePresets({"Alpha", "Old", "Gone"});
    setProjectPresets({"Alpha", "Beta"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    m_device->setOnline(false);
    LogCapture log;
    QVERIFY(uploadAndWait(true));
    // Deleting, writing, the identity, the list and the recall all time out;
    // only the first says so.
    QCOMPARE(m_asker.titles(), QStringList{failedTitle});
    QCOMPARE(m_asker.shown.at(0).message.text,
             QStringLiteral("I could not delete old presets on \"Mock Device\": No answer was received from the device."));
    QCOMPARE(log.count(QStringLiteral("Failed setting vendor")), 2);
    QCOMPARE(log.count(finishedLine), 0);
}

void TestProjectDeviceUploader::windowClosedWhileAsked()
{
    setProjectPresets({"Alpha"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    m_asker.whileAsked = [this] { m_window.reset(); };
    const QByteArray before = deviceState(*m_device);
    QWidget *window = m_window.get();
    ProjectDeviceUploader::upload(m_project.get(), m_device.get(), &m_vendors, false, window, &m_asker);
    QCOMPARE(m_asker.titles(), QStringList{identity});
    QCOMPARE(m_requestsSent, 0);
    QCOMPARE(deviceState(*m_device), before);
}

void TestProjectDeviceUploader::windowClosedDuringStages()
{
    // The uploader goes with its window; the requests already sent still run,
    // and nothing is shown for them.
    addBasePresets({"Alpha", "Old", "Gone"});
    setProjectPresets({"Alpha", "Beta"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Demo Line")};
    ProjectDeviceUploader::upload(m_project.get(), m_device.get(), &m_vendors, true, m_window.get(), &m_asker);
    QPointer<ProjectDeviceUploader> uploader = m_window->findChild<ProjectDeviceUploader *>();
    QVERIFY(uploader);
    m_window.reset();
    QVERIFY(uploader.isNull());
    m_device->setOnline(false);
    settle();
    QCOMPARE(m_asker.titles(), QStringList());
}

void TestProjectDeviceUploader::realBoxesClickedByUser()
{
    // A DDD that assigns another identity to a device that refuses every
    // preset: the identity question, then the error, each read and clicked
    // as a user would.
    OrvMockDeviceFactory factory(m_registry.get());
    RefusingMockDevice device(*m_registry, factory.deviceData());
    track(device);
    device.refuse = [](const BasicHeader &message) { return message.msgType() == Msg::PresetTransferMsg; };
    setProjectPresets({"Speech"});
    m_project->settings = Settings{0x84, true, 2, 0x1234, QStringLiteral("Hall <A & B>")};
    m_vendors.names.insert(2, QStringLiteral("Brel"));
    m_window->resize(640, 480);
    m_window->show();

    struct Seen
    {
        QString title;
        QString shownText;
        QStringList buttons;
    };
    QList<Seen> seen;
    QTimer user;
    user.setInterval(10);
    connect(&user, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        QTextDocument document;
        if (label && label->textFormat() == Qt::RichText)
            document.setHtml(label->text());
        else if (label)
            document.setPlainText(label->text());
        Seen entry{box->windowTitle(), document.toPlainText().simplified(), {}};
        QAbstractButton *yes = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            entry.buttons << button->text().remove(QLatin1Char('&'));
            if (box->buttonRole(button) == QMessageBox::AcceptRole)
                yes = button;
        }
        GuiTest::saveScreenshot(box, QStringLiteral("projectupload-%1").arg(seen.size() + 1));
        seen << entry;
        (yes ? yes : box->buttons().value(0))->click();
    });
    user.start();

    ProjectDeviceUploader::upload(m_project.get(), &device, &m_vendors, false, m_window.get());
    QPointer<ProjectDeviceUploader> uploader = m_window->findChild<ProjectDeviceUploader *>();
    QVERIFY(uploader);
    QTRY_VERIFY_WITH_TIMEOUT(uploader.isNull(), 10000);
    user.stop();

    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen.at(0).title, identity);
    QCOMPARE(seen.at(0).shownText, QStringLiteral("The DDD you are uploading will assign the following identity to "
                                                  "the device: Hall <A & B> (Brel) This action cannot be undone."));
    QCOMPARE(seen.at(0).buttons, (QStringList{"Do it!", "Cancel"}));
    QCOMPARE(seen.at(1).title, failedTitle);
    QCOMPARE(seen.at(1).shownText, QStringLiteral("I could not upload the preset \"Speech\" to \"Mock Device\": The "
                                                  "request was rejected by device (Code 4)."));
    QCOMPARE(seen.at(1).buttons, QStringList{"OK"});
    QCOMPARE(Orv::modelName(device.deviceDataExtension()), QStringLiteral("Hall <A & B>"));
    settle();
}

SORVANE_GUITEST_MAIN(TestProjectDeviceUploader)
#include "tst_projectdeviceuploader.moc"
