/*
 * Builds form rows whose boxes are bound through one shared connector to addresses in the working
 * preset, and keeps them in step with the preset's list of available inputs. That list is read in
 * two ways: state functions read it through the connector's proxy to show or hide rows, and member
 * functions read it from the preset itself to refill the input combos. A refill loses a combo's
 * selection, so a connector update has to follow it. The combos are found by output index, so they
 * must be built before any refresh or change handler runs.
 */
#include "inputconfigurationwidget.h"

#include "cautiouscombobox.h"
#include "cautiousdoublespinbox.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "orvpresetcontext.h"
#include "orvpresetcopy.h"
#include "presetmanager.h"
#include "uipresetconnector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

namespace {

using State = UiPresetConnector::ElementState;

// The available inputs as a state function reads them (which records them
// as a dependency of the widget).
QList<int> inputsOf(const QVariant &value)
{
    // Stays empty when the value does not convert to an input list. The AES and Dante rows are
    // then hidden, and the combos end up empty and disabled.
    QList<int> inputs;
    if (value.canConvert<Orv::HardwareInputList>()) {
        for (Orv::HardwareInput input : value.value<Orv::HardwareInputList>())
            inputs.append(int(input));
    }
    return inputs;
}

QList<int> availableInputsFor(const UiPresetConnector::PresetProxy &preset)
{
    return inputsOf(preset.value(OrvPresetContext::availableInputsAddress()));
}

// InputAes1 alone stands for the whole AES family here. The gain box and its label share this
// function, so the two halves of the row appear and vanish together.
State aesShown(const UiPresetConnector::PresetProxy &preset)
{
    return availableInputsFor(preset).contains(Orv::InputAes1) ? UiPresetConnector::ShownEnabled
                                                                : UiPresetConnector::Hidden;
}

State danteShown(const UiPresetConnector::PresetProxy &preset)
{
    return availableInputsFor(preset).contains(Orv::InputUltimo1) ? UiPresetConnector::ShownEnabled
                                                                   : UiPresetConnector::Hidden;
}

// A fallback from one digital family to the other needs both: with only InputAes1 in the list, the
// row is hidden.
State bothShown(const UiPresetConnector::PresetProxy &preset)
{
    const QList<int> inputs = availableInputsFor(preset);
    return inputs.contains(Orv::InputAes1) && inputs.contains(Orv::InputUltimo1) ? UiPresetConnector::ShownEnabled
                                                                                  : UiPresetConnector::Hidden;
}

// For a group box, ShownDisabled means shown and not checkable.
State anyShown(const UiPresetConnector::PresetProxy &preset)
{
    const QList<int> inputs = availableInputsFor(preset);
    return inputs.contains(Orv::InputAes1) || inputs.contains(Orv::InputUltimo1) ? UiPresetConnector::ShownDisabled
                                                                                  : UiPresetConnector::Hidden;
}

CautiousDoubleSpinBox *gainBox(const QString &objectName, const QString &suffix)
{
    auto *box = new CautiousDoubleSpinBox;
    box->setObjectName(objectName);
    box->setSuffix(suffix);
    box->setDecimals(1);
    return box;
}

} // namespace

InputConfigurationWidget::InputConfigurationWidget(PresetManager *presetManager, QWidget *parent)
    : AbstractConfigurationWidget(presetManager, false, false, parent)
    , m_connector(new UiPresetConnector(workingPreset()))
{
    setObjectName(QStringLiteral("InputConfigurationWidget"));
    // Once, before any box is bound; it reloads nothing by itself.
    m_connector->setBaseAddress(deviceAddress());
    m_connector->updateAllBoxes();
}

InputConfigurationWidget::~InputConfigurationWidget()
{
    // The QPointer turns null if the preset has already destroyed its child, and deleting null
    // does nothing, so either order of destruction works.
    delete m_connector;
}

UiPresetConnector *InputConfigurationWidget::connector() const
{
    return m_connector;
}

QString InputConfigurationWidget::title() const
{
    return tr("Inputs");
}

const QList<int> &InputConfigurationWidget::deviceSettingInputs()
{
    static const QList<int> inputs{Orv::InputUser1, Orv::InputUser2, Orv::InputUserSum,
                                   Orv::InputUser3, Orv::InputUser4, Orv::InputUserSum34};
    return inputs;
}

const QList<TreeItemAddress> &InputConfigurationWidget::copyPatterns()
{
    // The index -1 stands for every output. The fallback switches and "is-special" are not in the
    // list, so a copy leaves the target's own settings for them.
    static const QList<TreeItemAddress> patterns{
        TreeItemAddress{deviceAddress(), "output", -1, "inputtype"},
        TreeItemAddress{deviceAddress(), "analog-gain"},
        TreeItemAddress{deviceAddress(), "aes-gain"},
        TreeItemAddress{deviceAddress(), "ultimo-gain"},
    };
    return patterns;
}

QWidget *InputConfigurationWidget::createGeneralWidget()
{
    auto *box = new QGroupBox(tr("Input Gains"));
    box->setObjectName(QStringLiteral("inputGainsBox"));
    auto *layout = new QFormLayout(box);

    auto *analog = gainBox(QStringLiteral("analogGainBox"), tr(" dB"));
    layout->addRow(tr("Analog"), analog);
    // Addresses given to the connector are relative to the base address set in the constructor,
    // unlike the copy patterns, which spell out the device address. The analog row has no state
    // function because it does not depend on the available inputs.
    m_connector->connectBox(analog, {"analog-gain"});
    m_connector->watchBoxRange(analog);

    auto *aesLabel = new QLabel(tr("AES"));
    aesLabel->setObjectName(QStringLiteral("aesGainLabel"));
    auto *aes = gainBox(QStringLiteral("aesGainBox"), tr(" dBFS"));
    layout->addRow(aesLabel, aes);
    m_connector->connectBoxWithState(aes, {"aes-gain"}, aesShown);
    m_connector->watchBoxRange(aes);
    // The label is a widget of its own in the form row. Without its own state function it would
    // stay behind when the box is hidden.
    m_connector->setStateFunction(aesLabel, aesShown);

    auto *danteLabel = new QLabel(tr("Dante"));
    danteLabel->setObjectName(QStringLiteral("danteGainLabel"));
    auto *dante = gainBox(QStringLiteral("danteGainBox"), tr(" dBFS"));
    layout->addRow(danteLabel, dante);
    m_connector->connectBoxWithState(dante, {"ultimo-gain"}, danteShown);
    m_connector->watchBoxRange(dante);
    m_connector->setStateFunction(danteLabel, danteShown);
    return box;
}

QWidget *InputConfigurationWidget::createFooterWidget()
{
    auto *box = new QGroupBox(tr("Fallbacks"));
    box->setObjectName(QStringLiteral("fallbacksBox"));
    auto *layout = new QFormLayout(box);

    auto *toAesLabel = new QLabel(tr("Use AES as fallback for Ultimo"));
    toAesLabel->setObjectName(QStringLiteral("fallbackToAesLabel"));
    auto *toAes = new QCheckBox;
    toAes->setObjectName(QStringLiteral("fallbackToAesBox"));
    layout->addRow(toAesLabel, toAes);
    m_connector->connectBoxWithState(toAes, {"fallback-to-aes"}, bothShown);
    m_connector->setStateFunction(toAesLabel, bothShown);

    auto *toAnalogLabel = new QLabel(tr("Use Analog as fallback for AES+Ultimo"));
    toAnalogLabel->setObjectName(QStringLiteral("fallbackToAnalogLabel"));
    auto *toAnalog = new QCheckBox;
    toAnalog->setObjectName(QStringLiteral("fallbackToAnalogBox"));
    layout->addRow(toAnalogLabel, toAnalog);
    // Needs no state function of its own: the group box around it is hidden when neither AES nor
    // Ultimo is available.
    m_connector->connectBox(toAnalog, {"fallback-to-analog"});

    m_connector->setStateFunction(box, anyShown);
    return box;
}

void InputConfigurationWidget::buildOutputWidget(QWidget *container, int output)
{
    auto *layout = new QFormLayout(container);

    auto *combo = new CautiousComboBox;
    combo->setObjectName(QStringLiteral("inputCombo"));
    setUseData(combo);
    layout->addRow(tr("From Input"), combo);
    m_connector->connectBox(combo, {"output", output, "inputtype"});
    // The position in this list serves as the output number later, so outputs must be built in
    // ascending order from 0, without gaps. The combo is still empty here; updateOutputWidget()
    // fills it.
    m_inputCombos.append(combo);

    auto *userControllable = new QCheckBox;
    userControllable->setObjectName(QStringLiteral("userControllableBox"));
    userControllable->setToolTip(tr("If checked, parameters for this output\nmay later be modified by the user"));
    layout->addRow(tr("User Controllable Output"), userControllable);
    m_connector->connectBox(userControllable, {"output", output, "is-special"});
}

QList<int> InputConfigurationWidget::availableInputs() const
{
    // Reads the preset directly, not through a proxy, so no dependency is recorded. Refilling
    // after a change is therefore left to onPresetValueChanged().
    return inputsOf(workingPreset()->value(OrvPresetContext::availableInputsAddress()));
}

void InputConfigurationWidget::fillInputCombo(CautiousComboBox *combo, const QList<int> &inputs)
{
    // Clearing and adding items changes the current index. Unblocked, those changes would be
    // signalled as if an input had been chosen.
    const QSignalBlocker blocker(combo);
    combo->clear();
    for (int input : inputs) {
        const QString name = Orv::hardwareInputNames.value(Orv::HardwareInput(input));
        // The input number travels as item data, since the text varies. With InputUser1 and
        // InputAes1 available, the first appears under its plain name, the second as "Fixed to"
        // and its name.
        combo->addItem(deviceSettingInputs().contains(input) ? name : tr("Fixed to %1").arg(name), input);
    }
    // A list of one leaves nothing to choose, and an empty one neither, so both disable the combo.
    combo->setEnabled(inputs.size() > 1);
}

void InputConfigurationWidget::updateOutputWidget(int output)
{
    fillInputCombo(m_inputCombos.at(output), availableInputs());
}

void InputConfigurationWidget::updateGeneralWidgets()
{
    // Selects the preset's inputs again in the combos that updateOutputWidget() has refilled.
    m_connector->updateAllBoxes();
}

void InputConfigurationWidget::afterOutputWidgetsInitialized()
{
    // Connected only now because the handler indexes m_inputCombos with at(), which requires the
    // combos to exist.
    connect(workingPreset(), &DevicePreset::valueChanged, this, &InputConfigurationWidget::onPresetValueChanged);
}

void InputConfigurationWidget::onPresetValueChanged(const TreeItemAddress &address)
{
    if (address != OrvPresetContext::availableInputsAddress())
        return;
    const QList<int> inputs = availableInputs();
    // Without a device item there are no outputs to count, so nothing is refilled. Otherwise the
    // smaller number wins: a preset with 4 outputs refills combos 0 to 3 and leaves the rest as
    // they are.
    const int n = workingPreset()->deviceItem() ? qMin(workingPreset()->outputCount(), maxOutputs) : 0;
    for (int output = 0; output < n; ++output)
        fillInputCombo(m_inputCombos.at(output), inputs);
    // Must come after the loop, as the refilled combos no longer show the preset's values.
    m_connector->updateAllBoxes();
}

QString InputConfigurationWidget::copyButtonText() const
{
    return tr("Copy Input Settings...");
}

void InputConfigurationWidget::copySettingsTo(DevicePreset *target)
{
    Orv::copyValues(workingPreset(), target, copyPatterns());
}
