// The synchronisation overlay over a window on a simulated device: brought
// up by a preset synchronisation and by a lost link, not by a live change;
// its texts on and off line, the button following the device's online
// state and starting a resynchronisation; shortcuts swallowed and the
// window's size followed while covering; pictures of both states.

#include "guitest.h"
#include "livedevice.h"
#include "ocglassoverlay.h"
#include "stylesheet.h"

#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace LiveDevice;

namespace {

class ShortcutRecorder : public QObject
{
public:
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride)
            ++seen;
        return false;
    }
};

} // namespace

class TestOcGlassOverlay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void coversWhileSynchronising();
    void liveChangesDoNotCover();
    void lostAndRegained();
    void swallowsShortcutsAndFollowsTheSize();

private:
    std::unique_ptr<Setup> m_setup;
    std::unique_ptr<QWidget> m_window;
    OcGlassOverlay *m_overlay = nullptr;
};

void TestOcGlassOverlay::init()
{
    m_setup = std::make_unique<Setup>();
    m_window = std::make_unique<QWidget>();
    m_window->setStyleSheet(loadStyleSheet());
    m_window->resize(640, 400);
    m_overlay = new OcGlassOverlay(m_setup->device.get(), m_setup->manager.get(), m_window.get());
    QVERIFY(m_overlay->isHidden());
    m_window->show();
    QTRY_VERIFY(m_setup->device->secondPosition().has_value());
}

void TestOcGlassOverlay::cleanup()
{
    m_window.reset();
    m_setup.reset();
}

void TestOcGlassOverlay::coversWhileSynchronising()
{
    m_setup->manager->resyncPreset();
    QVERIFY(m_overlay->isCovering());
    QVERIFY(m_overlay->isVisible());
    QCOMPARE(m_overlay->size(), m_window->size());
    QCOMPARE(m_overlay->stateLabel()->text(), QStringLiteral("Synchronizing..."));
    QVERIFY(!m_overlay->progressBar()->isHidden());
    QVERIFY(m_overlay->syncButton()->isHidden());
    GuiTest::saveScreenshot(m_window.get(), QStringLiteral("ocglassoverlay-synchronizing"));

    QVERIFY(m_setup->waitInSync());
    QVERIFY(!m_overlay->isCovering());
    QVERIFY(m_overlay->isHidden());

    // Progress in hundredths, truncated.
    emit m_setup->manager->syncProgressed(0.437);
    QCOMPARE(m_overlay->progressBar()->value(), 43);
    emit m_setup->manager->syncProgressed(1.0);
    QCOMPARE(m_overlay->progressBar()->value(), 100);
}

void TestOcGlassOverlay::liveChangesDoNotCover()
{
    m_setup->manager->resyncPreset();
    QVERIFY(m_setup->waitInSync());
    m_setup->manager->setMasterGain(-3.0, false);
    QCOMPARE(m_setup->manager->linkState(), int(SyncManager::LinkSynchronizing));
    QVERIFY(m_overlay->isHidden());
    m_setup->user->setValue(at(output(0), "gain"), -6.0);
    QTest::qWait(50);
    QVERIFY(m_overlay->isHidden());
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_overlay->isHidden());
}

void TestOcGlassOverlay::lostAndRegained()
{
    m_setup->manager->resyncPreset();
    QVERIFY(m_setup->waitInSync());

    m_setup->device->setOnline(false);
    QVERIFY(!m_overlay->syncButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(m_setup->manager->linkState(), int(SyncManager::LinkOutOfSync), 30000);
    QVERIFY(m_overlay->isCovering());
    QVERIFY(m_overlay->isVisible());
    QCOMPARE(m_overlay->stateLabel()->text(), QStringLiteral("No Connection to \"Amp 1\""));
    QVERIFY(m_overlay->progressBar()->isHidden());
    QVERIFY(!m_overlay->syncButton()->isHidden());
    QCOMPARE(m_overlay->syncButton()->text(), QStringLiteral("Synchronize"));
    GuiTest::saveScreenshot(m_window.get(), QStringLiteral("ocglassoverlay-lost"));

    m_setup->device->setOnline(true);
    QVERIFY(m_overlay->syncButton()->isEnabled());
    // Still out of sync, but the device answers again.
    m_overlay->updateState();
    QCOMPARE(m_overlay->stateLabel()->text(), QStringLiteral("Lost Synchronization with \"Amp 1\""));
    QTest::mouseClick(m_overlay->syncButton(), Qt::LeftButton);
    QVERIFY(m_setup->waitInSync());
    QVERIFY(m_overlay->isHidden());
    QVERIFY(!m_overlay->isCovering());
}

void TestOcGlassOverlay::swallowsShortcutsAndFollowsTheSize()
{
    m_setup->manager->resyncPreset();
    QVERIFY(m_setup->waitInSync());
    QVERIFY(!m_overlay->isCovering());
    // Installed before the overlay covers, so it sees only what the overlay
    // lets through.
    ShortcutRecorder recorder;
    m_window->installEventFilter(&recorder);
    const auto override = [this] {
        QKeyEvent event(QEvent::ShortcutOverride, Qt::Key_S, Qt::ControlModifier);
        QCoreApplication::sendEvent(m_window.get(), &event);
    };
    override();
    QCOMPARE(recorder.seen, 1);

    m_overlay->cover();
    override();
    QCOMPARE(recorder.seen, 1);
    m_window->resize(700, 500);
    QTRY_COMPARE(m_overlay->size(), QSize(700, 500));

    m_setup->manager->resyncPreset();
    QVERIFY(m_setup->waitInSync());
    override();
    QCOMPARE(recorder.seen, 2);
}

SORVANE_GUITEST_MAIN(TestOcGlassOverlay)
#include "tst_ocglassoverlay.moc"
