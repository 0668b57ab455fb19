/*
 * Builds the form for one output's FIR crossover and ties its fields to values in the preset. The
 * constructor creates the widgets first, gives the order boxes and the EQ editor their models,
 * then bind() hands the connector the addresses, converters and state rules, and refresh() loads
 * the values. The rules in the anonymous namespace are closures that read the preset afresh
 * through RuleInputs at each evaluation, so they carry no results from one run to the next.
 * Without a preset the form is built and left at its initial values, with no connector and nothing
 * bound.
 */
#include "crossoverfireditor.h"

#include "amplifiercharacteristic.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "cautiousspinbox.h"
#include "developereqtablemodel.h"
#include "devicepreset.h"
#include "eqeditor.h"
#include "filterordermodel.h"
#include "orvdevicemodels.h"
#include "orvoutputlevels.h"
#include "uipresetconnector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

using State = UiPresetConnector::ElementState;
using Proxy = UiPresetConnector::PresetProxy;

// The "xover-type" value that unlocks the per-output design fields. isCustom() compares with it
// and firBox() uses it as a case label, so it must stay a compile-time constant.
constexpr int customXoverType = 4;

// What the state rules of one output read.
class RuleInputs
{
public:
    // Keeps references to the proxy and the address, so an instance must not outlive the rule call
    // that made it. The closures below build one as a local over their own captured address.
    RuleInputs(const Proxy &proxy, const TreeItemAddress &base, int output)
        : m_proxy(proxy)
        , m_base(base)
        , m_output(output)
    {
    }

    // A missing or non-numeric type reads as 0, which is not custom and falls to the hidden case
    // of firBox().
    int xoverType() const { return m_proxy.value(TreeItemAddress{"device", "xover-type"}).toInt(); }
    bool isCustom() const { return xoverType() == customXoverType; }
    // Reads a flag below this output's crossover-fir item; an absent value counts as false.
    // device() does the same for flags that hold for the whole device.
    bool own(const char *tag) const { return m_proxy.value(m_base + TreeItemAddress{tag}).toBool(); }
    bool isActive() const { return own("active"); }
    bool device(const char *tag) const { return m_proxy.value(TreeItemAddress{"device", tag}).toBool(); }

    // The first crossover lock whose output-map[side] names this output
    // decides; -1 when there is none. Side 1 locks the output's low edge
    // (the crossover below it), side 0 its high edge.
    int lockOnSide(int side) const
    {
        // Lock by lock rather than through a pattern: these rules run at
        // every change of the preset, and a pattern is expanded each time.
        for (int k = 0;; ++k) {
            // Locks are numbered from 0 without gaps: the first index with no valid map entry ends
            // the search. For output 2, with lock 0 mapping this side to 1 and lock 1 mapping it
            // to 2, the result is 1.
            const QVariant map = m_proxy.value(TreeItemAddress{"device", "xover-lock", k, "output-map", side});
            if (!map.isValid())
                return -1;
            if (map.toInt() == m_output)
                return k;
        }
    }
    bool lockFlag(int lock, const char *flag) const
    {
        // Takes the -1 of lockOnSide() as it is: an edge that no lock names reads as unlocked, and
        // no address with a negative index is built.
        return lock >= 0 && m_proxy.value(TreeItemAddress{"device", "xover-lock", lock, flag}).toBool();
    }

private:
    const Proxy &m_proxy;
    const TreeItemAddress &m_base;
    int m_output;
};

// Chooses between two visible states; a rule that may hide its widget has to return Hidden itself.
State enabledIf(bool enabled)
{
    return enabled ? UiPresetConnector::ShownEnabled : UiPresetConnector::ShownDisabled;
}

UiPresetConnector::StateFunction customOnly(const TreeItemAddress &base, int output)
{
    // The address is captured by value, because bind() passes a reference to the editor's member
    // and the closure is kept by the connector, which is a separate object under the preset.
    return [base, output](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        return in.isCustom() ? enabledIf(in.isActive()) : UiPresetConnector::Hidden;
    };
}

// Target SPL and latency: under "Custom", editable per output unless the
// device ties them across all outputs.
UiPresetConnector::StateFunction deviceLock(const TreeItemAddress &base, int output, const char *lockTag)
{
    // The tag is captured as a bare pointer, so callers must pass a string that lives as long as
    // the closure. bind() passes string literals, which last for the whole program.
    return [base, output, lockTag](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        if (!in.isCustom())
            return UiPresetConnector::Hidden;
        // Under the custom type the field stays visible when tied, so its value can still be read.
        // With "active" true and "spl-locked" true, the SPL box is shown but disabled.
        return enabledIf(in.isActive() && !in.device(lockTag));
    };
}

UiPresetConnector::StateFunction firBox(const TreeItemAddress &base, int output)
{
    // The rule for the group box itself. It does not look at "active", since the box's own check
    // mark edits that value: disabling it for an inactive output would leave no way to switch the
    // filter on again.
    return [base, output](const Proxy &proxy) {
        switch (RuleInputs(proxy, base, output).xoverType()) {
        case 1:
        case 2:
            // The FIR types need the FIR: shown, but it cannot be switched off.
            return UiPresetConnector::ShownDisabled;
        case customXoverType:
            return UiPresetConnector::ShownEnabled;
        default:
            return UiPresetConnector::Hidden;
        }
    };
}

UiPresetConnector::StateFunction lowCutOffSwitch(const TreeItemAddress &base, int output)
{
    // Guards the switch for the whole low edge. One locked property is enough to freeze it,
    // because switching the edge off would also take away the property shared with the
    // neighbouring output. It does not depend on "low-pass-only", the value this switch edits; if
    // it did, an edge once switched off could not be brought back.
    return [base, output](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        const int lock = in.lockOnSide(1);
        const bool locked = in.lockFlag(lock, "frequency-locked") || in.lockFlag(lock, "order-locked")
                            || in.lockFlag(lock, "characteristic-locked");
        return enabledIf(in.isActive() && !locked);
    };
}

UiPresetConnector::StateFunction lowSide(const TreeItemAddress &base, int output, const char *lockFlag)
{
    // Each low-edge field is checked against its own lock flag. If the matching lock has
    // "frequency-locked" set but not "order-locked", the frequency box is disabled while the order
    // box stays editable, provided the output is active and has a low edge.
    return [base, output, lockFlag](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        return enabledIf(in.isActive() && !in.own("low-pass-only") && !in.lockFlag(in.lockOnSide(1), lockFlag));
    };
}

UiPresetConnector::StateFunction highSide(const TreeItemAddress &base, int output, const char *lockFlag)
{
    // The counterpart for the high edge, looked up on side 0. "low-pass-only" plays no part, as it
    // removes the low edge and leaves this one in use.
    return [base, output, lockFlag](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        return enabledIf(in.isActive() && !in.lockFlag(in.lockOnSide(0), lockFlag));
    };
}

UiPresetConnector::StateFunction smoothing(const TreeItemAddress &base, int output)
{
    // Visibility hangs on "equalize-measurement" alone, not on the crossover type: the smoothing
    // row can show under a type that hides the check box for that flag.
    return [base, output](const Proxy &proxy) {
        const RuleInputs in(proxy, base, output);
        return in.own("equalize-measurement") ? enabledIf(in.isActive()) : UiPresetConnector::Hidden;
    };
}

// Its own inverse, so the same function serves both directions of a converter pair.
QVariant invertedBool(const QVariant &value)
{
    return QVariant(!value.toBool());
}

// Rows count from 0 and orders from 1: row 3 stands for order 4. rowFromOrder() must stay the
// exact inverse, or a value would shift each time it is written and read back.
QVariant orderFromRow(const QVariant &row)
{
    return QVariant(row.toInt() + 1);
}

// Order 1 gives row 0. An order of 0 gives row -1, which a combo box treats as no selection.
QVariant rowFromOrder(const QVariant &order)
{
    return QVariant(order.toInt() - 1);
}

} // namespace

// A null preset is allowed. The steps depend on each other: the widgets must exist before they
// receive models or bindings, and the bindings must exist before the first refresh.
CrossoverFirEditor::CrossoverFirEditor(DevicePreset *preset, int outputIndex, QWidget *parent)
    : QGroupBox(parent)
    , m_preset(preset)
    , m_baseAddress{"device", "output", outputIndex, "crossover-fir"}
    , m_outputIndex(outputIndex)
{
    if (preset)
        m_connector = new UiPresetConnector(preset);
    buildForm();
    if (!preset)
        return;

    // The order boxes are created empty, so they need their models before refresh() can select a
    // row in them. Each model gets the address of the characteristic on its own side: index 0 for
    // the low edge, 1 for the high edge.
    m_lowCutOffOrderComboBox->setModel(
        new FilterOrderModel(preset, {m_baseAddress + TreeItemAddress{"characteristic", 0}}, this));
    m_highCutOffOrderComboBox->setModel(
        new FilterOrderModel(preset, {m_baseAddress + TreeItemAddress{"characteristic", 1}}, this));

    // The last argument turns copying off, which hides the copy button of the EQ editor.
    m_eqEditor->setup(preset, new DeveloperEqTableModel(this), tr("Target Response EQ"), m_baseAddress, false);
    // Six fractions of the table's width that add up to 1. They take effect because setup() has
    // just switched the header to fixed sections; before that the columns follow their contents.
    m_eqEditor->setColumnWidths({0.09, 0.3, 0.22, 0.15, 0.15, 0.09});

    // bind() gives the boxes addresses relative to this base, such as "taps", whereas the state
    // rules carry the full address and can therefore also read device-wide values.
    m_connector->setBaseAddress(m_baseAddress);
    bind();
    // Shows the preset at once; the crossover page refreshes again whenever
    // it updates this output.
    refresh();
}

// When the preset has gone first, the guarded pointer is already null and the delete does nothing.
// Otherwise the connector goes here, while the child widgets it refers to still exist: they are
// destroyed later, by the base class.
CrossoverFirEditor::~CrossoverFirEditor()
{
    // The connector lives under the preset, which may outlive the editor.
    delete m_connector.data();
}

// Creates widgets and layout without reading the preset, so it works without one. The values set
// here are what the form shows until refresh() replaces them.
void CrossoverFirEditor::buildForm()
{
    setWindowTitle(tr("GroupBox"));
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CrossoverFirEditor"));
    resize(400, 592);
    // The check mark of the group box is the output's "active" value; bind() connects it like any
    // other box.
    setCheckable(true);
    setTitle(tr("FIR Filter"));

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_formLayout = new QFormLayout;
    m_formLayout->setObjectName(QStringLiteral("formLayout_2"));
    m_verticalLayout->addLayout(m_formLayout);

    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // The order of the entries matters: the characteristic boxes are bound without converters, so
    // the row number is what is exchanged with the preset. Inserting an entry in the middle would
    // change the meaning of stored values.
    const auto characteristicBox = [this](const char *name) {
        auto *box = new CautiousComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->addItems({tr("Critical"), tr("Bessel"), tr("Butterworth"), tr("Linkwitz-Riley")});
        return box;
    };
    // Left without entries; the constructor attaches a FilterOrderModel when there is a preset.
    const auto orderBox = [this](const char *name) {
        auto *box = new CautiousComboBox(this);
        box->setObjectName(QLatin1String(name));
        return box;
    };
    const auto frequencyBox = [this](const char *name, double minimum, double maximum) {
        auto *box = new CautiousDoubleSpinBox(this);
        box->setObjectName(QLatin1String(name));
        // Each reported change is written to the preset. With tracking on, typing 2000 would
        // report 20 and 200 on the way; without it the value is reported once, when editing ends
        // or a step is made.
        box->setKeyboardTracking(false);
        box->setDecimals(0);
        box->setRange(minimum, maximum);
        box->setSingleStep(10);
        box->setSuffix(tr(" Hz"));
        return box;
    };
    const auto checkBox = [this](const char *name) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QLatin1String(name));
        box->setMinimumHeight(20);
        return box;
    };

    m_lowPassOnlyLabel = label("lowPassOnlyLabel", tr("Low Cut-Off"));
    // Widens the whole label column, since a form layout gives its labels a common column width.
    m_lowPassOnlyLabel->setMinimumWidth(180);
    m_lowCutOffCheckBox = new QCheckBox(this);
    m_lowCutOffCheckBox->setObjectName(QStringLiteral("lowCutOffCheckBox"));

    m_lowCutOffFrequencyLabel = label("lowCutOffFrequencyLabel", tr("Low Cut-Off Frequency"));
    m_lowCutOffFrequencyDoubleSpinBox = frequencyBox("lowCutOffFrequencyDoubleSpinBox", 20, 20000);
    m_lowCutOffCharacteristicLabel = label("lowCutOffCharacteristicLabel", tr("Low Cut-Off Characteristic"));
    m_lowCutOffCharacteristicComboBox = characteristicBox("lowCutOffCharacteristicComboBox");
    m_lowCutOffOrderLabel = label("lowCutOffOrderLabel", tr("Low Cut-Off Order"));
    m_lowCutOffOrderComboBox = orderBox("lowCutOffOrderComboBox");

    m_highCutOffFrequencyLabel = label("highCutOffFrequencyLabel", tr("High Cut-Off Frequency"));
    m_highCutOffFrequencyDoubleSpinBox = frequencyBox("highCutOffFrequencyDoubleSpinBox", 50, 25000);
    m_highCutOffFrequencyDoubleSpinBox->setValue(5000);
    m_highCutOffCharacteristicLabel = label("highCutOffCharacteristicLabel", tr("High Cut-Off Characteristic"));
    m_highCutOffCharacteristicComboBox = characteristicBox("highCutOffCharacteristicComboBox");
    m_highCutOffOrderLabel = label("highCutOffOrderLabel", tr("High Cut-Off Order"));
    m_highCutOffOrderComboBox = orderBox("highCutOffOrderComboBox");

    // These texts match the amplifier branch of updateTexts(), which sets them again by preset
    // type. Without a preset they stay.
    m_allowLatencyLabel = label("allowLatencyLabel", tr("Target Latency (w/o 2.54 ms system)"));
    m_allowLatencyLabel->setToolTip(tr("Target Latency (excluding 2.54 ms system latency from Analog In)"));
    m_allowLatencyDoubleSpinBox = new CautiousDoubleSpinBox(this);
    m_allowLatencyDoubleSpinBox->setObjectName(QStringLiteral("allowLatencyDoubleSpinBox"));
    m_allowLatencyDoubleSpinBox->setKeyboardTracking(false);
    m_allowLatencyDoubleSpinBox->setDecimals(1);
    // Set after the decimals, because a double spin box rounds its limits and its value to the
    // number of decimals in force.
    m_allowLatencyDoubleSpinBox->setRange(0, 10);
    m_allowLatencyDoubleSpinBox->setSuffix(tr(" ms"));
    m_allowLatencyDoubleSpinBox->setToolTip(tr("+ 2.54 ms system latency"));

    m_equalizeMeasurementLabel = label("equalizeMeasurementLabel", tr("Equalize Measurement"));
    m_equalizeMeasurementCheckBox = checkBox("equalizeMeasurementCheckBox");
    m_equalizeMeasurementCheckBox->setChecked(true);
    m_irWindowingLabel = label("irWindowingLabel", tr("IR Windowing"));
    m_irWindowingCheckBox = checkBox("irWindowingCheckBox");
    m_useOptimizerLabel = label("useOptimizerLabel", tr("Use Optimizer"));
    m_useOptimizerLabel->setToolTip(tr("<html><head/><body><p>The optimizer may in some cases improve results, at "
                                       "the cost of increased computation time.</p></body></html>"));
    m_useOptimizerCheckBox = checkBox("useOptimizerCheckBox");

    m_sourceCurveSmoothingBandwidthLabel =
        label("sourceCurveSmoothingBandwidthLabel", tr("Source Curve Smoothing Bandwidth"));
    m_smoothingBandwidthBox = new CautiousSpinBox(this);
    m_smoothingBandwidthBox->setObjectName(QStringLiteral("smoothingBandwidthBox"));
    m_smoothingBandwidthBox->setKeyboardTracking(false);
    // The number is the denominator of the bandwidth: 5 reads "1 / 5 octave", so a larger value
    // means a narrower band.
    m_smoothingBandwidthBox->setRange(1, 12);
    m_smoothingBandwidthBox->setValue(5);
    m_smoothingBandwidthBox->setPrefix(tr("1 / "));
    m_smoothingBandwidthBox->setSuffix(tr(" octave"));

    m_tapsLabel = label("tapsLabel", tr("Taps"));
    m_tapsBox = new CautiousSpinBox(this);
    m_tapsBox->setObjectName(QStringLiteral("tapsBox"));
    m_tapsBox->setKeyboardTracking(false);
    m_tapsBox->setRange(128, 2048);
    // The step governs the arrows and the wheel, which move through 128, 256 and so on up to 2048.
    // A typed value between two steps, such as 200, is still accepted.
    m_tapsBox->setSingleStep(128);

    m_targetSPLLabel = label("targetSPLLabel", tr("Target SPL (@ 0 dBu analog)"));
    m_targetSPLLabel->setToolTip(tr("Target SPL @ 0 dBu analog in / -22,9 dBFS digital in"));
    m_targetSPLLabel->setWhatsThis(tr("<html><head/><body><p>Target SPL at 0 dBu analog input level, or -22,88 "
                                      "dBFS digital input level.</p></body></html>"));
    m_targetSPLBox = new CautiousDoubleSpinBox(this);
    m_targetSPLBox->setObjectName(QStringLiteral("targetSPLBox"));
    m_targetSPLBox->setKeyboardTracking(false);
    m_targetSPLBox->setDecimals(1);
    m_targetSPLBox->setRange(0, 200);
    m_targetSPLBox->setValue(100);
    m_targetSPLBox->setSuffix(tr(" dB"));

    // The position in this list is the form row. The loop below picks out rows 9 and 10 by number,
    // so a row inserted above them means adjusting those numbers too.
    const QList<QPair<QLabel *, QWidget *>> rows{
        {m_lowPassOnlyLabel, m_lowCutOffCheckBox},
        {m_lowCutOffFrequencyLabel, m_lowCutOffFrequencyDoubleSpinBox},
        {m_lowCutOffCharacteristicLabel, m_lowCutOffCharacteristicComboBox},
        {m_lowCutOffOrderLabel, m_lowCutOffOrderComboBox},
        {m_highCutOffFrequencyLabel, m_highCutOffFrequencyDoubleSpinBox},
        {m_highCutOffCharacteristicLabel, m_highCutOffCharacteristicComboBox},
        {m_highCutOffOrderLabel, m_highCutOffOrderComboBox},
        {m_allowLatencyLabel, m_allowLatencyDoubleSpinBox},
        {m_equalizeMeasurementLabel, m_equalizeMeasurementCheckBox},
        {m_irWindowingLabel, m_irWindowingCheckBox},
        {m_useOptimizerLabel, m_useOptimizerCheckBox},
        {m_sourceCurveSmoothingBandwidthLabel, m_smoothingBandwidthBox},
        {m_tapsLabel, m_tapsBox},
        {m_targetSPLLabel, m_targetSPLBox},
    };
    // A buddy receives the focus when its label's shortcut is used.
    for (int row = 0; row < rows.size(); ++row) {
        m_formLayout->setWidget(row, QFormLayout::LabelRole, rows.at(row).first);
        m_formLayout->setWidget(row, QFormLayout::FieldRole, rows.at(row).second);
        // The IR windowing and optimizer labels are no buddies.
        if (row != 9 && row != 10)
            rows.at(row).first->setBuddy(rows.at(row).second);
    }

    m_eqEditor = new EqEditor(this);
    m_eqEditor->setObjectName(QStringLiteral("eqEditor"));
    m_eqEditor->setMinimumHeight(200);
    m_eqEditor->setMaximumHeight(350);
    m_verticalLayout->addWidget(m_eqEditor);

    // The order of keyboard focus, separate from the form rows. A new field needs an entry here to
    // get a defined place in the chain.
    const QList<QWidget *> tabOrder{m_lowCutOffCheckBox,
                                    m_lowCutOffFrequencyDoubleSpinBox,
                                    m_lowCutOffCharacteristicComboBox,
                                    m_lowCutOffOrderComboBox,
                                    m_highCutOffFrequencyDoubleSpinBox,
                                    m_highCutOffCharacteristicComboBox,
                                    m_highCutOffOrderComboBox,
                                    m_allowLatencyDoubleSpinBox,
                                    m_equalizeMeasurementCheckBox,
                                    m_smoothingBandwidthBox,
                                    m_tapsBox,
                                    m_targetSPLBox};
    // setTabOrder() links two widgets at a time, so the pairs must run from front to back: first
    // to second, then second to third.
    for (int i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder.at(i - 1), tabOrder.at(i));
}

// Connects every field with its address and rule. Mind the two index conventions: in "frequency",
// "characteristic" and "order" index 0 is the low edge and 1 the high edge, while in a lock's
// output-map side 1 is the low edge and side 0 the high one. The low frequency box thus uses
// {"frequency", 0} together with lowSide(), which looks up side 1.
void CrossoverFirEditor::bind()
{
    const TreeItemAddress &base = m_baseAddress;
    const int n = m_outputIndex;
    // Not null here, as the constructor returns before this call when there is no preset.
    UiPresetConnector *c = m_connector;

    c->connectBoxWithState(this, TreeItemAddress{"active"}, firBox(base, n));

    c->connectBoxWithState(m_lowCutOffCheckBox, TreeItemAddress{"low-pass-only"}, lowCutOffSwitch(base, n));
    // Checked means the output has its low cut-off edge.
    c->setConverters(m_lowCutOffCheckBox, invertedBool, invertedBool);

    c->connectBoxWithState(m_lowCutOffFrequencyDoubleSpinBox, TreeItemAddress{"frequency", 0},
                           lowSide(base, n, "frequency-locked"));
    c->watchBoxRange(m_lowCutOffFrequencyDoubleSpinBox);
    c->connectBoxWithState(m_highCutOffFrequencyDoubleSpinBox, TreeItemAddress{"frequency", 1},
                           highSide(base, n, "frequency-locked"));
    c->watchBoxRange(m_highCutOffFrequencyDoubleSpinBox);

    c->connectBoxWithState(m_allowLatencyDoubleSpinBox, TreeItemAddress{"target-delay"},
                           deviceLock(base, n, "delay-locked"));
    c->watchBoxRange(m_allowLatencyDoubleSpinBox);
    c->connectBoxWithState(m_targetSPLBox, TreeItemAddress{"target-spl"}, deviceLock(base, n, "spl-locked"));
    c->watchBoxRange(m_targetSPLBox);
    // The labels of SPL and latency hide under the same condition as their boxes, so a row appears
    // or vanishes as a whole. They follow "active" but not the device lock: a tied field is
    // disabled beside an enabled label.
    c->setStateFunction(m_targetSPLLabel, customOnly(base, n));
    c->setStateFunction(m_allowLatencyLabel, customOnly(base, n));

    c->connectBoxWithState(m_equalizeMeasurementCheckBox, TreeItemAddress{"equalize-measurement"},
                           customOnly(base, n));
    c->connectBoxWithState(m_irWindowingCheckBox, TreeItemAddress{"ir-windowing"}, customOnly(base, n));
    // Bound without a state rule, as is the taps box below: the crossover type does not hide
    // either of them.
    c->connectBox(m_useOptimizerCheckBox, TreeItemAddress{"use-optimizer"});
    c->setStateFunction(m_equalizeMeasurementLabel, customOnly(base, n));
    c->setStateFunction(m_irWindowingLabel, customOnly(base, n));

    c->connectBoxWithState(m_smoothingBandwidthBox, TreeItemAddress{"smoothing-oct-fraction"}, smoothing(base, n));
    c->watchBoxRange(m_smoothingBandwidthBox);
    // Uses the same rule as the box, so label and field are shown or hidden together.
    c->setStateFunction(m_sourceCurveSmoothingBandwidthLabel, smoothing(base, n));
    c->connectBox(m_tapsBox, TreeItemAddress{"taps"});

    c->connectBoxWithState(m_lowCutOffCharacteristicComboBox, TreeItemAddress{"characteristic", 0},
                           lowSide(base, n, "characteristic-locked"));
    c->connectBoxWithState(m_highCutOffCharacteristicComboBox, TreeItemAddress{"characteristic", 1},
                           highSide(base, n, "characteristic-locked"));
    c->connectBoxWithState(m_lowCutOffOrderComboBox, TreeItemAddress{"order", 0},
                           lowSide(base, n, "order-locked"));
    // The first converter goes from the box to the preset, the second from the preset to the box.
    // Swapping them would turn row 3 into order 2 instead of 4.
    c->setConverters(m_lowCutOffOrderComboBox, orderFromRow, rowFromOrder);
    c->connectBoxWithState(m_highCutOffOrderComboBox, TreeItemAddress{"order", 1},
                           highSide(base, n, "order-locked"));
    c->setConverters(m_highCutOffOrderComboBox, orderFromRow, rowFromOrder);
}

// Can be called at any time. Once the preset is gone the texts and the values stay as they are.
void CrossoverFirEditor::refresh()
{
    updateTexts();
    if (m_connector)
        m_connector->updateAllBoxes();
}

// Touches texts and no values, so it can also be called on its own when the preset type or the
// amplifier changes.
void CrossoverFirEditor::updateTexts()
{
    if (!m_preset)
        return;
    // The fixed latency figure is given for the amplifier preset type; other types get a wording
    // without a number.
    if (m_preset->presetTypeId() == Orv::AmplifierPresetType) {
        m_allowLatencyLabel->setText(tr("Target Latency (w/o 2.54 ms system)"));
        m_allowLatencyLabel->setToolTip(tr("Target Latency (excluding 2.54 ms system latency from Analog In)"));
        m_allowLatencyDoubleSpinBox->setToolTip(tr("+ 2.54 ms system latency"));
    } else {
        m_allowLatencyLabel->setText(tr("Target Latency"));
        m_allowLatencyLabel->setToolTip(tr("Target Latency (not including system latency)"));
        m_allowLatencyDoubleSpinBox->setToolTip(tr("+ system latency"));
    }
    // Without amplifier data the digital level is unknown: the tip names
    // the analog reference only.
    if (const AmplifierCharacteristic *amplifier = Orv::amplifierCharacteristic(m_preset)) {
        // + 0.0 keeps a level of 0 from reading "-0.0".
        const double digitalLevel = -amplifier->digitalReferenceLevel() + 0.0;
        // The reference level is shown with its sign reversed and one decimal: 22.88 becomes
        // "-22.9". QString::number() writes a decimal point whatever the user's locale.
        m_targetSPLLabel->setToolTip(tr("Target SPL @ 0 dBu analog in / %1 dBFS digital in")
                                         .arg(QString::number(digitalLevel, 'f', 1)));
    } else {
        m_targetSPLLabel->setToolTip(tr("Target SPL @ 0 dBu analog in"));
    }
}
