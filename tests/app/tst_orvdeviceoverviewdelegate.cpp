// The device table's delegate in an offscreen table view under the
// application style sheet: index widgets made on first paint, the busy label,
// the controller and menu buttons, and the combo editors of the preset and
// input cells with simulated devices that carry out what is picked.

#include "actionpushbutton.h"
#include "devicetablefixture.h"
#include "guitest.h"
#include "orvdeviceoverviewdelegate.h"
#include "orvpeer.h"
#include "stylesheet.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

namespace {

// The table as the manager window shows it.
class DeviceTable
{
public:
    explicit DeviceTable(OrvDeviceOverviewModel *model)
    {
        view.setStyleSheet(loadStyleSheet());
        delegate = new OrvDeviceOverviewDelegate(&view);
        view.setModel(model);
        view.setProperty("hasHeader", true);
        view.verticalHeader()->hide();
        view.setEditTriggers(QAbstractItemView::AllEditTriggers);
        view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        view.resize(900, 260);
        GuiTest::showActive(&view);
        paint();
    }

    // Paints every cell once, as a screen would.
    void paint()
    {
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }

    QWidget *widgetAt(int row, int column) const { return view.indexWidget(view.model()->index(row, column)); }
    QComboBox *editor() const { return view.viewport()->findChild<QComboBox *>(); }

    QTableView view;
    OrvDeviceOverviewDelegate *delegate = nullptr;
};

} // namespace

class TestOrvDeviceOverviewDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void indexWidgetsOfEachKind();
    void busyLabelFollowsTheBusyRole();
    void presetEditorOpensOnTheActivePreset_data();
    void presetEditorOpensOnTheActivePreset();
    void pickingAnotherEntryRecalls();
    void inputEditorSelectsTheInput();
    void editorOfACellThatBecameDisabledClosesWithoutRecall();
    void textCellsLookAsTheStyleDrawsThem();
    void screenshot();

private:
    // A port without device, a device on a port and two simulated devices
    // with presets (the first with inputs); the model over them.
    OrvDeviceOverviewModel *makeSampleRows(OrvMockDevice **first, OrvMockDevice **second);

    std::unique_ptr<DeviceTableFixture> m_table;
};

OrvDeviceOverviewModel *TestOrvDeviceOverviewDelegate::makeSampleRows(OrvMockDevice **first, OrvMockDevice **second)
{
    if (!m_table->offerPorts({QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1")}))
        return nullptr;
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    m_table->manager()->announceDevice(m_table->directDevice(m_table->port(1)));
    *first = m_table->mockDevice(true, 0b110);
    *second = m_table->mockDevice(true);
    if (!*first || !*second)
        return nullptr;
    m_table->manager()->announceDevice(*first);
    m_table->manager()->announceDevice(*second);
    return model;
}

void TestOrvDeviceOverviewDelegate::init()
{
    m_table = std::make_unique<DeviceTableFixture>();
    QVERIFY(m_table->isValid());
}

void TestOrvDeviceOverviewDelegate::cleanup()
{
    m_table.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestOrvDeviceOverviewDelegate::indexWidgetsOfEachKind()
{
    QVERIFY(m_table->offerPorts({QStringLiteral("ttyUSB0")}));
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    DeviceTable table(model);
    QCOMPARE(table.view.itemDelegate(), table.delegate);
    QCOMPARE(table.delegate->parent(), &table.view);

    for (int row = 0; row < 2; ++row) {
        // No editor cells nor text cells get widgets.
        for (int column : {0, 1, 3, 4})
            QCOMPARE(table.widgetAt(row, column), nullptr);

        auto *label = qobject_cast<QLabel *>(table.widgetAt(row, 2));
        QVERIFY(label);
        QVERIFY(label->movie());
        QCOMPARE(label->movie()->fileName(), QStringLiteral("://resources/minibusy.gif"));
        QVERIFY(label->movie()->isValid());
        QCOMPARE(label->alignment(), Qt::AlignRight | Qt::AlignVCenter);
        QCOMPARE(label->styleSheet(), QStringLiteral("padding-right: 5px;"));
        QVERIFY(label->isHidden());

        auto *controller = qobject_cast<ActionPushButton *>(table.widgetAt(row, 5));
        QVERIFY(controller);
        auto *menuButton = qobject_cast<QPushButton *>(table.widgetAt(row, 6));
        QVERIFY(menuButton);
        QVERIFY(menuButton->text().isEmpty());
        QVERIFY(menuButton->menu());
        QCOMPARE(menuButton->menu()->actions(),
                 model->index(row, 6).data(OrvDeviceOverviewModel::ChoicesRole).value<QList<QAction *>>());
        // The menu's own actions carry their states; the button is enabled
        // even in a row without device.
        QVERIFY(menuButton->isEnabled());
    }
    // Without device the controller button is disabled.
    QVERIFY(!table.widgetAt(0, 5)->isEnabled());
    QVERIFY(table.widgetAt(1, 5)->isEnabled());

    // The button is bound to the row's controller action.
    QSignalSpy toggled(model, &OrvDeviceOverviewModel::toggleControllerRequested);
    QTest::mouseClick(table.widgetAt(1, 5), Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0), (QVariantList{1, true}));
    QVERIFY(static_cast<QPushButton *>(table.widgetAt(1, 5))->isChecked());

    // Widgets are made once and follow the model at every paint.
    QWidget *before = table.widgetAt(1, 5);
    mock->setOnline(false);
    table.paint();
    QCOMPARE(table.widgetAt(1, 5), before);
    QVERIFY(!before->isEnabled());
    QVERIFY(!table.widgetAt(1, 6)->isEnabled());
}

void TestOrvDeviceOverviewDelegate::busyLabelFollowsTheBusyRole()
{
    OrvPeer peer({QStringLiteral("--silent")});
    QVERIFY(peer.start());
    m_table->manager()->serialExchanger()->setBaseWaitTimeout(300);
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    DeviceTable table(model);
    QSignalSpy failed(m_table->manager(), &OrvDeviceManager::deviceInitFailed);
    m_table->offerWithoutWaiting({ListedSerialPorts::usbPort(peer.path())});
    table.paint();
    QTRY_VERIFY(table.widgetAt(0, 2) && !table.widgetAt(0, 2)->isHidden());
    QVERIFY(model->index(0, 2).data(OrvDeviceOverviewModel::BusyRole).toBool());
    // At the right edge of the cell, over the painted port name.
    const QRect cell = table.view.visualRect(model->index(0, 2));
    QCOMPARE(table.widgetAt(0, 2)->geometry(), cell);
    GuiTest::saveScreenshot(&table.view, QStringLiteral("device_table_busy"));
    QVERIFY(failed.wait(10000));
    table.paint();
    QTRY_VERIFY(table.widgetAt(0, 2)->isHidden());
}

void TestOrvDeviceOverviewDelegate::presetEditorOpensOnTheActivePreset_data()
{
    QTest::addColumn<bool>("dirty");
    QTest::newRow("recalled preset") << false;
    QTest::newRow("changed since its recall (\"*\")") << true;
}

void TestOrvDeviceOverviewDelegate::presetEditorOpensOnTheActivePreset()
{
    QFETCH(bool, dirty);
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    if (dirty)
        mock->markActivePresetDirty();
    DeviceTable table(model);
    const QModelIndex cell = model->index(0, 3);
    QCOMPARE(cell.data().toString().endsWith(QLatin1Char('*')), dirty);

    QSignalSpy sent(mock, &Device::requestSent);
    table.view.edit(cell);
    QComboBox *combo = table.editor();
    QVERIFY(combo);
    QCOMPARE(combo->count(), mock->presetList().count(0));
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemText(i), mock->presetList().nameAt(i));
        QCOMPARE(combo->itemData(i).toInt(), i);
    }
    QVERIFY(!combo->hasFrame());
    QCOMPARE(combo->currentIndex(), mock->activePresetIndex());

    // Picking the entry it opened on, or leaving the editor on another one,
    // recalls nothing: the device keeps its unsaved live changes.
    emit combo->activated(combo->currentIndex());
    QTRY_VERIFY(!table.editor());
    table.view.edit(cell);
    combo = table.editor();
    QVERIFY(combo);
    combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    QTRY_VERIFY(combo->hasFocus());
    table.view.setFocus();
    QTRY_VERIFY(!table.editor());
    QCOMPARE(sent.count(), 0);
    QCOMPARE(cell.data().toString().endsWith(QLatin1Char('*')), dirty);
}

void TestOrvDeviceOverviewDelegate::pickingAnotherEntryRecalls()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    DeviceTable table(model);
    const int target = mock->presetList().names(0).indexOf(QStringLiteral("Two"));
    QVERIFY(target >= 0 && target != mock->activePresetIndex());

    table.view.edit(model->index(0, 3));
    QComboBox *combo = table.editor();
    QVERIFY(combo);
    QSignalSpy sent(mock, &Device::requestSent);
    combo->setCurrentIndex(target);
    emit combo->activated(target);
    QCOMPARE(sent.count(), 1);
    QTRY_VERIFY(!table.editor());
    QTRY_COMPARE(model->index(0, 3).data().toString(), QStringLiteral("Two"));
    QCOMPARE(mock->activePresetIndex(), target);
}

void TestOrvDeviceOverviewDelegate::inputEditorSelectsTheInput()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(false, 0b110);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    DeviceTable table(model);
    table.view.edit(model->index(0, 4));
    QComboBox *combo = table.editor();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(3), QStringLiteral("Dante 3+4"));
    QCOMPARE(combo->itemData(3).toInt(), 4);
    // The simulated device starts on "Off", which it does not offer: no
    // entry is current, so any pick counts.
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("Off"));
    QCOMPARE(combo->currentIndex(), -1);
    combo->setCurrentIndex(3);
    emit combo->activated(3);
    QTRY_COMPARE(model->index(0, 4).data().toString(), QStringLiteral("Dante 3+4"));
}

void TestOrvDeviceOverviewDelegate::editorOfACellThatBecameDisabledClosesWithoutRecall()
{
    OrvDeviceOverviewModel *model = m_table->makeModel(false);
    OrvMockDevice *mock = m_table->mockDevice(true);
    QVERIFY(mock);
    m_table->manager()->announceDevice(mock);
    DeviceTable table(model);
    table.view.edit(model->index(0, 3));
    QComboBox *combo = table.editor();
    QVERIFY(combo);
    // A choice in the list that the user has not confirmed yet.
    combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());

    QSignalSpy sent(mock, &Device::requestSent);
    mock->setOnline(false);
    table.paint();
    QTRY_VERIFY(!table.editor());
    QCOMPARE(sent.count(), 0);
}

void TestOrvDeviceOverviewDelegate::textCellsLookAsTheStyleDrawsThem()
{
    // The delegate keeps pictures of its text cells; beside it, the same
    // table drawn by the style on every paint must look the same, also after
    // the cells' texts, states and sizes change.
    OrvMockDevice *first = nullptr;
    OrvMockDevice *second = nullptr;
    OrvDeviceOverviewModel *model = makeSampleRows(&first, &second);
    QVERIFY(model);
    DeviceTable table(model);
    QTableView plain;
    plain.setStyleSheet(loadStyleSheet());
    plain.setModel(model);
    plain.setProperty("hasHeader", true);
    plain.verticalHeader()->hide();
    plain.resize(table.view.size());

    const auto compareTextCells = [&](const char *step) {
        for (int column = 0; column < 5; ++column)
            plain.setColumnWidth(column, table.view.columnWidth(column));
        const QImage cached = table.view.viewport()->grab().toImage();
        const QImage drawn = plain.viewport()->grab().toImage();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < 5; ++column) {
                const QRect cell = table.view.visualRect(model->index(row, column));
                QVERIFY2(cached.copy(cell) == drawn.copy(cell),
                         qPrintable(QStringLiteral("%1: cell %2, %3").arg(QLatin1String(step)).arg(row).arg(column)));
            }
        }
    };
    compareTextCells("first paint");
    first->markActivePresetDirty();
    second->setOnline(false);
    compareTextCells("changed texts and states");
    // Narrower: elided texts; wider: more room on the right.
    table.view.setColumnWidth(1, 40);
    table.view.setColumnWidth(3, table.view.columnWidth(3) + 40);
    compareTextCells("resized columns");
}

void TestOrvDeviceOverviewDelegate::screenshot()
{
    OrvMockDevice *withPresets = nullptr;
    OrvMockDevice *offline = nullptr;
    OrvDeviceOverviewModel *model = makeSampleRows(&withPresets, &offline);
    QVERIFY(model);
    withPresets->markActivePresetDirty();
    offline->setOnline(false);
    DeviceTable table(model);
    table.view.resizeColumnsToContents();
    table.view.horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table.paint();
    QVERIFY(!GuiTest::saveScreenshot(&table.view, QStringLiteral("device_table")).isEmpty());

    // The action menu of the simulated device's row.
    auto *menuButton = qobject_cast<QPushButton *>(table.widgetAt(2, 6));
    QVERIFY(menuButton);
    QMenu *menu = menuButton->menu();
    menu->setStyleSheet(loadStyleSheet());
    menu->adjustSize();
    QVERIFY(!GuiTest::saveScreenshot(menu, QStringLiteral("device_table_menu")).isEmpty());
}

SORVANE_GUITEST_MAIN(TestOrvDeviceOverviewDelegate)
#include "tst_orvdeviceoverviewdelegate.moc"
