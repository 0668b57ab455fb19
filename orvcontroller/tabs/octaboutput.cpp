#include "octaboutput.h"

#include "delayeditor.h"
#include "device.h"
#include "devicepreset.h"
#include "monitoringdata.h"
#include "monochromeicon.h"
#include "nolabelscaledraw.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "oceqtablemodel.h"
#include "octaboutputform.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "scalelevelmeter.h"
#include "sliderscaledraw.h"
#include "stylecolours.h"
#include "syncmanager.h"
#include "uipresetconnector.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

TreeItemAddress baseOutputGainAddress(int output)
{
    TreeItemAddress address = Orv::contextAddress().subAddress(QStringLiteral("base-preset"));
    address.append(outputAddress(output).subAddress(QStringLiteral("gain")));
    return address;
}

// A group box asks for "shown without check box", anything else is hidden:
// only outputs with an impedance have a limiter the user may set.
UiPresetConnector::ElementState limiterBoxState(const UiPresetConnector::PresetProxy &proxy)
{
    return proxy.value(proxy.address()).isValid() ? UiPresetConnector::ShownDisabled : UiPresetConnector::Hidden;
}

// Amplifier gain and power are the user's to enter only when the device's
// amplifier has no built-in data. The context answers user-amp without
// counting it among its items, so the proxy (which asks for the item first)
// reads nothing: its read only records the dependency, so that a change of
// the flag re-evaluates the rows, and the value comes from the preset.
UiPresetConnector::StateFunction userAmpState(const DevicePreset *preset)
{
    return [preset](const UiPresetConnector::PresetProxy &proxy) {
        static const TreeItemAddress userAmp = Orv::contextAddress().subAddress(QStringLiteral("user-amp"));
        proxy.value(userAmp);
        return preset->value(userAmp).toBool() ? UiPresetConnector::ShownEnabled : UiPresetConnector::Hidden;
    };
}

} // namespace

OcTabOutput::OcTabOutput(DevicePreset *preset, int output, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::OcTabOutput>())
    , m_outputAddress(::outputAddress(output))
    , m_preset(preset)
    , m_eqModel(new OcEqTableModel(preset, m_outputAddress, this))
    , m_connector(new UiPresetConnector(preset))
    , m_hiPassConnector(new UiPresetConnector(preset))
    , m_loPassConnector(new UiPresetConnector(preset))
{
    ui->setupUi(this);
    m_outLevelMeters = QList<ScaleLevelMeter *>(ui->outLevelMeter.begin(), ui->outLevelMeter.end());

    ui->phaseInvertButton->setIcon(monochromeIcon(QStringLiteral("phaseinvert32"), 0));

    ui->delayEditor->setUnitBoxesVisible(true, true, false);
    ui->delayEditor->setUnitBoxesEditable(true);
    m_connector->connectBox(ui->delayEditor, m_outputAddress.subAddress(QStringLiteral("post-fir-delay")));
    m_connector->watchBoxRange(ui->delayEditor);
    // At least 230 pixels, and what the boxes need for their longest values
    // once the window's style sheet has come: no digit or unit under the
    // spin buttons.
    OcHelper::keepValueTextsWholeIn(ui->delayEditor);
    OcHelper::keepWideEnoughForContents(ui->groupBox_3, 230, false);

    m_connector->connectBox(ui->muteButton, m_outputAddress.subAddress(QStringLiteral("mute")));
    m_connector->connectBox(ui->phaseInvertButton, m_outputAddress.subAddress(QStringLiteral("phase-inversion")));

    OcHelper::setupOutputGainScale(ui->gainScale);

    // The range first: a value loaded into the box's default range would be
    // clipped to it.
    ui->gainBox->setRange(ui->gainSlider->minimum() / 10.0, ui->gainSlider->maximum() / 10.0);
    OcHelper::keepValueTextsWhole(ui->gainBox);
    const TreeItemAddress gain = m_outputAddress.subAddress(QStringLiteral("gain"));
    m_connector->connectBoxWithState(ui->gainBox, gain, OcHelper::stateFromPresence);
    m_connector->connectBoxWithState(ui->gainSlider, gain, OcHelper::stateFromPresence);
    m_connector->setConverters(ui->gainSlider, OcHelper::sliderToGain, OcHelper::gainToSlider);

    OcHelper::setupEqTable(ui->eqGui, ui->eqTableView, m_eqModel, preset->description());
    ui->eqGui->setPresetOutput(preset, m_outputAddress);
    // The window builds a tab when it first comes to the front, when the
    // output's filters are long in the preset: the curve takes them now, not
    // only at their next change.
    ui->eqGui->updateCurves();

    setupMeters();
    setupLimiter();
    setupCrossover();
    // A tab made on a preset that already holds values shows them at once,
    // not only from the next base preset on.
    m_connector->updateAllBoxes();
}

OcTabOutput::~OcTabOutput() = default;

void OcTabOutput::setupMeters()
{
    for (int m = 0; m < m_outLevelMeters.size(); ++m) {
        ScaleLevelMeter *meter = m_outLevelMeters.at(m);
        meter->setRange(-60, 0, 7);
        meter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.67);
        if (m == 0)
            meter->setScaleDraw(new OcHelper::SliderScaleDraw(true));
        else
            meter->setScaleDraw(new OcHelper::NoLabelScaleDraw);
        meter->setWidth(11);
        meter->setCornerRadius(5);
        meter->setLeftSideUnrounded(true);
        // As on the input tabs: the first meter carries the "0 dB" heading,
        // so it takes what its labels need in the style sheet's font.
        meter->ensurePolished();
        meter->setFixedWidth(m == 0 ? qMax(54, meter->minimumSizeHint().width()) : 23);
        setBoxAddress(meter, baseOutputGainAddress(m));
        m_connector->setStateFunction(meter, OcHelper::stateFromPresence);
    }
}

void OcTabOutput::setupLimiter()
{
    const TreeItemAddress impedance = m_outputAddress.subAddress(QStringLiteral("impedance"));
    setBoxAddress(ui->limiterBox, impedance);
    m_connector->setStateFunction(ui->limiterBox, limiterBoxState);

    const QList<QPair<QDoubleSpinBox *, const char *>> fields = {
        {ui->impedanceBox, "impedance"},
        {ui->ampGainBox, "extgain"},
        {ui->ampPowerBox, "maxw"},
        {ui->peakThresholdBox, "peaklimiter/powerthreshold"},
        {ui->rMSThresholdBox, "rmslimiter/powerthreshold"},
        {ui->rMSReleaseBox, "rmslimiter/release-rate"},
        {ui->rMSTimeconstBox, "rmslimiter/timeconstant"},
    };
    for (const auto &field : fields)
        m_connector->connectSubmitBox(field.first, m_outputAddress.subAddress(QLatin1String(field.second)));
    for (QWidget *widget : {static_cast<QWidget *>(ui->ampGainBox), static_cast<QWidget *>(ui->ampPowerBox),
                            static_cast<QWidget *>(ui->ampGainLabel), static_cast<QWidget *>(ui->ampPowerLabel)})
        m_connector->setStateFunction(widget, userAmpState(m_preset));
    for (const auto &field : fields)
        m_connector->watchBoxRange(field.first);
    m_connector->setSubmitButtons(ui->submitLimiterButton, ui->cancelLimiterButton);
}

void OcTabOutput::connectDevice(Device *device, SyncManager *syncManager)
{
    if (device)
        connect(device, &Device::receivedMonitoringData, this, &OcTabOutput::onReceivedMonitoringData);
    if (syncManager)
        connect(m_connector, &UiPresetConnector::submittedChangesToPreset, syncManager, &SyncManager::submitPreset);
}

void OcTabOutput::onReceivedMonitoringData(Device *, const MonitoringData &data)
{
    const QVector<float> outputs = data.outputLevels();
    for (int m = 0; m < m_outLevelMeters.size(); ++m) {
        ScaleLevelMeter *meter = m_outLevelMeters.at(m);
        meter->setLevel(m < outputs.size() ? double(OcHelper::levelToDb(outputs.at(m))) : meter->rangeLow());
    }
}
