#include "builtinregistry.h"
#include "devicedata.h"
#include "devicepreset.h"
#include "guitest.h"
#include "levelmeter.h"
#include "livesyncer.h"
#include "curveplotcurve.h"
#include "monitoringdata.h"
#include "oceqgui.h"
#include "ocglassoverlay.h"
#include "octabinput.h"
#include "octabmain.h"
#include "octaboutput.h"
#include "octoolbar.h"
#include "scalelevelmeter.h"
#include "stylesheet.h"
#include "syncmanager.h"
#include "userpresetfixtures.h"
#include "uiscalefactor.h"
#include "orvcontrollerwindow.h"
#include "orvdevicehelpers.h"
#include "orvmockdevice.h"
#include "orvmockdevicefactory.h"
#include "versionnumber.h"
#include "windowfit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

#include <qwt_scale_widget.h>

namespace {

bool insideItemView(const QWidget *widget, const QWidget *tab)
{
    for (const QWidget *w = widget->parentWidget(); w && w != tab; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractItemView *>(w))
            return true;
    }
    return false;
}

// What the user sees of every control and meter of a tab, one line each in
// the order the tab made them: value, check, enabled and shown states. The
// band table's cell widgets come and go with its painting; the table shows
// its model, which reads the preset.
QStringList shownStates(QWidget *tab)
{
    QStringList lines;
    for (QWidget *widget : tab->findChildren<QWidget *>()) {
        if (insideItemView(widget, tab))
            continue;
        QString value;
        if (auto *box = qobject_cast<QDoubleSpinBox *>(widget))
            value = QString::number(box->value()) + QLatin1Char(' ') + box->text();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
            value = spin->text();
        else if (auto *group = qobject_cast<QGroupBox *>(widget))
            value = QStringLiteral("checkable %1 checked %2").arg(group->isCheckable()).arg(group->isChecked());
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            value = QStringLiteral("checked %1").arg(button->isChecked());
        else if (auto *slider = qobject_cast<QAbstractSlider *>(widget))
            value = QString::number(slider->value());
        else if (auto *combo = qobject_cast<QComboBox *>(widget))
            value = QStringLiteral("%1 of %2").arg(combo->currentText()).arg(combo->count());
        else if (auto *meter = qobject_cast<ScaleLevelMeter *>(widget))
            value = QString::number(meter->meter()->level(), 'g', 12);
        else
            continue;
        lines << QStringLiteral("%1 %2: %3 enabled %4 shown %5")
                     .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(), value)
                     .arg(widget->isEnabledTo(tab))
                     .arg(widget->isVisibleTo(tab));
    }
    return lines;
}

// The tab's EQ plot as drawn: its summed curve, one level per grid point.
QVector<double> plottedCurve(QWidget *tab)
{
    const auto *plot = tab->findChild<OcEqGui *>(QStringLiteral("eqGui"));
    QVector<double> levels;
    for (size_t i = 0; plot && i < plot->sumCurve()->dataSize(); ++i)
        levels << plot->sumCurve()->sample(int(i)).y();
    return levels;
}

} // namespace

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

    // Under the manager's sheet, set after the window is built as the
    // manager does, every scale keeps its labels whole ("0 dB", not ") dB").
    void scalesKeepTheirLabelsUnderTheSheet()
    {
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        window.setStyleSheet(loadStyleSheet());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (int i = 0; i < window.tabs()->count(); ++i) {
            window.tabs()->setCurrentIndex(i);
            QCoreApplication::processEvents();
            for (const QwtScaleWidget *scale : window.tabs()->widget(i)->findChildren<QwtScaleWidget *>()) {
                if (!scale->isVisibleTo(&window))
                    continue;
                const QString where = QStringLiteral("tab %1, %2: %3 < %4")
                                          .arg(i)
                                          .arg(scale->parentWidget()->objectName())
                                          .arg(scale->width())
                                          .arg(scale->minimumSizeHint().width());
                QVERIFY2(scale->width() >= scale->minimumSizeHint().width(), qPrintable(where));
            }
        }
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

    // Shown, the window keeps its fixed size where the screen's available
    // area holds it; where the area is smaller it takes what the area
    // leaves, and the content, at the fixed size, scrolls in it, so that
    // the mute buttons at the bottom and the master gain at the right stay
    // within reach. The headless screen is 800 by 600 pixels: the font sets
    // the scale factor that makes each case.
    void fitsTheScreen_data()
    {
        QTest::addColumn<qreal>("pointSize");
        QTest::addColumn<bool>("fits");
        QTest::newRow("room for the fixed size") << 8.25 * 0.7 << true;
        QTest::newRow("too small a screen") << 8.25 << false;
        QTest::newRow("much too small a screen") << 8.25 * 1.25 << false;
    }
    void fitsTheScreen()
    {
        QFETCH(qreal, pointSize);
        QFETCH(bool, fits);
        const QFont original = QApplication::font();
        QFont font = original;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        window.setStyleSheet(loadStyleSheet());
        const double scale = uiScaleFactor(&window);
        const QSize fixed(int(1024 * scale), int(728 * scale));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setFont(original);
        const QString outside = GuiTest::outsideAvailableArea(&window);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        QCOMPARE(window.minimumSize(), window.maximumSize());
        if (fits) {
            QCOMPARE(window.size(), fixed);
            QVERIFY(!window.contentScrollArea());
            return;
        }
        QScrollArea *area = window.contentScrollArea();
        QVERIFY(area);
        QCOMPARE(area->widget()->size(), fixed);
        const QRect frame = window.frameGeometry();
        const QRect inner = window.geometry();
        const QMargins frameMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
        QCOMPARE(window.size(), fixed.boundedTo(window.screen()->availableGeometry().size().shrunkBy(frameMargins)));
        // The overlay still covers everything until the first synchronisation.
        QVERIFY(window.overlay()->isVisible());
        QCOMPARE(window.overlay()->geometry(), window.rect());
        window.overlay()->hide();
        QList<QWidget *> reached{window.toolbar()->masterGainBox()};
        for (const char *name : {"outMute1", "outMute6"})
            reached << window.mainTab()->findChild<QAbstractButton *>(QLatin1String(name));
        for (QWidget *widget : qAsConst(reached)) {
            QVERIFY(widget);
            area->ensureWidgetVisible(widget, 0, 0);
            QCoreApplication::processEvents();
            const QRect shown(widget->mapTo(area->viewport(), QPoint()), widget->size());
            QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(widget->objectName()));
        }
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

    // Only "Main" is built with the window; an input or output tab is built
    // when it first comes to the front. What it shows then is what a tab
    // built at opening would show by now, having followed every preset
    // change and monitoring message: a twin of each, made at opening on the
    // same preset and device, is the reference.
    void tabBuiltLateShowsTheCurrentValues()
    {
        using namespace UserFixture;
        std::unique_ptr<OrvMockDevice> device(mockDevice());
        OrvControllerWindow window(m_registry.get(), device.get(), nullptr, false);
        QTabWidget *tabs = window.tabs();
        QVERIFY(window.isTabBuilt(0));
        for (int i = 1; i < tabs->count(); ++i)
            QVERIFY2(!window.isTabBuilt(i), qPrintable(tabs->tabText(i)));
        QVERIFY(!window.isTabBuilt(tabs->count()));
        QVERIFY(!window.ensureTabBuilt(tabs->count()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        OcTabInput inputTwin(window.preset(), 2);
        inputTwin.connectDevice(device.get());
        OcTabOutput outputTwin(window.preset(), 2);
        outputTwin.connectDevice(device.get(), nullptr);

        // A resynchronisation's base preset: four inputs, six outputs with
        // a high and a low pass each, limiters the user configures.
        std::unique_ptr<DevicePreset> base = makePreset(*m_registry, AmplifierType, 4, 6);
        for (int i = 0; i < 4; ++i)
            setSpecialFlags(*base, input(i), "eq", QVector<bool>(4, true));
        for (int k = 0; k < 6; ++k) {
            TreeItem *out = base->item(output(k));
            out->setChildValue(S("is-special"), true);
            out->setChildValue(S("limiter-configurable"), true);
            setSpecialFlags(*base, output(k), "eq", QVector<bool>(4, true));
            setSpecialFlags(*base, output(k), "filter", {true, true});
            base->item(at(output(k), "filter[0]"))->setChildValue(S("filtertype"), S("High Pass"));
            base->item(at(output(k), "filter[1]"))->setChildValue(S("filtertype"), S("Low Pass"));
        }
        std::unique_ptr<DevicePreset> working(base->clone());
        window.syncManager()->liveSyncer()->updateBasePreset(std::move(base), working.get(),
                                                             PresetPosition(0, false));
        // The user's edits on other tabs, then a monitoring message.
        DevicePreset *preset = window.preset();
        preset->setValue(at(input(2), "gain"), -12.5);
        preset->setValue(at(input(2), "delay"), 480);
        preset->setValue(at(input(2), "eq[1]/gain"), 4.5);
        preset->setValue(at(output(2), "gain"), -7.0);
        preset->setValue(at(output(2), "mute"), true);
        preset->setValue(at(output(2), "filter[0]/active"), true);
        preset->setValue(at(output(2), "filter[0]/frequency"), 120.0);
        OrvMockDevice::resetLevelIndex();
        emit device->receivedMonitoringData(device.get(), MonitoringData(device->monitoringMessage()), 0);
        for (int i = 1; i < tabs->count(); ++i)
            QVERIFY2(!window.isTabBuilt(i), qPrintable(tabs->tabText(i)));

        tabs->setCurrentIndex(3);
        QVERIFY(window.isTabBuilt(3));
        auto *in3 = qobject_cast<OcTabInput *>(window.ensureTabBuilt(3));
        QVERIFY(in3);
        QCOMPARE(in3->parentWidget(), tabs->widget(3));
        QVERIFY(in3->isVisible());
        QCOMPARE(in3->findChild<QDoubleSpinBox *>(S("gainBox"))->value(), -12.5);
        QCOMPARE(in3->findChild<QAbstractSlider *>(S("gainSlider"))->value(), -125);
        QCOMPARE(shownStates(in3), shownStates(&inputTwin));
        // The message's levels, not an empty meter.
        QVERIFY(in3->findChild<ScaleLevelMeter *>(S("levelMeter1"))->meter()->level() > 0.0);

        tabs->setCurrentIndex(7);
        auto *out3 = qobject_cast<OcTabOutput *>(window.ensureTabBuilt(7));
        QVERIFY(out3);
        QCOMPARE(out3->parentWidget(), tabs->widget(7));
        QCOMPARE(out3->findChild<QDoubleSpinBox *>(S("gainBox"))->value(), -7.0);
        QVERIFY(out3->findChild<QAbstractButton *>(S("muteButton"))->isChecked());
        QCOMPARE(out3->findChild<QDoubleSpinBox *>(S("hiPassFreqBox"))->value(), 120.0);
        QVERIFY(out3->findChild<QGroupBox *>(S("hiPassBox"))->isChecked());
        QCOMPARE(shownStates(out3), shownStates(&outputTwin));
        // The plot draws the bands over the high pass at 120 Hz. The twins'
        // plots, hidden so far, draw what they missed when shown.
        inputTwin.show();
        outputTwin.show();
        QVERIFY(QTest::qWaitForWindowExposed(&outputTwin));
        QCOMPARE(plottedCurve(in3), plottedCurve(&inputTwin));
        QCOMPARE(plottedCurve(out3), plottedCurve(&outputTwin));
        QVERIFY(plottedCurve(out3).value(0) < -10.0);
        tabs->setCurrentIndex(3);

        // Once built, a tab follows the preset and the device like the twin.
        preset->setValue(at(input(2), "gain"), 3.0);
        preset->setValue(at(output(2), "filter[1]/frequency"), 1800.0);
        // Every channel at full scale: each meter takes it whatever its bar
        // has fallen to since the first message.
        QByteArray fullScale = QByteArray::fromHex("01040600");
        for (int channel = 0; channel < 10; ++channel)
            fullScale += QByteArray::fromHex("0000803f");
        emit device->receivedMonitoringData(device.get(), MonitoringData(fullScale), 0);
        QCOMPARE(shownStates(in3), shownStates(&inputTwin));
        QCOMPARE(shownStates(out3), shownStates(&outputTwin));
        QCOMPARE(out3->findChild<ScaleLevelMeter *>(S("outLevelMeter6"))->meter()->level(), 1.0);
        tabs->setCurrentIndex(7);
        QCOMPARE(plottedCurve(out3), plottedCurve(&outputTwin));
        // The tabs not visited are still not built; asked for, one is.
        QCOMPARE(window.isTabBuilt(4), false);
        QCOMPARE(window.isTabBuilt(10), false);
        QVERIFY(qobject_cast<OcTabOutput *>(window.ensureTabBuilt(10)));
        QCOMPARE(window.ensureTabBuilt(10), window.ensureTabBuilt(10));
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
