#include "octabinput.h"

#include "delayeditor.h"
#include "device.h"
#include "devicepreset.h"
#include "monitoringdata.h"
#include "nolabelscaledraw.h"
#include "ochelper.h"
#include "oceqgui.h"
#include "oceqtablemodel.h"
#include "octabinputform.h"
#include "orvpresethelpers.h"
#include "presetaddresses.h"
#include "scalelevelmeter.h"
#include "sliderscaledraw.h"
#include "stylecolours.h"
#include "uipresetconnector.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSlider>

namespace {

TreeItemAddress inputGainAddress(int input)
{
    return inputAddress(input).subAddress(QStringLiteral("gain"));
}

// The address the context answers from the base preset on the device.
TreeItemAddress baseOutputGainAddress(int output)
{
    TreeItemAddress address = Orv::contextAddress().subAddress(QStringLiteral("base-preset"));
    address.append(outputAddress(output).subAddress(QStringLiteral("gain")));
    return address;
}

// The first meter of a row carries the labels and so the wide width; the
// others show ticks alone, so the row reads as one scale.
void setupMeter(ScaleLevelMeter *meter, bool first, int barWidth)
{
    meter->setRange(-60, 0, 7);
    meter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.67);
    if (first)
        meter->setScaleDraw(new OcHelper::SliderScaleDraw(true));
    else
        meter->setScaleDraw(new OcHelper::NoLabelScaleDraw);
    meter->setWidth(barWidth);
    meter->setCornerRadius(5);
    meter->setLeftSideUnrounded(true);
    // 54 pixels, or what the labels need in the style sheet's font: a
    // clipped "0 dB" heading reads badly.
    meter->ensurePolished();
    meter->setFixedWidth(first ? qMax(54, meter->minimumSizeHint().width()) : 23);
}

void showLevels(const QList<ScaleLevelMeter *> &meters, const QVector<float> &levels)
{
    for (int i = 0; i < meters.size(); ++i) {
        ScaleLevelMeter *meter = meters.at(i);
        // Silence (minus infinity) and NaN go to the meter as they are: it
        // empties on the one and ignores the other.
        meter->setLevel(i < levels.size() ? double(OcHelper::levelToDb(levels.at(i))) : meter->rangeLow());
    }
}

} // namespace

OcTabInput::OcTabInput(DevicePreset *preset, int input, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::OcTabInput>())
    , m_inputAddress(inputAddress(input))
    , m_preset(preset)
    , m_eqModel(new OcEqTableModel(preset, m_inputAddress, this))
    , m_connector(new UiPresetConnector(preset))
{
    ui->setupUi(this);
    ui->delayEditor->setUnitBoxesVisible(true, true, false);
    ui->delayEditor->setUnitBoxesEditable(true);
    m_levelMeters = QList<ScaleLevelMeter *>(ui->levelMeter.begin(), ui->levelMeter.end());
    m_outLevelMeters = QList<ScaleLevelMeter *>(ui->outLevelMeter.begin(), ui->outLevelMeter.end());

    // An input plot shows its bands alone: no preset output.
    OcHelper::setupEqTable(ui->eqGui, ui->eqTableView, m_eqModel, preset->description());
    setupGain();
    setupDelay();
    setupMeters();
    // The window builds a tab when it first comes to the front, on a preset
    // that already holds the device's values: they show at once.
    m_connector->updateAllBoxes();
}

OcTabInput::~OcTabInput() = default;

void OcTabInput::setupGain()
{
    ui->gainScale->setScaleDraw(new OcHelper::SliderScaleDraw(true));
    ui->gainScale->setBorderDist(10, 10);
    ui->gainScale->setScaleDiv(OcHelper::scaleDiv(-80, 20, 10, 1, 0));

    // The slider's range, not the gain element's (-80 to 50 dB); set before
    // the binding, so that the first value is not clipped to the spin box's
    // initial range.
    ui->gainBox->setRange(ui->gainSlider->minimum() / 10.0, ui->gainSlider->maximum() / 10.0);
    const TreeItemAddress gain = m_inputAddress.subAddress(QStringLiteral("gain"));
    m_connector->connectBox(ui->gainBox, gain);
    m_connector->connectBox(ui->gainSlider, gain);
    m_connector->setConverters(ui->gainSlider, OcHelper::sliderToGain, OcHelper::gainToSlider);
}

void OcTabInput::setupDelay()
{
    // The delay element's limits (0 to 65534 samples) set the editor's range.
    m_connector->connectBox(ui->delayEditor, m_inputAddress.subAddress(QStringLiteral("delay")));
    m_connector->watchBoxRange(ui->delayEditor);
    // 230 pixels, or what the three boxes need for their longest values in
    // the style sheet's font, measured again when the window's sheet comes:
    // no digit or unit under the spin buttons.
    OcHelper::keepValueTextsWholeIn(ui->delayEditor);
    OcHelper::keepWideEnoughForContents(ui->groupBox_3, 230, true);
}

void OcTabInput::setupMeters()
{
    for (int i = 0; i < m_levelMeters.size(); ++i) {
        ScaleLevelMeter *meter = m_levelMeters.at(i);
        setupMeter(meter, i == 0, 10);
        setBoxAddress(meter, inputGainAddress(i));
        m_connector->setStateFunction(meter, OcHelper::stateFromPresence);
    }
    for (int k = 0; k < m_outLevelMeters.size(); ++k) {
        ScaleLevelMeter *meter = m_outLevelMeters.at(k);
        setupMeter(meter, k == 0, 11);
        setBoxAddress(meter, baseOutputGainAddress(k));
        m_connector->setStateFunction(meter, OcHelper::stateFromPresence);
    }
}

void OcTabInput::connectDevice(Device *device)
{
    if (device)
        connect(device, &Device::receivedMonitoringData, this, &OcTabInput::onReceivedMonitoringData);
}

void OcTabInput::onReceivedMonitoringData(Device *, const MonitoringData &data)
{
    showLevels(m_levelMeters, data.inputLevels());
    showLevels(m_outLevelMeters, data.outputLevels());
}
