/*
 * Builds and runs the limiter panel of one output, keeping its boxes and the preset in step. The
 * constructor creates the widgets and connections, bindBandEditors() then chooses the limiters the
 * four band editors show, and only after that does updateFromPreset() load values. An edit goes
 * from a box through its handler into the preset; changes reported by the preset come back through
 * onPresetValueChanged(). Both loading paths hold m_updating, which makes the handlers of the
 * number boxes skip their writes. The band editors listen to the impedance and power boxes
 * directly, so they follow typed and loaded values alike.
 */
#include "limitereditor.h"

#include "amplifiercharacteristic.h"
#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "orvoutputlevels.h"
#include "orvoutputorder.h"
#include "peaklimitereditor.h"
#include "presetaddresses.h"
#include "presetdescription.h"
#include "presetvalueor.h"
#include "rmslimitereditor.h"
#include "treeitemdescription.h"
#include "uipresetconnector.h"
#include "widgetresources.h"

#include <QCheckBox>
#include <QDebug>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The numbers serve both as the selector's item indexes and as the values stored in
// "limiter-type", so neither the numbers nor the order of the selector's items can change alone.
enum LimiterType : int {
    Simple = 0,
    TwoBand = 1,
    Custom = 2,
    Off = 3,
};
// Upper bound for an index that may be written to the preset; it has to grow with the enum.
constexpr int limiterTypeCount = 4;

// The DAC out box's range in dBu.
constexpr double dacOutMinimum = -35;
constexpr double dacOutMaximum = 49;

// Height of the gaps between the panel's sections.
constexpr int sectionGap = 10;

// Read-only boxes lose their buttons; the style sheet pads such boxes
// differently, so it has to see the change.
void setEditable(QAbstractSpinBox *box, bool editable)
{
    const auto symbols = editable ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons;
    box->setReadOnly(!editable);
    // Repolishing is needed only when the buttons change, so a refresh that leaves the editability
    // as it was stops here. The read-only flag is already set by then.
    if (box->buttonSymbols() == symbols)
        return;
    box->setButtonSymbols(symbols);
    box->style()->unpolish(box);
    box->style()->polish(box);
    // The different padding and the missing buttons change the size the box asks for, so the
    // layout has to measure it again.
    box->updateGeometry();
}

// Leaves the range to the caller. The decimals are set first because a QDoubleSpinBox rounds its
// limits to them, so a range set later is held at the right precision.
CautiousDoubleSpinBox *makeBox(QWidget *parent, const char *name, int decimals, const QString &suffix)
{
    auto *box = new CautiousDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setDecimals(decimals);
    box->setSuffix(suffix);
    // One write per finished entry, not one per typed digit.
    box->setKeyboardTracking(false);
    // A typed value outside the range is held at the nearer end.
    box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// With a null preset the panel is still built, but it gets no connector and hasElement() answers
// false, so the handlers write nothing.
LimiterEditor::LimiterEditor(const AmplifierCharacteristic *characteristic, DevicePreset *preset, int output,
                             QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
    , m_characteristic(characteristic)
    , m_output(output)
    , m_outputAddress(::outputAddress(output))
{
    qDebug() << "Building LimiterEditor for output" << output << "...";
    initWidgetResources();
    buildForm();
    // The band editors get the preset here but their addresses only in bindBandEditors().
    for (PeakLimiterEditor *peak : {m_peakLFGroup, m_peakHFGroup})
        peak->setPreset(preset);
    for (RmsLimiterEditor *rms : {m_rmsLFGroup, m_rmsHFGroup})
        rms->setPreset(preset);

    if (preset) {
        m_connector = new UiPresetConnector(preset);
        m_connector->setBaseAddress(m_outputAddress);

        qDebug() << "adding box to upc...";
        // Only a "Simple" limiter can be handed to the user; a missing limiter
        // type counts as "Simple".
        const TreeItemAddress limiterType = element("limiter-type");
        // The rule is evaluated later, long after the constructor's locals are gone, so it
        // captures the address by value.
        m_connector->connectBoxWithState(
            m_userControllableBox, TreeItemAddress{"limiter-configurable"},
            [limiterType](const UiPresetConnector::PresetProxy &proxy) {
                // An empty QVariant converts to 0, the number of Simple; this is how a missing
                // type passes the test.
                const bool simple = proxy.value(limiterType).toInt() == Simple;
                return simple && proxy.isValidAddress(proxy.address()) ? UiPresetConnector::ShownEnabled
                                                                       : UiPresetConnector::Hidden;
            });

        qDebug() << "connecting signals...";
        // The panel is the receiver, so Qt drops this connection when the panel is destroyed, even
        // if the preset lives on.
        connect(preset, &DevicePreset::valueChanged, this, &LimiterEditor::onPresetValueChanged);
    }
    // The handlers are connected after buildForm(), so the values and the index set while the form
    // is built cannot reach the preset as if the user had entered them.
    connect(m_speakerImpedanceBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onImpedanceChanged);
    connect(m_limiterTypeSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &LimiterEditor::onLimiterTypeChanged);
    connect(m_amplifierGainBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onAmplifierGainChanged);
    connect(m_maximumPowerBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onMaximumPowerChanged);
    connect(m_dacOutBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &LimiterEditor::onPreampVoltageChanged);
    qDebug() << "done.";
}

// If the preset was destroyed first, it took the connector with it and the QPointer is null;
// deleting null does nothing.
LimiterEditor::~LimiterEditor()
{
    // The connector lives under the preset, which may outlive the panel.
    delete m_connector.data();
}

// Creates the widgets with neutral settings and no preset data. Gain, power and DAC level start
// read-only until updateFromPreset() knows the kind of amplifier.
void LimiterEditor::buildForm()
{
    setObjectName(QStringLiteral("LimiterEditor"));
    setWindowTitle(tr("Form"));

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);

    auto *amplifier = new QWidget(this);
    amplifier->setObjectName(QStringLiteral("widget"));
    // No cap on the height: with the style sheet's boxes five rows need
    // more than the 120 pixels a denser style would.
    amplifier->setMinimumSize(100, 100);
    auto *form = new QFormLayout(amplifier);
    form->setObjectName(QStringLiteral("formLayout_2"));
    form->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(amplifier);

    m_speakerImpedanceLabel = makeLabel(amplifier, "speakerImpedanceLabel", tr("Speaker Impedance"));
    m_speakerImpedanceLabel->setMinimumWidth(120);
    m_speakerImpedanceBox = makeBox(amplifier, "speakerImpedanceDoubleSpinBox", 1, tr(" Ohm"));
    m_speakerImpedanceLabel->setBuddy(m_speakerImpedanceBox);
    form->addRow(m_speakerImpedanceLabel, m_speakerImpedanceBox);

    auto *gainLabel = makeLabel(amplifier, "amplifierGainLabel", tr("Amplifier Gain"));
    m_amplifierGainBox = makeBox(amplifier, "amplifierGainDoubleSpinBox", 1, tr(" dB"));
    m_amplifierGainBox->setSingleStep(0.1);
    setEditable(m_amplifierGainBox, false);
    gainLabel->setBuddy(m_amplifierGainBox);
    form->addRow(gainLabel, m_amplifierGainBox);

    auto *powerLabel = makeLabel(amplifier, "maximumPowerLabel", tr("Power"));
    m_maximumPowerBox = makeBox(amplifier, "maximumPowerDoubleSpinBox", 0, tr(" W"));
    // Qt's default maximum for a double box is 99.99, which would cut larger powers.
    m_maximumPowerBox->setMaximum(65000);
    m_maximumPowerBox->setSingleStep(10);
    setEditable(m_maximumPowerBox, false);
    powerLabel->setBuddy(m_maximumPowerBox);
    form->addRow(powerLabel, m_maximumPowerBox);

    auto *dacLabel = makeLabel(amplifier, "preampVoltageLabel", tr("DAC out (effective)"));
    m_dacOutBox = makeBox(amplifier, "dacOutBox", 2, tr(" dBu"));
    m_dacOutBox->setRange(dacOutMinimum, dacOutMaximum);
    setEditable(m_dacOutBox, false);
    form->addRow(dacLabel, m_dacOutBox);

    auto *totalLabel = makeLabel(amplifier, "totalGainAnalogInLabel", tr("Total Gain (from analog in)"));
    m_totalGainBox = new QDoubleSpinBox(amplifier);
    m_totalGainBox->setObjectName(QStringLiteral("totalGainAnalogInDoubleSpinBox"));
    m_totalGainBox->setDecimals(1);
    // Gains can be negative, and Qt's default minimum of 0 would hide that. The box is display
    // only, so no handler is connected to it.
    m_totalGainBox->setRange(-999, 999);
    m_totalGainBox->setSuffix(tr(" dB"));
    setEditable(m_totalGainBox, false);
    form->addRow(totalLabel, m_totalGainBox);

    layout->addSpacing(sectionGap);

    m_limiterTypeSelector = new CautiousComboBox(this);
    m_limiterTypeSelector->setObjectName(QStringLiteral("limiterTypeSelector"));
    // The items stand in the order of LimiterType, because their indexes are compared with the
    // enum and stored.
    m_limiterTypeSelector->addItems({tr("Simple"), tr("2 Band"), tr("Custom"), tr("Off")});
    // Agrees with the band titles set below, so the form is consistent before the first load.
    m_limiterTypeSelector->setCurrentIndex(Custom);
    layout->addWidget(m_limiterTypeSelector);

    auto *switchRow = new QHBoxLayout;
    switchRow->setObjectName(QStringLiteral("horizontalLayout"));
    m_userControllableBox = new QCheckBox(tr("User Controllable Limiter"), this);
    m_userControllableBox->setObjectName(QStringLiteral("userControllableBox"));
    m_controllerWarning = new QLabel(this);
    m_controllerWarning->setObjectName(QStringLiteral("controllerWarning"));
    m_controllerWarning->setPixmap(QPixmap(QStringLiteral(":/resources/warning_16x14.png")));
    m_controllerWarning->setToolTip(tr("Setting has no effect unless\noutput is user controllable, too"));
    switchRow->addWidget(m_userControllableBox);
    switchRow->addWidget(m_controllerWarning);
    switchRow->addStretch(1);
    layout->addLayout(switchRow);

    layout->addSpacing(sectionGap);

    m_peakLFGroup = new PeakLimiterEditor(this);
    m_peakLFGroup->setObjectName(QStringLiteral("peakLFGroup"));
    m_peakHFGroup = new PeakLimiterEditor(this);
    m_peakHFGroup->setObjectName(QStringLiteral("peakHFGroup"));
    m_rmsLFGroup = new RmsLimiterEditor(this);
    m_rmsLFGroup->setObjectName(QStringLiteral("rmsLFGroup"));
    m_rmsHFGroup = new RmsLimiterEditor(this);
    m_rmsHFGroup->setObjectName(QStringLiteral("rmsHFGroup"));
    m_peakLFGroup->setTitle(tr("Peak (LF Limiter Band)"));
    m_peakHFGroup->setTitle(tr("Peak (HF Limiter Band)"));
    m_rmsLFGroup->setTitle(tr("RMS (LF Limiter Band)"));
    m_rmsHFGroup->setTitle(tr("RMS (HF Limiter Band)"));
    // The casts give the list one element type; a braced list of two different pointer types could
    // not be deduced for the loop.
    for (QWidget *band : {static_cast<QWidget *>(m_peakLFGroup), static_cast<QWidget *>(m_peakHFGroup),
                          static_cast<QWidget *>(m_rmsLFGroup), static_cast<QWidget *>(m_rmsHFGroup)})
        layout->addWidget(band);
    layout->addStretch(1);

    // The band editors follow the impedance and power boxes, whoever set them.
    for (PeakLimiterEditor *peak : {m_peakLFGroup, m_peakHFGroup}) {
        // These connections bypass m_updating on purpose of the data flow: a power set while
        // loading must not be written back, yet the band editors still need it.
        connect(m_maximumPowerBox, qOverload<double>(&QDoubleSpinBox::valueChanged), peak,
                &PeakLimiterEditor::setRecommendedMaximumThreshold);
        connect(m_speakerImpedanceBox, qOverload<double>(&QDoubleSpinBox::valueChanged), peak,
                &PeakLimiterEditor::setImpedance);
    }
    for (RmsLimiterEditor *rms : {m_rmsLFGroup, m_rmsHFGroup}) {
        connect(m_maximumPowerBox, qOverload<double>(&QDoubleSpinBox::valueChanged), rms,
                &RmsLimiterEditor::setRecommendedMaximumThreshold);
        connect(m_speakerImpedanceBox, qOverload<double>(&QDoubleSpinBox::valueChanged), rms,
                &RmsLimiterEditor::setImpedance);
    }
}

TreeItemAddress LimiterEditor::element(const char *tag) const
{
    return m_outputAddress.subAddress(QLatin1String(tag));
}

// Also false once the preset has been destroyed, since the QPointer is null then. Callers can
// therefore use it as their only check before touching the preset.
bool LimiterEditor::hasElement(const char *tag) const
{
    return m_preset && m_preset->hasItem(element(tag));
}

// An output without the element is skipped silently, so handlers need not know which elements this
// kind of output has.
void LimiterEditor::write(const char *tag, const QVariant &value)
{
    if (hasElement(tag))
        m_preset->setValue(element(tag), value);
}

int LimiterEditor::amplifierChannel() const
{
    if (!m_preset || !m_characteristic || !m_preset->hasItem(m_outputAddress))
        return -1;
    // The result is not compared with the characteristic's channel count here; callers that need
    // power data have to do that themselves.
    return Orv::amplifierChannel(m_preset, m_outputAddress);
}

// Chooses between two layouts: two limiter bands per output, or a single peak and a single RMS
// limiter. In the single case the LF editors show the only pair and the HF editors are unbound and
// hidden.
void LimiterEditor::bindBandEditors()
{
    if (!m_preset)
        return;
    const TreeItemAddress firstBand = element("band-peaklimiter");
    const PresetDescription *description = m_preset->description();
    // The description is asked, not the preset's items, and the peak address decides for RMS too.
    // The first band uses the address as it stands, the second the same address with last index 1.
    if (description && description->isValidAddress(firstBand)) {
        m_peakLFGroup->setLimiterAddress(firstBand);
        m_peakHFGroup->setLimiterAddress(firstBand.withLastIndex(1));
        const TreeItemAddress rmsBand = element("band-rmslimiter");
        m_rmsLFGroup->setLimiterAddress(rmsBand);
        m_rmsHFGroup->setLimiterAddress(rmsBand.withLastIndex(1));
    } else {
        m_peakLFGroup->setLimiterAddress(element("peaklimiter"));
        m_rmsLFGroup->setLimiterAddress(element("rmslimiter"));
        // Unbound, so that no rule of an earlier binding shows them again.
        m_peakHFGroup->setLimiterAddress(TreeItemAddress());
        m_rmsHFGroup->setLimiterAddress(TreeItemAddress());
        m_peakHFGroup->hide();
        m_rmsHFGroup->hide();
    }
    // Loading comes after binding because its last step hands impedance and power to the band
    // editors at their new addresses.
    updateFromPreset();
}

// Keeps the bindings made by bindBandEditors(); only values, ranges and editability are read
// again.
void LimiterEditor::refresh()
{
    updateFromPreset();
}

// Loads the boxes from the preset. It returns early, leaving the panel as it is, when the preset,
// characteristic, output, limiters or a usable amplifier channel is missing.
void LimiterEditor::updateFromPreset()
{
    if (!m_preset || !m_characteristic || !m_preset->hasItem(m_outputAddress))
        return;
    // An output without any limiter (a virtual matrix) has nothing to show here.
    if (!hasElement("band-peaklimiter") && !hasElement("peaklimiter") && !hasElement("band-rmslimiter")
        && !hasElement("rmslimiter"))
        return;
    const int channel = amplifierChannel();
    // A built-in amplifier needs a channel within its count: with 4 channels, 0 to 3 pass and 4
    // returns. A user-entered amplifier passes with any channel from 0 up.
    if (channel < 0 || (channel >= m_characteristic->channelCount() && !m_characteristic->isUserAmp()))
        return;

    if (m_connector)
        m_connector->updateAllBoxes();
    const bool hasLimiterType = hasElement("limiter-type");
    const int limiterType = intValueOr(m_preset, element("limiter-type"), Simple);

    // A flag is used instead of blocking the boxes' signals, because the band editors depend on
    // those signals. The rollback restores the earlier value on leaving, so nested updates do not
    // clear the flag too soon.
    const QScopedValueRollback<bool> updating(m_updating, true);
    m_limiterTypeSelector->setEnabled(hasLimiterType);
    // The handler of this selector does not look at m_updating. It writes nothing here because the
    // index equals the stored type. A stored 7 would select no item, and the resulting index -1
    // fails the handler's range check.
    m_limiterTypeSelector->setCurrentIndex(limiterType);
    // The selector does not signal an index it already shows.
    setBandTitles(limiterType);

    const bool user = m_characteristic->isUserAmp();
    setEditable(m_amplifierGainBox, user);
    setEditable(m_maximumPowerBox, user);
    setEditable(m_dacOutBox, m_characteristic->isEmpty());

    if (hasElement("extgain"))
        setupSpinBoxFromItem(m_preset->item(element("extgain")), m_amplifierGainBox);
    if (hasElement("maxw"))
        setupSpinBoxFromItem(m_preset->item(element("maxw")), m_maximumPowerBox);
    updateDacOutBox();
    updateTotalGain();
    updateControllerWarning();

    const TreeItemDescription *impedance = m_preset->itemDescription(QStringLiteral("impedance"));
    const double minimum = m_characteristic->minImpedance(channel);
    // The range goes first, since setValue() clamps to it. qMax keeps the range from turning over:
    // with a minimum of 4 and a described maximum of 2 it becomes 4 to 4. Without a description
    // the upper end is 999.
    m_speakerImpedanceBox->setRange(minimum, impedance ? qMax(minimum, impedance->max()) : 999);
    if (hasElement("impedance"))
        m_speakerImpedanceBox->setValue(m_preset->value(element("impedance")).toDouble());

    // Boxes that already showed these values did not signal them; a band
    // editor bound since then still has to get them.
    for (PeakLimiterEditor *peak : {m_peakLFGroup, m_peakHFGroup}) {
        peak->setImpedance(m_speakerImpedanceBox->value());
        peak->setRecommendedMaximumThreshold(m_maximumPowerBox->value());
    }
    for (RmsLimiterEditor *rms : {m_rmsLFGroup, m_rmsHFGroup}) {
        rms->setImpedance(m_speakerImpedanceBox->value());
        rms->setRecommendedMaximumThreshold(m_maximumPowerBox->value());
    }
}

// Sets the highest level the box offers, then the level the preset holds. Both steps can make the
// box signal, so callers must hold m_updating, as updateFromPreset() and onPresetValueChanged()
// do.
void LimiterEditor::updateDacOutBox()
{
    if (!m_preset)
        return;
    // Never offer a level whose voltage "maxv" cannot hold.
    double maximum = dacOutMaximum;
    if (hasElement("maxv")) {
        const TreeItemDescription *maxv = m_preset->itemDescription(QStringLiteral("maxv"));
        const double factor = m_characteristic ? m_characteristic->voltageFactor() : 1.0;
        // The logarithm needs a positive voltage; otherwise the general maximum stays in force.
        if (maxv && maxv->max() > 0) {
            // Down to the box's decimals: the box rounds its maximum, and
            // rounding up would pass the voltage again.
            const double scale = std::pow(10.0, m_dacOutBox->decimals());
            // Turns the largest voltage, multiplied by the amplifier's factor, into a level
            // relative to the reference voltage. With 2 decimals the scale is 100, so a level of
            // 21.987 becomes 2198.7, is floored to 2198 and gives 21.98, where rounding would give
            // 21.99. Negative levels also go down: -3.456 gives -3.46.
            const double level = 20.0 * std::log10(maxv->max() * factor / Orv::amplifierDbuReferenceVolts);
            maximum = qMin(maximum, std::floor(level * scale) / scale);
        }
    }
    // The limit is set before the value, so the value is clamped to the new limit and not to the
    // one of an earlier load.
    m_dacOutBox->setMaximum(maximum);
    m_dacOutBox->setValue(Orv::maxOutputLevelDbu(m_preset, m_outputAddress));
}

void LimiterEditor::updateTotalGain()
{
    // The system gain needs "extgain"; without it there is none to show.
    if (hasElement("extgain"))
        m_totalGainBox->setValue(Orv::outputSystemGain(m_preset, m_outputAddress));
}

// Missing elements count as false: no warning without "limiter-configurable", but a warning when
// that is true and "is-special" is absent.
void LimiterEditor::updateControllerWarning()
{
    const bool configurable = boolValueOr(m_preset, element("limiter-configurable"), false);
    const bool special = boolValueOr(m_preset, element("is-special"), false);
    m_controllerWarning->setVisible(configurable && !special);
}

// Off, and the index -1 of an empty selection, leave the titles as they were. The HF titles stay
// as buildForm() set them.
void LimiterEditor::setBandTitles(int limiterType)
{
    if (limiterType == Simple) {
        m_peakLFGroup->setTitle(tr("Peak"));
        m_rmsLFGroup->setTitle(tr("RMS"));
    } else if (limiterType == TwoBand || limiterType == Custom) {
        m_peakLFGroup->setTitle(tr("Peak (LF Limiter Band)"));
        m_rmsLFGroup->setTitle(tr("RMS (LF Limiter Band)"));
    }
}

// Stores the impedance and, for a built-in amplifier, the power that follows from it. With a
// user-entered amplifier it stops after the impedance, because the power is the user's own entry.
void LimiterEditor::onImpedanceChanged(double ohms)
{
    if (m_updating || !hasElement("impedance"))
        return;
    write("impedance", ohms);
    if (!m_characteristic || m_characteristic->isUserAmp())
        return;
    // An output beyond the amplifier's channels has no power data to follow.
    const int channel = amplifierChannel();
    if (channel < 0 || channel >= m_characteristic->channelCount())
        return;
    // The power at the impedance as the preset holds it after its rules.
    const double stored = m_preset->value(element("impedance")).toDouble();
    const double power = m_characteristic->maxPower(channel, stored);
    write("maxw", power);
    const QScopedValueRollback<bool> updating(m_updating, true);
    // Setting the box here makes it follow even when the output has no "maxw". The flag stops a
    // second write through onMaximumPowerChanged(), while the band editors still receive the new
    // power from the box.
    m_maximumPowerBox->setValue(power);
}

// Compares with the stored type instead of checking m_updating, so showing a loaded type writes
// nothing. The titles are updated in either case.
void LimiterEditor::onLimiterTypeChanged(int index)
{
    if (m_preset && index >= 0 && index < limiterTypeCount && hasElement("limiter-type")
        && intValueOr(m_preset, element("limiter-type"), -1) != index)
        m_preset->setValue(element("limiter-type"), index);
    setBandTitles(index);
}

void LimiterEditor::onMaximumPowerChanged(double watts)
{
    if (!m_updating)
        write("maxw", watts);
}

void LimiterEditor::onAmplifierGainChanged(double gain_dB)
{
    if (!m_updating)
        write("extgain", gain_dB);
}

// Does not use write(), because the box holds a level in dBu while "maxv" holds a voltage; the Orv
// function takes the level, so the check for the element is made here.
void LimiterEditor::onPreampVoltageChanged(double level_dBu)
{
    if (!m_updating && hasElement("maxv"))
        Orv::setMaxOutputLevelDbu(m_preset, m_outputAddress, level_dBu);
}

// Accepts addresses exactly one step below the output. Changes deeper down, such as those inside a
// limiter band, fail the size test.
void LimiterEditor::onPresetValueChanged(const TreeItemAddress &address)
{
    // Only the output's own values; the band editors follow theirs.
    if (!m_preset || address.size() != m_outputAddress.size() + 1 || !address.startsWith(m_outputAddress))
        return;
    const QString tag = address.lastTag();
    // Without the flag, each value shown here would go back to the preset through its box's
    // handler, possibly rounded to the box's decimals.
    const QScopedValueRollback<bool> updating(m_updating, true);
    if (tag == QLatin1String("maxw")) {
        m_maximumPowerBox->setValue(m_preset->value(address).toDouble());
    } else if (tag == QLatin1String("extgain")) {
        m_amplifierGainBox->setValue(m_preset->value(address).toDouble());
        // The total gain is derived, not stored in the box's own element, so it is computed again
        // after a change of gain and, below, of "maxv".
        updateTotalGain();
    } else if (tag == QLatin1String("maxv")) {
        updateDacOutBox();
        updateTotalGain();
    } else if (tag == QLatin1String("limiter-configurable") || tag == QLatin1String("is-special")) {
        // Both elements decide whether the warning shows, so a change of either one evaluates the
        // pair again.
        updateControllerWarning();
    }
}
