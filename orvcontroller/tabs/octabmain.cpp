/*
 * Connects the main page's form to the preset, the device and the synchroniser. The constructor
 * creates the form and then binds the input strips, link groups and output strips to preset
 * addresses through one UiPresetConnector, which carries values between boxes and preset. The
 * handlers cover the rest: type label texts, meter levels and the question asked when a new link
 * joins differing inputs. The base preset's input types decide both the label texts and which link
 * groups show. setDevice comes after the constructor and connects the signals that drive labels
 * and meters.
 */
#include "octabmain.h"

#include "commonconstants.h"
#include "connectionline.h"
#include "device.h"
#include "devicepreset.h"
#include "monitoringdata.h"
#include "monochromeicon.h"
#include "ochelper.h"
#include "ocoutputmeterwidget.h"
#include "octabmainform.h"
#include "orvpresethelpers.h"
#include "prompter.h"
#include "repolish.h"
#include "scalelevelmeter.h"
#include "sliderscaledraw.h"
#include "stylecolours.h"
#include "syncmanager.h"
#include "treeitemaddress.h"
#include "uipresetconnector.h"
#include "userpresetsync.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <iterator>

namespace {

const QString deviceTag = QStringLiteral("device");

// An address part given without an index means item 0, so input 2 yields
// /device[0]/input[2]/gain[0]. Channel numbers in addresses count from 0, those on screen from 1.
TreeItemAddress inputGainAddress(int input)
{
    return TreeItemAddress{deviceTag, QStringLiteral("input"), input, QStringLiteral("gain")};
}

TreeItemAddress outputAddress(int output, const char *tag)
{
    return TreeItemAddress{deviceTag, QStringLiteral("output"), output, QLatin1String(tag)};
}

// Link k joins inputs k and k+1: link 1 belongs to "In 2" and "In 3".
TreeItemAddress stereoLinkAddress(int link)
{
    return TreeItemAddress{deviceTag, QStringLiteral("stereo-link"), link};
}

TreeItemAddress inputTypesAddress()
{
    return Orv::contextAddress().subAddress(QStringLiteral("input-types"));
}

// The address the context answers from the base preset.
TreeItemAddress baseOutputGainAddress(int output)
{
    // The output's address is hung below the base preset's node, so the result tells what the base
    // preset has, independent of the user preset's own output at the same place.
    TreeItemAddress address = Orv::contextAddress().subAddress(QStringLiteral("base-preset"));
    address.append(outputAddress(output, "gain"));
    return address;
}

// The base preset's input types, one per input; empty when the value is
// missing or holds no such list.
QVector<int> inputTypes(const QVariant &value)
{
    // Callers need no separate check for a missing value: with an empty list each label reads
    // "n.a." and each link group is hidden.
    return value.canConvert<QVector<int>>() ? value.value<QVector<int>>() : QVector<int>();
}

// The hardware inputs whose source the user selects on the device.
constexpr int userHardwareInputs[] = {Orv::InputUser1,  Orv::InputUser2,  Orv::InputUserSum,
                                      Orv::InputUser3,  Orv::InputUser4,  Orv::InputUserSum34};

bool isUserHardwareInput(int type)
{
    return std::find(std::begin(userHardwareInputs), std::end(userHardwareInputs), type)
        != std::end(userHardwareInputs);
}

// A user-selectable input type as the selected user input makes it: the
// Dante pairs name their own channels for the first pair of types, every
// other input its name and the channel ("AES 1", "Analog 3+4"); Off reads
// "Off" throughout.
QString inputTypeLabelText(int type, int userInput)
{
    const QString name = Orv::userInputName(userInput);
    const auto withChannel = [&name](const char *channel) -> QString {
        return name + QLatin1Char(' ') + QLatin1String(channel);
    };
    const bool dante12 = userInput == Orv::UserInputDante12;
    const bool dante34 = userInput == Orv::UserInputDante34;
    // Tested before the switch, which would otherwise append a channel and give "Off 1". The type
    // is tested too, so that a type outside the user inputs still ends in the empty default text.
    if (userInput == Orv::UserInputOff && isUserHardwareInput(type))
        return name;
    switch (type) {
    case Orv::InputUser1:
        return dante12 ? OcTabMain::tr("Dante 1") : dante34 ? OcTabMain::tr("Dante 3") : withChannel("1");
    case Orv::InputUser2:
        return dante12 ? OcTabMain::tr("Dante 2") : dante34 ? OcTabMain::tr("Dante 4") : withChannel("2");
    case Orv::InputUserSum:
        return dante12 ? OcTabMain::tr("Dante 1+2") : dante34 ? OcTabMain::tr("Dante 3+4") : withChannel("1+2");
    case Orv::InputUser3:
        return withChannel("3");
    case Orv::InputUser4:
        return withChannel("4");
    case Orv::InputUserSum34:
        return withChannel("3+4");
    default:
        return QString();
    }
}

// The stereo pairs a link joins, left channel first.
constexpr std::pair<int, int> stereoPairs[] = {
    {Orv::InputUser1, Orv::InputUser2},     {Orv::InputAnalog1, Orv::InputAnalog2},
    {Orv::InputAes1, Orv::InputAes2},       {Orv::InputUltimo1, Orv::InputUltimo2},
    {Orv::InputUltimo3, Orv::InputUltimo4}, {Orv::InputUser3, Orv::InputUser4},
    {Orv::InputAnalog3, Orv::InputAnalog4}, {Orv::InputAes3, Orv::InputAes4},
};

// Link k is shown while the base preset's inputs k and k+1 carry the left
// and the right channel of one stereo pair, in that order.
UiPresetConnector::StateFunction linkGroupState(int link)
{
    // The link number is captured by value because the returned function is called long after
    // linkGroupState has returned.
    return [link](const UiPresetConnector::PresetProxy &proxy) {
        // Reading through the proxy records the input types as a dependency, so a change of the
        // list evaluates the state again.
        const QVector<int> types = inputTypes(proxy.value(inputTypesAddress()));
        // Guards both at() calls below. With three types, link 2 fails the test (3 < 3) and stays
        // hidden.
        if (link + 1 < types.size()) {
            const std::pair<int, int> pair{types.at(link), types.at(link + 1)};
            // The order within the pair counts. For the types Analog1, Analog2, Aes1, Aes2 links 0
            // and 2 are shown, while link 1 compares (Analog2, Aes1), finds no such pair and is
            // hidden.
            if (std::find(std::begin(stereoPairs), std::end(stereoPairs), pair) != std::end(stereoPairs))
                return UiPresetConnector::ShownEnabled;
        }
        return UiPresetConnector::Hidden;
    };
}

void setupSliderScale(QwtScaleWidget *scale, const QwtScaleDiv &div)
{
    // The scale widget takes ownership of its scale draw, so each scale needs a new one.
    scale->setScaleDraw(new OcHelper::SliderScaleDraw(true));
    scale->setBorderDist(10, 10);
    scale->setScaleDiv(div);
}

// The slider counts tenths of a dB: a slider from -800 to 200 would give a box from -80.0 to 20.0.
// Call this before the box is bound, or a value loaded into the spin box's default range is
// clipped to it.
void setupGainBoxRange(QDoubleSpinBox *box, const QSlider *slider)
{
    box->setRange(slider->minimum() / 10.0, slider->maximum() / 10.0);
    box->setSuffix(OcTabMain::tr(" dB"));
}

} // namespace

OcTabMain::OcTabMain(DevicePreset *preset, SyncManager *syncManager, bool developerMode, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::OcTabMain>())
    , m_syncManager(syncManager)
    , m_preset(preset)
    , m_connector(new UiPresetConnector(preset))
    , m_developerMode(developerMode)
{
    ui->setupUi(this);
    // The lists copy the form's pointers in channel order, so an index into them is the channel
    // number. The widgets stay owned by their Qt parents.
    m_typeLabels = QList<QLabel *>(ui->typeLabel.begin(), ui->typeLabel.end());
    m_levelMeters = QList<ScaleLevelMeter *>(ui->levelMeter.begin(), ui->levelMeter.end());
    m_outMeterWidgets = QList<OcOutputMeterWidget *>(ui->outMeterWidget.begin(), ui->outMeterWidget.end());

    ui->brokenButton->setVisible(developerMode);
    setupInputStrips();
    ui->brokenButton->setIcon(monochromeIcon(QStringLiteral("spanner32"), 0));
    setupLinkGroups();
    setupOutputStrips();
}

// Defined here because the header only forward-declares Ui::OcTabMain, and the unique_ptr needs
// the complete type to delete the form.
OcTabMain::~OcTabMain() = default;

void OcTabMain::setupInputStrips()
{
    const QwtScaleDiv div = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
    for (int i = 0; i < Ui::OcTabMain::inputCount; ++i) {
        setupSliderScale(ui->scale[i], div);

        ScaleLevelMeter *meter = ui->levelMeter[i];
        // The lower end, -60, is also the level onReceivedMonitoringData shows, through
        // rangeLow(), for an input without data.
        meter->setRange(-60, 0, 7);
        meter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.67);
        meter->setScaleDraw(new OcHelper::SliderScaleDraw(true));
        meter->setWidth(22);
        meter->setCornerRadius(5);

        setupGainBoxRange(ui->gainBox[i], ui->slider[i]);

        const TreeItemAddress gain = inputGainAddress(i);
        // Box and slider are bound to the same address and have no direct connection; the preset
        // value keeps them in step.
        m_connector->connectBoxWithState(ui->gainBox[i], gain, OcHelper::stateFromPresence);
        m_connector->connectBoxWithState(ui->slider[i], gain, OcHelper::stateFromPresence);
        // The slider holds integers and the preset dB values, so -12.5 dB stands at slider
        // position -125.
        m_connector->setConverters(ui->slider[i], OcHelper::sliderToGain, OcHelper::gainToSlider);
        // The casts give the braced list one element type; without them the differing pointer
        // types would not compile.
        for (QWidget *widget : {static_cast<QWidget *>(ui->scale[i]), static_cast<QWidget *>(ui->inLabel[i]),
                                static_cast<QWidget *>(ui->typeLabel[i]), static_cast<QWidget *>(meter)}) {
            // These widgets hold no value of their own. The address only gives stateFromPresence
            // something to look up, so that they are disabled together with the gain controls.
            setBoxAddress(widget, gain);
            m_connector->setStateFunction(widget, OcHelper::stateFromPresence);
        }
    }
}

void OcTabMain::setupLinkGroups()
{
    for (int k = 0; k < Ui::OcTabMain::linkCount; ++k) {
        ui->linkLeft[k]->setSide(ConnectionLine::Left);
        ui->linkRight[k]->setSide(ConnectionLine::Right);
    }
    for (int k = 0; k < Ui::OcTabMain::linkCount; ++k) {
        QPushButton *button = ui->linkButton[k];
        // A hidden group keeps its room, so the other groups stay where they are.
        for (QWidget *widget : {static_cast<QWidget *>(ui->linkLeft[k]), static_cast<QWidget *>(ui->linkRight[k]),
                                static_cast<QWidget *>(button)}) {
            QSizePolicy policy = widget->sizePolicy();
            policy.setRetainSizeWhenHidden(true);
            widget->setSizePolicy(policy);
            // Both brackets and the button get the same rule, so a group appears and disappears as
            // a whole.
            m_connector->setStateFunction(widget, linkGroupState(k));
        }
        button->setIcon(monochromeIcon(QStringLiteral("basic-link32"), 0));
        m_connector->connectBox(button, stereoLinkAddress(k));
        // One slot serves all link buttons and reads this number back from the sender to learn
        // which link was clicked.
        button->setProperty("iLink", k);
        // After the binding: the preset holds the new link when the handler runs.
        connect(button, &QPushButton::clicked, this, &OcTabMain::onLinkButtonClicked);
    }
}

void OcTabMain::setupOutputStrips()
{
    const QwtScaleDiv div = OcHelper::scaleDiv(-80, 20, 10, 1, 3);
    for (int k = 0; k < Ui::OcTabMain::outputCount; ++k) {
        setupSliderScale(ui->outScale[k], div);
        setupGainBoxRange(ui->outGainBox[k], ui->outSlider[k]);

        // One state function per output serves the whole strip. It carries the address of "active"
        // itself, so the label and the scale below need no setBoxAddress.
        const UiPresetConnector::StateFunction active = OcHelper::stateFromActive(outputAddress(k, "active"));
        const TreeItemAddress gain = outputAddress(k, "gain");
        m_connector->connectBoxWithState(ui->outGainBox[k], gain, active);
        m_connector->connectBoxWithState(ui->outSlider[k], gain, active);
        m_connector->connectBoxWithState(ui->outMute[k], outputAddress(k, "mute"), active);
        m_connector->setConverters(ui->outSlider[k], OcHelper::sliderToGain, OcHelper::gainToSlider);
        m_connector->setStateFunction(ui->outLabel[k], active);
        m_connector->setStateFunction(ui->outScale[k], active);

        // The meter follows the base preset and not "active", so switching an output off in the
        // user preset leaves its meter's state alone.
        setBoxAddress(ui->outMeterWidget[k], baseOutputGainAddress(k));
        m_connector->setStateFunction(ui->outMeterWidget[k], OcHelper::stateFromPresence);
    }
}

// Must run only once: a second call would repeat the connections, and each signal would then run
// its handler twice. Device and synchroniser may be null; their connections are then left out.
void OcTabMain::setDevice(Device *device)
{
    m_device = device;
    if (device)
        connect(device, &Device::receivedMonitoringData, this, &OcTabMain::onReceivedMonitoringData);
    // Only developers get the button, and only with it the broken command.
    if (m_developerMode && m_syncManager)
        connect(ui->brokenButton, &QPushButton::clicked, m_syncManager, &SyncManager::sendBrokenMsg);
    if (m_syncManager)
        connect(m_syncManager, &SyncManager::userInputChanged, this, &OcTabMain::updateInputTypeLabels);
    // Nothing is written to the type labels here; they change when the user input or the base
    // preset next does.
    connect(m_preset, &DevicePreset::valueChanged, this, &OcTabMain::onPresetValueChanged);
    m_connector->connectBox(ui->basePresetBox,
                            TreeItemAddress{deviceTag, QStringLiteral("base"), QStringLiteral("name")});
}

void OcTabMain::onPresetValueChanged(const TreeItemAddress &address)
{
    // Reacts only when the address ends in the base preset's node itself, that is, when the preset
    // is replaced as a whole. The signal does not carry the selected user input, so it is asked
    // from the device.
    if (!address.isEmpty() && address.lastTag() == QLatin1String("base-preset"))
        updateInputTypeLabels(Orv::userInputForDevice(m_device));
}

void OcTabMain::updateInputTypeLabels(Orv::UserInputType userInput)
{
    const QVector<int> types = inputTypes(m_preset->value(inputTypesAddress()));
    // Runs over the labels, not the types, so that surplus labels are rewritten too. With types
    // InputUser1 and InputAnalog1 and AES selected, the labels read "AES 1", "Analog 1", "n.a.",
    // "n.a.", and only the first is marked.
    for (int g = 0; g < m_typeLabels.size(); ++g) {
        QLabel *label = m_typeLabels.at(g);
        bool userChoice = false;
        if (g >= types.size()) {
            label->setText(tr("n.a."));
        } else if (isUserHardwareInput(types.at(g))) {
            label->setText(inputTypeLabelText(types.at(g), userInput));
            userChoice = true;
        } else {
            label->setText(Orv::hardwareInputNames.value(Orv::HardwareInput(types.at(g))));
        }
        // Set on each pass, also to false, so that a label loses the mark when its type changes. A
        // style sheet looks at properties only when the widget is polished, hence the repolish.
        setBoolPropertyAndRepolish(label, "isUserChoice", userChoice);
    }
}

void OcTabMain::onLinkButtonClicked(bool on)
{
    // Releasing a link needs no question; the binding has already stored it.
    if (!on)
        return;
    // A direct call has no sender and yields -1, which the range check below rejects.
    const int k = sender() ? sender()->property("iLink").toInt() : -1;
    if (k < 0 || k >= Ui::OcTabMain::linkCount)
        return;
    const TreeItemAddress link = stereoLinkAddress(k);
    qDebug() << "Link Button clicked" << k;
    // Inputs with equal settings are linked without asking.
    if (!Orv::linkedInputsDiffer(m_preset, k))
        return;

    PromptMessage message;
    message.icon = QMessageBox::Question;
    message.title = tr("Synchronise Inputs");
    message.text = tr("Some values on Inputs %1 and %2 differ. Do you want to...").arg(k + 1).arg(k + 2);
    // The answer is compared with positions in this list: 0 copies input k to k+1, 1 the reverse.
    // Both sync buttons have the same role, so their order must match the branches below.
    message.buttons = {
        PromptButton::custom(tr("Sync Input %1->%2").arg(k + 1).arg(k + 2), QMessageBox::AcceptRole),
        PromptButton::custom(tr("Sync Input %2->%1").arg(k + 1).arg(k + 2), QMessageBox::AcceptRole),
        PromptButton::standard(QMessageBox::Cancel),
    };
    const int answer = Prompter::current().ask(this, message);

    // The box runs an event loop: a resynchronisation may have reshaped the
    // preset meanwhile.
    const auto hasInput = [this](int input) {
        return m_preset->hasItem(TreeItemAddress{deviceTag, QStringLiteral("input"), input});
    };
    // Both inputs must still exist, as one is read and the other written.
    if ((answer == 0 || answer == 1) && hasInput(k) && hasInput(k + 1)) {
        if (answer == 0)
            Orv::copyInputSettings(m_preset, k, k + 1);
        else
            Orv::copyInputSettings(m_preset, k + 1, k);
        return;
    }
    // Reached on Cancel, and also when a copy was chosen but an input has gone meanwhile: without
    // the copy the link must not stand. The link itself may have gone too, so it is checked first.
    if (m_preset->hasItem(link))
        m_preset->setValue(link, false);
}

void OcTabMain::onReceivedMonitoringData(Device *, const MonitoringData &data)
{
    const QVector<float> inputs = data.inputLevels();
    for (int i = 0; i < m_levelMeters.size(); ++i) {
        ScaleLevelMeter *meter = m_levelMeters.at(i);
        // Levels arrive linear and are converted to dB here. If the message holds two levels, the
        // third and fourth meters drop to the bottom of their range instead of keeping an old
        // reading.
        meter->setLevel(i < inputs.size() ? double(OcHelper::levelToDb(inputs.at(i))) : meter->rangeLow());
    }
    const QVector<float> outputs = data.outputLevels();
    const bool withStatus = data.hasOutputStatus();
    for (int i = 0; i < m_outMeterWidgets.size(); ++i) {
        const bool present = i < outputs.size();
        // The status is read only if the message carries one and the output exists; otherwise the
        // neutral status replaces whatever the widget showed before.
        const tOutputStatus status = present && withStatus ? data.outputStatus(i) : tOutputStatus::neutral();
        m_outMeterWidgets.at(i)->setMonitoringValues(present ? double(outputs.at(i)) : 0.0, status);
    }
}
