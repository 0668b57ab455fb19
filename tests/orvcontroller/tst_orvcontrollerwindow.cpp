#include "builtinregistry.h"
#include "devicedata.h"
#include "guitest.h"
#include "orvcontrollerwindow.h"
#include "orvdevicehelpers.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "versionnumber.h"

#include <QSignalSpy>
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
        auto *window = new OrvControllerWindow(m_registry.get(), nullptr, nullptr, true);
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

private:
    std::unique_ptr<ORVDeviceConfigRepo> m_registry;
};

SORVANE_GUITEST_MAIN(TestOrvControllerWindow)
#include "tst_orvcontrollerwindow.moc"
