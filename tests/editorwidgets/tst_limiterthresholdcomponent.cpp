/*
 * Checks an editor that takes a peak limiter threshold in watts and shows the same threshold in
 * volts and dBu for a given impedance. Some tests drive a bare component through its setters. The
 * others call bind(), which ties it to one output of a preset, so typed watts go from the box into
 * the preset and preset changes come back to the boxes. init() builds a fresh preset before each
 * test row and cleanup() removes it after the editor. texts() and box() read through m_editor, so
 * a test sets that pointer before using them.
 */
#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "limiterthresholdcomponent.h"
#include "uipresetconnector.h"

#include <QHBoxLayout>
#include <QLineEdit>

#include <memory>

using namespace EditorFixtures;

// Qt Test runs the private slots as tests, feeds a slot from the one of the same name ending in
// _data where it exists, and calls init() and cleanup() around each data row. The helpers are
// plain private functions so that they are not run as tests.
class TestLimiterThresholdComponent : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void voltageModes_data();
    void voltageModes();
    void impedanceUpdatesUnitsWithoutSignal();
    void maximumPowerMarksTheWattBox();
    void wattChangesReCheckTheMark_data();
    void wattChangesReCheckTheMark();
    void typedPowerEndsInThePreset_data();
    void typedPowerEndsInThePreset();
    void presetChangeShowsInEveryBox();
    void noPowerIsMinus99Dbu_data();
    void noPowerIsMinus99Dbu();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void screenshots();

private:
    // Binds a new component to the first peak limiter band of the output,
    // as the peak limiter editor does, inside a shown host form.
    void bind(DevicePreset *preset, int output);
    // Texts of the watt, volt and dBu boxes in that order, joined with a bar, for example "100
    // W|28.3 V (RMS)|31.2 dBu".
    QString texts() const;
    QAbstractSpinBox *box(const char *name) const;
    TreeItemAddress threshold(int output) const;

    std::unique_ptr<DevicePreset> m_preset;
    // Owns the editor in the tests that use bind() and in form(). It stays empty in tests that
    // keep their editor on the stack.
    std::unique_ptr<QWidget> m_host;
    // Not owned: it points into m_host or at an editor on a test's stack.
    LimiterThresholdComponent *m_editor = nullptr;
};

void TestLimiterThresholdComponent::init()
{
    m_preset = maximalAmplifierPreset();
}

void TestLimiterThresholdComponent::cleanup()
{
    // The host goes first, while the preset its editor is bound to still exists. m_editor is just
    // cleared, because the host or the test's own stack frees the object.
    m_host.reset();
    m_editor = nullptr;
    m_preset.reset();
}

TreeItemAddress TestLimiterThresholdComponent::threshold(int output) const
{
    // Index 0 is the first band. The check that the second band stays untouched writes out the
    // same path with index 1.
    return outputAddress(output) + TreeItemAddress{"band-peaklimiter", 0, "powerthreshold"};
}

void TestLimiterThresholdComponent::bind(DevicePreset *preset, int output)
{
    m_editor = new LimiterThresholdComponent;
    m_host.reset(EditorTest::makeHostForm(m_editor, 260));
    auto *connector = new UiPresetConnector(preset);
    // The box is connected before updateAllBoxes(), so that the first load already includes it.
    connector->connectBox(m_editor, threshold(output));
    connector->watchBoxRange(m_editor);
    connector->updateAllBoxes();
    const TreeItemAddress impedance = outputAddress(output) + TreeItemAddress{"impedance"};
    // Preset types without an impedance item leave the editor at its initial 999999. That affects
    // the volt and dBu texts, not the watts.
    if (preset->hasItem(impedance))
        m_editor->setImpedance(preset->value(impedance).toDouble());
    QVERIFY(GuiTest::showActive(m_host.get()));
}

QAbstractSpinBox *TestLimiterThresholdComponent::box(const char *name) const
{
    auto *found = m_editor->findChild<QAbstractSpinBox *>(QLatin1String(name));
    // Callers use the result without a check, so a missing box ends the run with its name and not
    // with a null dereference.
    if (!found)
        qFatal("no box %s", name);
    return found;
}

QString TestLimiterThresholdComponent::texts() const
{
    QStringList shown;
    for (const char *name : {"wattBox", "voltBox", "dbuBox"})
        shown << box(name)->text();
    return shown.join(QLatin1Char('|'));
}

void TestLimiterThresholdComponent::form()
{
    m_editor = new LimiterThresholdComponent;
    // A host layout could change the size compared below, so the bare editor itself is handed to
    // m_host.
    m_host.reset(m_editor);
    QCOMPARE(m_editor->objectName(), QStringLiteral("LimiterThresholdComponent"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Form"));
    QCOMPARE(m_editor->size(), QSize(212, 20));
    QCOMPARE(m_editor->impedance(), 999999.0);
    // The tests use powers up to 65000 W, so with this initial maximum nothing is marked until
    // setMaximumPower() is called.
    QCOMPARE(m_editor->maximumPower(), 999999.0);
    QCOMPARE(m_editor->voltageMode(), LimiterThresholdComponent::Rms);

    auto *layout = qobject_cast<QHBoxLayout *>(m_editor->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(layout->spacing(), 3);
    QCOMPARE(layout->contentsMargins(), QMargins());
    const QStringList order{"wattBox", "voltBox", "dbuBox"};
    QCOMPARE(layout->count(), 3);
    for (int i = 0; i < order.size(); ++i) {
        auto *spinBox = qobject_cast<CautiousDoubleSpinBox *>(layout->itemAt(i)->widget());
        QVERIFY(spinBox);
        QCOMPARE(spinBox->objectName(), order.at(i));
        // A layout does not shrink a widget below its minimum size hint. With both hints equal,
        // the boxes keep their preferred width in a narrow form.
        QCOMPARE(spinBox->minimumSizeHint(), spinBox->sizeHint());
    }

    auto *watt = qobject_cast<QDoubleSpinBox *>(box("wattBox"));
    QCOMPARE(watt->decimals(), 0);
    QCOMPARE(watt->suffix(), QStringLiteral(" W"));
    QVERIFY(!watt->isReadOnly());
    // Without keyboard tracking the box reports its value when editing ends, so typing 250 gives
    // one change and not 2, 25 and 250.
    QVERIFY(!watt->keyboardTracking());
    auto *volt = qobject_cast<QDoubleSpinBox *>(box("voltBox"));
    auto *dbu = qobject_cast<QDoubleSpinBox *>(box("dbuBox"));
    for (QDoubleSpinBox *shown : {volt, dbu}) {
        QVERIFY(shown->isReadOnly());
        QCOMPARE(shown->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QCOMPARE(shown->decimals(), 1);
    }
    // These limits turn up again as clamped texts: a voltage that is too high reads 9999.0 V, and
    // no voltage reads -99.0 dBu.
    QCOMPARE(volt->maximum(), 9999.0);
    QCOMPARE(volt->suffix(), QStringLiteral(" V (RMS)"));
    QCOMPARE(dbu->minimum(), -99.0);
    QCOMPARE(dbu->maximum(), 99.0);
    QCOMPARE(dbu->suffix(), QStringLiteral(" dBu"));
    QVERIFY(!watt->property("isRangeViolated").toBool());
}

void TestLimiterThresholdComponent::voltageModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shown");

    // sqrt(100 W * 8 ohm) = 28.28 V RMS, and times sqrt(2) that is 40.0 V peak. The level is 20 *
    // log10(28.28 / 0.775) = 31.2 dBu. It is taken from the RMS voltage in both modes, so it does
    // not move with the mode.
    QTest::newRow("RMS") << int(LimiterThresholdComponent::Rms) << "100 W|28.3 V (RMS)|31.2 dBu";
    QTest::newRow("peak") << int(LimiterThresholdComponent::Peak) << "100 W|40.0 V (Peak)|31.2 dBu";
}

void TestLimiterThresholdComponent::voltageModes()
{
    QFETCH(int, mode);

    LimiterThresholdComponent editor;
    m_editor = &editor;
    // The range comes before the value, since a spin box clamps a value that lies outside its
    // current range.
    editor.setRange(1, 65000);
    editor.setValue(100.0);
    editor.setImpedance(8);
    // The spy starts after the setup, so only a signal caused by the mode change would be counted.
    QSignalSpy changed(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.setVoltageMode(LimiterThresholdComponent::VoltageMode(mode));
    QTEST(texts(), "shown");
    QCOMPARE(changed.count(), 0);
    // And back: the suffix follows the mode.
    editor.setVoltageMode(mode == LimiterThresholdComponent::Rms ? LimiterThresholdComponent::Peak
                                                                  : LimiterThresholdComponent::Rms);
    QVERIFY(box("voltBox")->text() != QTest::currentDataTag());
    m_editor = nullptr;
}

void TestLimiterThresholdComponent::impedanceUpdatesUnitsWithoutSignal()
{
    LimiterThresholdComponent editor;
    m_editor = &editor;
    editor.setRange(1, 65000);
    // At the initial 999999 ohm the voltage is sqrt(100 * 999999) = 9999.995 V, just over the volt
    // box's 9999. The level, 82.2 dBu, still fits below 99.
    editor.setValue(100.0);
    // The initial impedance gives a voltage beyond the box's maximum.
    QCOMPARE(texts(), QStringLiteral("100 W|9999.0 V (RMS)|82.2 dBu"));
    // 50 W is below the 100 W set above, so the box is marked. The mark depends on the power alone
    // and has to survive the impedance change.
    editor.setMaximumPower(50);
    QSignalSpy changed(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.setImpedance(8);
    QCOMPARE(editor.impedance(), 8.0);
    QCOMPARE(texts(), QStringLiteral("100 W|28.3 V (RMS)|31.2 dBu"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(box("wattBox")->property("isRangeViolated").toBool());
    m_editor = nullptr;
}

// Unset (999999 W), nothing is marked; a maximum below the power marks the
// watt box and explains why; raising it clears both.
void TestLimiterThresholdComponent::maximumPowerMarksTheWattBox()
{
    LimiterThresholdComponent editor;
    m_editor = &editor;
    editor.setRange(1, 65000);
    editor.setValue(60000.0);
    QAbstractSpinBox *watt = box("wattBox");
    QVERIFY(!watt->property("isRangeViolated").toBool());
    QVERIFY(watt->toolTip().isEmpty());

    QSignalSpy changed(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.setMaximumPower(1000);
    QVERIFY(watt->property("isRangeViolated").toBool());
    QCOMPARE(watt->toolTip(), QStringLiteral("value exceeds maximum power"));
    // Equal is still allowed: 60000 W at a maximum of 60000 W clears both the mark and the
    // tooltip.
    editor.setMaximumPower(60000);
    QVERIFY(!watt->property("isRangeViolated").toBool());
    QVERIFY(watt->toolTip().isEmpty());
    QCOMPARE(changed.count(), 0);
    m_editor = nullptr;
}

void TestLimiterThresholdComponent::wattChangesReCheckTheMark_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("marked");

    QTest::newRow("above the maximum") << "250" << true;
    QTest::newRow("at the maximum") << "200" << false;
    QTest::newRow("below the maximum") << "150" << false;
}

void TestLimiterThresholdComponent::wattChangesReCheckTheMark()
{
    QFETCH(QString, typed);
    QFETCH(bool, marked);

    bind(m_preset.get(), 0);
    // Output 0 starts at 1000 W, so a maximum of 200 W marks the box before anything is typed. The
    // check then has to run again on the typed value: 250 keeps the mark, while 200 and 150 remove
    // it.
    m_editor->setMaximumPower(200);
    QVERIFY(box("wattBox")->property("isRangeViolated").toBool());
    EditorTest::typeInto(box("wattBox"), typed);
    QCOMPARE(box("wattBox")->property("isRangeViolated").toBool(), marked);
    QCOMPARE(box("wattBox")->toolTip().isEmpty(), !marked);
}

// Each row starts from a stored 1000 W. Typing 70000 gets as far as 7000, because the last 0 would
// pass 65000, and so 7000 W is stored.
void TestLimiterThresholdComponent::typedPowerEndsInThePreset_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("shown");

    // Output 1: 6 ohm.
    QTest::newRow("250 W") << "250" << 250.0 << "250 W|38.7 V (RMS)|34.0 dBu";
    // sqrt(65000 * 6) = 624.5 V, so at 6 ohm even the top of the range is shown without clamping.
    QTest::newRow("the maximum") << "65000" << 65000.0 << "65000 W|624.5 V (RMS)|58.1 dBu";
    // The box takes no digit that would leave the range.
    QTest::newRow("too large") << "70000" << 7000.0 << "7000 W|204.9 V (RMS)|48.5 dBu";
    // Below the range the box keeps the value it had.
    QTest::newRow("below the range") << "0" << 1000.0 << "1000 W|77.5 V (RMS)|40.0 dBu";
}

void TestLimiterThresholdComponent::typedPowerEndsInThePreset()
{
    QFETCH(QString, typed);
    QFETCH(double, stored);

    bind(m_preset.get(), 1);
    QCOMPARE(m_preset->value(threshold(1)).toDouble(), 1000.0);
    // Collects the address of each change the preset reports, so that writes to this threshold can
    // be counted apart from changes elsewhere.
    QList<TreeItemAddress> written;
    connect(m_preset.get(), &DevicePreset::valueChanged, this,
            [&written](const TreeItemAddress &address) { written.append(address); });

    EditorTest::typeInto(box("wattBox"), typed);

    QCOMPARE(m_preset->value(threshold(1)).toDouble(), stored);
    // One write per edit, not one per digit. The rejected 0 leaves 1000 W in place and must not
    // cause a write at all.
    QCOMPARE(written.count(threshold(1)), stored == 1000.0 ? 0 : 1);
    QTEST(texts(), "shown");
    // The other band and the other outputs kept theirs.
    QCOMPARE(m_preset->value(outputAddress(1) + TreeItemAddress{"band-peaklimiter", 1, "powerthreshold"}).toDouble(),
             1000.0);
    QCOMPARE(m_preset->value(threshold(0)).toDouble(), 1000.0);
}

void TestLimiterThresholdComponent::presetChangeShowsInEveryBox()
{
    // Output 2: 8 ohm.
    bind(m_preset.get(), 2);
    // sqrt(1000 * 8) = 89.4 V RMS is shown as 126.5 V peak, while 41.2 dBu still belongs to the
    // 89.4 V.
    m_editor->setVoltageMode(LimiterThresholdComponent::Peak);
    QCOMPARE(texts(), QStringLiteral("1000 W|126.5 V (Peak)|41.2 dBu"));
    QSignalSpy changed(m_editor, &AbstractPresetValueEditor::valueChanged);
    // This time the change starts in the preset and reaches the boxes through the connector:
    // sqrt(200 * 8) = 40 V RMS, or 56.6 V peak.
    m_preset->setValue(threshold(2), 200.0);
    QCOMPARE(texts(), QStringLiteral("200 W|56.6 V (Peak)|34.3 dBu"));
    // Shown, not written back.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_preset->value(threshold(2)).toDouble(), 200.0);
}

void TestLimiterThresholdComponent::noPowerIsMinus99Dbu_data()
{
    QTest::addColumn<double>("watts");
    QTest::addColumn<double>("ohms");
    QTest::addColumn<QString>("shown");

    // The logarithm of 0 V is minus infinity, which ends at the box's lower limit.
    QTest::newRow("0 W") << 0.0 << 8.0 << "0 W|0.0 V (RMS)|-99.0 dBu";
    QTest::newRow("no impedance") << 100.0 << 0.0 << "100 W|0.0 V (RMS)|-99.0 dBu";
    // 100 * -8 has no real square root, so the voltage counts as 0 and the level drops to the
    // lower limit as well.
    QTest::newRow("negative impedance") << 100.0 << -8.0 << "100 W|0.0 V (RMS)|-99.0 dBu";
    QTest::newRow("NaN impedance") << 100.0 << qQNaN() << "100 W|0.0 V (RMS)|-99.0 dBu";
    // The level is not worked out from the clamped volt text: 9999 V would be 82.2 dBu, but an
    // infinite voltage goes up to the limit of 99.0.
    QTest::newRow("infinite impedance") << 100.0 << qInf() << "100 W|9999.0 V (RMS)|99.0 dBu";
}

// The level of no voltage is the box's minimum; nothing shows NaN.
void TestLimiterThresholdComponent::noPowerIsMinus99Dbu()
{
    QFETCH(double, watts);
    QFETCH(double, ohms);

    LimiterThresholdComponent editor;
    m_editor = &editor;
    // The range starts at 0 here and not at 1 as in the other unbound tests, so that the 0 W row
    // keeps its value.
    editor.setRange(0, 65000);
    editor.setValue(watts);
    editor.setImpedance(ohms);
    QTEST(texts(), "shown");
    m_editor = nullptr;
}

void TestLimiterThresholdComponent::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("type");
    for (int type : otherPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

void TestLimiterThresholdComponent::otherPresetTypesThrowNothing()
{
    QFETCH(int, type);
    const auto preset = defaultPreset(type);
    const bool hasItem = preset->hasItem(threshold(0));
    bind(preset.get(), 0);
    // Without the item the write must be refused with a warning. ignoreMessage() also fails the
    // test when its message does not come, so it is set for that case alone and before the typing
    // that triggers it.
    if (!hasItem)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No preset item at .*not written$")));
    EditorTest::typeInto(box("wattBox"), QStringLiteral("42"));
    if (hasItem)
        QCOMPARE(preset->value(threshold(0)).toDouble(), 42.0);
    // The preset is local and ends with this function, before cleanup() runs, so the editor is
    // removed here while its preset still exists.
    m_host.reset();
}

// RMS, peak and over the maximum power, every box holding its text.
void TestLimiterThresholdComponent::screenshots()
{
    // Settings for one picture. All shots share one bound editor, so each sets mode, power and
    // maximum again and none depends on the shot before it.
    struct Shot
    {
        const char *name;
        LimiterThresholdComponent::VoltageMode mode;
        double watts;
        double maximum;
    };
    bind(m_preset.get(), 0);
    // With 999999 as the maximum the first two stay unmarked, even at 65000 W. 2500 W against 1200
    // W gives the marked look.
    for (const Shot &shot : {Shot{"limiterthreshold-rms", LimiterThresholdComponent::Rms, 800, 999999},
                             Shot{"limiterthreshold-peak", LimiterThresholdComponent::Peak, 65000, 999999},
                             Shot{"limiterthreshold-overmaximum", LimiterThresholdComponent::Rms, 2500, 1200}}) {
        m_editor->setVoltageMode(shot.mode);
        m_preset->setValue(threshold(0), shot.watts);
        m_editor->setMaximumPower(shot.maximum);
        m_host->adjustSize();
        // Layout updates arrive as events. Without this step the geometry read below could still
        // be that of the previous text.
        QCoreApplication::processEvents();
        for (QAbstractSpinBox *spinBox : m_editor->findChildren<QAbstractSpinBox *>()) {
            const QLineEdit *edit = spinBox->findChild<QLineEdit *>();
            // Only the part of the line edit inside a 1 px border of the spin box counts as
            // visible. The text must fit into it with 4 px to spare, or its end could be cut off
            // in the picture.
            const QRect visible = edit->geometry().intersected(spinBox->rect().adjusted(1, 1, -1, -1));
            QVERIFY2(visible.width() - 4 >= edit->fontMetrics().horizontalAdvance(spinBox->text()),
                     qPrintable(spinBox->objectName() + QLatin1Char(' ') + spinBox->text()));
        }
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), QLatin1String(shot.name)).isEmpty());
    }
}

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included after the
// class.
SORVANE_GUITEST_MAIN(TestLimiterThresholdComponent)
#include "tst_limiterthresholdcomponent.moc"
