/*
 * Edits the crossover of a device: its type, the target level and latency, the locks that join
 * outputs, and per output the FIR and IIR filters, with a plot of the target responses on each
 * input's tab. Most boxes are bound to the working preset by a connector, which also asks the
 * state functions at the top whether a widget is hidden, disabled or enabled. Other preset changes
 * arrive in onPresetValueChanged(), which refreshes just the parts they concern. Target curves are
 * costly and are therefore collected, computed once in the first plot and copied to the others.
 * The lock controls move between tabs with the chosen input.
 */
#include "crossoverconfigurationwidget.h"

#include "accordeonwidget.h"
#include "amplifiercharacteristic.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "curveplotcurve.h"
#include "commonconstants.h"
#include "crossovercontrol.h"
#include "crossoverfireditor.h"
#include "devicepreset.h"
#include "dynamicfiltertablemodel.h"
#include "eqeditor.h"
#include "orvcrossovertargets.h"
#include "orvdevicemodels.h"
#include "orvinputtypes.h"
#include "orvoutputlevels.h"
#include "orvpresetcopy.h"
#include "panetabwidget.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetmanager.h"
#include "presetvalueor.h"
#include "targetfrplot.h"
#include "targetresponsecache.h"
#include "uipresetconnector.h"
#include "wrappedformlabel.h"
#include "xovertypelistmodel.h"
#include "zevexception.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

using State = UiPresetConnector::ElementState;
using Proxy = UiPresetConnector::PresetProxy;

// These numbers are compared with the "xover-type" stored in presets, so existing ones must keep
// their meaning.
enum XoverType { Off = 0, FirWithoutCompensation = 1, FirWithCompensation = 2, Iir = 3, Custom = 4 };

const QString crossoverFirTag = QStringLiteral("crossover-fir");

// A missing or unreadable value converts to 0, so a preset without the item is treated as Off.
int xoverTypeOf(const Proxy &preset)
{
    return preset.value(TreeItemAddress{"device", "xover-type"}).toInt();
}

bool isOffOrIir(int type)
{
    return type == Off || type == Iir;
}

State enabledIf(bool enabled)
{
    return enabled ? UiPresetConnector::ShownEnabled : UiPresetConnector::ShownDisabled;
}

// Only the Custom type lets the user choose whether the outputs share a value; for the other types
// the lock buttons are hidden.
State lockButtonState(const Proxy &preset)
{
    return xoverTypeOf(preset) == Custom ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

// Of the named types, FirWithCompensation and Custom remain after the test. There the box is
// shown, but it can be edited only while the levels are locked together, because it edits a single
// output's value.
State targetSplState(const Proxy &preset)
{
    const int type = xoverTypeOf(preset);
    if (type == Off || type == FirWithoutCompensation || type == Iir)
        return UiPresetConnector::Hidden;
    return enabledIf(preset.value(TreeItemAddress{"device", "spl-locked"}).toBool());
}

// Differs from the level in one type: FirWithoutCompensation has a latency but no target level, so
// this box is shown where the other is hidden.
State targetLatencyState(const Proxy &preset)
{
    if (isOffOrIir(xoverTypeOf(preset)))
        return UiPresetConnector::Hidden;
    return enabledIf(preset.value(TreeItemAddress{"device", "delay-locked"}).toBool());
}

// Has to name the same types as targetSplState(), or the label and its box would not appear
// together.
State splLabelState(const Proxy &preset)
{
    const int type = xoverTypeOf(preset);
    return type == FirWithCompensation || type == Custom ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
}

State shownUnlessOffOrIir(const Proxy &preset)
{
    return isOffOrIir(xoverTypeOf(preset)) ? UiPresetConnector::Hidden : UiPresetConnector::ShownEnabled;
}

// For a group box, ShownDisabled means shown and not checkable.
UiPresetConnector::StateFunction controlState(int lock)
{
    // The lock number is copied into the function, which the connector calls later. A valid
    // "frequency-locked" value serves as the sign that the preset has this lock at all; controls
    // for locks beyond those stay hidden.
    return [lock](const Proxy &preset) {
        const bool hasLock = preset.value(TreeItemAddress{"device", "xover-lock", lock, "frequency-locked"}).isValid();
        return !isOffOrIir(xoverTypeOf(preset)) && hasLock ? UiPresetConnector::ShownDisabled
                                                           : UiPresetConnector::Hidden;
    };
}

// Three things must hold: the output is marked special, the type uses IIR filters (Iir or Custom),
// and the preset really has the box's own item. If one fails, the box is hidden and not merely
// disabled.
UiPresetConnector::StateFunction userControllableState(int output)
{
    return [output](const Proxy &preset) {
        const int type = xoverTypeOf(preset);
        const bool special = preset.value(TreeItemAddress{"device", "output", output, "is-special"}).toBool();
        return special && (type == Iir || type == Custom) && preset.isValidAddress(preset.address())
                   ? UiPresetConnector::ShownEnabled
                   : UiPresetConnector::Hidden;
    };
}

State iirGroupState(const Proxy &preset)
{
    const int type = xoverTypeOf(preset);
    return type == Iir || type == Custom ? UiPresetConnector::ShownDisabled : UiPresetConnector::Hidden;
}

// Depends only on whether the preset has the item, not on the crossover type, so the phase can be
// inverted with the crossover off.
UiPresetConnector::StateFunction phaseState(int output)
{
    return [output](const Proxy &preset) {
        return preset.value(TreeItemAddress{"device", "output", output, "phase-inversion"}).isValid()
                   ? UiPresetConnector::ShownEnabled
                   : UiPresetConnector::Hidden;
    };
}

// The target plot's height. Its scale labels and axis titles are Qwt's own
// point sizes, which grow with the screen's resolution and not with the
// application font: 220 pixels suit 96 dpi, and the height follows the dpi so
// that the canvas keeps its share beside the grown scales.
int targetPlotHeight(const QWidget *plot)
{
    // At 96 dpi this gives 220 pixels, at 120 dpi 275 and at 144 dpi 330. The division uses 96.0,
    // so that fractions survive until the rounding.
    return qRound(220 * plot->logicalDpiY() / 96.0);
}

// Checked: the device ties the value across all outputs, and the box edits it.
QPushButton *makeLockButton(CautiousDoubleSpinBox *box, const QString &objectName)
{
    // The button has no parent yet. It joins a layout in createGeneralWidget(), and a page that
    // was never filled deletes it in its destructor.
    auto *button = new QPushButton;
    button->setObjectName(objectName);
    QIcon icon;
    icon.addFile(QStringLiteral("://resources/mono/unlock32.png"), QSize(), QIcon::Normal, QIcon::Off);
    icon.addFile(QStringLiteral("://resources/mono/lock32.png"), QSize(), QIcon::Normal, QIcon::On);
    button->setIcon(icon);
    button->setFixedWidth(24);
    button->setCheckable(true);
    // Checked before the connection below is made, which is consistent, since a new box is enabled
    // anyway.
    button->setChecked(true);
    box->setMaximumWidth(100);
    // The signal toggled also comes when the connector sets the button, so the box follows a
    // loaded preset as well as a click.
    QObject::connect(button, &QPushButton::toggled, box, &QWidget::setEnabled);
    return button;
}

} // namespace

// Creates the controls before the page is filled, because the connections and the lock buttons
// need them. The tab widget and the control holder get the page as parent at once; the others wait
// for createGeneralWidget().
CrossoverConfigurationWidget::CrossoverConfigurationWidget(PresetManager *presetManager, QWidget *parent)
    : AbstractConfigurationWidget(presetManager, true, true, parent)
    , m_connector(new UiPresetConnector(workingPreset()))
    , m_typeModel(new XoverTypeListModel(this))
    , m_typeBox(new CautiousComboBox)
    , m_inputTabWidget(new PaneTabWidget(this))
    , m_controlHolder(new QWidget(this))
    , m_warningLabel(new QLabel)
    , m_latencyLabel(new WrappedFormLabel)
    , m_splLabel(new WrappedFormLabel)
    , m_targetSplBox(new CautiousDoubleSpinBox)
    , m_targetLatencyBox(new CautiousDoubleSpinBox)
{
    setObjectName(QStringLiteral("CrossoverConfigurationWidget"));
    // Short addresses such as "spl-locked" are given to the connector relative to the device, so
    // the base comes before the first connection.
    m_connector->setBaseAddress(deviceAddress());

    m_typeBox->setObjectName(QStringLiteral("crossoverTypeBox"));
    m_typeBox->setModel(m_typeModel);
    m_inputTabWidget->setObjectName(QStringLiteral("inputTabWidget"));
    m_controlHolder->setObjectName(QStringLiteral("controlHolder"));
    // The holder parks the lock controls that do not belong to the current tab. As it is hidden,
    // they cannot appear on the page, whatever their own state is.
    m_controlHolder->hide();
    m_warningLabel->setObjectName(QStringLiteral("warningLabel"));
    m_latencyLabel->setObjectName(QStringLiteral("latencyLabel"));
    m_splLabel->setObjectName(QStringLiteral("splLabel"));

    m_targetSplBox->setObjectName(QStringLiteral("targetSplBox"));
    m_targetSplBox->setSuffix(tr(" dB"));
    m_targetSplBox->setDecimals(1);
    m_targetSplBox->setRange(0, 200);
    m_targetSplBox->setValue(100);
    // Without keyboard tracking the value is passed on when the entry is finished, so half-typed
    // numbers do not reach the preset.
    m_targetSplBox->setKeyboardTracking(false);
    m_targetLatencyBox->setObjectName(QStringLiteral("targetLatencyBox"));
    m_targetLatencyBox->setSuffix(tr(" ms"));
    m_targetLatencyBox->setDecimals(1);
    m_targetLatencyBox->setValue(5);
    m_targetLatencyBox->setKeyboardTracking(false);
    m_splLockButton = makeLockButton(m_targetSplBox, QStringLiteral("splLockButton"));
    m_latencyLockButton = makeLockButton(m_targetLatencyBox, QStringLiteral("latencyLockButton"));

    // Connected long before the plots and tabs exist. onPresetValueChanged() ignores the signal
    // until m_initialized is set.
    connect(workingPreset(), &DevicePreset::valueChanged, this, &CrossoverConfigurationWidget::onPresetValueChanged);
    connect(m_inputTabWidget, &QTabWidget::currentChanged, this, &CrossoverConfigurationWidget::currentInputChanged);
    connect(m_inputTabWidget, &QTabWidget::currentChanged, this, &CrossoverConfigurationWidget::onInputTabChanged);

    m_warningLabel->setPixmap(QPixmap(QStringLiteral("://resources/warning_16x14.png")));
    m_warningLabel->setToolTip(tr("For speaker compensation to work,\nplease choose a measurement for each output."));
}

CrossoverConfigurationWidget::~CrossoverConfigurationWidget()
{
    // The connector goes first, while the widgets it serves still exist.
    delete m_connector;
    // The controls join the page when it is first filled; a page that was
    // never shown still owns them.
    const QList<QWidget *> controls{m_typeBox,      m_warningLabel,  m_latencyLabel,     m_splLabel,
                                    m_targetSplBox, m_splLockButton, m_targetLatencyBox, m_latencyLockButton};
    for (QWidget *control : controls) {
        if (!control->parent())
            delete control;
    }
}

UiPresetConnector *CrossoverConfigurationWidget::connector() const
{
    return m_connector;
}

QString CrossoverConfigurationWidget::title() const
{
    return tr("Crossover");
}

// Gives -1 while there is no tab, that is, when the preset has no inputs.
int CrossoverConfigurationWidget::currentInput() const
{
    return m_inputTabWidget->currentIndex();
}

// Builds the list once, on the first call. An index of -1 stands for every index: "frequency" with
// -1 covers each frequency of the crossover FIR of each output. The locks' "output-map" is not
// among the patterns, so a copy does not carry over which outputs a lock joins.
const QList<TreeItemAddress> &CrossoverConfigurationWidget::copyValuePatterns()
{
    static const QList<TreeItemAddress> patterns = [] {
        const TreeItemAddress fir{"device", "output", -1, "crossover-fir"};
        QList<TreeItemAddress> list{TreeItemAddress{"device", "xover-type"}};
        for (const char *tag : {"active", "low-pass-only"})
            list << fir + TreeItemAddress{tag};
        // These three have several entries per FIR and need an index of their own, unlike the tags
        // in the loops before and after.
        for (const char *tag : {"characteristic", "order", "frequency"})
            list << fir + TreeItemAddress{tag, -1};
        for (const char *tag : {"target-delay", "taps", "smoothing-oct-fraction", "equalize-measurement",
                                "target-spl", "ir-windowing", "use-optimizer"})
            list << fir + TreeItemAddress{tag};
        list << TreeItemAddress{"device", "output", -1, "phase-inversion"} << TreeItemAddress{"device", "delay-locked"}
             << TreeItemAddress{"device", "spl-locked"};
        for (const char *tag : {"frequency-locked", "order-locked", "characteristic-locked"})
            list << TreeItemAddress{"device", "xover-lock", -1, tag};
        return list;
    }();
    return patterns;
}

// IIR filters are copied as whole items, so their values need no patterns above.
const QList<TreeItemAddress> &CrossoverConfigurationWidget::copyItemPatterns()
{
    static const QList<TreeItemAddress> patterns{TreeItemAddress{"device", "output", -1, "filter", -1}};
    return patterns;
}

// Tells whether a changed value can alter the shape of a target curve. The overlap tags count
// wherever they stand; the others only below "crossover-fir", so that a band of an output's own
// channel EQ does not trigger a calculation. "active" is left out on purpose, since it only shows
// or hides a curve.
bool CrossoverConfigurationWidget::concernsTargetCurve(const TreeItemAddress &address)
{
    if (address.isEmpty())
        return false;
    const QString tag = address.lastTag();
    if (tag == QLatin1String("overlap-active") || tag == QLatin1String("overlap-ratio"))
        return true;
    if (!address.containsTag(crossoverFirTag))
        return false;
    // The last test takes any value of an EQ that lies below the crossover FIR, whatever its last
    // tag is.
    return tag == QLatin1String("low-pass-only") || tag == QLatin1String("characteristic")
           || tag == QLatin1String("order") || tag == QLatin1String("frequency")
           || address.containsTag(QStringLiteral("eq"));
}

// Builds the controls that belong to the device as a whole. Pages, plots and lock controls are
// created here for the largest possible device; rebuildInputTabs() and placeControls() later
// decide which of them are used.
QWidget *CrossoverConfigurationWidget::createGeneralWidget()
{
    auto *box = new QGroupBox(tr("Crossover Control"));
    box->setObjectName(QStringLiteral("crossoverControlBox"));
    auto *layout = new QVBoxLayout(box);

    auto *typeRow = new QHBoxLayout;
    m_typeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    typeRow->addWidget(m_typeBox);
    typeRow->addWidget(m_warningLabel);
    layout->addLayout(typeRow);

    // The SPL label is long with the digital level: wrapped (both labels
    // wrap), it leaves the box room for its value at the page's width.
    auto *form = new QFormLayout;
    auto *splRow = new QHBoxLayout;
    splRow->addWidget(m_targetSplBox);
    splRow->addWidget(m_splLockButton);
    splRow->addStretch();
    form->addRow(m_splLabel, splRow);
    auto *latencyRow = new QHBoxLayout;
    latencyRow->addWidget(m_targetLatencyBox);
    latencyRow->addWidget(m_latencyLockButton);
    latencyRow->addStretch();
    form->addRow(m_latencyLabel, latencyRow);
    layout->addLayout(form);
    layout->addWidget(m_inputTabWidget);

    // Output 0's target values stand for all outputs while the locks tie them.
    m_connector->connectBoxWithState(m_splLockButton, {"spl-locked"}, lockButtonState);
    m_connector->connectBoxWithState(m_latencyLockButton, {"delay-locked"}, lockButtonState);
    m_connector->connectBoxWithState(m_targetSplBox, {"output", 0, "crossover-fir", "target-spl"}, targetSplState);
    m_connector->connectBoxWithState(m_targetLatencyBox, {"output", 0, "crossover-fir", "target-delay"},
                                     targetLatencyState);
    m_connector->watchBoxRange(m_targetLatencyBox);
    m_connector->connectBox(m_typeBox, {"xover-type"});

    for (int input = 0; input < maxInputs; ++input) {
        auto *page = new QWidget(this);
        page->setObjectName(QStringLiteral("inputPage%1").arg(input));
        // Until it becomes a tab the page is a plain child of this widget and would otherwise be
        // drawn on top of it.
        page->hide();
        auto *pageLayout = new QVBoxLayout(page);
        auto *controls = new QVBoxLayout;
        // This inner layout stays empty here. placeControls() fills it while the input's tab is
        // the current one, which keeps the lock controls above the plot.
        pageLayout->addLayout(controls);
        auto *plot = new TargetFrPlot;
        plot->setObjectName(QStringLiteral("targetPlot"));
        plot->setFixedHeight(targetPlotHeight(plot));
        auto *accordion = new AccordeonWidget;
        accordion->setObjectName(QStringLiteral("targetAccordion"));
        accordion->addItem(plot, tr("Target Responses"), 1);
        pageLayout->addWidget(accordion);
        m_inputPages.append(page);
        m_controlLayouts.append(controls);
        m_accordions.append(accordion);
        m_targetPlots.append(plot);
    }
    for (int lock = 0; lock < maxLocks; ++lock) {
        // All controls start in the hidden holder and move to a tab when the tabs are first built.
        auto *control = new CrossoverControl(workingPreset(), lock, m_controlHolder);
        control->setObjectName(QStringLiteral("crossoverControl%1").arg(lock));
        // The control binds its own values; the connector only decides whether it shows.
        m_connector->setStateFunction(control, controlState(lock));
        m_controls.append(control);
    }
    m_connector->setStateFunction(m_inputTabWidget, shownUnlessOffOrIir);
    m_connector->setStateFunction(m_latencyLabel, shownUnlessOffOrIir);
    m_connector->setStateFunction(m_splLabel, splLabelState);
    return box;
}

// Appends the editors to lists that are indexed by output, so the calls must come in ascending
// order from output 0, once each.
void CrossoverConfigurationWidget::buildOutputWidget(QWidget *container, int output)
{
    auto *layout = new QVBoxLayout(container);

    auto *fir = new CrossoverFirEditor(workingPreset(), output);
    layout->addWidget(fir);
    m_firEditors.append(fir);

    auto *userControllable = new QCheckBox(tr("User Controllable Crossover"));
    userControllable->setObjectName(QStringLiteral("userControllableBox"));
    userControllable->setToolTip(tr("If checked, IIR filters for this output\nmay later be modified by the user"));
    layout->addWidget(userControllable);
    m_connector->connectBoxWithState(userControllable, {"output", output, "iirs-configurable"},
                                     userControllableState(output));

    auto *iirGroup = new QGroupBox(tr("IIR Filter"));
    iirGroup->setObjectName(QStringLiteral("iirFilterBox"));
    auto *iirLayout = new QVBoxLayout(iirGroup);
    iirLayout->setContentsMargins(0, 0, 0, 0);
    auto *iir = new EqEditor;
    iir->setObjectName(QStringLiteral("iirEditor"));
    // The model's parent is the page and not the editor, so it lives as long as the page.
    iir->setup(workingPreset(), new DynamicFilterTableModel(this), tr("IIR Filter"), outputAddress(output), false);
    iirLayout->addWidget(iir);
    layout->addWidget(iirGroup);
    m_connector->setStateFunction(iirGroup, iirGroupState);
    m_iirEditors.append(iir);

    auto *phase = new QPushButton(tr("Invert Phase"));
    phase->setObjectName(QStringLiteral("invertPhaseButton"));
    phase->setCheckable(true);
    layout->addWidget(phase);
    m_connector->connectBoxWithState(phase, {"output", output, "phase-inversion"}, phaseState(output));
    // With most widgets hidden (crossover off) the rest stays at the top.
    layout->addStretch();
}

// Needs buildOutputWidget() to have run for this output. Only the FIR editor is refreshed by hand;
// the check box and the phase button get their values through the connector.
void CrossoverConfigurationWidget::updateOutputWidget(int output)
{
    m_firEditors.at(output)->refresh();
}

// The choice of types depends on the device: all of them can be selected only if the description
// allows "filter" items below an output. Without a description the choice stays restricted.
void CrossoverConfigurationWidget::afterOutputWidgetsInitialized()
{
    const PresetDescription *description = workingPreset()->description();
    m_typeModel->setAllTypesSelectable(
        description && description->maxChildren(QStringLiteral("output"), QStringLiteral("filter")) > 0);
    // From here on onPresetValueChanged() acts, since the plots and tabs it touches now exist.
    m_initialized = true;
}

// Brings the whole page in line with the preset. It repeats the step above first, because another
// preset may allow other crossover types.
void CrossoverConfigurationWidget::updateGeneralWidgets()
{
    afterOutputWidgetsInitialized();
    updateWarning();
    adjustOutputTabHeight();
    updateCurveVisibility();
    // The controls are updated before the tabs are rebuilt, because placing them on a tab asks
    // each one for the input type of its lower output.
    for (CrossoverControl *control : qAsConst(m_controls))
        control->updateOutputs();
    rebuildInputTabs();
    updateTargetCurves();
    updateLabels();
    // Comes after the controls have been placed: placing keeps each control hidden or shown as it
    // was, and this call then applies the state that fits the preset.
    m_connector->updateAllBoxes();
    // The boxes' states may have hidden or shown much of the current tab.
    adjustOutputTabHeight();
}

void CrossoverConfigurationWidget::unblock()
{
    resetFirAlgorithmIds(workingPreset());
}

void CrossoverConfigurationWidget::afterTitlesUpdated()
{
    for (CrossoverControl *control : qAsConst(m_controls))
        control->updateTitle();
}

Orv::ConfigurationBlockReason CrossoverConfigurationWidget::blockReason() const
{
    return firAlgorithmBlockReason(workingPreset());
}

QString CrossoverConfigurationWidget::copyButtonText() const
{
    return tr("Copy Crossover to ...");
}

void CrossoverConfigurationWidget::copySettingsTo(DevicePreset *target)
{
    Orv::copyValues(workingPreset(), target, copyValuePatterns());
    Orv::copyItems(workingPreset(), target, copyItemPatterns());
}

// Gives 0 without a device item. The cap at maxOutputs keeps the result usable as a limit for the
// lists of widgets and curves.
int CrossoverConfigurationWidget::presentOutputs() const
{
    return workingPreset()->deviceItem() ? qMin(workingPreset()->outputCount(), maxOutputs) : 0;
}

// Sorts a change by the last tag of its address. The tests do not exclude each other, so a new
// branch can be added without regard to the ones before it.
void CrossoverConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    if (!m_initialized || address.isEmpty())
        return;
    const QString tag = address.lastTag();
    // Only queued, because an edit may change several values in a row and each would otherwise
    // start a calculation of its own.
    if (concernsTargetCurve(address))
        queueTargetCurves(outputsOfTargetChange(address));
    // The tag "active" alone is too general, so the address must also pass through the crossover
    // FIR.
    if (tag == QLatin1String("active") && address.containsTag(crossoverFirTag))
        updateCurveVisibility();
    if (tag == QLatin1String("algorithm-id"))
        refreshIfUnblocked();
    if (tag == QLatin1String("measurement-id"))
        updateWarning();
    // A new input type changes the tab's name, the lock controls that belong on it and the outputs
    // whose curves it shows.
    if (tag == QLatin1String("inputtype")) {
        rebuildInputTabs();
        updateCurveVisibility();
    }
    // The type decides which widgets of an output are visible, hence the new height, and whether a
    // missing measurement matters.
    if (tag == QLatin1String("xover-type")) {
        updateWarning();
        adjustOutputTabHeight();
    }
}

// Collects outputs without duplicates and posts one update for all of them. If 0 and 1 are queued
// and then 0 again, the list stays 0, 1 and a single call follows.
void CrossoverConfigurationWidget::queueTargetCurves(const QList<int> &outputs)
{
    for (int output : outputs) {
        if (!m_pendingTargetOutputs.contains(output))
            m_pendingTargetOutputs << output;
    }
    if (m_targetUpdateQueued)
        return;
    m_targetUpdateQueued = true;
    // The queued call runs once control is back in the event loop, after the present series of
    // changes. Qt drops it if the page is destroyed before that.
    QMetaObject::invokeMethod(this, &CrossoverConfigurationWidget::updatePendingTargetCurves, Qt::QueuedConnection);
}

void CrossoverConfigurationWidget::updatePendingTargetCurves()
{
    // Reset before the work starts, so that a change arriving during the calculation posts an
    // update of its own and is not lost.
    m_targetUpdateQueued = false;
    // Takes the list and leaves an empty one behind, ready for new requests.
    const QList<int> outputs = std::exchange(m_pendingTargetOutputs, {});
    // Outputs removed meanwhile are not asked for.
    QList<int> present;
    for (int output : outputs) {
        if (output < presentOutputs())
            present << output;
    }
    updateTargetCurves(present);
}

// Covers all outputs, so whatever was waiting is dropped. A call that is already posted still
// arrives, finds an empty list and changes no curve.
void CrossoverConfigurationWidget::updateTargetCurves()
{
    m_pendingTargetOutputs.clear();
    QList<int> outputs;
    for (int output = 0; output < presentOutputs(); ++output)
        outputs << output;
    updateTargetCurves(outputs);
}

// Finds the outputs whose target may differ after a change at this address. The answer may name
// too many, since updateTargetCurves() skips curves that come out the same.
QList<int> CrossoverConfigurationWidget::outputsOfTargetChange(const TreeItemAddress &address) const
{
    const DevicePreset *preset = workingPreset();
    const int n = presentOutputs();
    const int outputPosition = address.indexOfTag(QStringLiteral("output"));
    const int lockPosition = address.indexOfTag(QStringLiteral("xover-lock"));
    QList<int> outputs;
    // Drops duplicates and numbers outside the preset's outputs, including the -1 that stands for
    // a missing map entry below.
    const auto add = [&outputs, n](int output) {
        if (output >= 0 && output < n && !outputs.contains(output))
            outputs << output;
    };
    if (outputPosition >= 0) {
        // The output's own target, and those of the outputs that a crossover
        // lock joins to it (their overlap compensation reads this output).
        const int changed = address.indexAt(outputPosition);
        add(changed);
        // Entry k of both lists belongs to lock k. With locks joining 0 to 1 and 1 to 2, a change
        // at output 1 gives 1, then 0 from the first lock and 2 from the second.
        const QVariantList lower = preset->values({TreeItemAddress{"device", "xover-lock", -1, "output-map", 0}});
        const QVariantList upper = preset->values({TreeItemAddress{"device", "xover-lock", -1, "output-map", 1}});
        // The shorter list sets the limit, so a lock with only one side in the preset does not
        // lead past the end.
        for (int k = 0; k < qMin(lower.size(), upper.size()); ++k) {
            if (lower.at(k).toInt() == changed)
                add(upper.at(k).toInt());
            if (upper.at(k).toInt() == changed)
                add(lower.at(k).toInt());
        }
    } else if (lockPosition >= 0) {
        // A value of the lock itself concerns the two outputs it joins, and not their other
        // neighbours.
        const TreeItemAddress lock{"device", "xover-lock", address.indexAt(lockPosition)};
        for (int side = 0; side < 2; ++side)
            add(intValueOr(preset, lock + TreeItemAddress{"output-map", side}, -1));
    } else {
        // An address with neither an output nor a lock could concern any output, so all are named.
        for (int output = 0; output < n; ++output)
            add(output);
    }
    return outputs;
}

// Computes the responses of the given outputs and redraws only if at least one of them changed.
// The output numbers must be below maxOutputs, as they index the stored responses.
void CrossoverConfigurationWidget::updateTargetCurves(const QList<int> &outputs)
{
    const DevicePreset *preset = workingPreset();
    TargetFrPlot *first = m_targetPlots.first();
    // The first plot turns each response into its curve once; the others
    // take its samples, and every plot refreshes once rather than once per
    // curve.
    if (!m_targetResponses)
        m_targetResponses = std::make_unique<TargetResponseCache>(first->angularFrequencies());
    // Existing entries survive the resize. New ones are empty, so the first response computed for
    // an output counts as changed.
    m_shownTargetResponses.resize(size_t(maxOutputs));
    QList<int> computed;
    for (int output : outputs) {
        // Presets of other families may have outputs without a crossover FIR.
        if (!preset->hasItem(TreeItemAddress{outputAddress(output), crossoverFirTag}))
            continue;
        // Caught inside the loop, so that one output without a valid target does not keep the
        // others from being updated. Its previous curve and stored response stay as they were.
        try {
            const ZevAlgo::ChannelCrossoverTarget target = Orv::crossoverTargetForOutput(preset, output);
            std::vector<std::complex<double>> h = m_targetResponses->responses(preset, target);
            // Outputs a change may have moved but did not (a lock without
            // overlap compensation) keep their curves.
            std::vector<std::complex<double>> &shown = m_shownTargetResponses.at(size_t(output));
            if (h == shown)
                continue;
            // The curve is set before the response is moved into the store, since h must not be
            // used after the move.
            first->setCurveFromResponses(output, h);
            shown = std::move(h);
            computed << output;
        } catch (const ZevException &error) {
            qWarning() << "No target response for output" << output << ":" << error.message();
        }
    }
    if (computed.isEmpty())
        return;
    for (int output : qAsConst(computed)) {
        // The data belongs to the first plot's curve, so its points are copied into a vector that
        // can be given to the other plots.
        const QwtSeriesData<QPointF> *data = first->curve(output)->data();
        QVector<QPointF> samples(int(data->size()));
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = data->sample(size_t(i));
        // Starts at 1, as plot 0 already has the curve.
        for (int plot = 1; plot < m_targetPlots.size(); ++plot)
            m_targetPlots.at(plot)->curve(output)->setSamples(samples);
    }
    // Only the shown input's plot draws now; the others when shown.
    for (TargetFrPlot *plot : qAsConst(m_targetPlots))
        plot->refreshCurves();
}

// An input's plot shows an output only if their input types fit together and the output's
// crossover FIR is active. A missing "active" value counts as inactive. Hidden curves are still
// kept up to date, so showing one needs no calculation.
void CrossoverConfigurationWidget::updateCurveVisibility()
{
    const DevicePreset *preset = workingPreset();
    for (int input = 0; input < maxInputs; ++input) {
        for (int output = 0; output < maxOutputs; ++output) {
            const TreeItemAddress active{outputAddress(output), crossoverFirTag, "active"};
            const bool visible = Orv::haveCompatibleInputTypes(preset, inputAddress(input), outputAddress(output))
                                 && boolValueOr(preset, active, false);
            m_targetPlots.at(input)->setCurveVisible(visible, output);
        }
    }
}

// Warns only for FirWithCompensation, and as soon as one output has measurement id 0, meaning no
// real measurement. An output without the item reads as -1 and does not warn.
void CrossoverConfigurationWidget::updateWarning()
{
    const DevicePreset *preset = workingPreset();
    bool missingMeasurement = false;
    if (intValueOr(preset, TreeItemAddress{"device", "xover-type"}, Off) == FirWithCompensation) {
        const int n = presentOutputs();
        for (int output = 0; output < n && !missingMeasurement; ++output)
            missingMeasurement = intValueOr(preset, TreeItemAddress{outputAddress(output), "measurement-id"}, -1) == 0;
    }
    m_warningLabel->setVisible(missingMeasurement);
}

// Makes one tab for each input of the preset out of the pages created in createGeneralWidget().
void CrossoverConfigurationWidget::rebuildInputTabs()
{
    const DevicePreset *preset = workingPreset();
    const int inputs = preset->deviceItem() ? qMin(preset->childCount(deviceAddress(), QStringLiteral("input")), maxInputs)
                                            : 0;
    const int current = m_inputTabWidget->currentIndex();
    // Clearing, adding and selecting tabs all send currentChanged. The flag keeps
    // onInputTabChanged() from placing the controls in each passing state; the call at the end
    // does it once.
    m_rebuildingTabs = true;
    // QTabWidget::clear() removes the pages without deleting them, so the same pages can be added
    // again below.
    m_inputTabWidget->clear();
    for (int input = 0; input < maxInputs; ++input) {
        QLayoutItem *item;
        // takeAt() hands over the layout item, which has to be deleted here. That does not delete
        // the control inside it.
        while ((item = m_controlLayouts.at(input)->takeAt(0)))
            delete item;
    }
    for (int input = 0; input < inputs; ++input) {
        // An input without a type (presets of other families) counts as 0.
        const int type = intValueOr(preset, TreeItemAddress{inputAddress(input), "inputtype"}, 0);
        m_inputTabWidget->addTab(m_inputPages.at(input), Orv::hardwareInputNames.value(Orv::HardwareInput(type)));
    }
    // The user's input stays chosen while the preset still has it.
    if (current >= 0 && current < inputs)
        m_inputTabWidget->setCurrentIndex(current);
    m_rebuildingTabs = false;
    placeControls();
}

// Tab changes by the user move the controls at once; those made during a rebuild wait for its end.
void CrossoverConfigurationWidget::onInputTabChanged()
{
    if (!m_rebuildingTabs)
        placeControls();
}

// Puts the lock controls that suit the current input onto its tab and parks the rest in the hidden
// holder. There is only one set of controls, so they have to move with each change of tab.
void CrossoverConfigurationWidget::placeControls()
{
    const int input = m_inputTabWidget->currentIndex();
    // Without a current tab the set stays empty and the layout null, which sends every control to
    // the holder.
    QSet<int> types;
    QVBoxLayout *layout = nullptr;
    if (input >= 0 && input < maxInputs) {
        layout = m_controlLayouts.at(input);
        types = Orv::compatibleInputTypes(intValueOr(workingPreset(), TreeItemAddress{inputAddress(input), "inputtype"}, 0));
    }
    // All layouts are emptied, not just the current one, because the controls may still stand in
    // that of the tab shown before. Adding them anew also keeps them in lock order.
    for (int k = 0; k < maxInputs; ++k) {
        QLayoutItem *item;
        while ((item = m_controlLayouts.at(k)->takeAt(0)))
            delete item;
    }
    for (CrossoverControl *control : qAsConst(m_controls)) {
        // A new parent hides a widget; its state function's verdict stays.
        const bool hidden = control->isHidden();
        // The control's lower output decides the tab. Adding it to the layout also makes the
        // input's page its new parent.
        if (layout && types.contains(control->lowerOutputInputType()))
            layout->addWidget(control);
        else if (control->parentWidget() != m_controlHolder)
            control->setParent(m_controlHolder);
        control->setVisible(!hidden);
    }
}

void CrossoverConfigurationWidget::updateLabels()
{
    const DevicePreset *preset = workingPreset();
    if (preset->presetTypeId() == Orv::AmplifierPresetType) {
        m_latencyLabel->setText(tr("Target Latency (w/o 2.54 ms system)"));
        m_latencyLabel->setToolTip(tr("Target Latency excluding 2.54 ms system latency from Analog In"));
        m_targetLatencyBox->setToolTip(tr("+ 2.54 ms system latency from Analog In"));
    } else {
        m_latencyLabel->setText(tr("Target Latency"));
        m_latencyLabel->setToolTip(tr("Target Latency (not including system latency)"));
        m_targetLatencyBox->setToolTip(tr("+ system latency"));
    }
    // Without amplifier data the digital level is unknown: the label names
    // the analog reference only.
    if (const AmplifierCharacteristic *amplifier = Orv::amplifierCharacteristic(preset)) {
        // + 0.0 keeps a level of 0 from reading "-0.0".
        const double digitalLevel = -amplifier->digitalReferenceLevel() + 0.0;
        m_splLabel->setText(
            tr("Target SPL @ 0 dBu analog/%1 dBFS digital").arg(QString::number(digitalLevel, 'f', 1)));
    } else {
        m_splLabel->setText(tr("Target SPL @ 0 dBu analog"));
    }
}
