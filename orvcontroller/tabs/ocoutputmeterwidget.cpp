/*
 * Builds the meter column of one output and turns each monitoring message into bar heights and
 * lamp colours. The constructor runs setupUi first, because all later calls go through the
 * pointers it fills, and then gives the three meters their ranges, scales and colours. From then
 * on data enters through setMonitoringValues, which hands the level and the combined limiter gain
 * to their meters in dB and the third value unconverted, and passes the lamp states to setLamp.
 */
#include "ocoutputmeterwidget.h"

#include "ledindicator.h"
#include "monitoringdata.h"
#include "nobackbonescaledraw.h"
#include "ochelper.h"
#include "scalelevelmeter.h"
#include "sliderscaledraw.h"
#include "stylecolours.h"

#include <qwt_scale_div.h>

#include <QCoreApplication>
#include <QGridLayout>

#include <cmath>

namespace Ui {

// The grid has two columns and four rows. On the left, peakLimLed in row 0 stands over
// outLevelMeter in rows 1 to 3; on the right, limiterMeter takes rows 0 and 1, rmsLimLed row 2 and
// tempMeter row 3. The form is the Qt parent and deletes the widgets, so the pointers here own
// nothing.
class OcOutputMeterWidget
{
public:
    void setupUi(QWidget *form)
    {
        if (form->objectName().isEmpty())
            form->setObjectName(QStringLiteral("OcOutputMeterWidget"));
        form->resize(210, 262);
        gridLayout = new QGridLayout(form);
        gridLayout->setObjectName(QStringLiteral("gridLayout"));
        gridLayout->setHorizontalSpacing(3);
        gridLayout->setVerticalSpacing(0);
        gridLayout->setContentsMargins(0, 0, 0, 0);

        peakLimLed = new LedIndicator(form);
        peakLimLed->setObjectName(QStringLiteral("peakLimLed"));
        gridLayout->addWidget(peakLimLed, 0, 0, 1, 1);

        limiterMeter = new ScaleLevelMeter(form);
        limiterMeter->setObjectName(QStringLiteral("limiterMeter"));
        limiterMeter->setMinimumSize(0, 100);
        gridLayout->addWidget(limiterMeter, 0, 1, 2, 1);

        outLevelMeter = new ScaleLevelMeter(form);
        outLevelMeter->setObjectName(QStringLiteral("outLevelMeter"));
        outLevelMeter->setMinimumSize(0, 150);
        gridLayout->addWidget(outLevelMeter, 1, 0, 3, 1);

        rmsLimLed = new LedIndicator(form);
        rmsLimLed->setObjectName(QStringLiteral("rmsLimLed"));
        gridLayout->addWidget(rmsLimLed, 2, 1, 1, 1);

        tempMeter = new ScaleLevelMeter(form);
        tempMeter->setObjectName(QStringLiteral("tempMeter"));
        tempMeter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        tempMeter->setMinimumSize(0, 50);
        gridLayout->addWidget(tempMeter, 3, 1, 1, 1);

        retranslateUi(form);
    }

    // The first argument of translate is the context under which the text is looked up, so
    // changing either string loses an existing translation.
    void retranslateUi(QWidget *form)
    {
        form->setWindowTitle(QCoreApplication::translate("OcOutputMeterWidget", "Form"));
    }

    QGridLayout *gridLayout = nullptr;
    LedIndicator *peakLimLed = nullptr;
    ScaleLevelMeter *limiterMeter = nullptr;
    ScaleLevelMeter *outLevelMeter = nullptr;
    LedIndicator *rmsLimLed = nullptr;
    ScaleLevelMeter *tempMeter = nullptr;
};

} // namespace Ui

namespace {

// Solid brushes made once: a lamp takes a shared copy, which allocates
// nothing at 10 messages a second.
const QBrush &lampOnBrush()
{
    return styleRedBrush;
}

const QBrush &lampOffBrush()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QBrush brush(complementBlack);
    return brush;
}

// The state arrives with every message but seldom changes, so the brushes are compared first and a
// lamp is repainted only when its colour differs. The brush is a plain field of the lamp, which is
// why the repaint is asked for here.
void setLamp(LedIndicator *lamp, bool on)
{
    const QBrush &brush = on ? lampOnBrush() : lampOffBrush();
    if (lamp->brush == brush)
        return;
    lamp->brush = brush;
    lamp->update();
}

} // namespace

OcOutputMeterWidget::OcOutputMeterWidget(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::OcOutputMeterWidget>())
{
    ui->setupUi(this);

    // Gain reduction: ticks every 6 dB from -12 to 0, mediums every 3 dB,
    // minors every dB. The third meter reads 0 to 100 over its whole range.
    const QwtScaleDiv reductionDiv = OcHelper::scaleDiv(-12, 0, 6, 1, 2);
    const QwtScaleDiv tempDiv = OcHelper::scaleDiv(0, 100, 100, 1, 1);

    ui->outLevelMeter->setRange(-60, 0, 7);
    ui->outLevelMeter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.67);
    ui->outLevelMeter->setScaleDraw(new OcHelper::SliderScaleDraw(true));
    ui->outLevelMeter->setWidth(12);
    ui->outLevelMeter->setLeftSideUnrounded(true);
    ui->outLevelMeter->setToolTip(tr("Output Level"));

    ui->limiterMeter->setRange(-12, 0, 8);
    ui->limiterMeter->setInverted(true);
    ui->limiterMeter->setColorScheme(alt1Dark, alt1Colour, Qt::red, 0.5);
    ui->limiterMeter->setScaleDraw(new NoBackboneScaleDraw);
    ui->limiterMeter->setWidth(7);
    ui->limiterMeter->setLeftSideUnrounded(true);
    ui->limiterMeter->setScaleDiv(reductionDiv);
    ui->limiterMeter->setToolTip(tr("Gain Reduction"));
    ui->limiterMeter->setContentsMargins(1, 0, 0, 0);

    ui->tempMeter->setRange(0, 255, 8);
    ui->tempMeter->setScaleDiv(tempDiv);
    ui->tempMeter->setColorScheme(alt2Dark, alt2Colour, Qt::red, 0.5);
    ui->tempMeter->setScaleDraw(new NoBackboneScaleDraw);
    ui->tempMeter->setWidth(7);
    ui->tempMeter->setLeftSideUnrounded(true);
    ui->tempMeter->setToolTip(tr("RMS"));
    // Each value as it comes; this also stops the meter's redraw timer.
    ui->tempMeter->setPeakHold(LevelMeter::NoPeakHold);
    // Overrides the form's minimum of 50, since setFixedHeight sets the minimum and the maximum
    // height together.
    ui->tempMeter->setFixedHeight(60);

    ui->outLevelMeter->setCornerRadius(5);
    ui->limiterMeter->setCornerRadius(5);
    ui->tempMeter->setCornerRadius(5);

    // Narrow bars offset to the right of their cells.
    ui->peakLimLed->square = true;
    ui->rmsLimLed->square = true;
    // Setting the field square does not schedule a repaint by itself, so one is requested for each
    // lamp.
    ui->peakLimLed->update();
    ui->rmsLimLed->update();
    ui->peakLimLed->setFixedHeight(16);
    // A top margin of 6 in a height of 16 leaves a contents rectangle 10 high, the same as the RMS
    // lamp, which has a height of 10 and no top margin.
    ui->peakLimLed->setContentsMargins(40, 6, 0, 0);
    ui->peakLimLed->setToolTip(tr("Peak Limiter"));
    ui->rmsLimLed->setFixedHeight(10);
    ui->rmsLimLed->setContentsMargins(26, 0, 0, 0);
    ui->rmsLimLed->setToolTip(tr("RMS Limiter"));
}

QSize OcOutputMeterWidget::minimumSizeHint() const
{
    // expandedTo takes the larger figure in each direction, so the 0 leaves the layout's height
    // alone. A hint of 74 x 200 becomes 90 x 200, while one of 104 x 200 stays as it is.
    return QWidget::minimumSizeHint().expandedTo(QSize(narrowestWidth, 0));
}

// Defaulted here and not in the header, because unique_ptr needs the complete Ui class to delete
// it and the header only declares its name.
OcOutputMeterWidget::~OcOutputMeterWidget() = default;

void OcOutputMeterWidget::setMonitoringValues(double level, const tOutputStatus &status)
{
    const float peakFactor = status.peakLimiterGain;
    const float rmsFactor = status.rmsLimiterGain;

    // A level of 1.0 gives 0 dB and 0.1 gives -20 dB. A level of 0 gives minus infinity, which is
    // passed on without clamping.
    ui->outLevelMeter->setLevel(20.0 * std::log10(level));
    // In single precision as the device computes it: the product, its
    // logarithm and the dB value.
    const float product = peakFactor * rmsFactor;
    // Multiplying the factors adds their reductions in dB: two limiters at 0.5 each give 0.25,
    // about -12 dB, the lower end of this meter.
    ui->limiterMeter->setLevel(OcHelper::levelToDb(product));
    // The raw value goes in, and only the scale's labels turn it into 0 to 100: 51 of 255 stands
    // where the scale reads 20.
    ui->tempMeter->setLevel(status.tempValue);

    // NaN compares false, so a factor that is not a number lights nothing.
    const bool enabled = isEnabled();
    // The comparison is strict: a factor of 1.0 or exactly the threshold leaves the lamp dark, and
    // 0.98 lights it.
    setLamp(ui->peakLimLed, enabled && peakFactor < limiterLampThreshold);
    setLamp(ui->rmsLimLed, enabled && rmsFactor < limiterLampThreshold);
}
