/*
 * Checks the pre-FIR delay editor in two settings: alone, through setRange() and setValue(), and
 * bound to a preset through a UiPresetConnector. The bound tests start with bind(), which leaves
 * the editor in m_editor and its window in m_host; box() and texts() read the boxes through
 * m_editor, so it has to be set first. Values travel both ways: typed counts and arrow keys end in
 * the preset, and preset changes end in the four boxes. init() and cleanup() give each test row
 * its own preset and tear the widgets down before it.
 */
#include "cautiousspinbox.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "prefirdelaycomponent.h"
#include "uipresetconnector.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

using namespace EditorFixtures;

class TestPreFirDelayComponent : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void form();
    void setValueShowsEvenCountTowardZero_data();
    void setValueShowsEvenCountTowardZero();
    void unitBoxesShowTheWholeDelayOnceARangeIsSet();
    void samplesRangeStaysInsideTheElementRange_data();
    void samplesRangeStaysInsideTheElementRange();
    void bindingTakesTheElementRange();
    void typedCountEndsInThePresetThroughTheRules_data();
    void typedCountEndsInThePresetThroughTheRules();
    void typingWithoutEnterWritesOnlyWhenFocusLeaves();
    void arrowsStepByTwo();
    void presetChangeShowsInEveryUnitBox();
    void recommendedRangeMarksTheSamplesBox();
    void otherPresetTypesThrowNothing_data();
    void otherPresetTypesThrowNothing();
    void screenshot();

private:
    // Binds a new component to output `output` of the preset as the
    // Speakers page does, inside a shown host form.
    void bind(DevicePreset *preset, int output);
    QAbstractSpinBox *box(const char *name) const;
    QString texts() const;

    // Declared before m_host, so that plain member destruction also deletes the widgets first and
    // the preset last.
    std::unique_ptr<DevicePreset> m_preset;
    // Owns the widgets of the current test: the form made in bind(), or the editor itself where a
    // test needs no host.
    std::unique_ptr<QWidget> m_host;
    // Borrowed: the object goes away with m_host.
    PreFirDelayComponent *m_editor = nullptr;
    // A second focus target beside the editor, set only by bind(); giving it the focus takes the
    // focus from the samples box.
    QLineEdit *m_elsewhere = nullptr;
};

void TestPreFirDelayComponent::init()
{
    m_preset = maximalAmplifierPreset();
}

void TestPreFirDelayComponent::cleanup()
{
    // The widgets go while the preset they are bound to still exists.
    m_host.reset();
    m_editor = nullptr;
    m_preset.reset();
}

// Builds the chain from preset through connector and editor to the window. updateAllBoxes() comes
// after the connection and the range watch, so the first refresh already finds both in place.
void TestPreFirDelayComponent::bind(DevicePreset *preset, int output)
{
    m_editor = new PreFirDelayComponent;
    m_elsewhere = new QLineEdit;
    m_host.reset(EditorTest::makeHostForm(m_editor, 410));
    // The layout makes the line edit a child of the host, so resetting m_host deletes it too.
    m_host->layout()->addWidget(m_elsewhere);
    auto *connector = new UiPresetConnector(preset);
    connector->connectBoxWithState(m_editor, outputAddress(output) + TreeItemAddress{"pre-fir-delay"},
                                   [](const UiPresetConnector::PresetProxy &) {
                                       // The callback ignores the preset and gives one fixed
                                       // state, so no test here depends on rules for hiding or
                                       // disabling the editor.
                                       return UiPresetConnector::ShownEnabled;
                                   });
    connector->watchBoxRange(m_editor);
    connector->updateAllBoxes();
    // Key clicks and focus checks need an active window, so waiting for it is part of binding.
    QVERIFY(GuiTest::showActive(m_host.get()));
}

// Searches by object name at any depth below m_editor. A missing name ends the whole test program
// through qFatal(), so callers use the result without a null check.
QAbstractSpinBox *TestPreFirDelayComponent::box(const char *name) const
{
    auto *found = m_editor->findChild<QAbstractSpinBox *>(QLatin1String(name));
    if (!found)
        qFatal("no box %s", name);
    return found;
}

// Joins the texts, suffixes included, in the order samples, ms, mm, ft, so that one comparison
// covers all units.
QString TestPreFirDelayComponent::texts() const
{
    QStringList shown;
    for (const char *name : {"delaySamplesBox", "delayMsBox", "delayMmBox", "delayFtBox"})
        shown << box(name)->text();
    return shown.join(QLatin1Char('|'));
}

// Pins down the editor as it is straight after construction, before setRange() or setValue(). The
// object names matter beyond looks, since box() and the tests of the unit views find the boxes by
// them.
void TestPreFirDelayComponent::form()
{
    m_editor = new PreFirDelayComponent;
    m_host.reset(m_editor);
    QCOMPARE(m_editor->objectName(), QStringLiteral("GainPhaseDelayComponent"));
    QCOMPARE(m_editor->windowTitle(), QStringLiteral("Form"));
    // A second instance without any set-up has the same name, so the name does not depend on where
    // the editor is used.
    PreFirDelayComponent named;
    QCOMPARE(named.objectName(), QStringLiteral("GainPhaseDelayComponent"));

    auto *outer = qobject_cast<QVBoxLayout *>(m_editor->layout());
    QVERIFY(outer);
    QCOMPARE(outer->spacing(), 2);
    QCOMPARE(outer->contentsMargins(), QMargins());
    auto *form = m_editor->findChild<QFormLayout *>(QStringLiteral("formLayout"));
    QVERIFY(form);
    QCOMPARE(form->fieldGrowthPolicy(), QFormLayout::AllNonFixedFieldsGrow);
    // The label goes above the boxes in a column too narrow for both.
    QCOMPARE(form->rowWrapPolicy(), QFormLayout::WrapLongRows);
    QCOMPARE(form->rowCount(), 1);
    auto *label = qobject_cast<QLabel *>(form->itemAt(0, QFormLayout::LabelRole)->widget());
    QVERIFY(label);
    QCOMPARE(label->objectName(), QStringLiteral("delayLabel_2"));
    QCOMPARE(label->text(), QStringLiteral("Pre-FIR Delay"));
    QCOMPARE(label->buddy(), box("delayMsBox"));

    QWidget *field = form->itemAt(0, QFormLayout::FieldRole)->widget();
    QCOMPARE(field->objectName(), QStringLiteral("delayWidget"));
    auto *row = qobject_cast<QHBoxLayout *>(field->layout());
    QCOMPARE(row->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(row->spacing(), 3);
    QCOMPARE(row->contentsMargins(), QMargins());
    const QStringList order{"delaySamplesBox", "delayMsBox", "delayMmBox", "delayFtBox"};
    // Runs parallel to the names in order: the ms and ft boxes have a stretch factor, the other
    // two none.
    const QVector<int> stretch{0, 1, 0, 1};
    QCOMPARE(row->count(), 4);
    for (int i = 0; i < order.size(); ++i) {
        QCOMPARE(row->itemAt(i)->widget()->objectName(), order.at(i));
        QCOMPARE(row->stretch(i), stretch.at(i));
    }

    auto *samples = qobject_cast<CautiousSpinBox *>(box("delaySamplesBox"));
    QVERIFY(samples);
    QCOMPARE(samples->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(samples->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(!samples->isReadOnly());
    // Without keyboard tracking the box reports a value when editing ends, so typing 200 does not
    // pass through 2 and 20.
    QVERIFY(!samples->keyboardTracking());
    // Counts are kept even, so a step of 1 would lead to a count the editor does not keep.
    QCOMPARE(samples->singleStep(), 2);
    QCOMPARE(samples->suffix(), QStringLiteral(" samples"));

    struct Unit
    {
        const char *name;
        const char *suffix;
        int decimals;
    };
    for (const Unit &unit : {Unit{"delayMsBox", " ms", 2}, Unit{"delayMmBox", " mm", 0}, Unit{"delayFtBox", " ft", 2}}) {
        auto *unitBox = qobject_cast<QDoubleSpinBox *>(box(unit.name));
        QVERIFY2(unitBox, unit.name);
        // As wide as the texts of its range need, no wider, never narrower.
        QCOMPARE(unitBox->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
        QCOMPARE(unitBox->minimumSizeHint(), unitBox->sizeHint());
        QVERIFY(unitBox->isReadOnly());
        QCOMPARE(unitBox->buttonSymbols(), QAbstractSpinBox::NoButtons);
        QVERIFY(!unitBox->keyboardTracking());
        QCOMPARE(unitBox->decimals(), unit.decimals);
        QCOMPARE(unitBox->suffix(), QLatin1String(unit.suffix));
    }
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box("delayMsBox"))->singleStep(), 0.1);
    // Only the mm box starts with a limit of 1000; the ms and ft boxes start with QDoubleSpinBox's
    // own default of 99.99.
    QCOMPARE(qobject_cast<QDoubleSpinBox *>(box("delayMmBox"))->maximum(), 1000.0);
    // Every box shows 0 before the first value.
    QCOMPARE(texts(), QStringLiteral("0 samples|0.00 ms|0 mm|0.00 ft"));
}

// The minimum goes to setRange() together with a fixed maximum of 65534; shown is the even count
// expected back.
void TestPreFirDelayComponent::setValueShowsEvenCountTowardZero_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("shown");

    QTest::newRow("7 shows 6") << 0.0 << QVariant(7) << 6;
    // Toward zero means upward for negative counts: -7 becomes -6, where rounding down would give
    // -8. The minimum of -100 lets the value in.
    QTest::newRow("-7 shows -6") << -100.0 << QVariant(-7) << -6;
    QTest::newRow("the maximum") << 0.0 << QVariant(65534) << 65534;
    // 7.6 rounds to 8, which is even already; cutting it to 7 first would have given 6.
    QTest::newRow("a double is rounded first") << 0.0 << QVariant(7.6) << 8;
    QTest::newRow("text of a count") << 0.0 << QVariant(QStringLiteral("101")) << 100;
    // Text that is no number counts as 0. The editor stood at 20 before, so this is still a
    // reported change.
    QTest::newRow("no number") << 0.0 << QVariant(QStringLiteral("loud")) << 0;
}

void TestPreFirDelayComponent::setValueShowsEvenCountTowardZero()
{
    QFETCH(double, minimum);
    QFETCH(QVariant, value);
    QFETCH(int, shown);

    PreFirDelayComponent editor;
    editor.setRange(minimum, 65534);
    // No row expects 20, so each row is a real change and has to emit exactly one signal. Setting
    // it before the spy exists keeps it out of the count.
    editor.setValue(20);
    QSignalSpy changed(&editor, &AbstractPresetValueEditor::valueChanged);
    editor.setValue(value);
    QCOMPARE(editor.value(), double(shown));
    QCOMPARE(changed.count(), shown == 20 ? 0 : 1);
    if (!changed.isEmpty()) {
        QCOMPARE(changed.at(0).at(0), QVariant(shown));
        // value() answers in double but the signal carries an int. The type needs its own check,
        // because QVariant's comparison converts between number types.
        QCOMPARE(changed.at(0).at(0).userType(), int(QMetaType::Int));
    }
}

// 65534 samples at 48000 per second are 1365.29 ms, far above the 99.99 the ms box starts with, so
// the unit boxes stand at their limits until setRange() widens them.
void TestPreFirDelayComponent::unitBoxesShowTheWholeDelayOnceARangeIsSet()
{
    m_editor = new PreFirDelayComponent;
    m_host.reset(m_editor);
    m_editor->setValue(65534);
    // The unit boxes' own ranges hold them until then.
    QCOMPARE(texts(), QStringLiteral("65534 samples|99.99 ms|1000 mm|99.99 ft"));
    // Made after setValue(), so it counts only what setRange() emits.
    QSignalSpy changed(m_editor, &AbstractPresetValueEditor::valueChanged);
    m_editor->setRange(0, 65534);
    QCOMPARE(texts(), QStringLiteral("65534 samples|1365.29 ms|469073 mm|1538.95 ft"));
    // The count itself did not change.
    QCOMPARE(changed.count(), 0);
}

void TestPreFirDelayComponent::samplesRangeStaysInsideTheElementRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("boxMinimum");
    QTest::addColumn<int>("boxMaximum");
    QTest::addColumn<double>("msMaximum");

    QTest::newRow("pre-fir-delay") << 0.0 << 65534.0 << 0 << 65534 << 1365.29;
    // Bounds whose trip through 48000 comes back one short.
    QTest::newRow("27 to 9549") << 27.0 << 9549.0 << 27 << 9549 << 198.94;
    // The whole counts inside 0.5 to 100.5 are 1 to 100: the lower bound goes up, the upper one
    // down. The ms limit still comes from the unrounded bound, since 100.5 / 48 shows as 2.09
    // while 100 / 48 would be 2.08.
    QTest::newRow("fractional bounds") << 0.5 << 100.5 << 1 << 100 << 2.09;
    QTest::newRow("negative") << -100.0 << -2.0 << -100 << -2 << -0.04;
}

// The whole counts inside the element's range: never one above its maximum.
void TestPreFirDelayComponent::samplesRangeStaysInsideTheElementRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);

    PreFirDelayComponent editor;
    editor.setRange(minimum, maximum);
    auto *samples = editor.findChild<QSpinBox *>(QStringLiteral("delaySamplesBox"));
    QTEST(samples->minimum(), "boxMinimum");
    QTEST(samples->maximum(), "boxMaximum");
    // QDoubleSpinBox rounds its limits to its decimals, so the expected values have two: 9549 / 48
    // = 198.9375 is held as 198.94.
    QTEST(editor.findChild<QDoubleSpinBox *>(QStringLiteral("delayMsBox"))->maximum(), "msMaximum");
}

// Nothing here calls setRange(): the limits reach the box from the preset element through the
// connector, together with the 96 samples of output 1.
void TestPreFirDelayComponent::bindingTakesTheElementRange()
{
    bind(m_preset.get(), 1);
    auto *samples = qobject_cast<QSpinBox *>(box("delaySamplesBox"));
    QCOMPARE(samples->minimum(), 0);
    QCOMPARE(samples->maximum(), 65534);
    QCOMPARE(texts(), QStringLiteral("96 samples|2.00 ms|687 mm|2.25 ft"));
}

// The box judges the text after each key: of 70000 it takes 7000, because the last 0 would lead
// past 65534.
void TestPreFirDelayComponent::typedCountEndsInThePresetThroughTheRules_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");

    QTest::newRow("100 samples") << "100" << 100;
    QTest::newRow("odd count made even") << "7" << 6;
    QTest::newRow("the maximum") << "65534" << 65534;
    // The box takes no digit that would leave the range.
    QTest::newRow("too large") << "70000" << 7000;
    // With a minimum of 0 the minus sign is refused, but the digits after it are still taken.
    QTest::newRow("no sign") << "-20" << 20;
    QTest::newRow("zero") << "0" << 0;
}

void TestPreFirDelayComponent::typedCountEndsInThePresetThroughTheRules()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);

    const TreeItemAddress output = outputAddress(2);
    bind(m_preset.get(), 2);
    // Read before typing, since the expected sum is the new count plus the post-FIR delay the
    // output already had.
    const int postFir = m_preset->value(output + TreeItemAddress{"post-fir-delay"}).toInt();
    QList<TreeItemAddress> written;
    // Records each address the preset reports. The rules change further items such as "delay", so
    // the check below counts only the pre-FIR entries: two of them would mean a repeated write.
    connect(m_preset.get(), &DevicePreset::valueChanged, this,
            [&written](const TreeItemAddress &address) { written.append(address); });

    EditorTest::typeInto(box("delaySamplesBox"), typed);

    QCOMPARE(m_preset->value(output + TreeItemAddress{"pre-fir-delay"}).toInt(), stored);
    QCOMPARE(written.count(output + TreeItemAddress{"pre-fir-delay"}), 1);
    // The rules keep the output's delay the sum of both FIR delays.
    QCOMPARE(m_preset->value(output + TreeItemAddress{"delay"}).toInt(), stored + postFir);
    QCOMPARE(m_editor->value(), double(stored));
    // No other output moved.
    for (int n : {0, 1, 3, 4, 5})
        QCOMPARE(m_preset->value(outputAddress(n) + TreeItemAddress{"pre-fir-delay"}).toInt(), preFirDelay(n));
}

// The false passed to typeInto() leaves out Enter. The digits stand in the box, but the preset and
// the ms box keep the old value until the focus leaves; then 200 / 48 shows as 4.17 ms.
void TestPreFirDelayComponent::typingWithoutEnterWritesOnlyWhenFocusLeaves()
{
    const TreeItemAddress address = outputAddress(0) + TreeItemAddress{"pre-fir-delay"};
    bind(m_preset.get(), 0);
    EditorTest::typeInto(box("delaySamplesBox"), QStringLiteral("200"), false);
    QCOMPARE(m_preset->value(address).toInt(), preFirDelay(0));
    QCOMPARE(box("delayMsBox")->text(), QStringLiteral("1.00 ms"));

    m_elsewhere->setFocus();
    QTRY_VERIFY(m_elsewhere->hasFocus());
    QCOMPARE(m_preset->value(address).toInt(), 200);
    QCOMPARE(box("delayMsBox")->text(), QStringLiteral("4.17 ms"));
}

// Output 1 starts at 96: Up gives 98, then Down twice gives 96 and 94. Each step reaches the
// preset at once, without Enter or a change of focus.
void TestPreFirDelayComponent::arrowsStepByTwo()
{
    const TreeItemAddress address = outputAddress(1) + TreeItemAddress{"pre-fir-delay"};
    bind(m_preset.get(), 1);
    QAbstractSpinBox *samples = box("delaySamplesBox");
    samples->setFocus();
    QTRY_VERIFY(samples->hasFocus());
    QTest::keyClick(samples, Qt::Key_Up);
    QCOMPARE(m_preset->value(address).toInt(), 98);
    QTest::keyClick(samples, Qt::Key_Down);
    QTest::keyClick(samples, Qt::Key_Down);
    QCOMPARE(m_preset->value(address).toInt(), 94);
    QCOMPARE(texts(), QStringLiteral("94 samples|1.96 ms|673 mm|2.21 ft"));
}

// The reverse path, from the preset to the boxes. The spy is made after bind(), so its three
// signals are the changes to 48, 100 and 0, and not the first refresh.
void TestPreFirDelayComponent::presetChangeShowsInEveryUnitBox()
{
    const TreeItemAddress output = outputAddress(3);
    bind(m_preset.get(), 3);
    QSignalSpy changed(m_editor, &AbstractPresetValueEditor::valueChanged);

    m_preset->setValue(output + TreeItemAddress{"pre-fir-delay"}, 48);
    QCOMPARE(texts(), QStringLiteral("48 samples|1.00 ms|344 mm|1.13 ft"));
    m_preset->setValue(output + TreeItemAddress{"pre-fir-delay"}, 100);
    QCOMPARE(texts(), QStringLiteral("100 samples|2.08 ms|716 mm|2.35 ft"));
    // A rule that clears the delay when the output's FIR goes off.
    m_preset->setValue(crossoverFirAddress(3) + TreeItemAddress{"active"}, false);
    QCOMPARE(m_preset->value(output + TreeItemAddress{"pre-fir-delay"}).toInt(), 0);
    QCOMPARE(texts(), QStringLiteral("0 samples|0.00 ms|0 mm|0.00 ft"));
    // Showing the preset's values wrote nothing back.
    QCOMPARE(m_preset->value(output + TreeItemAddress{"pre-fir-delay"}).toInt(), 0);
    QCOMPARE(changed.count(), 3);
}

// The connector marks the component when the delays of both FIR stages
// together would exceed the element's maximum; the samples box shows it.
void TestPreFirDelayComponent::recommendedRangeMarksTheSamplesBox()
{
    const TreeItemAddress output = outputAddress(0);
    bind(m_preset.get(), 0);
    QAbstractSpinBox *samples = box("delaySamplesBox");
    QVERIFY(!samples->property("isRangeViolated").toBool());

    // Output 0 starts at 48 samples (1.00 ms), and 48 + 65500 = 65548 is above 65534.
    m_preset->setValue(output + TreeItemAddress{"post-fir-delay"}, 65500);
    QVERIFY(m_editor->property("isRangeViolated").toBool());
    QVERIFY(samples->property("isRangeViolated").toBool());

    // 34 + 65500 is exactly 65534, so the limit itself still counts as inside the range.
    EditorTest::typeInto(samples, QStringLiteral("34"));
    QCOMPARE(m_preset->value(output + TreeItemAddress{"pre-fir-delay"}).toInt(), 34);
    QVERIFY(!samples->property("isRangeViolated").toBool());
}

void TestPreFirDelayComponent::otherPresetTypesThrowNothing_data()
{
    QTest::addColumn<int>("type");
    for (int type : otherPresetTypes())
        QTest::newRow(qPrintable(QString::number(type))) << type;
}

// Presets without the element (or without outputs) leave the box unbound;
// typing into it writes nothing and throws nothing.
void TestPreFirDelayComponent::otherPresetTypesThrowNothing()
{
    QFETCH(int, type);
    const auto preset = defaultPreset(type);
    const TreeItemAddress address = outputAddress(0) + TreeItemAddress{"pre-fir-delay"};
    // Decides which outcome the row expects: a stored 42, or a warning and no write.
    const bool hasItem = preset->hasItem(address);
    bind(preset.get(), 0);
    // ignoreMessage() also demands the warning: the test fails if it does not come.
    if (!hasItem)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^No preset item at .*not written$")));
    EditorTest::typeInto(box("delaySamplesBox"), QStringLiteral("42"));
    if (hasItem)
        QCOMPARE(preset->value(address).toInt(), 42);
    // This preset is local and ends with the function, before cleanup() runs, so the widgets bound
    // to it have to go now.
    m_host.reset();
}

// In the Speakers page's column (410 pixels at scale 1), every box holds its
// text, up to the longest delay.
void TestPreFirDelayComponent::screenshot()
{
    bind(m_preset.get(), 5);
    // bind() shows this helper field, but it is no part of the picture.
    m_elsewhere->hide();
    // The second pass needs the most room: the largest count gives texts such as "469073 mm".
    for (int samples : {preFirDelay(5), 65534}) {
        m_preset->setValue(outputAddress(5) + TreeItemAddress{"pre-fir-delay"}, samples);
        // The texts have just changed the widths the boxes ask for, so the layout has to settle
        // before any geometry is read.
        m_host->adjustSize();
        QCoreApplication::processEvents();
        for (QAbstractSpinBox *spinBox : m_editor->findChildren<QAbstractSpinBox *>()) {
            const QLineEdit *edit = spinBox->findChild<QLineEdit *>();
            // What the frame leaves of the edit field, less the field's own margins.
            const QRect visible = edit->geometry().intersected(spinBox->rect().adjusted(1, 1, -1, -1));
            // The 4 stands for two pixels at each end of the text; a text that just fits passes.
            QVERIFY2(visible.width() - 4 >= edit->fontMetrics().horizontalAdvance(spinBox->text()),
                     qPrintable(spinBox->objectName() + QLatin1Char(' ') + spinBox->text()));
        }
        // Each pass has its own name, or the second picture would replace the first.
        const QString name = samples == 65534 ? QStringLiteral("prefirdelaycomponent-maximum")
                                              : QStringLiteral("prefirdelaycomponent");
        QVERIFY(!GuiTest::saveScreenshot(m_host.get(), name).isEmpty());
    }
}

SORVANE_GUITEST_MAIN(TestPreFirDelayComponent)
#include "tst_prefirdelaycomponent.moc"
