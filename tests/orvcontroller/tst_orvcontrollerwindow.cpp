#include "builtinregistry.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "guitest.h"
#include "livesyncer.h"
#include "ocglassoverlay.h"
#include "octabmain.h"
#include "octoolbar.h"
#include "syncmanager.h"
#include "userpresetfixtures.h"
#include "uiscalefactor.h"
#include "orvcontrollerwindow.h"
#include "orvdevicehelpers.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "versionnumber.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

class TestOrvControllerWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_registry = makeBuiltinRegistry(); }

    void firmwareThreshold_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("needsUpdate");
        QTest::newRow("one build below") << "0.9.9.102" << true;
        QTest::newRow("the threshold") << "0.9.9.103" << false;
        QTest::newRow("minor above, build lower") << "0.10.0.0" << false;
        QTest::newRow("first release") << "1.0.0.0" << false;
        QTest::newRow("nothing read yet") << "0.0.0.0" << true;
    }
    void firmwareThreshold()
    {
        QFETCH(QString, firmware);
        QFETCH(bool, needsUpdate);
        DeviceData record;
        record.data().firmwareVersion = VersionNumber::fromString(firmware).toWord();
        QCOMPARE(OrvControllerWindow::needsFirmwareUpdate(record), needsUpdate);
    }

    void titleNamesTheModel()
    {
        OrvMockDeviceFactory factory(m_registry.get());
        factory.setDeviceTypeId(0x84);
        std::unique_ptr<OrvMockDevice> device(factory.build());
        QVERIFY(device);
        const QString model = Orv::modelNameForDevice(*m_registry, device.get());
        QVERIFY(!model.isEmpty() && model != QLatin1String("?"));
        QCOMPARE(OrvControllerWindow::titleForDevice(*m_registry, device.get()), model + QStringLiteral(" Controller"));

        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        QCOMPARE(window.windowTitle(), model + QStringLiteral(" Controller"));
        QCOMPARE(window.device(), device.get());
    }

    // The manager window keeps the window and unchecks its action on close.
    void closingTellsAndKeepsTheWindow()
    {
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        auto *window = new OrvControllerWindow(m_registry.get(), device.get(), nullptr, true);
        QPointer<OrvControllerWindow> alive(window);
        QSignalSpy closed(window, &OrvControllerWindow::windowClosed);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->close());
        QCOMPARE(closed.count(), 1);
        QVERIFY(window->isHidden());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        delete window;
    }

    // The window's parts, with the manager's own case of a device type
    // without a pulser: the connection counts as lost, so the overlay covers
    // the window at once with the device's name.
    void partsWithoutPulser()
    {
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        QVERIFY(window.preset());
        QCOMPARE(window.preset()->presetTypeId(), 6501);
        QCOMPARE(window.preset()->parent(), &window);
        QCOMPARE(window.syncManager()->parent(), &window);
        QCOMPARE(window.syncManager()->connectionLink(), int(SyncManager::LinkOutOfSync));
        QCOMPARE(window.syncManager()->linkState(), int(SyncManager::LinkOutOfSync));
        QCOMPARE(window.tabs()->count(), 11);
        QCOMPARE(window.tabs()->tabText(0), QStringLiteral("Main"));
        QCOMPARE(window.tabs()->widget(0), window.mainTab());
        QVERIFY(window.tabs()->isTabEnabled(0));
        QCOMPARE(window.toolbar()->deviceNameEdit()->text(), device->name());
        QVERIFY(window.overlay()->isCovering());
        QVERIFY(window.overlay()->stateLabel()->text().contains(device->name()));
        auto *layout = qobject_cast<QVBoxLayout *>(window.centralWidget()->layout());
        QVERIFY(layout);
        QCOMPARE(layout->contentsMargins(), QMargins(3, 3, 3, 3));
        QCOMPARE(layout->itemAt(0)->widget(), window.toolbar());
        QCOMPARE(layout->itemAt(1)->widget(), window.tabs());
    }

    // 1024 by 728 times the scale factor, truncated; not resizable.
    void fixedScaledSize_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::newRow("scale 1") << 8.25;
        QTest::newRow("scale 1.25") << 8.25 * 1.25;
        QTest::newRow("scale 1.1") << 8.25 * 1.1;
    }
    void fixedScaledSize()
    {
        QFETCH(qreal, pointSize);
        const QFont original = QApplication::font();
        QFont font = original;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        const double scale = uiScaleFactor(&window);
        QApplication::setFont(original);
        const QSize expected(int(1024 * scale), int(728 * scale));
        QCOMPARE(window.minimumSize(), expected);
        QCOMPARE(window.maximumSize(), expected);
        if (window.logicalDpiX() == 96 && qFuzzyCompare(pointSize, 8.25 * 1.25))
            QCOMPARE(expected, QSize(1280, 910));
    }

    // The manager deletes the window when its device is destroyed, from the
    // device's destroyed signal: the window's teardown must not call it.
    void deletedWithItsDevice()
    {
        auto *device = mockDevice();
        QPointer<OrvControllerWindow> window = new OrvControllerWindow(m_registry.get(), device, nullptr, false);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        connect(device, &QObject::destroyed, window.data(), [&window] { delete window.data(); });
        delete device;
        QVERIFY(!window);
    }

    // Input tabs follow the preset's inputs, output tabs its outputs'
    // "active"; a new base preset from a resynchronisation moves them at once.
    void tabsFollowTheBasePreset()
    {
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        QTabWidget *tabs = window.tabs();
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        QCOMPARE(titles, (QStringList{"Main", "In 1", "In 2", "In 3", "In 4", "Out 1", "Out 2", "Out 3", "Out 4",
                                      "Out 5", "Out 6"}));
        const auto enabled = [tabs] {
            QString states;
            for (int i = 0; i < tabs->count(); ++i)
                states += tabs->isTabEnabled(i) ? QLatin1Char('1') : QLatin1Char('0');
            return states;
        };
        // Nothing read yet: the fresh user preset holds one input and no
        // active output.
        QCOMPARE(window.preset()->childCount(TreeItemAddress{QStringLiteral("device")}, QStringLiteral("input")), 1);
        QCOMPARE(enabled(), QStringLiteral("11000000000"));

        const auto bring = [&window, this](int inputs, const QVector<bool> &active) {
            std::unique_ptr<DevicePreset> base = UserFixture::makePreset(*m_registry, UserFixture::AmplifierType,
                                                                         inputs, active.size());
            for (int k = 0; k < active.size(); ++k)
                base->item(UserFixture::output(k))->setChildValue(QStringLiteral("is-special"), active.at(k));
            std::unique_ptr<DevicePreset> working(base->clone());
            window.syncManager()->liveSyncer()->updateBasePreset(std::move(base), working.get(),
                                                                 PresetPosition(0, false));
        };
        bring(2, {true, false, true});
        QCOMPARE(enabled(), QStringLiteral("11100101000"));
        bring(4, {true, true, true, true, true, true});
        QCOMPARE(enabled(), QStringLiteral("11111111111"));
    }

private:
    OrvMockDevice *mockDevice() const
    {
        OrvMockDeviceFactory factory(m_registry.get());
        factory.setDeviceTypeId(0x84);
        return factory.build();
    }

    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

SORVANE_GUITEST_MAIN(TestOrvControllerWindow)
#include "tst_orvcontrollerwindow.moc"
