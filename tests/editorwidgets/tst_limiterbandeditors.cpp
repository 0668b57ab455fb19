/*
 * Puts the peak and the RMS limiter band editor to the test against a DevicePreset, in both
 * directions: what a preset value makes an editor show, and what a click or typed text writes
 * back. Most tests run once per kind. They write flags and values into the preset, call bind(),
 * which builds the editor and its host form on first use and sets the limiter's address, and then
 * look widgets up by object name through part(). Preset, host and editor pointer are shared
 * members, so part(), threshold() and connectorOf() work only once an editor exists. The rule
 * functions are also called directly, without an editor.
 */
#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "editorfixtures.h"
#include "editortestsupport.h"
#include "limiterstaterules.h"
#include "limiterthresholdcomponent.h"
#include "orvdevicemodels.h"
#include "peaklimitereditor.h"
#include "rmslimitereditor.h"
#include "treeitem.h"
#include "uipresetconnector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <memory>

using namespace EditorFixtures;

namespace {

// The numbers matter: they index kindNames and travel through the data tables as plain int, to be
// cast back with Kind(kind).
enum Kind { Peak, Rms };

const char *const kindNames[] = {"peak", "rms"};

// Appends the band's tag and index to the output's address, so bandAddress(Rms, 3, 1) is output 3
// followed by "band-rmslimiter" 1. Whether such an item exists is not checked here;
// missingAddressLeavesTheEditorUnbound relies on that to form addresses that lead nowhere.
TreeItemAddress bandAddress(Kind kind, int output, int band)
{
    return outputAddress(output)
           + TreeItemAddress{kind == Peak ? "band-peaklimiter" : "band-rmslimiter", band};
}

// Writes straight into the tree, without the family's rules, so that a test
// sets exactly the flags it names (a limiter type written with rules would
// rewrite the band flags). The preset still reports the change.
void setRaw(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    TreeItem *item = preset->item(address);
    // The type is set by index. A false return is accepted as long as the preset reads back the
    // wanted number, so writing the type that is already set does not fail the test. A failing
    // QVERIFY leaves only this helper; the calling test runs on.
    if (address.lastTag() == QLatin1String("limiter-type"))
        QVERIFY(item->setValueIndex(value.toInt()) || preset->value(address) == value);
    else
        item->setValue(value);
}

// Where the title check box of a group box sits.
QPoint checkBoxCentre(QGroupBox *box)
{
    // QGroupBox keeps its own initStyleOption() protected, so the option is filled by hand. The
    // style derives the check box position from it: title, alignment, flatness and the listed sub
    // controls have to match the real box, or the click lands beside the check box.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    option.features = box->isFlat() ? QStyleOptionFrame::Flat : QStyleOptionFrame::None;
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    // The rectangle is in the box's own coordinates, which is what QTest::mouseClick() takes for
    // that widget.
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, box).center();
}

} // namespace

// Qt Test runs init() before and cleanup() after each data row, so no row sees the preset values
// or the editor of another. A function named like a test with _data at its end fills that test's
// table and is not run as a test itself.
class TestLimiterBandEditors : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void forms_data();
    void forms();
    void ruleDecisions_data();
    void ruleDecisions();
    void visibleParts_data();
    void visibleParts();
    void rulesFollowLaterChanges_data();
    void rulesFollowLaterChanges();
    void untickingTheBandWritesInactive_data();
    void untickingTheBandWritesInactive();
    void untickingBandCutoffHidesItsRows_data();
    void untickingBandCutoffHidesItsRows();
    void typedValuesReachTheBand();
    void timeConstantHeldInRange();
    void thresholdAboveAmplifierPowerIsMarked_data();
    void thresholdAboveAmplifierPowerIsMarked();
    void rebindingReplacesTheConnector_data();
    void rebindingReplacesTheConnector();
    void missingAddressLeavesTheEditorUnbound_data();
    void missingAddressLeavesTheEditorUnbound();
    void singleLimitersOfTheVt3FirExport_data();
    void singleLimitersOfTheVt3FirExport();
    void presetDeletedFirst_data();
    void presetDeletedFirst();

private:
    QGroupBox *makeEditor(Kind kind);
    void bind(Kind kind, const TreeItemAddress &address);
    UiPresetConnector *connectorOf() const;
    LimiterThresholdComponent *threshold() const;
    // Finds a child of the current editor by object name. Where the two forms name a widget
    // differently, the second argument gives the RMS name; without it the first name serves both
    // kinds.
    template <typename T = QWidget>
    T *part(const char *peakName, const char *rmsName = nullptr) const;
    // The container around the form rows. It is hidden as a whole when the band is inactive, while
    // single rows inside it are hidden by their own rules.
    QWidget *rows() const { return part("mainEditor", "widget"); }
    QDoubleSpinBox *frequencyBox() const { return part<QDoubleSpinBox>("eqFrequencyBox", "eqFrequencyDoubleSpinBox"); }

    // Owned here and given to the editor as a raw pointer. It is declared before m_host, so member
    // destruction, which runs in reverse order, also ends the editor before the preset.
    std::unique_ptr<DevicePreset> m_preset;
    // Owns the editor that makeEditor() puts into it; after a reset m_editor must be cleared as
    // well.
    std::unique_ptr<QWidget> m_host;
    // Not owned. Null means that no editor exists yet, which is how bind() knows that it has to
    // build one.
    QGroupBox *m_editor = nullptr;
    // Selects between the two names given to part(). Set by makeEditor(), and by hand in forms(),
    // which builds its editor without that method.
    Kind m_kind = Peak;
};

void TestLimiterBandEditors::init()
{
    // No editor is built here, so that a test can write its values first and see what the editor
    // takes over when it is bound.
    m_preset = maximalAmplifierPreset();
}

void TestLimiterBandEditors::cleanup()
{
    // The editor goes before the preset it points to; presetDeletedFirst() covers the opposite
    // order. Without the null in between, m_editor would point at a deleted widget and bind()
    // would take it for a usable editor in the next row.
    m_host.reset();
    m_editor = nullptr;
    m_preset.reset();
}

// setPreset() belongs to the concrete classes, hence the two branches; afterwards only the
// QGroupBox pointer is kept and the helpers below cast it back. The preset is handed over before
// bind() sets an address, because the address is looked up in it.
QGroupBox *TestLimiterBandEditors::makeEditor(Kind kind)
{
    m_kind = kind;
    if (kind == Peak) {
        auto *editor = new PeakLimiterEditor;
        editor->setPreset(m_preset.get());
        m_editor = editor;
    } else {
        auto *editor = new RmsLimiterEditor;
        editor->setPreset(m_preset.get());
        m_editor = editor;
    }
    m_editor->setTitle(QStringLiteral("Band"));
    m_host.reset(EditorTest::makeHostForm(m_editor, 410));
    return m_editor;
}

// Builds the editor on the first call and reuses it later, so a second call with another address
// rebinds the same widget. The kind counts only for the first call; after that the type of
// m_editor decides.
void TestLimiterBandEditors::bind(Kind kind, const TreeItemAddress &address)
{
    if (!m_editor)
        makeEditor(kind);
    if (auto *peak = qobject_cast<PeakLimiterEditor *>(m_editor))
        peak->setLimiterAddress(address);
    else
        static_cast<RmsLimiterEditor *>(m_editor)->setLimiterAddress(address);
}

// Null tells that the editor is not bound, and the tests use it for just that. An editor that is
// not the peak one is taken for the RMS one, since the fixture builds no third kind.
UiPresetConnector *TestLimiterBandEditors::connectorOf() const
{
    if (auto *peak = qobject_cast<PeakLimiterEditor *>(m_editor))
        return peak->connector();
    return static_cast<RmsLimiterEditor *>(m_editor)->connector();
}

LimiterThresholdComponent *TestLimiterBandEditors::threshold() const
{
    if (auto *peak = qobject_cast<PeakLimiterEditor *>(m_editor))
        return peak->thresholdBox();
    return static_cast<RmsLimiterEditor *>(m_editor)->thresholdBox();
}

template <typename T>
T *TestLimiterBandEditors::part(const char *peakName, const char *rmsName) const
{
    // For the RMS editor part("mainEditor", "widget") looks for "widget", for the peak editor for
    // "mainEditor"; part("inactiveLabel") looks for the same name in both.
    const char *name = m_kind == Rms && rmsName ? rmsName : peakName;
    T *found = m_editor->findChild<T *>(QLatin1String(name));
    // Ends the program instead of returning null, so callers can use the result without a check. A
    // renamed widget thus shows up by its name and not as a crash further on.
    if (!found)
        qFatal("no part %s", name);
    return found;
}

// One row per kind. Other _data functions that need no more than the kind call this one, so a
// column added here reaches those tests too.
void TestLimiterBandEditors::forms_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("peak") << int(Peak);
    QTest::newRow("rms") << int(Rms);
}

// Checks an editor as its constructor leaves it, with neither preset nor address. It is held by a
// local pointer and not by m_host, so m_kind and m_editor are set by hand for part(), and m_editor
// is cleared at the end because the widget dies on return. If a check fails and returns early,
// cleanup() does the clearing.
void TestLimiterBandEditors::forms()
{
    QFETCH(int, kind);
    m_kind = Kind(kind);
    std::unique_ptr<QGroupBox> editor(kind == Peak ? static_cast<QGroupBox *>(new PeakLimiterEditor)
                                                   : static_cast<QGroupBox *>(new RmsLimiterEditor));
    m_editor = editor.get();
    QCOMPARE(editor->objectName(), QLatin1String(kind == Peak ? "PeakLimiterEditor" : "RmsLimiterEditor"));
    QCOMPARE(editor->title(), QStringLiteral("GroupBox"));
    QCOMPARE(editor->windowTitle(), QStringLiteral("GroupBox"));
    QVERIFY(editor->isFlat());
    QVERIFY(editor->isCheckable());
    QVERIFY(editor->isChecked());
    QVERIFY(part("inactiveLabel")->isHidden());

    auto *inactive = part<QLabel>("inactiveLabel");
    QCOMPARE(inactive->text(), QStringLiteral("inactive"));
    QVERIFY(inactive->font().bold());
    QCOMPARE(inactive->font().pointSize(), 14);
    QCOMPARE(inactive->alignment(), Qt::AlignCenter);

    // Rows in the form's order: label text, field name.
    struct Row
    {
        const char *label;
        const char *field;
    };
    // A null label marks the spacer row, which has no field to compare. The RMS form has seven
    // rows against five, with Timeconstant and Releaserate between the spacer and the band cutoff
    // rows.
    const QVector<Row> expected =
        kind == Peak ? QVector<Row>{{"Threshold", "thresholdBox"},
                                    {nullptr, nullptr},
                                    {"Band Cutoff Active", "eqActiveCheckBox"},
                                    {"Band Cutoff Frequency", "eqFrequencyBox"},
                                    {"Band Cutoff Quality", "eqQualityBox"}}
                     : QVector<Row>{{"Threshold", "thresholdBox"},
                                    {nullptr, nullptr},
                                    {"Timeconstant", "timeconstantDoubleSpinBox"},
                                    {"Releaserate", "releaserateDoubleSpinBox"},
                                    {"Band Cutoff Active", "eqActiveCheckBox"},
                                    {"Band Cutoff Frequency", "eqFrequencyDoubleSpinBox"},
                                    {"Band Cutoff Quality", "eqQualityDoubleSpinBox"}};
    auto *form = qobject_cast<QFormLayout *>(rows()->layout());
    QVERIFY(form);
    QCOMPARE(form->objectName(), QLatin1String(kind == Peak ? "formLayout_2" : "formLayout"));
    // Compared before the loop, so that a surplus row is noticed and the loop asks the layout only
    // for rows it has.
    QCOMPARE(form->rowCount(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        QLayoutItem *labelItem = form->itemAt(row, QFormLayout::LabelRole);
        QVERIFY(labelItem);
        if (!expected.at(row).label) {
            // The spacer that holds the label column's width.
            QVERIFY(labelItem->spacerItem());
            QCOMPARE(labelItem->sizeHint().width(), 120);
            continue;
        }
        auto *label = qobject_cast<QLabel *>(labelItem->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QLatin1String(expected.at(row).label));
        QCOMPARE(form->itemAt(row, QFormLayout::FieldRole)->widget()->objectName(),
                 QLatin1String(expected.at(row).field));
    }
    QVERIFY(part<QCheckBox>("eqActiveCheckBox")->isChecked());
    QCOMPARE(frequencyBox()->decimals(), 0);
    QCOMPARE(frequencyBox()->suffix(), QStringLiteral(" Hz"));
    QCOMPARE(threshold()->voltageMode(), kind == Peak ? LimiterThresholdComponent::Peak : LimiterThresholdComponent::Rms);
    if (kind == Peak) {
        QCOMPARE(threshold()->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    } else {
        auto *timeconstant = part<QDoubleSpinBox>("timeconstantDoubleSpinBox");
        // timeConstantHeldInRange() builds on this lower limit.
        QCOMPARE(timeconstant->minimum(), 1.0);
        QCOMPARE(timeconstant->maximum(), 65000.0);
        QCOMPARE(timeconstant->suffix(), QStringLiteral(" s"));
        auto *releaserate = part<QDoubleSpinBox>("releaserateDoubleSpinBox");
        QCOMPARE(releaserate->maximum(), 650.0);
        QCOMPARE(releaserate->singleStep(), 0.1);
        QCOMPARE(releaserate->suffix(), QStringLiteral(" dB/s"));
        QCOMPARE(part<QLabel>("rMSTimeconstantLabel")->buddy(), timeconstant);
        QCOMPARE(part<QLabel>("releaserateLabel")->buddy(), releaserate);
        QCOMPARE(part<QDoubleSpinBox>("eqQualityDoubleSpinBox")->decimals(), 1);
    }
    // No address has been set, so there is nothing to be connected to.
    QVERIFY(!connectorOf());
    m_editor = nullptr;
}

// Calls the rules without any widget. As the row names tell, type 0 is Simple, 1 is 2 Band, 2 is
// Custom and 3 is Off, and band 0 is LF, band 1 HF. Only the "band" rule reads the band column; in
// the other rows the 0 is a filler.
void TestLimiterBandEditors::ruleDecisions_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("state");

    // An invalid QVariant stands for an item the preset does not have. The rules answer it
    // differently: "active" gives enabled, "band" gives shown but disabled, and the other four
    // hide their part.
    const QVariant missing;
    const int hidden = UiPresetConnector::Hidden;
    const int disabled = UiPresetConnector::ShownDisabled;
    const int enabled = UiPresetConnector::ShownEnabled;
    QTest::newRow("band: Simple, LF") << "band" << QVariant(0) << 0 << disabled;
    QTest::newRow("band: Simple, HF") << "band" << QVariant(0) << 1 << hidden;
    QTest::newRow("band: 2 Band, HF") << "band" << QVariant(1) << 1 << disabled;
    QTest::newRow("band: Custom, HF") << "band" << QVariant(2) << 1 << enabled;
    QTest::newRow("band: Off, LF") << "band" << QVariant(3) << 0 << hidden;
    // A number outside the four known types is treated like 2 Band: the band shows but cannot be
    // switched.
    QTest::newRow("band: other type") << "band" << QVariant(7) << 1 << disabled;
    QTest::newRow("band: no type, single limiter") << "band" << missing << 0 << disabled;
    QTest::newRow("custom-only: Custom") << "custom-only" << QVariant(2) << 0 << enabled;
    QTest::newRow("custom-only: 2 Band") << "custom-only" << QVariant(1) << 0 << hidden;
    QTest::newRow("custom-only: no type") << "custom-only" << missing << 0 << hidden;
    QTest::newRow("active: true") << "active" << QVariant(true) << 0 << enabled;
    QTest::newRow("active: false") << "active" << QVariant(false) << 0 << hidden;
    QTest::newRow("active: missing") << "active" << missing << 0 << enabled;
    QTest::newRow("inactive: false") << "inactive" << QVariant(false) << 0 << enabled;
    QTest::newRow("inactive: true") << "inactive" << QVariant(true) << 0 << hidden;
    // Here the rule is not the mirror of "active". Without the flag the rows show and the
    // "inactive" label stays hidden, so a limiter that cannot be switched off looks active.
    QTest::newRow("inactive: missing") << "inactive" << missing << 0 << hidden;
    QTest::newRow("band cutoff: true") << "cutoff" << QVariant(true) << 0 << enabled;
    QTest::newRow("band cutoff: false") << "cutoff" << QVariant(false) << 0 << hidden;
    QTest::newRow("band cutoff: missing") << "cutoff" << missing << 0 << hidden;
    QTest::newRow("release rate: a value") << "release" << QVariant(20.0) << 0 << enabled;
    // Having a value is what counts, not its size: a release rate of 0 still shows its row, and
    // only a missing one hides it.
    QTest::newRow("release rate: 0") << "release" << QVariant(0.0) << 0 << enabled;
    QTest::newRow("release rate: missing") << "release" << missing << 0 << hidden;
}

void TestLimiterBandEditors::ruleDecisions()
{
    QFETCH(QString, rule);
    QFETCH(QVariant, value);
    QFETCH(int, band);
    QFETCH(int, state);
    using namespace LimiterStateRules;
    // No row expects LeaveUnchanged, so a result that was not assigned would stand out. Rule names
    // not listed below end in the release rate branch, so a new rule needs its own branch before
    // it.
    State result = UiPresetConnector::LeaveUnchanged;
    if (rule == QLatin1String("band"))
        result = bandState(value, band);
    else if (rule == QLatin1String("custom-only"))
        result = customOnlyState(value);
    else if (rule == QLatin1String("active"))
        result = activeState(value);
    else if (rule == QLatin1String("inactive"))
        result = inactiveState(value);
    else if (rule == QLatin1String("cutoff"))
        result = bandCutoffState(value);
    else
        result = releaseRateState(value);
    QCOMPARE(int(result), state);

    // These two do not depend on the row and are simply repeated with it. The type belongs to the
    // output and not to the band, so band 1 of output 4 leads to "limiter-type" directly under
    // output 4.
    QCOMPARE(limiterTypeAddress(bandAddress(Rms, 4, 1)), outputAddress(4) + TreeItemAddress{"limiter-type"});
    QCOMPARE(bandIndex(bandAddress(Peak, 2, 1)), 1);
}

// The five shared rules and the release-rate rule as the editors show them:
// limiter type, band, "active" and "eq/active" decide what shows.
void TestLimiterBandEditors::visibleParts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("limiterType");
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("eqActive");
    // Expected: group box shown, its title check box, the check, the
    // "inactive" label, the threshold rows, the "Band Cutoff Active" row,
    // the frequency and quality rows.
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("inactiveLabel");
    QTest::addColumn<bool>("mainRows");
    QTest::addColumn<bool>("cutoffSwitch");
    QTest::addColumn<bool>("cutoffRows");

    // Fields follow the order of the columns from limiterType on: four inputs, then seven
    // expectations. The kind is not part of it, as both editors have to meet the same
    // expectations.
    struct Case
    {
        const char *name;
        int type, band;
        bool active, eqActive;
        bool shown, checkable, checked, inactiveLabel, mainRows, cutoffSwitch, cutoffRows;
    };
    // Take "Custom, HF, inactive": type 2, band 1, active false, filter true. The box shows with a
    // title check box that is unticked, the label shows and the rows' container is hidden. Cutoff
    // switch and cutoff rows are still expected as true, because their own rules do not hide them;
    // only the container around them does.
    const Case cases[] = {
        {"Off, LF", 3, 0, true, true, false, false, false, false, true, false, true},
        {"Off, HF", 3, 1, false, false, false, false, false, true, false, false, false},
        {"Simple, LF", 0, 0, true, false, true, false, true, false, true, false, false},
        {"Simple, LF, filter on", 0, 0, true, true, true, false, true, false, true, false, true},
        {"Simple, HF", 0, 1, true, true, false, false, false, false, true, false, true},
        {"Simple, LF, inactive", 0, 0, false, false, true, false, true, true, false, false, false},
        {"2 Band, HF", 1, 1, true, true, true, false, true, false, true, false, true},
        {"2 Band, LF, filter off", 1, 0, true, false, true, false, true, false, true, false, false},
        {"Custom, LF", 2, 0, true, true, true, true, true, false, true, true, true},
        {"Custom, HF, filter off", 2, 1, true, false, true, true, true, false, true, true, false},
        {"Custom, HF, inactive", 2, 1, false, true, true, true, false, true, false, true, true},
    };
    // Eleven cases for two kinds make 22 rows, named like "rms: Simple, HF".
    for (Kind kind : {Peak, Rms}) {
        for (const Case &c : cases) {
            QTest::addRow("%s: %s", kindNames[kind], c.name)
                << int(kind) << c.type << c.band << c.active << c.eqActive << c.shown << c.checkable << c.checked
                << c.inactiveLabel << c.mainRows << c.cutoffSwitch << c.cutoffRows;
        }
    }
}

void TestLimiterBandEditors::visibleParts()
{
    QFETCH(int, kind);
    QFETCH(int, limiterType);
    QFETCH(int, band);
    QFETCH(bool, active);
    QFETCH(bool, eqActive);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 1, band);
    // The raw writes come before bind(), so this test covers what an editor takes from values
    // already present. Changes after binding are the matter of rulesFollowLaterChanges().
    setRaw(m_preset.get(), outputAddress(1) + TreeItemAddress{"limiter-type"}, limiterType);
    setRaw(m_preset.get(), limiter + TreeItemAddress{"active"}, active);
    setRaw(m_preset.get(), limiter + TreeItemAddress{"eq", "active"}, eqActive);
    bind(Kind(kind), limiter);
    m_host->show();

    // isHidden() tells whether the widget itself was hidden, whatever its parents do. isVisible()
    // would be false for rows in a hidden container and could not tell the two rules apart.
    QTEST(!m_editor->isHidden(), "shown");
    // The Off cases and "Simple, HF" end here, so the values in their remaining columns are not
    // compared.
    if (m_editor->isHidden())
        return;
    QTEST(m_editor->isCheckable(), "checkable");
    // The check means something only with a title check box, so "checked" in the Simple and 2 Band
    // rows is not compared.
    if (m_editor->isCheckable())
        QTEST(m_editor->isChecked(), "checked");
    QTEST(!part("inactiveLabel")->isHidden(), "inactiveLabel");
    QTEST(!rows()->isHidden(), "mainRows");
    QTEST(!part("eqActiveCheckBox")->isHidden(), "cutoffSwitch");
    // A label has to go together with its field, or its text would be left alone in the form.
    QCOMPARE(part("eqActiveLabel")->isHidden(), part("eqActiveCheckBox")->isHidden());
    QTEST(!frequencyBox()->isHidden(), "cutoffRows");
    for (const char *rowPart : {"eqFrequencyLabel", "eqQualityLabel"})
        QCOMPARE(part(rowPart)->isHidden(), frequencyBox()->isHidden());
    QCOMPARE(part("eqQualityBox", "eqQualityDoubleSpinBox")->isHidden(), frequencyBox()->isHidden());
    // Threshold always, and the RMS band's time constant and release rate
    // (which every band of the amplifier description has) with it.
    QVERIFY(!threshold()->isHidden());
    if (kind == Rms) {
        QVERIFY(!part("timeconstantDoubleSpinBox")->isHidden());
        QVERIFY(!part("releaserateDoubleSpinBox")->isHidden());
        QVERIFY(!part("releaserateLabel")->isHidden());
    }
}

void TestLimiterBandEditors::rulesFollowLaterChanges_data()
{
    forms_data();
}

// Binds once and then changes the preset under the living editor. No events are processed between
// a write and its check, so the editor has to follow at once. The HF band is used because Simple
// hides that one, while the LF band would stay.
void TestLimiterBandEditors::rulesFollowLaterChanges()
{
    QFETCH(int, kind);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 0, 1);
    const TreeItemAddress limiterType = outputAddress(0) + TreeItemAddress{"limiter-type"};
    setRaw(m_preset.get(), limiterType, 2);
    setRaw(m_preset.get(), limiter + TreeItemAddress{"active"}, true);
    bind(Kind(kind), limiter);
    QVERIFY(m_editor->isCheckable() && !m_editor->isHidden());

    setRaw(m_preset.get(), limiterType, 0);
    QVERIFY(m_editor->isHidden());
    setRaw(m_preset.get(), limiterType, 1);
    QVERIFY(!m_editor->isHidden());
    QVERIFY(!m_editor->isCheckable());
    QVERIFY(part("eqActiveCheckBox")->isHidden());
    setRaw(m_preset.get(), limiter + TreeItemAddress{"active"}, false);
    QVERIFY(rows()->isHidden());
    QVERIFY(!part("inactiveLabel")->isHidden());
    // Checkable again: the check comes from the band's "active".
    setRaw(m_preset.get(), limiterType, 2);
    QVERIFY(m_editor->isCheckable());
    QVERIFY(!m_editor->isChecked());
    setRaw(m_preset.get(), limiter + TreeItemAddress{"eq", "active"}, false);
    // "active" is false by now, so the container is hidden already; isHidden() still tells whether
    // the frequency box was hidden by its own flag.
    QVERIFY(frequencyBox()->isHidden());
}

void TestLimiterBandEditors::untickingTheBandWritesInactive_data()
{
    forms_data();
}

void TestLimiterBandEditors::untickingTheBandWritesInactive()
{
    QFETCH(int, kind);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 2, 1);
    // Unlike setRaw(), this write applies the family's rules, which may rewrite the band flags.
    // The type therefore comes first and "active" after it; the other way round the flag set here
    // could be lost. The tests below keep the same order.
    m_preset->setValue(outputAddress(2) + TreeItemAddress{"limiter-type"}, 2);
    m_preset->setValue(limiter + TreeItemAddress{"active"}, true);
    const TreeItemAddress twinActive = bandAddress(Kind(kind), 2, 0) + TreeItemAddress{"active"};
    // Read after the writes above, so that it holds whatever the rules left in the other band and
    // the later comparison sees only the effect of the click.
    const QVariant twinBefore = m_preset->value(twinActive);
    bind(Kind(kind), limiter);
    // The click position is computed from the laid out box, and isVisible() turns true only when
    // the parents are shown too, so the host has to be on screen first.
    QVERIFY(GuiTest::showActive(m_host.get()));
    QVERIFY(m_editor->isChecked());
    QVERIFY(rows()->isVisible());

    // One click runs the full circle: the box unticks, the preset receives false, and that change
    // in turn hides the rows and shows the label.
    QTest::mouseClick(m_editor, Qt::LeftButton, {}, checkBoxCentre(m_editor));
    QVERIFY(!m_editor->isChecked());
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"active"}), QVariant(false));
    QVERIFY(!rows()->isVisible());
    QVERIFY(part("inactiveLabel")->isVisible());
    // The other band is not touched.
    QCOMPARE(m_preset->value(twinActive), twinBefore);

    // An unticked QGroupBox disables its children but not its own title check box, so the way back
    // stays open to the user.
    QTest::mouseClick(m_editor, Qt::LeftButton, {}, checkBoxCentre(m_editor));
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"active"}), QVariant(true));
    QVERIFY(rows()->isVisible());
    QVERIFY(!part("inactiveLabel")->isVisible());
}

void TestLimiterBandEditors::untickingBandCutoffHidesItsRows_data()
{
    forms_data();
}

void TestLimiterBandEditors::untickingBandCutoffHidesItsRows()
{
    QFETCH(int, kind);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 0, 0);
    m_preset->setValue(outputAddress(0) + TreeItemAddress{"limiter-type"}, 2);
    m_preset->setValue(limiter + TreeItemAddress{"active"}, true);
    // Sets a known start: the box is ticked and its rows show, so that the click below unticks it.
    m_preset->setValue(limiter + TreeItemAddress{"eq", "active"}, true);
    bind(Kind(kind), limiter);
    QVERIFY(GuiTest::showActive(m_host.get()));
    auto *cutoff = part<QCheckBox>("eqActiveCheckBox");
    QVERIFY(cutoff->isVisible() && cutoff->isChecked());
    QVERIFY(frequencyBox()->isVisible());

    // A check box may be stretched wider than its indicator and text, and its widget centre can
    // then miss the part that reacts to the mouse. The style's click rectangle gives a point that
    // does react.
    QStyleOptionButton option;
    option.initFrom(cutoff);
    QTest::mouseClick(cutoff, Qt::LeftButton, {},
                      cutoff->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, cutoff).center());
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"eq", "active"}), QVariant(false));
    for (const char *rowPart : {"eqFrequencyLabel", "eqQualityLabel"})
        QVERIFY(!part(rowPart)->isVisible());
    QVERIFY(!frequencyBox()->isVisible());
    QVERIFY(!part("eqQualityBox", "eqQualityDoubleSpinBox")->isVisible());
}

// Uses the RMS editor only, since it has the time constant and release rate rows that the peak
// form lacks. Type 2 with both flags true makes all rows editable.
void TestLimiterBandEditors::typedValuesReachTheBand()
{
    const TreeItemAddress limiter = bandAddress(Rms, 3, 1);
    m_preset->setValue(outputAddress(3) + TreeItemAddress{"limiter-type"}, 2);
    m_preset->setValue(limiter + TreeItemAddress{"active"}, true);
    m_preset->setValue(limiter + TreeItemAddress{"eq", "active"}, true);
    bind(Rms, limiter);
    QVERIFY(GuiTest::showActive(m_host.get()));

    // The element is relative to the limiter's address, so {"eq", "quality"} is looked up below
    // the band that was bound.
    struct Typed
    {
        const char *box;
        const char *text;
        TreeItemAddress element;
        double stored;
    };
    const Typed typed[] = {
        {"timeconstantDoubleSpinBox", "42", TreeItemAddress{"timeconstant"}, 42},
        {"releaserateDoubleSpinBox", "12.5", TreeItemAddress{"release-rate"}, 12.5},
        {"eqFrequencyDoubleSpinBox", "2500", TreeItemAddress{"eq", "frequency"}, 2500},
        {"eqQualityDoubleSpinBox", "1.4", TreeItemAddress{"eq", "quality"}, 1.4},
    };
    for (const Typed &t : typed) {
        EditorTest::typeInto(part<QAbstractSpinBox>(t.box), QLatin1String(t.text));
        QCOMPARE(m_preset->value(limiter + t.element).toDouble(), t.stored);
    }
    // This box lies inside the threshold component and so is searched from there.
    auto *watts = threshold()->findChild<QAbstractSpinBox *>(QStringLiteral("wattBox"));
    EditorTest::typeInto(watts, QStringLiteral("750"));
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"powerthreshold"}).toDouble(), 750.0);
    // The twin band keeps its own values.
    QVERIFY(m_preset->value(bandAddress(Rms, 3, 0) + TreeItemAddress{"powerthreshold"}).toDouble() != 750.0);
}

void TestLimiterBandEditors::timeConstantHeldInRange()
{
    const TreeItemAddress limiter = bandAddress(Rms, 0, 0);
    m_preset->setValue(outputAddress(0) + TreeItemAddress{"limiter-type"}, 1);
    bind(Rms, limiter);
    QVERIFY(GuiTest::showActive(m_host.get()));
    auto *box = part<QDoubleSpinBox>("timeconstantDoubleSpinBox");
    QCOMPARE(box->minimum(), 1.0);
    // The typed 0 is below the minimum of 1. The box has to settle at 1, and the preset has to
    // receive that 1 and not the 0.
    EditorTest::typeInto(box, QStringLiteral("0"));
    QCOMPARE(box->value(), 1.0);
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"timeconstant"}).toInt(), 1);
}

void TestLimiterBandEditors::thresholdAboveAmplifierPowerIsMarked_data()
{
    forms_data();
}

void TestLimiterBandEditors::thresholdAboveAmplifierPowerIsMarked()
{
    QFETCH(int, kind);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 0, 0);
    // Traced through the test: 800 is under a maximum of 1000 and not marked, over 500 and marked,
    // and the later 400 is under 500 again, which clears the mark without a new maximum. The host
    // is not shown, as only properties are read.
    m_preset->setValue(limiter + TreeItemAddress{"powerthreshold"}, 800.0);
    bind(Kind(kind), limiter);
    auto *watts = threshold()->findChild<QAbstractSpinBox *>(QStringLiteral("wattBox"));
    auto *peakEditor = qobject_cast<PeakLimiterEditor *>(m_editor);
    auto *rmsEditor = qobject_cast<RmsLimiterEditor *>(m_editor);
    // Inside the lambda "watts" is the power passed in; it hides the spin box pointer of the same
    // name outside.
    const auto setMaximum = [&](double watts) {
        if (peakEditor)
            peakEditor->setRecommendedMaximumThreshold(watts);
        else
            rmsEditor->setRecommendedMaximumThreshold(watts);
    };
    setMaximum(1000);
    QVERIFY(!watts->property("isRangeViolated").toBool());
    setMaximum(500);
    QVERIFY(watts->property("isRangeViolated").toBool());
    QCOMPARE(watts->toolTip(), QStringLiteral("value exceeds maximum power"));
    // A later threshold below the power clears the mark.
    m_preset->setValue(limiter + TreeItemAddress{"powerthreshold"}, 400.0);
    QVERIFY(!watts->property("isRangeViolated").toBool());

    // The impedance reaches the threshold's voltage.
    if (peakEditor)
        peakEditor->setImpedance(8);
    else
        rmsEditor->setImpedance(8);
    QCOMPARE(threshold()->impedance(), 8.0);
}

void TestLimiterBandEditors::rebindingReplacesTheConnector_data()
{
    forms_data();
}

void TestLimiterBandEditors::rebindingReplacesTheConnector()
{
    QFETCH(int, kind);
    const TreeItemAddress first = bandAddress(Kind(kind), 0, 0);
    const TreeItemAddress second = bandAddress(Kind(kind), 0, 1);
    m_preset->setValue(first + TreeItemAddress{"powerthreshold"}, 300.0);
    m_preset->setValue(second + TreeItemAddress{"powerthreshold"}, 900.0);
    // Connectors are children of the preset. Counting from a starting number keeps the test
    // independent of connectors the preset might have already.
    const int connectorsBefore = m_preset->findChildren<UiPresetConnector *>().size();
    bind(Kind(kind), first);
    // A QPointer turns null when its object is deleted. No events run before it is tested again,
    // so the old connector must be deleted within the second bind() and not later.
    QPointer<UiPresetConnector> old = connectorOf();
    QVERIFY(old);
    QCOMPARE(threshold()->value(), 300.0);

    bind(Kind(kind), second);
    QVERIFY(!old);
    QVERIFY(connectorOf());
    QCOMPARE(m_preset->findChildren<UiPresetConnector *>().size(), connectorsBefore + 1);
    // The editor now shows the second band's 900. Writing 111 to the first band must not change
    // that, and the edit to 650 must reach the second band while the first keeps its 111; a
    // leftover connector would break one of these.
    QCOMPARE(threshold()->value(), 900.0);
    m_preset->setValue(first + TreeItemAddress{"powerthreshold"}, 111.0);
    QCOMPARE(threshold()->value(), 900.0);
    threshold()->setValue(650.0);
    QCOMPARE(m_preset->value(second + TreeItemAddress{"powerthreshold"}).toDouble(), 650.0);
    QCOMPARE(m_preset->value(first + TreeItemAddress{"powerthreshold"}).toDouble(), 111.0);

    // The editor's end takes its connector along; the preset stays.
    m_host.reset();
    m_editor = nullptr;
    QCOMPARE(m_preset->findChildren<UiPresetConnector *>().size(), connectorsBefore);
}

void TestLimiterBandEditors::missingAddressLeavesTheEditorUnbound_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<TreeItemAddress>("missing");
    // Three ways to lead nowhere: a band index past LF and HF, an output that does not exist, and
    // an address with no parts at all.
    for (Kind kind : {Peak, Rms}) {
        QTest::addRow("%s: third band", kindNames[kind]) << int(kind) << bandAddress(kind, 0, 2);
        QTest::addRow("%s: output 9", kindNames[kind]) << int(kind) << bandAddress(kind, 9, 0);
        QTest::addRow("%s: empty address", kindNames[kind]) << int(kind) << TreeItemAddress();
    }
}

// Binds to a real band first, so that the second bind() has a connector to drop. The 420 stays on
// display, but the link is cut both ways: 100 written to the preset does not reach the editor, and
// 800 set in the editor does not reach the preset.
void TestLimiterBandEditors::missingAddressLeavesTheEditorUnbound()
{
    QFETCH(int, kind);
    QFETCH(TreeItemAddress, missing);
    const TreeItemAddress band = bandAddress(Kind(kind), 0, 0);
    m_preset->setValue(band + TreeItemAddress{"powerthreshold"}, 420.0);
    bind(Kind(kind), band);
    QCOMPARE(threshold()->value(), 420.0);

    bind(Kind(kind), missing);
    QVERIFY(!connectorOf());
    QCOMPARE(threshold()->value(), 420.0);
    m_preset->setValue(band + TreeItemAddress{"powerthreshold"}, 100.0);
    QCOMPARE(threshold()->value(), 420.0);
    // A user change writes nowhere.
    threshold()->setValue(800.0);
    QCOMPARE(m_preset->value(band + TreeItemAddress{"powerthreshold"}).toDouble(), 100.0);
}

void TestLimiterBandEditors::singleLimitersOfTheVt3FirExport_data()
{
    forms_data();
}

void TestLimiterBandEditors::singleLimitersOfTheVt3FirExport()
{
    QFETCH(int, kind);
    // Replaces the preset from init(). This has to come before bind(), since makeEditor() hands
    // the raw pointer to the editor.
    m_preset = defaultPreset(Orv::Vt3FirPresetType);
    // In this preset the limiter sits directly under the output, with no band tag and no band
    // index.
    const TreeItemAddress limiter = outputAddress(0) + TreeItemAddress{kind == Peak ? "peaklimiter" : "rmslimiter"};
    QVERIFY(m_preset->hasItem(limiter));
    m_preset->setValue(limiter + TreeItemAddress{"powerthreshold"}, 250.0);
    bind(Kind(kind), limiter);
    m_host->show();

    // The states below match the rows for missing items in ruleDecisions_data(): without a limiter
    // type the box shows but has no title check box, the cutoff switch is hidden, and without a
    // release rate its row is hidden.
    QVERIFY(connectorOf());
    QVERIFY(!m_editor->isHidden());
    QVERIFY(!m_editor->isCheckable());
    QVERIFY(!rows()->isHidden());
    QVERIFY(part("inactiveLabel")->isHidden());
    QVERIFY(part("eqActiveCheckBox")->isHidden());
    QVERIFY(frequencyBox()->isHidden());
    QCOMPARE(threshold()->value(), 250.0);
    if (kind == Rms) {
        QVERIFY(part("releaserateDoubleSpinBox")->isHidden());
        QVERIFY(part("releaserateLabel")->isHidden());
        QVERIFY(!part("timeconstantDoubleSpinBox")->isHidden());
        // Until here the host was merely shown; typing needs an active window, as keyboard input
        // goes by focus.
        QVERIFY(GuiTest::showActive(m_host.get()));
        EditorTest::typeInto(part<QAbstractSpinBox>("timeconstantDoubleSpinBox"), QStringLiteral("30"));
        QCOMPARE(m_preset->value(limiter + TreeItemAddress{"timeconstant"}).toInt(), 30);
    }
    threshold()->setValue(333.0);
    QCOMPARE(m_preset->value(limiter + TreeItemAddress{"powerthreshold"}).toDouble(), 333.0);
}

void TestLimiterBandEditors::presetDeletedFirst_data()
{
    forms_data();
}

// Reverses the order of cleanup(): the preset ends while the editor lives on.
void TestLimiterBandEditors::presetDeletedFirst()
{
    QFETCH(int, kind);
    const TreeItemAddress limiter = bandAddress(Kind(kind), 0, 0);
    m_preset->setValue(outputAddress(0) + TreeItemAddress{"limiter-type"}, 2);
    bind(Kind(kind), limiter);
    QVERIFY(connectorOf());
    // The connector is a child of the preset and is deleted with it, so the editor must report
    // null here and not a pointer to the deleted object.
    m_preset.reset();
    QVERIFY(!connectorOf());
    // What the editor shows stays; edits and rebinding reach nothing.
    m_editor->setChecked(false);
    threshold()->setValue(123.0);
    // m_editor is still set, so no new editor is built and only the address is set again. With the
    // preset gone there is nothing to look it up in: the editor stays unbound and keeps showing
    // 123.
    bind(Kind(kind), limiter);
    QVERIFY(!connectorOf());
    QCOMPARE(threshold()->value(), 123.0);
}

// The class with Q_OBJECT is declared in a .cpp file, so the moc output is included below, after
// the class definition; without it the meta object would be missing when linking.
SORVANE_GUITEST_MAIN(TestLimiterBandEditors)
#include "tst_limiterbandeditors.moc"
