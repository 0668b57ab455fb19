// The synchronisation overlay over a window on a simulated device: brought
// up by a preset synchronisation and by a lost link, not by a live change;
// its texts on and off line, the button following the device's online
// state and starting a resynchronisation; shortcuts swallowed, the keyboard
// kept off the controls underneath and the window's size followed while
// covering; pictures of both states.

#include "guitest.h"
#include "livedevice.h"
#include "ocglassoverlay.h"
#include "octoolbar.h"
#include "orvcontrollerwindow.h"
#include "stylesheet.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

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

// What the controls of a window outside the glass show, one line each.
QStringList controlStates(const QWidget *window, const QWidget *glass)
{
    QStringList lines;
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget == glass || glass->isAncestorOf(widget))
            continue;
        QString value;
        if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
            value = spin->text();
        else if (const auto *slider = qobject_cast<const QAbstractSlider *>(widget))
            value = QString::number(slider->value());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            value = QStringLiteral("checked %1 down %2").arg(button->isChecked()).arg(button->isDown());
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            value = QString::number(combo->currentIndex());
        else if (const auto *tabs = qobject_cast<const QTabWidget *>(widget))
            value = QString::number(tabs->currentIndex());
        else if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
            value = edit->text();
        else
            continue;
        lines << QStringLiteral("%1 %2: %3").arg(QLatin1String(widget->metaObject()->className()),
                                                 widget->objectName(), value);
    }
    return lines;
}

QString focusName()
{
    const QWidget *focus = QApplication::focusWidget();
    return focus ? QStringLiteral("%1 %2").arg(QLatin1String(focus->metaObject()->className()), focus->objectName())
                 : QStringLiteral("nothing");
}

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char *name;
};

// What moves the focus or changes a focused control.
const Key navigationKeys[] = {
    {Qt::Key_Tab, Qt::NoModifier, "Tab"},         {Qt::Key_Backtab, Qt::ShiftModifier, "Backtab"},
    {Qt::Key_Down, Qt::NoModifier, "Down"},       {Qt::Key_Up, Qt::NoModifier, "Up"},
    {Qt::Key_Right, Qt::NoModifier, "Right"},     {Qt::Key_Left, Qt::NoModifier, "Left"},
    {Qt::Key_PageUp, Qt::NoModifier, "PageUp"},   {Qt::Key_PageDown, Qt::NoModifier, "PageDown"},
    {Qt::Key_Home, Qt::NoModifier, "Home"},       {Qt::Key_End, Qt::NoModifier, "End"},
};
const Key pressingKeys[] = {
    {Qt::Key_Space, Qt::NoModifier, "Space"},
    {Qt::Key_Return, Qt::NoModifier, "Return"},
    {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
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
    void keysStayOnTheGlass();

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

// The limiter's "Submit" pressed from the keyboard on a device that has
// gone: the glass comes up over "Submit", the master gain box and the other
// controls. No key then moves the focus to one of them or changes one; the
// glass's own button is reached and starts the resynchronisation, and once
// the glass has gone the keys work again.
void TestOcGlassOverlay::keysStayOnTheGlass()
{
    // A base preset whose outputs' limiters the user sets, in use.
    std::unique_ptr<DevicePreset> limited = makeBasePreset(*m_setup->registry, QStringLiteral("Limited"));
    for (int k = 0; k < baseOutputs; ++k)
        limited->item(output(k))->setChildValue(S("limiter-configurable"), true);
    QVERIFY(m_setup->device->addPreset(limited.get(), false));
    m_setup->device->recallPresetAt(1, 0);
    QTRY_VERIFY(m_setup->device->secondPosition() == PresetPosition(1, false));

    OrvControllerWindow window(m_setup->registry.get(), m_setup->device.get(), m_setup->pulser, false);
    window.setStyleSheet(loadStyleSheet());
    QVERIFY(GuiTest::showActive(&window));
    OcGlassOverlay *glass = window.overlay();
    SyncManager *manager = window.syncManager();
    QTRY_VERIFY_WITH_TIMEOUT(manager->linkState() == SyncManager::LinkInSync && !glass->isCovering(), 30000);
    QWindow *keyboard = window.windowHandle();
    const auto press = [keyboard](const Key &key) {
        QTest::keyClick(keyboard, key.key, key.modifiers);
        QCoreApplication::processEvents();
    };
    const auto onGlass = [glass] {
        const QWidget *focus = QApplication::focusWidget();
        return focus && (focus == glass || glass->isAncestorOf(focus));
    };

    // "Out 1", a peak threshold typed, then "Submit" from the keyboard.
    window.tabs()->setCurrentIndex(5);
    QWidget *out1 = window.ensureTabBuilt(5);
    auto *threshold = out1->findChild<QDoubleSpinBox *>(S("peakThresholdBox"));
    auto *submit = out1->findChild<QAbstractButton *>(S("submitLimiterButton"));
    QVERIFY(threshold && submit);
    QVERIFY(threshold->isEnabled());
    threshold->setFocus();
    threshold->selectAll();
    QTest::keyClicks(threshold, QStringLiteral("800"));
    press({Qt::Key_Tab, Qt::NoModifier, "Tab"});
    QVERIFY(!threshold->hasFocus());
    QTRY_VERIFY(submit->isEnabled());
    submit->setFocus();
    QSignalSpy submitted(submit, &QAbstractButton::clicked);
    m_setup->device->setOnline(false);
    press(pressingKeys[0]);
    QCOMPARE(submitted.size(), 1);
    QVERIFY(glass->isCovering());
    QTRY_COMPARE_WITH_TIMEOUT(manager->linkState(), int(SyncManager::LinkOutOfSync), 30000);
    QVERIFY(glass->isVisible());
    QVERIFY(!glass->syncButton()->isEnabled());
    QVERIFY2(onGlass(), qPrintable(focusName()));

    const QStringList shown = controlStates(&window, glass);
    QVERIFY(shown.contains(QStringLiteral("%1 masterGainBox: %2")
                               .arg(QLatin1String(window.toolbar()->masterGainBox()->metaObject()->className()),
                                    window.toolbar()->masterGainBox()->text())));
    QSignalSpy presetChanges(window.preset(), &DevicePreset::valueChanged);
    // Empty when the focus stayed on the glass and no popup opened.
    const auto pressUnderGlass = [&](const Key &key) {
        press(key);
        if (!onGlass())
            return QStringLiteral("%1 gave the focus to %2").arg(QLatin1String(key.name), focusName());
        if (QApplication::activePopupWidget())
            return QStringLiteral("%1 opened a popup").arg(QLatin1String(key.name));
        return QString();
    };
    // Each key a few times in a row, so that a focus that escaped would be
    // used by the next one.
    for (int round = 0; round < 3; ++round) {
        for (const Key &key : navigationKeys) {
            const QString escaped = pressUnderGlass(key);
            QVERIFY2(escaped.isEmpty(), qPrintable(escaped));
        }
        for (const Key &key : pressingKeys) {
            const QString escaped = pressUnderGlass(key);
            QVERIFY2(escaped.isEmpty(), qPrintable(escaped));
        }
    }
    QCOMPARE(controlStates(&window, glass), shown);
    QCOMPARE(presetChanges.size(), 0);
    QCOMPARE(submitted.size(), 1);
    QVERIFY(glass->isCovering());

    // On line again: Tab reaches the glass's button and no further.
    m_setup->device->setOnline(true);
    QVERIFY(glass->syncButton()->isEnabled());
    bool buttonReached = false;
    for (int round = 0; round < 3; ++round) {
        for (const Key &key : navigationKeys) {
            const QString escaped = pressUnderGlass(key);
            QVERIFY2(escaped.isEmpty(), qPrintable(escaped));
            buttonReached = buttonReached || glass->syncButton()->hasFocus();
        }
    }
    QVERIFY(buttonReached);
    QCOMPARE(controlStates(&window, glass), shown);
    QCOMPARE(presetChanges.size(), 0);
    glass->syncButton()->setFocus();
    press(pressingKeys[0]);
    QTRY_VERIFY_WITH_TIMEOUT(manager->linkState() == SyncManager::LinkInSync && !glass->isCovering(), 30000);
    QVERIFY(glass->isHidden());

    // The glass gone, the keys reach the controls again.
    QDoubleSpinBox *gain = window.toolbar()->masterGainBox();
    gain->setFocus();
    QVERIFY(gain->hasFocus());
    const double before = gain->value();
    press({Qt::Key_Up, Qt::NoModifier, "Up"});
    QVERIFY(gain->value() > before);
    press({Qt::Key_Tab, Qt::NoModifier, "Tab"});
    QVERIFY(!gain->hasFocus());
    QVERIFY2(QApplication::focusWidget() && !onGlass(), qPrintable(focusName()));
}

SORVANE_GUITEST_MAIN(TestOcGlassOverlay)
#include "tst_ocglassoverlay.moc"
