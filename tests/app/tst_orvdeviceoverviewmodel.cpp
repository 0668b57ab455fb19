// The device table's model on a real device manager (ports offered by a test
// lister, found devices announced), a preset manager on a working project,
// simulated devices that answer in memory and directly connected devices on
// ports that no device answers.

#include "deviceaddress.h"
#include "directlyconnecteddevice.h"
#include "devicetablefixture.h"
#include "guitest.h"
#include "orvdevicehelpers.h"
#include "orvpeer.h"
#include "orvdeviceoverviewmodel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFont>
#include <QSignalSpy>
#include <QtTest>

// Checks that OrvDeviceOverviewModel keeps one row per offered serial port or known device and
// that each row's cells, actions and signals follow the device in it. A test offers ports through
// the fixture, makes the model, then announces devices to the manager and reads the result back
// through the ordinary item model interface. Changes made on a device or the preset manager must
// reach the model by signals. Values written with setData travel the other way, to the device, and
// show up only once it has reported them. Spies are set up before the step whose signals they
// count.
class TestOrvDeviceOverviewModel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again for each data row, so no row or device
    // carries over from one case to the next.
    void init();
    void cleanup();

    void barePortRowsAtConstruction();
    void rowsFollowThePortList();
    void simulatedDeviceGetsARowAtTheEnd();
    void unsupportedDevice_data();
    void unsupportedDevice();
    void deviceTakesTheRowOfItsPort();
    void deviceOnAPortWithoutRowGetsANewRow();
    void deviceFoundAgainOnAnotherPort();
    void destroyedDevicesLeaveTheirRows();
    void actions_data();
    void actions();
    void actionTextsFollowTheProjectType();
    void signalsCarryTheRowAtTheirTrigger();
    void cellsAndRoles();
    void changesReachTheirCells();
    void presetRecall();
    void failedRequests_data();
    void failedRequests();
    void inputSelectionSendsTheItem();
    void busyPortRow();
    void deviceFoundByTheManager();

private:
    // Owns the surroundings of one test and lives from init() to cleanup(). Models and devices
    // come from it as raw pointers that the tests never delete; a device that has to go early goes
    // through destroyDevice().
    std::unique_ptr<DeviceTableFixture> m_table;
};

void TestOrvDeviceOverviewModel::init()
{
    // A failed check here makes Qt Test skip the test function, so the tests can use m_table
    // without testing it again.
    m_table = std::make_unique<DeviceTableFixture>();
    QVERIFY(m_table->isValid());
}

void TestOrvDeviceOverviewModel::cleanup()
{
    // The order matters: tearing down the fixture may itself post deferred deletions, and the next
    // line then carries them out. Without it, such objects could live on into the next test.
    m_table.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Ports offered before the model exists must get their rows in the constructor, since no later
// change of the port list would bring them.
void TestOrvDeviceOverviewModel::barePortRowsAtConstruction()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    // The tester watches the model from here on and turns a broken model rule, such as a row
    // change without its begin and end calls, into a failure of the running test. It therefore has
    // to exist before the rows change.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);

    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->columnCount(), 7);
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(model->deviceAt(row), nullptr);
        const QModelIndex name = model->index(row, 0);
        // A port that is neither being queried nor holding a device reads as failed: red italic
        // text, no tooltip, and placeholders in the model, preset and input cells.
        QCOMPARE(name.data().toString(), QStringLiteral("Failed getting device info"));
        QCOMPARE(name.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
        QVERIFY(name.data(Qt::FontRole).value<QFont>().italic());
        QVERIFY(!name.data(Qt::ToolTipRole).isValid());
        QCOMPARE(model->index(row, 1).data().toString(), QStringLiteral("?"));
        QCOMPARE(model->index(row, 2).data().toString(), m_table->portName(row));
        QCOMPARE(model->index(row, 3).data().toString(), QStringLiteral("-"));
        QCOMPARE(model->index(row, 4).data().toString(), QStringLiteral("..."));
        // Without a device only the menu cell in column 6 is enabled, as some actions make sense
        // for a bare port too, for example the one marked "E" in the "port without device" row of
        // actions_data().
        for (int column = 0; column < 7; ++column)
            QCOMPARE(model->flags(model->index(row, column)).testFlag(Qt::ItemIsEnabled), column == 6);
        // The address is available even without a device, so a bare row can still tell which port
        // it stands for.
        const auto address = model->index(row, 3).data(OrvDeviceOverviewModel::ConnectionInfoRole).value<DeviceAddress>();
        QCOMPARE(address.serialPort(), m_table->port(row));
    }
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Current Preset"));
    // A recall needs a device to go to, so the bare row refuses the value even in the otherwise
    // editable preset column.
    QVERIFY(!model->setData(model->index(0, 3), 0));
}

// The port list and the devices both decide about rows: a bare row lives as long as its port, a
// row with a device outlives the port.
void TestOrvDeviceOverviewModel::rowsFollowThePortList()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *device = m_table->directDevice(m_table->port(1));
    m_table->manager()->announceDevice(device);
    QCOMPARE(model->deviceAt(1), device);

    // A new port: a row at the end. Both old ports gone: the bare row goes,
    // the device's row stays without port.
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB2")}));
    // Before, the rows were bare ttyUSB0 and the device on ttyUSB1. The first is removed, the
    // device moves from row 1 to row 0, and ttyUSB2 is appended as row 1, so the count is 2 again.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->deviceAt(0), device);
    // Once its port has left the list, the device is shown like one that never had a port:
    // "Virtual" on line and "Offline" off line.
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Virtual"));
    QCOMPARE(model->index(1, 2).data().toString(), DeviceTableFixture::portNamed(QStringLiteral("ttyUSB2")).portName());
    device->setOnline(false);
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("Offline"));
    // Without port, the custom firmware upload and the refresh follow the
    // online state alone.
    QAction *custom = model->actionAt(device, OrvDeviceOverviewModel::UploadCustomFirmwareAction);
    // The actions are fetched once and checked again after each change, so the model has to update
    // the existing QAction objects; making new ones would leave these two outdated.
    QAction *refresh = model->actionAt(device, OrvDeviceOverviewModel::RefreshDeviceAction);
    QVERIFY(!custom->isEnabled());
    QVERIFY(!refresh->isEnabled());
    device->setOnline(true);
    QVERIFY(custom->isEnabled());
    QVERIFY(refresh->isEnabled());
}

// A simulated device has no port whose row it could take, so announcing it appends a row: with one
// bare port at row 0 it lands at row 1.
void TestOrvDeviceOverviewModel::simulatedDeviceGetsARowAtTheEnd()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    OrvMockDevice *mock = m_table->mockDevice();
    QVERIFY(mock);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    m_table->manager()->announceDevice(mock);

    // Exactly one insertion: the row must not arrive in several steps or be added twice.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->deviceAt(1), mock);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Mock Device"));
    QCOMPARE(model->index(1, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("Mock Device"));
    // An invalid foreground leaves the colour to the view; the red of a failed port must not stick
    // to a row with a device.
    QVERIFY(!model->index(1, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Virtual"));
    QCOMPARE(model->index(1, 2).data(OrvDeviceOverviewModel::BusyRole).toBool(), false);

    // A supported device is pulsed: the simulated device answers.
    ConnectionPulser *pulser = model->pulserFor(mock);
    QVERIFY(pulser);
    // The answer arrives through the event loop, so the check polls instead of comparing at once.
    QTRY_COMPARE(pulser->connectionState(), ConnectionPulser::Connected);

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Going off line must be reported before setOnline() returns, as nothing here runs the event
    // loop before the checks. It also disables all seven cells of this row, the menu included.
    mock->setOnline(false);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("Offline"));
    for (int column = 0; column < 7; ++column)
        QVERIFY(!model->flags(model->index(1, column)).testFlag(Qt::ItemIsEnabled));
}

void TestOrvDeviceOverviewModel::unsupportedDevice_data()
{
    QTest::addColumn<bool>("developerMode");
    QTest::newRow("user: not listed") << false;
    QTest::newRow("developer: listed without pulser") << true;
}

// A device of an unknown type is treated differently by mode: for users its port's row stays bare,
// for developers the device takes the row. In neither mode is it pulsed.
void TestOrvDeviceOverviewModel::unsupportedDevice()
{
    QFETCH(bool, developerMode);
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(developerMode);
    auto *device = m_table->directDevice(m_table->port(0), DeviceTableFixture::unknownType);

    m_table->manager()->announceDevice(device);
    QCOMPARE(model->deviceAt(0), developerMode ? device : nullptr);
    QCOMPARE(model->pulserFor(device), nullptr);
    // Looks for a pulser among the device's children as well, so one that was created but not
    // handed out by pulserFor() would also be noticed.
    QVERIFY(!device->findChild<ConnectionPulser *>());
}

// A device announced on a listed port fills that port's bare row in place instead of adding one.
void TestOrvDeviceOverviewModel::deviceTakesTheRowOfItsPort()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    auto *device = m_table->directDevice(m_table->port(0));
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    m_table->manager()->announceDevice(device);

    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->deviceAt(0), device);
    // Filling the row is a single change from column 0 to column 6, so a view repaints the row
    // once rather than cell by cell.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model->index(0, 0));
    QCOMPARE(changed.at(0).at(1).toModelIndex(), model->index(0, 6));
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Direct 1"));
    QCOMPARE(model->index(0, 2).data().toString(), DeviceTableFixture::portNamed(QStringLiteral("ttyUSB0")).portName());
    QVERIFY(model->pulserFor(device));
    // Announced again on the same port: still one row.
    m_table->manager()->announceDevice(device);
    // Announcing the same device twice must be harmless, since the manager can find a device again
    // on the port it already has.
    QCOMPARE(model->rowCount(), 2);
}

// The device can arrive before the port list knows its port. It then gets its own row, and the
// port is matched to that row later.
void TestOrvDeviceOverviewModel::deviceOnAPortWithoutRowGetsANewRow()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *device = m_table->directDevice(ListedSerialPorts::usbPort(QStringLiteral("/dev/unannounced")));
    m_table->manager()->announceDevice(device);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->deviceAt(1), device);
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("unannounced"));
    // When the port list then brings the port, no second row appears.
    QVERIFY(m_table->offer({m_table->port(0), device->address().serialPort()}));
    // Two ports are now listed and there are two rows: ttyUSB0 bare and the device's. Were the
    // port compared only with bare rows, a third would appear.
    QCOMPARE(model->rowCount(), 2);
}

// What happens to a row when its device is destroyed depends on whether the row still has a port
// to show.
void TestOrvDeviceOverviewModel::destroyedDevicesLeaveTheirRows()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    DirectlyConnectedDevice *direct = m_table->directDevice(m_table->port(0));
    OrvMockDevice *mock = m_table->mockDevice();
    QVERIFY(mock);
    m_table->manager()->announceDevice(direct);
    m_table->manager()->announceDevice(mock);
    QCOMPARE(model->rowCount(), 2);
    // Makes sure that a pulser exists, so destroying the device below also covers the case in
    // which the model has one to let go of.
    QVERIFY(model->pulserFor(direct));

    // The port-less row goes with its device; the port's row stays, bare.
    m_table->destroyDevice(mock);
    QCOMPARE(model->rowCount(), 1);
    m_table->destroyDevice(direct);
    QCOMPARE(model->rowCount(), 1);
    // The model must have dropped its pointer to the destroyed device; keeping it would leave a
    // dangling pointer behind deviceAt() and every cell of the row.
    QCOMPARE(model->deviceAt(0), nullptr);
    QCOMPARE(model->index(0, 2).data().toString(), m_table->portName(0));
}

// A device that turns up on another port keeps its row and takes over the new port, whose bare row
// then has to go.
void TestOrvDeviceOverviewModel::deviceFoundAgainOnAnotherPort()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1"), QStringLiteral("ttyUSB2")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *device = m_table->directDevice(m_table->port(0));
    m_table->manager()->announceDevice(device);

    // The address changes first and the announcement follows, so the model must recognise the
    // device itself and not look it up by its old port.
    device->updateAddress(DeviceAddress(m_table->port(2)), 1);
    m_table->manager()->announceDevice(device);
    // The rows go from device on ttyUSB0, ttyUSB1, ttyUSB2 to device on ttyUSB2, ttyUSB1: three
    // become two, and the device stays at row 0.
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->deviceAt(0), device);
    QCOMPARE(model->index(0, 2).data().toString(), DeviceTableFixture::portNamed(QStringLiteral("ttyUSB2")).portName());
    QCOMPARE(model->index(1, 2).data().toString(), DeviceTableFixture::portNamed(QStringLiteral("ttyUSB1")).portName());
}

// Device kinds of the action table.
enum class Kind { None, Direct, DirectOffline, Simulated, UnknownFirmware };
// Lets QTest::addColumn and QFETCH store a Kind. It has to stand at global scope and before the
// first use of addColumn<Kind>.
Q_DECLARE_METATYPE(Kind)

void TestOrvDeviceOverviewModel::actions_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("developerMode");
    // One character per action 2 to 12: "E" enabled, "d" disabled, "h"
    // hidden (a hidden action counts as disabled).
    QTest::addColumn<QString>("states");

    //                                                                 2345678901 2
    QTest::newRow("port without device") << Kind::None << false << QStringLiteral("dhhhhdEdhhd");
    // Compared with the row above, only the fourth character differs: action 5 is hidden from
    // users and shown to developers. The same holds for the direct and simulated pairs, where
    // action 10 (ninth character) appears for developers too.
    QTest::newRow("port without device, developer") << Kind::None << true << QStringLiteral("dhhEhdEdhhd");
    QTest::newRow("direct device on its port") << Kind::Direct << false << QStringLiteral("EEEhEEEEhEE");
    QTest::newRow("direct device, developer") << Kind::Direct << true << QStringLiteral("EEEEEEEEEEE");
    // Off line, this row differs from the plain direct device in actions 3, 6, 7, 9, 11 and 12,
    // which turn from enabled to disabled. None of them becomes hidden, so the menu keeps its
    // shape when a device drops out.
    QTest::newRow("direct device off line") << Kind::DirectOffline << false << QStringLiteral("EdEhddEdhdd");
    QTest::newRow("simulated device") << Kind::Simulated << false << QStringLiteral("EddhEEEEhEE");
    QTest::newRow("simulated device, developer") << Kind::Simulated << true << QStringLiteral("EdddEEEEEEE");
    // The "h" at the tenth place is action 11, the controller button: with this firmware it is
    // hidden, not just disabled.
    QTest::newRow("firmware 0.0.0.0") << Kind::UnknownFirmware << false << QStringLiteral("EhhhhdEEhhE");
}

// Builds one character per action from the state of the real QAction objects and compares the
// whole string, so a failure shows all the states side by side.
void TestOrvDeviceOverviewModel::actions()
{
    QFETCH(Kind, kind);
    QFETCH(bool, developerMode);
    QFETCH(QString, states);

    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(developerMode);
    Device *device = nullptr;
    int row = 0;
    switch (kind) {
    case Kind::None:
        break;
    case Kind::Direct:
    case Kind::DirectOffline:
        device = m_table->directDevice(m_table->port(0));
        break;
    case Kind::Simulated:
        device = m_table->mockDevice();
        QVERIFY(device);
        // The simulated device is appended after the bare row of ttyUSB0, which keeps row 0.
        row = 1;
        break;
    case Kind::UnknownFirmware:
        device = m_table->directDevice(m_table->port(0), DeviceTableFixture::supportedType, 0);
        break;
    }
    if (device)
        m_table->manager()->announceDevice(device);
    // The device goes off line only after it has been announced, so its actions must react to the
    // change and not just to the state they started with.
    if (kind == Kind::DirectOffline)
        static_cast<DirectlyConnectedDevice *>(device)->setOnline(false);
    QCOMPARE(model->deviceAt(row), device);

    // Actions 2 to 12 through the cells: the menu (in its order) and the
    // controller button.
    const auto menu = model->index(row, 6).data(OrvDeviceOverviewModel::ChoicesRole).value<QList<QAction *>>();
    // Ten actions and two separators: of the eleven actions 2 to 12, the controller button is not
    // in the menu but in column 5.
    QCOMPARE(menu.size(), 12);
    QVERIFY(menu.at(2)->isSeparator());
    QVERIFY(menu.at(5)->isSeparator());
    // Maps an action number to its place in the menu. Entries 0 and 1 are the separators at places
    // 2 and 5; action 2 is at place 0, action 8 at place 1 and action 12 at place 9. The -1
    // belongs to action 11, the controller, which the loop reads from its own cell and never looks
    // up here. A new or moved menu entry needs this table changed as well.
    static const int menuPosition[] = {2, 5, 0, 6, 7, 8, 3, 4, 1, 10, 11, -1, 9};
    QString actual;
    for (int i = OrvDeviceOverviewModel::ShowDeviceInfoAction; i < OrvDeviceOverviewModel::ActionCount; ++i) {
        QAction *action = i == OrvDeviceOverviewModel::ControllerAction
            ? model->index(row, 5).data(OrvDeviceOverviewModel::ChoicesRole).value<QAction *>()
            : menu.at(menuPosition[i]);
        // The cells and actionAt() must hand out the same object, or a caller could change or
        // trigger an action that the table does not show. A bare port has no device to ask with,
        // so there only the cells are read.
        if (device)
            QCOMPARE(action, model->actionAt(device, i));
        // Visibility is asked first because a hidden action also counts as disabled and would
        // otherwise be recorded as "d".
        actual += !action->isVisible() ? QLatin1Char('h') : action->isEnabled() ? QLatin1Char('E') : QLatin1Char('d');
    }
    QCOMPARE(actual, states);

    // The controller button's cell follows the controller's availability.
    const bool controllerAvailable = kind == Kind::Direct || kind == Kind::Simulated;
    QCOMPARE(model->flags(model->index(row, 5)).testFlag(Qt::ItemIsEnabled), controllerAvailable);
    QVERIFY(model->index(row, 5).data(OrvDeviceOverviewModel::ChoicesRole).value<QAction *>()->isCheckable());
}

// The upload actions explain in their text and status tip why they are blocked, and they must
// follow the preset manager's project type while the table is open.
void TestOrvDeviceOverviewModel::actionTextsFollowTheProjectType()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    auto *device = m_table->directDevice(m_table->port(0));
    auto *old = m_table->directDevice(m_table->port(1), DeviceTableFixture::supportedType, 0);
    m_table->manager()->announceDevice(device);
    m_table->manager()->announceDevice(old);
    QAction *project = model->actionAt(device, OrvDeviceOverviewModel::UploadDeveloperProjectAction);
    QAction *ddd = model->actionAt(device, OrvDeviceOverviewModel::UploadDddAction);

    QCOMPARE(project->text(), QStringLiteral("Upload Designer Project"));
    QCOMPARE(project->statusTip(), QString());
    QCOMPARE(ddd->text(), QStringLiteral("Upload DDD..."));
    QVERIFY(project->isEnabled());

    // Another project type blocks the upload; the generic type matches all.
    const int otherType = 64;
    m_table->presetManager()->setCurrentDeviceTypeId(otherType);
    QCOMPARE(project->text(), QStringLiteral("Upload Project Blocked (type incompatible)"));
    QCOMPARE(project->statusTip(), QStringLiteral("device: %1, project: %2")
                                       .arg(m_table->registry()->deviceTypeName(DeviceTableFixture::supportedType),
                                            m_table->registry()->deviceTypeName(otherType)));
    QVERIFY(!project->isEnabled());
    // Only the project upload depends on the project type; the DDD upload keeps its text.
    QCOMPARE(ddd->text(), QStringLiteral("Upload DDD..."));
    m_table->presetManager()->setCurrentDeviceTypeId(OrvDeviceOverviewModel::genericDeviceTypeId);
    QCOMPARE(project->text(), QStringLiteral("Upload Designer Project"));
    QVERIFY(project->isEnabled());

    // Firmware 0.0.0.0: both uploads blocked, whatever the project.
    const QString hardwareTip = QStringLiteral("Device hardware is incompatible with this software version.");
    // The project type is the generic one at this point, which matches every device, so the
    // firmware alone must cause the block and its text must be the hardware one.
    QAction *oldProject = model->actionAt(old, OrvDeviceOverviewModel::UploadDeveloperProjectAction);
    QAction *oldDdd = model->actionAt(old, OrvDeviceOverviewModel::UploadDddAction);
    QCOMPARE(oldProject->text(), QStringLiteral("Upload Project Blocked (HW incompatible)"));
    QCOMPARE(oldProject->statusTip(), hardwareTip);
    QVERIFY(!oldProject->isEnabled());
    QCOMPARE(oldDdd->text(), QStringLiteral("Upload DDD Blocked (HW incompatible)"));
    QCOMPARE(oldDdd->statusTip(), hardwareTip);
}

// The action signals identify the device by row number. The row has to be worked out when the
// action is triggered, since rows move while the actions live on.
void TestOrvDeviceOverviewModel::signalsCarryTheRowAtTheirTrigger()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}));
    // Developer mode is needed here: it is the mode in which a direct device has every action
    // enabled, and a disabled action would emit nothing when triggered.
    OrvDeviceOverviewModel *model = m_table->makeModel(true);
    auto *device = m_table->directDevice(m_table->port(1));
    m_table->manager()->announceDevice(device);

    struct Case
    {
        int action;
        QSignalSpy *spy;
    };
    QSignalSpy info(model, &OrvDeviceOverviewModel::showDeviceInfoRequested);
    QSignalSpy update(model, &OrvDeviceOverviewModel::guidedFirmwareUpdateRequested);
    QSignalSpy upload(model, &OrvDeviceOverviewModel::guidedFirmwareUploadRequested);
    QSignalSpy switchMode(model, &OrvDeviceOverviewModel::switchToFirmwareUploadRequested);
    QSignalSpy ddd(model, &OrvDeviceOverviewModel::uploadDddRequested);
    QSignalSpy project(model, &OrvDeviceOverviewModel::uploadDeveloperProjectRequested);
    QSignalSpy refresh(model, &OrvDeviceOverviewModel::refreshDeviceRequested);
    QSignalSpy vendorId(model, &OrvDeviceOverviewModel::openVendorIdDialogRequested);
    QSignalSpy vendorData(model, &OrvDeviceOverviewModel::openVendorDataDialogRequested);
    QSignalSpy erase(model, &OrvDeviceOverviewModel::eraseFlashRequested);
    QSignalSpy controller(model, &OrvDeviceOverviewModel::toggleControllerRequested);
    // Pairs each action with the signal it must cause. The controller is left out because it is
    // checkable and its signal also carries the checked state.
    const Case cases[] = {
        {OrvDeviceOverviewModel::ShowDeviceInfoAction, &info},
        {OrvDeviceOverviewModel::UpdateFirmwareAction, &update},
        {OrvDeviceOverviewModel::UploadCustomFirmwareAction, &upload},
        {OrvDeviceOverviewModel::SwitchToFirmwareUploadAction, &switchMode},
        {OrvDeviceOverviewModel::UploadDddAction, &ddd},
        {OrvDeviceOverviewModel::UploadDeveloperProjectAction, &project},
        {OrvDeviceOverviewModel::RefreshDeviceAction, &refresh},
        {OrvDeviceOverviewModel::ChangeVendorIdAction, &vendorId},
        {OrvDeviceOverviewModel::SendVendorDataAction, &vendorData},
        {OrvDeviceOverviewModel::EraseFlashAction, &erase},
    };
    for (const Case &c : cases) {
        model->actionAt(device, c.action)->trigger();
        QCOMPARE(c.spy->count(), 1);
        // The device sits on the second port, so the row is 1. Taking the entry out empties the
        // spy, which lets the second loop read a fresh first entry.
        QCOMPARE(c.spy->takeFirst().at(0).toInt(), 1);
    }

    // The bare row above goes with its port: the device's row moves up and
    // its actions report the new row.
    QVERIFY(m_table->offer({m_table->port(1)}));
    QCOMPARE(model->rowCount(), 1);
    for (const Case &c : cases) {
        model->actionAt(device, c.action)->trigger();
        QCOMPARE(c.spy->takeFirst().at(0).toInt(), 0);
    }
    model->actionAt(device, OrvDeviceOverviewModel::ControllerAction)->toggle();
    model->actionAt(device, OrvDeviceOverviewModel::ControllerAction)->toggle();
    QCOMPARE(controller.count(), 2);
    // The arguments are the row and the new checked state: the button starts unchecked, so two
    // toggles give true, then false, both for row 0.
    QCOMPARE(controller.at(0), (QVariantList{0, true}));
    QCOMPARE(controller.at(1), (QVariantList{0, false}));
}

// Goes through what each column offers to views and delegates. No port is offered, so the
// simulated device is row 0.
void TestOrvDeviceOverviewModel::cellsAndRoles()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // AES and Dante: every input is offered.
    OrvMockDevice *mock = m_table->mockDevice(true, 0b110);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    QCOMPARE(model->rowCount(), 1);

    const QStringList kinds{"", "", "connection", "valuelist", "valuelist", "button", "menu"};
    for (int column = 0; column < 7; ++column) {
        const QModelIndex index = model->index(0, column);
        QCOMPARE(index.data(OrvDeviceOverviewModel::CellKindRole).toString(), kinds.at(column));
        // Only the two value list columns, preset and input, can be edited; the button and the
        // menu work through their actions.
        QCOMPARE(model->flags(index).testFlag(Qt::ItemIsEditable), column == 3 || column == 4);
        QVERIFY(index.data(Qt::SizeHintRole).toSize().height() > 0);
        QCOMPARE(index.data(OrvDeviceOverviewModel::ConnectionInfoRole).value<DeviceAddress>(), mock->address());
    }
    QCOMPARE(model->index(0, 1).data().toString(), Orv::modelNameForDevice(*m_table->registry(), mock));
    QCOMPARE(model->index(0, 3).data(OrvDeviceOverviewModel::ChoicesRole).toStringList(),
             mock->presetList().names(0));
    QVERIFY(model->index(0, 3).data(OrvDeviceOverviewModel::ChoicesRole).toStringList().contains(QStringLiteral("Two")));
    // A preset's value is its position in the list, the same number that setData() takes for a
    // recall in presetRecall().
    const auto presetValues = model->index(0, 3).data(OrvDeviceOverviewModel::ChoiceValuesRole).value<QVector<int>>();
    QCOMPARE(presetValues.size(), mock->presetList().count(0));
    for (int i = 0; i < presetValues.size(); ++i)
        QCOMPARE(presetValues.at(i), i);
    QCOMPARE(model->index(0, 4).data(OrvDeviceOverviewModel::ChoicesRole).toStringList(),
             (QStringList{"Analog", "AES", "Dante 1+2", "Dante 3+4"}));
    // The input values count from 1, unlike the presets: writing 2 to column 4 selects "AES", the
    // second item.
    QCOMPARE(model->index(0, 4).data(OrvDeviceOverviewModel::ChoiceValuesRole).value<QVector<int>>(),
             (QVector<int>{1, 2, 3, 4}));
    QCOMPARE(model->index(0, 4).data().toString(), Orv::userInputNameForDevice(mock));
    // Columns without a value list give no values at all, and an empty list of choices.
    QVERIFY(!model->index(0, 0).data(OrvDeviceOverviewModel::ChoiceValuesRole).isValid());
    QCOMPARE(model->index(0, 1).data(OrvDeviceOverviewModel::ChoicesRole).toStringList(), QStringList());

    // Sizes in units of the application font.
    const QFontMetrics metrics(QApplication::font());
    // With an average character width of 8, for example, the unit is 10.4 rounded to 10, so the 14
    // units of column 1 are 140 pixels. The height is cut off, not rounded: a font height of 17
    // gives 25.
    const int unit = qRound(metrics.averageCharWidth() * 1.3);
    QCOMPARE(model->index(0, 1).data(Qt::SizeHintRole).toSize(), QSize(14 * unit, int(metrics.height() * 1.5)));
    QCOMPARE(model->index(0, 3).data(Qt::SizeHintRole).toSize().width(), 15 * unit);
    QCOMPARE(model->index(0, 4).data(Qt::SizeHintRole).toSize().width(), 9 * unit);

    // The current preset: its name, "*" once changed since the recall, "-"
    // when the device reports none.
    const int active = mock->activePresetIndex();
    // Needed before the name checks: with no active preset the cell would show "-" and the next
    // comparison would test something else.
    QVERIFY(active >= 0);
    QCOMPARE(model->index(0, 3).data().toString(), mock->presetList().nameAt(active));
    mock->markActivePresetDirty();
    QCOMPARE(model->index(0, 3).data().toString(), mock->presetList().nameAt(active) + QLatin1Char('*'));
    // An asterisk does not lock the cell, so the changed preset can still be replaced by a recall.
    QVERIFY(model->flags(model->index(0, 3)).testFlag(Qt::ItemIsEnabled));
}

// Each change must be reported for the cell it touches and for no more, as monitored devices send
// updates so often that wider reports would keep the view repainting.
void TestOrvDeviceOverviewModel::changesReachTheirCells()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    auto *device = m_table->directDevice(m_table->port(0));
    m_table->manager()->announceDevice(device);
    OrvMockDevice *mock = m_table->mockDevice(true, 0b110);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    QCOMPARE(model->rowCount(), 2);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    // Gives the first and last cell of the i-th reported change. It reads the spy by reference, so
    // it also sees changes recorded after this line.
    const auto spanOf = [&](int i) {
        return qMakePair(changed.at(i).at(0).toModelIndex(), changed.at(i).at(1).toModelIndex());
    };

    // A device repeating what it shows (as a monitored device does ten
    // times a second) changes no cell.
    for (Device *repeating : {static_cast<Device *>(device), static_cast<Device *>(mock)}) {
        // The signals are emitted by hand with the values already shown, so the model has to
        // compare with what it last displayed before it reports a change.
        emit repeating->activePresetPositionChanged(repeating->activePresetIndex(), false);
        emit repeating->retrievedPresetList(repeating);
        emit repeating->deviceDataChanged(repeating);
    }
    // The same goes for the busy state: the signal comes, but the port is no busier than before.
    emit m_table->manager()->portBusyStateChanged(m_table->port(0));
    QCOMPARE(changed.count(), 0);

    // A changed preset: its own cell.
    mock->markActivePresetDirty();
    QCOMPARE(changed.count(), 1);
    // The simulated device is in row 1, behind the direct one on ttyUSB0.
    QCOMPARE(spanOf(0), qMakePair(model->index(1, 3), model->index(1, 3)));

    // A changed input: the device data reach the input cell and no other.
    QVERIFY(model->setData(model->index(1, 4), 2));
    QTRY_COMPARE(model->index(1, 4).data().toString(), QStringLiteral("AES"));
    // The spy is never cleared, so the count runs on: the preset change was entry 0 and the input
    // change is entry 1.
    QTRY_COMPARE(changed.count(), 2);
    QCOMPARE(spanOf(1), qMakePair(model->index(1, 4), model->index(1, 4)));

    // A device without preset list: its preset cell is disabled.
    QVERIFY(!model->flags(model->index(0, 3)).testFlag(Qt::ItemIsEnabled));
    QVERIFY(model->flags(model->index(0, 4)).testFlag(Qt::ItemIsEnabled));
}

// Writing to the preset cell only sends the recall; the shown name comes from the device's own
// report.
void TestOrvDeviceOverviewModel::presetRecall()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    const int target = mock->presetList().names(0).indexOf(QStringLiteral("Three"));
    QVERIFY(target >= 0);
    // If the target were already active, the later checks would pass without any recall.
    QVERIFY(mock->activePresetIndex() != target);

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QVERIFY(model->setData(model->index(0, 3), target));
    // The cell changes when the device reports the recall, not at once.
    QVERIFY(changed.isEmpty());
    QTRY_COMPARE(model->index(0, 3).data().toString(), QStringLiteral("Three"));
    QCOMPARE(mock->activePresetIndex(), target);
    // Only the edit role, the default of setData(), is a request to the device. The display role
    // is refused even here, and the name column refuses both its own edit and any recall.
    QVERIFY(!model->setData(model->index(0, 3), target, Qt::DisplayRole));
    QVERIFY(!model->setData(model->index(0, 0), 0));
}

void TestOrvDeviceOverviewModel::failedRequests_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("preset recall") << 3;
    QTest::newRow("input selection") << 4;
}

// A request that fails must come back through the signal of its own kind. The data rows run the
// same steps for the preset and the input column.
void TestOrvDeviceOverviewModel::failedRequests()
{
    QFETCH(int, column);
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    // A simulated device off line takes commands and lets them time out.
    mock->setOnline(false);
    QSignalSpy recallFailed(model, &OrvDeviceOverviewModel::presetRecallFailed);
    QSignalSpy inputFailed(model, &OrvDeviceOverviewModel::setInputFailed);
    // Off line the cell's flags are disabled, but flags only guide the views: setData() still
    // accepts the value, and the failure arrives later as a signal. The values are preset position
    // 1 and input item 2, "AES".
    QVERIFY(model->setData(model->index(0, column), column == 3 ? 1 : 2));
    QSignalSpy &failed = column == 3 ? recallFailed : inputFailed;
    // Returns as soon as the signal comes; the ten seconds are only the upper limit for the
    // request's own timeout.
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.count(), 1);
    QVERIFY(failed.at(0).at(0).value<QObject *>());
    QCOMPARE(failed.at(0).at(1).value<BasicRequest::FailureReason>(), BasicRequest::TimedOut);
    // A failed recall must not also be announced as a failed input selection, or the other way
    // round.
    QCOMPARE((column == 3 ? inputFailed : recallFailed).count(), 0);
}

// Follows an input choice to the device: first the device's own state, then the cell, then the
// stored bytes.
void TestOrvDeviceOverviewModel::inputSelectionSendsTheItem()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(false, 0b110);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    QVERIFY(model->setData(model->index(0, 4), 2));
    QTRY_COMPARE(Orv::userInputForDevice(mock), Orv::UserInputAes);
    QTRY_COMPARE(model->index(0, 4).data().toString(), QStringLiteral("AES"));
    // The extension item as the device stores it: type 1, length 4, code 2.
    const QByteArray extension = mock->deviceDataExtension();
    // The length 4 is given because the text ends in a zero byte; without it the byte array would
    // stop there and only three bytes would be compared.
    QVERIFY(extension.startsWith(QByteArray("\x01\x04\x02\x00", 4)));
}

void TestOrvDeviceOverviewModel::busyPortRow()
{
    // A port whose device never answers: the table shows it busy while the
    // query waits, and failed once it has given up.
    OrvPeer peer({QStringLiteral("--silent")});
    QVERIFY(peer.start());
    // Shortens the wait for an answer so that the silent port is given up soon. It has to be set
    // before the port is offered, which starts the query.
    m_table->manager()->serialExchanger()->setBaseWaitTimeout(300);
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy failed(m_table->manager(), &OrvDeviceManager::deviceInitFailed);
    m_table->offerWithoutWaiting({ListedSerialPorts::usbPort(peer.path())});
    // The row is there at once, before the query has had any result.
    QCOMPARE(model->rowCount(), 1);
    // The busy state belongs to the port, so a row without a device can have it too.
    QTRY_VERIFY(model->index(0, 2).data(OrvDeviceOverviewModel::BusyRole).toBool());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Retrieving device info..."));
    QVERIFY(!model->index(0, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(failed.wait(10000));
    // The failure signal and the end of the busy state need not come in the same step, so this is
    // polled rather than compared at once.
    QTRY_VERIFY(!model->index(0, 2).data(OrvDeviceOverviewModel::BusyRole).toBool());
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Failed getting device info"));
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // The busy changes were reported on the name and connection cells.
    QVERIFY(!changed.isEmpty());
    // One change covers columns 0 to 2, because the busy state alters the text and colour of the
    // name as well as the connection cell.
    QCOMPARE(changed.last().at(0).toModelIndex(), model->index(0, 0));
    QCOMPARE(changed.last().at(1).toModelIndex(), model->index(0, 2));
}

void TestOrvDeviceOverviewModel::deviceFoundByTheManager()
{
    // A device peer on a pseudo-terminal: found, initialised and pulsed
    // through the real serial transport.
    OrvPeer peer({QStringLiteral("--name"), QStringLiteral("Stage Left")});
    QVERIFY(peer.start());
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    // The spy has to exist before the port is offered, or an early signal would be missed and the
    // wait would run to its end.
    QSignalSpy initialised(m_table->manager(), &OrvDeviceManager::deviceInitialized);
    m_table->offerWithoutWaiting({ListedSerialPorts::usbPort(peer.path())});
    QVERIFY(initialised.wait(10000));
    QCOMPARE(model->rowCount(), 1);
    // The cast gives null both for a row still bare and for a device of another class, so the next
    // check covers the two cases.
    auto *device = qobject_cast<DirectlyConnectedDevice *>(model->deviceAt(0));
    QVERIFY(device);
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Stage Left"));
    QCOMPARE(model->index(0, 2).data().toString(), ListedSerialPorts::usbPort(peer.path()).portName());
    QVERIFY(model->actionAt(device, OrvDeviceOverviewModel::UpdateFirmwareAction)->isEnabled());
    // The pulser needs an exchange over the serial transport, so it gets ten seconds instead of
    // the five that QTRY_COMPARE allows by default.
    QTRY_COMPARE_WITH_TIMEOUT(model->pulserFor(device)->connectionState(), ConnectionPulser::Connected, 10000);
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included below,
// after the class.
SORVANE_GUITEST_MAIN(TestOrvDeviceOverviewModel)
#include "tst_orvdeviceoverviewmodel.moc"
