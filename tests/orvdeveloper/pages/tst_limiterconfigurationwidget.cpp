// The "Limiter" page over the real preset manager on a temporary working
// project: one limiter panel per output in the output tabs, edits typed into
// them reaching the working preset, the panels bound anew when a preset of
// another kind is loaded, reloaded on a device-type change and on a new
// bridging mode, virtual outputs disabled, the copy into a stored preset
// (read back with sqlite3 and an independent reader of the stored XML), and
// pictures of every limiter type.
#include "amplifiercharacteristic.h"
#include "cautiouscombobox.h"
#include "guitest.h"
#include "limiterconfigurationwidget.h"
#include "limitereditor.h"
#include "limiterthresholdcomponent.h"
#include "orvoutputlevels.h"
#include "orvoutputorder.h"
#include "pagesetup.h"
#include "peaklimitereditor.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "projectsettings.h"
#include "rmslimitereditor.h"
#include "scriptedprompter.h"
#include "storedpresets.h"
#include "stylesheet.h"
#include "uiscalefactor.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>

namespace {

// Device types of the tests: four channels of amplifier A (bridging mode 3
// joins them into two channels F), and a device of other amplifiers.
constexpr int fourChannels = 136;
constexpr int otherAmplifiers = 143;

// A working project of the device type whose new preset (row 0) is the
// working preset, with stored amplifier presets of the given output count.
struct Setup : PageSetup
{
    using PageSetup::PageSetup;
    const AmplifierCharacteristic *amplifier() const { return project.manager()->amplifierCharacteristic(); }
};

TreeItemAddress at(int output, const TreeItemAddress &rest)
{
    return outputAddress(output) + rest;
}

QDoubleSpinBox *boxOf(const LimiterEditor *editor, const char *name)
{
    return editor->findChild<QDoubleSpinBox *>(QLatin1String(name));
}

QDoubleSpinBox *impedanceBox(const LimiterEditor *editor)
{
    return boxOf(editor, "speakerImpedanceDoubleSpinBox");
}

// As a user types: focus, the text, Enter. The page must be active.
void typeInto(QAbstractSpinBox *box, const QString &text)
{
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
}

// The minimum load the panel of the output offers: the amplifier channel's.
double channelMinimum(const Setup &setup, int output)
{
    return setup.amplifier()->minImpedance(Orv::amplifierChannel(setup.working(), outputAddress(output)));
}

// Every output of every stored preset, in row order, and of the preset given
// (written as plain XML), last: "tag[n]" -> the child's subtree as text, as
// tests/orvdeveloper/data/limiter_fields.py reads them.
QJsonArray storedOutputs(const QString &databasePath, const DevicePreset *plain)
{
    QTemporaryDir folder;
    QStringList paths;
    const QList<QByteArray> stored = StoredPresets::storedXml(databasePath);
    for (int i = 0; i < stored.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("row%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(stored.at(i));
        paths << file.fileName();
    }
    paths << folder.filePath(QStringLiteral("plain.xml"));
    plain->save(paths.last());
    QProcess python;
    python.start(QStringLiteral(SORVANE_PYTHON3),
                 QStringList{QStringLiteral(SORVANE_TEST_DATA_DIR "/limiter_fields.py"),
                             QString::fromLatin1(cipherKeyText())}
                     + paths);
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << "limiter_fields.py failed:" << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

bool isLimiterKey(const QString &key)
{
    static const QStringList tags{"band-rmslimiter", "band-peaklimiter", "rmslimiter", "peaklimiter"};
    return tags.contains(key.section(QLatin1Char('['), 0, 0));
}

// The present outputs' panels as they are bound: band limiters where the
// description has them, else the single pair with the HF editors unbound.
void verifyBinding(const LimiterConfigurationWidget &page, const DevicePreset *preset)
{
    const int outputs = qMin(preset->outputCount(), 6);
    for (int output = 0; output < outputs; ++output) {
        const LimiterEditor *editor = page.limiterEditor(output);
        const TreeItemAddress band = at(output, {"band-peaklimiter"});
        if (preset->description()->isValidAddress(band)) {
            QCOMPARE(editor->peakLFGroup()->limiterAddress(), band);
            QCOMPARE(editor->peakHFGroup()->limiterAddress(), band.withLastIndex(1));
            QCOMPARE(editor->rmsHFGroup()->limiterAddress(), at(output, {"band-rmslimiter", 1}));
        } else {
            QCOMPARE(editor->peakLFGroup()->limiterAddress(), at(output, {"peaklimiter"}));
            QCOMPARE(editor->rmsLFGroup()->limiterAddress(), at(output, {"rmslimiter"}));
            QVERIFY(editor->peakHFGroup()->limiterAddress().isEmpty());
            QVERIFY(editor->peakHFGroup()->isHidden());
            QVERIFY(editor->rmsHFGroup()->isHidden());
        }
    }
}

} // namespace

class TestLimiterConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void form();
    void editsReachThePreset();
    void deviceTypeChangeReloadsEveryPanel();
    void bridgingModeReloadsEveryPanel();
    void virtualOutputsAreDisabled();
    void loadedPresetsRebindThePanels_data();
    void loadedPresetsRebindThePanels();
    void copyTakesImpedanceTypeAndLimiters();
    void copyIntoAnotherKindIsRefused_data();
    void copyIntoAnotherKindIsRefused();
    void pictures_data();
    void pictures();
};

void TestLimiterConfigurationWidget::form()
{
    Setup setup(fourChannels);
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(page.title(), QStringLiteral("Limiter"));
    QCOMPARE(page.copyButton()->text(), QStringLiteral("Copy Limiter Settings to ..."));
    QVERIFY(page.outputTabWidget());
    QVERIFY(!page.overlay());
    const int outputs = setup.working()->outputCount();
    QVERIFY(outputs >= 2);
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    for (int output = 0; output < 6; ++output) {
        LimiterEditor *editor = page.limiterEditor(output);
        QVERIFY(editor);
        QCOMPARE(editor->output(), output);
        QCOMPARE(editor->parentWidget(), page.outputContainer(output));
        if (output < outputs)
            QCOMPARE(page.outputTabWidget()->widget(output), page.outputContainer(output));
    }
    QVERIFY(!page.limiterEditor(6));
    verifyBinding(page, setup.working());
    // Loaded: the impedance the preset holds, above the channel's minimum.
    for (int output = 0; output < outputs; ++output) {
        QCOMPARE(impedanceBox(page.limiterEditor(output))->value(),
                 setup.working()->value(at(output, {"impedance"})).toDouble());
        QCOMPARE(impedanceBox(page.limiterEditor(output))->minimum(), channelMinimum(setup, output));
    }

    QStringList values;
    for (const TreeItemAddress &pattern : LimiterConfigurationWidget::limiterValuePatterns())
        values << pattern.toString();
    QCOMPARE(values, (QStringList{"/device[0]/output[-1]/impedance[0]", "/device[0]/output[-1]/limiter-type[0]"}));
    QStringList items;
    for (const TreeItemAddress &pattern : LimiterConfigurationWidget::limiterItemPatterns())
        items << pattern.toString();
    QCOMPARE(items, (QStringList{"/device[0]/output[-1]/band-rmslimiter[-1]", "/device[0]/output[-1]/band-peaklimiter[-1]",
                                 "/device[0]/output[-1]/rmslimiter[-1]", "/device[0]/output[-1]/peaklimiter[-1]"}));
}

void TestLimiterConfigurationWidget::editsReachThePreset()
{
    Setup setup(fourChannels);
    DevicePreset *working = setup.working();
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    page.setCurrentOutput(1);
    QVERIFY(GuiTest::showActive(&page));
    LimiterEditor *editor = page.limiterEditor(1);
    const QString before0 = working->value(at(0, {"impedance"})).toString();

    typeInto(impedanceBox(editor), QStringLiteral("6.5"));
    QCOMPARE(working->value(at(1, {"impedance"})).toDouble(), 6.5);
    // A built-in amplifier: the power into that load follows.
    const int channel = Orv::amplifierChannel(working, outputAddress(1));
    QCOMPARE(working->value(at(1, {"maxw"})).toDouble(), setup.amplifier()->maxPower(channel, 6.5));

    auto *type = editor->findChild<CautiousComboBox *>(QStringLiteral("limiterTypeSelector"));
    type->setFocus();
    QTRY_VERIFY(type->hasFocus());
    const int oldType = working->value(at(1, {"limiter-type"})).toInt();
    QTest::keyClick(type, oldType < 3 ? Qt::Key_Down : Qt::Key_Up);
    const int newType = oldType < 3 ? oldType + 1 : oldType - 1;
    QCOMPARE(working->value(at(1, {"limiter-type"})).toInt(), newType);

    // "2 Band" switches every band on; a threshold typed in watts.
    type->setCurrentIndex(1);
    QCOMPARE(working->value(at(1, {"limiter-type"})).toInt(), 1);
    auto *watts = editor->peakHFGroup()->thresholdBox()->findChild<QDoubleSpinBox *>(QStringLiteral("wattBox"));
    QVERIFY(watts->isVisible());
    typeInto(watts, QStringLiteral("120"));
    QCOMPARE(working->value(at(1, {"band-peaklimiter", 1, "powerthreshold"})).toDouble(), 120.0);

    // Another output's panel and values are untouched.
    QCOMPARE(working->value(at(0, {"impedance"})).toString(), before0);
    QCOMPARE(impedanceBox(page.limiterEditor(0))->value(), before0.toDouble());
    // And the other way: a power set elsewhere shows.
    QVERIFY(working->setValue(at(1, {"maxw"}), 321.0));
    QCOMPARE(boxOf(editor, "maximumPowerDoubleSpinBox")->value(), 321.0);
}

void TestLimiterConfigurationWidget::deviceTypeChangeReloadsEveryPanel()
{
    Setup setup(fourChannels);
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    const int outputs = setup.working()->outputCount();
    QCOMPARE(impedanceBox(page.limiterEditor(0))->minimum(), 2.0);

    // The signal alone, with the record changed in place behind the page's
    // back (no context report): only the page's handler can reload.
    auto *amplifier = const_cast<AmplifierCharacteristic *>(setup.amplifier());
    amplifier->setDeviceType(otherAmplifiers, 0);
    emit setup.project.manager()->deviceTypeChanged(otherAmplifiers);
    for (int output = 0; output < outputs; ++output)
        QCOMPARE(impedanceBox(page.limiterEditor(output))->minimum(), channelMinimum(setup, output));
    QCOMPARE(impedanceBox(page.limiterEditor(1))->minimum(), 8.0);
    amplifier->setDeviceType(fourChannels, 0);

    // The whole switch, as the device-type selector makes it.
    QSignalSpy types(setup.project.manager(), &PresetManager::deviceTypeChanged);
    setup.project.manager()->setCurrentDeviceTypeId(otherAmplifiers);
    QCOMPARE(types.size(), 1);
    QCOMPARE(setup.project.manager()->deviceTypeId(), otherAmplifiers);
    for (int output = 0; output < qMin(setup.working()->outputCount(), 6); ++output) {
        QCOMPARE(impedanceBox(page.limiterEditor(output))->minimum(), channelMinimum(setup, output));
        QCOMPARE(boxOf(page.limiterEditor(output), "maximumPowerDoubleSpinBox")->value(),
                 qRound(setup.working()->value(at(output, {"maxw"})).toDouble()) * 1.0);
    }
    QCOMPARE(impedanceBox(page.limiterEditor(0))->minimum(), 4.0);
}

void TestLimiterConfigurationWidget::bridgingModeReloadsEveryPanel()
{
    Setup setup(fourChannels);
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    QCOMPARE(impedanceBox(page.limiterEditor(0))->minimum(), 2.0);
    QSignalSpy loaded(setup.working(), &DevicePreset::presetChanged);
    QSignalSpy types(setup.project.manager(), &PresetManager::deviceTypeChanged);

    // Mode 3 bridges the four channels into two of 4 Ω minimum.
    setup.project.manager()->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, 3}});
    QCOMPARE(setup.amplifier()->bridgingMode(), 3);
    // Neither a device-type change nor a loaded preset told the page.
    QCOMPARE(types.size(), 0);
    QCOMPARE(loaded.size(), 0);
    // The outputs on the two bridged channels; those beyond them have no
    // amplifier data to show.
    QCOMPARE(setup.amplifier()->channelCount(), 2);
    for (int output = 0; output < qMin(setup.working()->outputCount(), 6); ++output) {
        if (Orv::amplifierChannel(setup.working(), outputAddress(output)) < 2)
            QCOMPARE(impedanceBox(page.limiterEditor(output))->minimum(), channelMinimum(setup, output));
    }
    QCOMPARE(impedanceBox(page.limiterEditor(0))->minimum(), 4.0);
    QCOMPARE(boxOf(page.limiterEditor(0), "maximumPowerDoubleSpinBox")->value(),
             qRound(setup.working()->value(at(0, {"maxw"})).toDouble()) * 1.0);

    setup.project.manager()->setDeviceConfiguration(QJsonObject{{ProjectSettings::BridgingModeKey, 0}});
    QCOMPARE(impedanceBox(page.limiterEditor(0))->minimum(), 2.0);
}

void TestLimiterConfigurationWidget::virtualOutputsAreDisabled()
{
    Setup setup(64);
    setup.working()->setOutputCount(2);
    Orv::prependVirtualOutput(setup.working());
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    const int outputs = setup.working()->outputCount();
    QVERIFY(outputs >= 2);
    QCOMPARE(page.outputTabWidget()->count(), outputs);
    for (int output = 0; output < outputs; ++output)
        QCOMPARE(page.outputTabWidget()->isTabEnabled(output), Orv::isRealOutput(setup.working(), output));
    QVERIFY(!page.outputTabWidget()->isTabEnabled(0));

    // Turned real, the tab is enabled; virtual again, disabled.
    QVERIFY(setup.working()->setValue(at(0, {"virtual"}), false));
    QVERIFY(page.outputTabWidget()->isTabEnabled(0));
    QVERIFY(setup.working()->setValue(at(0, {"virtual"}), true));
    QVERIFY(!page.outputTabWidget()->isTabEnabled(0));
}

void TestLimiterConfigurationWidget::loadedPresetsRebindThePanels_data()
{
    QTest::addColumn<int>("presetType");
    QTest::addColumn<int>("deviceType");
    QTest::newRow("VT3 FIR export") << 2000 << 134;
    QTest::newRow("WMBR") << 6401 << 64;
    QTest::newRow("user preset") << 6501 << fourChannels;
    QTest::newRow("T-Row") << 6503 << 154;
}

void TestLimiterConfigurationWidget::loadedPresetsRebindThePanels()
{
    QFETCH(int, presetType);
    QFETCH(int, deviceType);
    Setup setup(fourChannels);
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    verifyBinding(page, setup.working());
    std::unique_ptr<DevicePreset> other(setup.project.registry()->createPreset(presetType, nullptr));
    QVERIFY(other);
    other->setContext(setup.project.db()->presetContext());
    std::unique_ptr<DevicePreset> amplifierPreset(setup.project.registry()->createPreset(6500, nullptr));
    amplifierPreset->setContext(setup.project.db()->presetContext());
    try {
        setup.working()->copyFrom(*other);
        verifyBinding(page, setup.working());
        // The project's amplifier changes with the preset's kind.
        setup.project.db()->setDeviceTypeId(deviceType);
        emit setup.project.manager()->deviceTypeChanged(deviceType);
        verifyBinding(page, setup.working());
        // And back: the band limiters again.
        setup.project.db()->setDeviceTypeId(fourChannels);
        setup.working()->copyFrom(*amplifierPreset);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    verifyBinding(page, setup.working());
    QVERIFY(page.limiterEditor(0)->peakHFGroup()->limiterAddress().size() > 0);
    const int outputs = qMin(setup.working()->outputCount(), 6);
    QCOMPARE(page.outputTabWidget()->count(), outputs);
}

void TestLimiterConfigurationWidget::copyTakesImpedanceTypeAndLimiters()
{
    // The rules give a preset of this amplifier an output per channel.
    constexpr int outputs = 4;
    Setup setup(fourChannels, {QStringLiteral("Target"), QStringLiteral("Other")}, outputs);
    DevicePreset *working = setup.working();
    QCOMPARE(working->outputCount(), outputs);
    for (int output = 0; output < outputs; ++output) {
        QVERIFY(working->setValue(at(output, {"impedance"}), 5.5 + output));
        // "2 Band" first switches every band on.
        working->setValue(at(output, {"limiter-type"}), 1);
        working->setValue(at(output, {"limiter-type"}), 2 - output % 2);
        QCOMPARE(working->value(at(output, {"limiter-type"})).toInt(), 2 - output % 2);
        QVERIFY(working->setValue(at(output, {"band-peaklimiter", 1, "powerthreshold"}), 150.0 + output));
        QVERIFY(working->setValue(at(output, {"band-rmslimiter", 0, "powerthreshold"}), 60.0 + output));
        QVERIFY(working->setValue(at(output, {"band-rmslimiter", 1, "active"}), false));
        // Not the page's: stays as the target has it.
        QVERIFY(working->setValue(at(output, {"gain"}), -4.5));
        QVERIFY(working->setValue(at(output, {"maxw"}), 333.0));
    }
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();

    const QString path = setup.project.path();
    const QList<QByteArray> storedBefore = StoredPresets::storedXml(path);
    QCOMPARE(storedBefore.size(), 3);
    const QJsonArray before = storedOutputs(path, working);
    QCOMPARE(before.size(), 4);

    QSignalSpy smudged(setup.project.manager(), &PresetManager::projectSmudged);
    emit page.copyMenu()->aboutToShow();
    QCOMPARE(page.copyMenu()->actions().size(), 2);
    QAction *target = page.copyMenu()->actions().first();
    QCOMPARE(target->text(), QStringLiteral("Target"));
    QVERIFY(target->isEnabled());
    target->trigger();
    QCOMPARE(smudged.size(), 1);

    // One row changed, as sqlite3 reads the file.
    const QList<QByteArray> storedAfter = StoredPresets::storedXml(path);
    QCOMPARE(storedAfter.size(), 3);
    QCOMPARE(StoredPresets::changedRows(storedBefore, storedAfter), QList<int>{1});

    const QJsonArray fields = storedOutputs(path, working);
    QCOMPARE(fields.size(), 4);
    const QJsonArray after = fields.at(1).toArray();
    const QJsonArray kept = before.at(1).toArray();
    const QJsonArray source = fields.at(3).toArray();
    QCOMPARE(after.size(), outputs);
    int limiterItems = 0;
    for (int output = 0; output < outputs; ++output) {
        const QJsonObject a = after.at(output).toObject();
        const QJsonObject k = kept.at(output).toObject();
        const QJsonObject s = source.at(output).toObject();
        // The same elements, whatever their order.
        QStringList keys = a.keys();
        QStringList keptKeys = k.keys();
        keys.sort();
        keptKeys.sort();
        QCOMPARE(keys, keptKeys);
        for (const QString &key : qAsConst(keys)) {
            if (isLimiterKey(key) || key == QLatin1String("impedance[0]") || key == QLatin1String("limiter-type[0]")) {
                QVERIFY2(a.value(key) == s.value(key), qPrintable(key));
                limiterItems += isLimiterKey(key);
            } else {
                QVERIFY2(a.value(key) == k.value(key), qPrintable(key));
            }
        }
        // The copy changed what it took, and left what it did not.
        for (const char *taken : {"impedance[0]", "limiter-type[0]", "band-peaklimiter[1]", "band-rmslimiter[0]",
                                  "band-rmslimiter[1]"})
            QVERIFY2(a.value(taken) != k.value(taken), taken);
        for (const char *left : {"gain[0]", "maxw[0]"})
            QVERIFY2(a.value(left) != s.value(left), left);
    }
    // Two band limiters of each kind per output.
    QCOMPARE(limiterItems, 4 * outputs);
}

void TestLimiterConfigurationWidget::copyIntoAnotherKindIsRefused_data()
{
    QTest::addColumn<bool>("workingIsVt3");
    // A stored VT3 FIR export preset: its single limiters must not give way
    // to band limiters it cannot hold.
    QTest::newRow("VT3 target") << false;
    // A VT3 working preset (as one read from a device may be): the amplifier
    // preset would lose its band limiters and get single ones.
    QTest::newRow("VT3 working preset") << true;
}

void TestLimiterConfigurationWidget::copyIntoAnotherKindIsRefused()
{
    QFETCH(bool, workingIsVt3);
    constexpr int outputs = 4;
    Setup setup(fourChannels, {QStringLiteral("Amplifier")}, outputs);
    std::unique_ptr<DevicePreset> vt3(setup.project.registry()->createPreset(2000, nullptr));
    vt3->setContext(setup.project.db()->presetContext());
    vt3->setOutputCount(outputs);
    QCOMPARE(Orv::outputCount(vt3.get()), outputs);
    QString targetName = QStringLiteral("Amplifier");
    if (workingIsVt3) {
        setup.working()->copyFrom(*vt3);
    } else {
        PresetListSqlModel *list = setup.project.list();
        list->appendEmptyRow();
        QVERIFY(list->savePresetToNewRow(QStringLiteral("VT3"), vt3.get()));
        list->select();
        targetName = QStringLiteral("VT3");
    }
    LimiterConfigurationWidget page(setup.project.manager());
    page.init();
    const QList<QByteArray> before = StoredPresets::storedXml(setup.project.path());

    emit page.copyMenu()->aboutToShow();
    QAction *target = nullptr;
    for (QAction *action : page.copyMenu()->actions()) {
        if (action->text() == targetName)
            target = action;
    }
    QVERIFY(target);
    QVERIFY(target->isEnabled());
    ScriptedPrompter prompts;
    prompts.pressNext(QMessageBox::Ok);
    target->trigger();
    QCOMPARE(prompts.messages().size(), 1);
    QCOMPARE(prompts.messages().first().title, QStringLiteral("Copy Failed"));
    QVERIFY(prompts.messages().first().text.contains(targetName));
    QCOMPARE(StoredPresets::storedXml(setup.project.path()), before);
}

void TestLimiterConfigurationWidget::pictures_data()
{
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("scrolls");
    // The realistic preset's four outputs carry the four limiter types; only
    // the panels with four bands are taller than the page.
    QTest::newRow("Simple") << 0 << QStringLiteral("limiter-page-simple") << false;
    QTest::newRow("2 Band") << 1 << QStringLiteral("limiter-page-2band") << true;
    QTest::newRow("Custom") << 2 << QStringLiteral("limiter-page-custom") << true;
    QTest::newRow("Off") << 3 << QStringLiteral("limiter-page-off") << false;
}

void TestLimiterConfigurationWidget::pictures()
{
    QFETCH(int, output);
    QFETCH(QString, name);
    Setup setup(fourChannels);
    DevicePreset *working = setup.working();
    working->setOutputCount(4);
    for (int n = 0; n < 4; ++n) {
        // "2 Band" first switches every band on.
        working->setValue(at(n, {"limiter-type"}), 1);
        working->setValue(at(n, {"limiter-type"}), n);
        QCOMPARE(working->value(at(n, {"limiter-type"})).toInt(), n);
    }
    QVERIFY(working->setValue(at(2, {"band-rmslimiter", 1, "active"}), false));
    QVERIFY(working->setValue(at(1, {"band-peaklimiter", 0, "powerthreshold"}), 400.0));
    LimiterConfigurationWidget page(setup.project.manager());
    page.setStyleSheet(loadStyleSheet());
    const double s = uiScaleFactor(&page);
    page.resize(qRound(410 * s), qRound(690 * s));
    page.init();
    // Typed in, so that the power into the load follows.
    for (int n = 0; n < 4; ++n)
        impedanceBox(page.limiterEditor(n))->setValue(n < 2 ? 8.0 : 4.0);
    QCOMPARE(working->value(at(0, {"maxw"})).toDouble(), 245.0);
    page.setCurrentOutput(output);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    QCOMPARE(page.currentOutput(), output);
    const LimiterEditor *editor = page.limiterEditor(output);
    auto *type = editor->findChild<CautiousComboBox *>(QStringLiteral("limiterTypeSelector"));
    QCOMPARE(type->currentIndex(), output);
    QVERIFY(!GuiTest::saveScreenshot(&page, name).isEmpty());
    // Every threshold row holds its boxes and their texts.
    for (const LimiterThresholdComponent *threshold : editor->findChildren<LimiterThresholdComponent *>()) {
        if (!threshold->isVisible())
            continue;
        for (const QAbstractSpinBox *unitBox : threshold->findChildren<QAbstractSpinBox *>()) {
            QVERIFY2(unitBox->width() >= unitBox->minimumSizeHint().width()
                         && unitBox->geometry().right() < threshold->width(),
                     qPrintable(QStringLiteral("%1: %2 pixels, needs %3")
                                    .arg(unitBox->objectName())
                                    .arg(unitBox->width())
                                    .arg(unitBox->minimumSizeHint().width())));
        }
        const QWidget *group = threshold->parentWidget();
        QVERIFY2(threshold->mapTo(editor, QPoint(threshold->width(), 0)).x()
                     <= group->mapTo(editor, QPoint(group->contentsRect().right() + 1, 0)).x(),
                 qPrintable(group->objectName()));
    }
    // The tabs take the current panel's height, not the tallest one's.
    QTEST(page.scrollArea()->verticalScrollBar()->isVisible(), "scrolls");
    if (output == 3) {
        // Switched to four bands, the panel gets their height.
        type->setCurrentIndex(1);
        QCOMPARE(working->value(at(output, {"limiter-type"})).toInt(), 1);
        QTRY_VERIFY(page.scrollArea()->verticalScrollBar()->isVisible());
        QVERIFY(page.outputContainer(output)->height() >= page.outputContainer(output)->minimumSizeHint().height());
        QVERIFY(editor->rmsHFGroup()->isVisible());
    }
}

SORVANE_GUITEST_MAIN(TestLimiterConfigurationWidget)

#include "tst_limiterconfigurationwidget.moc"
