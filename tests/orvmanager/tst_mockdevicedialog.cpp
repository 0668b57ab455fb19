/*
 * Drives the mock-device dialog from its form fields to the devices it builds. The tests set
 * widgets, build by call or by click, and read the outcome back from the factory's record, the
 * dialog's list model and the manager's signals. One registry serves the whole run, while manager
 * and dialog are made anew for each test. The dialog is handed plain pointers to both, so it has
 * to be torn down before them.
 */
#include "builtinregistry.h"
#include "guitest.h"
#include "listedserialports.h"
#include "logcapture.h"
#include "mockdevicedialog.h"
#include "mockdevicelistmodel.h"
#include "orvdevicemanager.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestMockDeviceDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formStartsFromTheFirstType();
    void nameField_data();
    void nameField();
    void featureBits_data();
    void featureBits();
    void buildsAnnounceAndList();
    void toggleTakesOffAndAnnouncesAgain();

private:
    // Members are destroyed in reverse order, so keep the dialog declared after the manager and
    // the registry it was given.
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
    std::unique_ptr<OrvDeviceManager> m_manager;
    std::unique_ptr<MockDeviceDialog> m_dialog;
};

void TestMockDeviceDialog::initTestCase()
{
    // QSignalSpy stores signal arguments as QVariant, which needs the pointer type registered
    // before a spy is made.
    qRegisterMetaType<Device *>("Device*");
    m_registry = makeBuiltinRegistry();
}

// Qt Test calls this before every data row too, so each row starts with an empty device list and
// an untouched form.
void TestMockDeviceDialog::init()
{
    m_manager = std::make_unique<OrvDeviceManager>(m_registry.get(), QHostAddress::LocalHost, nullptr,
                                                   std::make_unique<ListedSerialPorts>());
    m_dialog = std::make_unique<MockDeviceDialog>(m_registry.get(), m_manager.get());
}

void TestMockDeviceDialog::cleanup()
{
    m_dialog.reset();
    m_manager.reset();
}

void TestMockDeviceDialog::formStartsFromTheFirstType()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Mock Device Manager"));
    QComboBox *types = m_dialog->typeSelector();
    QCOMPARE(types->count(), MockDeviceDialog::offeredDeviceTypes().size());
    // The selector has to follow the order of the offered types, with the type number as item
    // data.
    for (int i = 0; i < types->count(); ++i) {
        const int type = MockDeviceDialog::offeredDeviceTypes().at(i);
        QCOMPARE(types->itemData(i).toInt(), type);
        QCOMPARE(types->itemText(i), m_registry->deviceTypeName(type));
        QVERIFY(!types->itemText(i).isEmpty());
    }
    const DeviceData record = m_dialog->factory().deviceData();
    QCOMPARE(int(record.deviceTypeId()), 140);
    QCOMPARE(record.hwFeatures(), 0u);
    QCOMPARE(record.name(), QStringLiteral("My Mock"));
    QVERIFY(m_dialog->buildButton()->isDefault());

    // The last type of the list reaches the record as well.
    types->setCurrentIndex(types->count() - 1);
    // Changing the selection alone updates the factory's record; nothing has been built yet.
    QCOMPARE(int(m_dialog->factory().deviceData().deviceTypeId()), 137);

    m_dialog->buildMockDevice();
    // The window must be exposed before it is captured; an empty result from the screenshot helper
    // fails the test.
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QVERIFY(!GuiTest::saveScreenshot(m_dialog.get(), QStringLiteral("mockdevicedialog")).isEmpty());
}

void TestMockDeviceDialog::nameField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    // The limit is 31 characters: 31 pass unchanged, while 32 or none are replaced by the text
    // "BAD NAME".
    QTest::newRow("emptied") << QString() << "BAD NAME";
    QTest::newRow("31 characters") << QString(31, QLatin1Char('m')) << QString(31, QLatin1Char('m'));
    QTest::newRow("32 characters") << QString(32, QLatin1Char('m')) << "BAD NAME";
    QTest::newRow("one character") << "x" << "x";
}

void TestMockDeviceDialog::nameField()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);

    // The replacement is written back into the field itself, so field, record and built device
    // must all show the same name.
    m_dialog->nameEdit()->setText(typed);
    QCOMPARE(m_dialog->nameEdit()->text(), shown);
    QCOMPARE(m_dialog->factory().deviceData().name(), shown);
    m_dialog->buildMockDevice();
    QCOMPARE(m_dialog->deviceList()->deviceAt(0)->name(), shown);
}

void TestMockDeviceDialog::featureBits_data()
{
    QTest::addColumn<bool>("aes");
    QTest::addColumn<bool>("dante");
    QTest::addColumn<quint32>("bits");

    // AES is bit value 2 and Dante 4, so both give 2 | 4 = 6. The literals are unsigned because
    // the column type is quint32.
    QTest::newRow("neither") << false << false << 0u;
    QTest::newRow("AES") << true << false << 2u;
    QTest::newRow("Dante") << false << true << 4u;
    QTest::newRow("both") << true << true << 6u;
}

void TestMockDeviceDialog::featureBits()
{
    QFETCH(bool, aes);
    QFETCH(bool, dante);
    QFETCH(quint32, bits);

    // Ticked and unticked again first, so that a bit that stays set shows.
    m_dialog->aesBox()->setChecked(true);
    m_dialog->danteBox()->setChecked(true);
    m_dialog->aesBox()->setChecked(aes);
    m_dialog->danteBox()->setChecked(dante);
    m_dialog->buildMockDevice();
    QCOMPARE(m_dialog->deviceList()->deviceAt(0)->deviceData().hwFeatures(), bits);
}

void TestMockDeviceDialog::buildsAnnounceAndList()
{
    // Spies record only what is emitted after their construction, so they come before the clicks.
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    QSignalSpy initialized(m_manager.get(), &OrvDeviceManager::deviceInitialized);
    QSignalSpy rows(m_dialog->deviceList(), &QAbstractItemModel::rowsInserted);
    // Looking the row up by type number keeps the test independent of the list order.
    m_dialog->typeSelector()->setCurrentIndex(m_dialog->typeSelector()->findData(136));
    m_dialog->buildButton()->click();
    m_dialog->buildButton()->click();

    MockDeviceListModel *list = m_dialog->deviceList();
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(found.size(), 2);
    QCOMPARE(initialized.size(), 2);
    QVERIFY(list->deviceAt(0) != list->deviceAt(1));
    for (int row = 0; row < 2; ++row) {
        OrvMockDevice *device = list->deviceAt(row);
        // Signals and rows come in build order: the first announcement carries the device of row
        // 0, the second that of row 1.
        QCOMPARE(found.at(row).first().value<Device *>(), device);
        QCOMPARE(list->index(row).data().toString(), QStringLiteral("My Mock"));
        QCOMPARE(int(device->deviceData().deviceTypeId()), 136);
        QVERIFY(device->isOnline());
    }
    // The model has no tooltip for this row, and a row past the end (2 of 2) gives a null device.
    QVERIFY(!list->index(0).data(Qt::ToolTipRole).isValid());
    QVERIFY(!list->deviceAt(2));
}

void TestMockDeviceDialog::toggleTakesOffAndAnnouncesAgain()
{
    // Built before the spies exist, so that the first announcement is not counted below.
    m_dialog->buildMockDevice();
    OrvMockDevice *device = m_dialog->deviceList()->deviceAt(0);
    QSignalSpy found(m_manager.get(), &OrvDeviceManager::deviceFound);
    QSignalSpy online(device, &Device::onlineStateChanged);

    {
        // Building does not select the new row, so this click only logs and leaves the device
        // online.
        LogCapture log;
        m_dialog->toggleOnlineButton()->click();
        QCOMPARE(log.count(QStringLiteral("What shall I toggle? No device selected.")), 1);
        QVERIFY(device->isOnline());
    }

    m_dialog->deviceListView()->setCurrentIndex(m_dialog->deviceList()->index(0));
    m_dialog->toggleOnlineButton()->click();
    QVERIFY(!device->isOnline());
    // Going offline announces nothing. Coming back announces the same device object once, and the
    // two changes together make two state signals.
    QCOMPARE(found.size(), 0);
    m_dialog->toggleOnlineButton()->click();
    QVERIFY(device->isOnline());
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().first().value<Device *>(), device);
    QCOMPARE(online.size(), 2);
}

SORVANE_GUITEST_MAIN(TestMockDeviceDialog)

#include "tst_mockdevicedialog.moc"
