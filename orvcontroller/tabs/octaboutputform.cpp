/*
 * Builds the widgets and layouts of an output tab in code and gives them their texts. setupUi
 * creates them group by group, with two local helpers for the parts that repeat, and ends with
 * retranslateUi, which needs the widgets to exist already. The widgets are children of the form or
 * of its group boxes, so Qt deletes them with it; the members are plain pointers for the tab to
 * use. No signals are connected and no preset values loaded here.
 */
#include "octaboutputform.h"

#include "delayeditor.h"
#include "frequencydoublespinbox.h"
#include "numberdoublespinbox.h"
#include "oceqgui.h"
#include "octabformparts.h"
#include "scalelevelmeter.h"
#include "uipresetconnector.h"

#include <qwt_scale_widget.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QVBoxLayout>

using namespace OcTabForm;

namespace {

// One crossover filter's box: on/off as the group box's check, then
// frequency, characteristic and order side by side.
QGroupBox *makeFilterBox(QWidget *form, const char *name, const char *layoutName, QHBoxLayout *&layout,
                         FrequencyDoubleSpinBox *&frequency, QComboBox *&characteristic, QComboBox *&order,
                         const char *prefix)
{
    // The inner widgets go back to the caller through the reference parameters. Their object names
    // are the prefix plus a fixed ending: "hiPass" gives "hiPassFreqBox", "hiPassCharBox" and
    // "hiPassOrderBox", the same as the members' names.
    auto *box = new QGroupBox(form);
    box->setObjectName(QLatin1String(name));
    // With Maximum as its vertical policy the box does not grow beyond its size hint, which leaves
    // spare height to the rows above.
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Qt disables the children of an unchecked group box, so frequency, characteristic and order
    // can be edited only while the filter is on.
    box->setCheckable(true);
    layout = new QHBoxLayout(box);
    layout->setObjectName(QLatin1String(layoutName));
    frequency = new FrequencyDoubleSpinBox(box);
    frequency->setObjectName(QLatin1String(prefix) + QStringLiteral("FreqBox"));
    layout->addWidget(frequency);
    characteristic = new QComboBox(box);
    characteristic->setObjectName(QLatin1String(prefix) + QStringLiteral("CharBox"));
    layout->addWidget(characteristic);
    order = new QComboBox(box);
    order->setObjectName(QLatin1String(prefix) + QStringLiteral("OrderBox"));
    order->setMaximumWidth(60);
    // Rows and orders differ: when only even orders are listed, row 0 carries order 2. The order
    // therefore has to be taken from the item data.
    setUseData(order);
    layout->addWidget(order);
    return box;
}

QDoubleSpinBox *addLimiterRow(QWidget *parent, QFormLayout *layout, int row, QLabel *&label, const char *labelName,
                              const char *boxName, int decimals, double singleStep)
{
    // The label stays without text until retranslateUi, which is why it is handed back to the
    // caller.
    label = new QLabel(parent);
    label->setObjectName(QLatin1String(labelName));
    layout->setWidget(row, QFormLayout::LabelRole, label);
    auto *box = new NumberDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(boxName));
    box->setFrame(false);
    // 0 is a real setting here, meaning whole numbers, so a negative count is what leaves the
    // box's own precision alone. For the step, 0 does that job.
    if (decimals >= 0)
        box->setDecimals(decimals);
    if (singleStep > 0)
        box->setSingleStep(singleStep);
    layout->setWidget(row, QFormLayout::FieldRole, box);
    return box;
}

} // namespace

namespace Ui {

void OcTabOutput::setupUi(QWidget *form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("OcTabOutput"));
    form->resize(1220, 738);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    addEqView(form, gridLayout, 2, eqGui, eqTableView);

    hiPassBox = makeFilterBox(form, "hiPassBox", "horizontalLayout_3", horizontalLayout_3, hiPassFreqBox,
                              hiPassCharBox, hiPassOrderBox, "hiPass");
    gridLayout->addWidget(hiPassBox, 2, 0, 1, 1);
    loPassBox = makeFilterBox(form, "loPassBox", "horizontalLayout_4", horizontalLayout_4, loPassFreqBox,
                              loPassCharBox, loPassOrderBox, "loPass");
    gridLayout->addWidget(loPassBox, 2, 1, 1, 1);

    // Created without a parent: it joins the form when it is added to gridLayout near the end.
    // Until then it cannot give its widgets a parent, so they name theirs explicitly.
    gridLayout_2 = new QGridLayout;
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    // -1 leaves a margin at its default; only the left one is fixed, setting this column off from
    // the plot and the filter boxes.
    gridLayout_2->setContentsMargins(10, -1, -1, -1);

    groupBox_4 = new QGroupBox(form);
    groupBox_4->setObjectName(QStringLiteral("groupBox_4"));
    groupBox_4->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    horizontalLayout_5 = new QHBoxLayout(groupBox_4);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(4);
    horizontalLayout_5->setContentsMargins(3, 3, 3, 3);
    // The array counts from 0 and the object names from 1: outLevelMeter[0] is "outLevelMeter1".
    // The meters are added from left to right in output order.
    for (int m = 0; m < outputCount; ++m) {
        outLevelMeter[m] = makeMeter(groupBox_4, numbered("outLevelMeter", m + 1),
                                     m == 0 ? QSize(30, 170) : QSize(15, 120));
        horizontalLayout_5->addWidget(outLevelMeter[m]);
    }
    gridLayout_2->addWidget(groupBox_4, 0, 0, 1, 2);

    limiterBox = new QGroupBox(form);
    limiterBox->setObjectName(QStringLiteral("limiterBox"));
    verticalLayout = new QVBoxLayout(limiterBox);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(6, 6, 6, 6);
    // The row numbers passed below fix the order of the fields from top to bottom. Label and box
    // of a field share one row number, so a new field in between means renumbering those after it.
    formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    formLayout->setVerticalSpacing(3);
    // One decimal, with the step left as the box has it.
    impedanceBox = addLimiterRow(limiterBox, formLayout, 0, label, "label", "impedanceBox", 1, 0);
    ampGainBox = addLimiterRow(limiterBox, formLayout, 1, ampGainLabel, "ampGainLabel", "ampGainBox", 1, 0.1);
    ampPowerBox = addLimiterRow(limiterBox, formLayout, 2, ampPowerLabel, "ampPowerLabel", "ampPowerBox", 0, 10);
    peakThresholdBox = addLimiterRow(limiterBox, formLayout, 3, peakThresholdLabel, "peakThresholdLabel",
                                     "peakThresholdBox", 0, 10);
    rMSThresholdBox =
        addLimiterRow(limiterBox, formLayout, 4, rMSThresholdLabel, "rMSThresholdLabel", "rMSThresholdBox", 0, 10);
    rMSTimeconstBox =
        addLimiterRow(limiterBox, formLayout, 5, rMSTimeconstLabel, "rMSTimeconstLabel", "rMSTimeconstBox", 0, 0);
    // The one row that keeps the box's own number of decimals; its step is 0.1.
    rMSReleaseBox =
        addLimiterRow(limiterBox, formLayout, 6, rMSReleaseLabel, "rMSReleaseLabel", "rMSReleaseBox", -1, 0.1);
    verticalLayout->addLayout(formLayout);
    horizontalLayout_6 = new QHBoxLayout;
    horizontalLayout_6->setObjectName(QStringLiteral("horizontalLayout_6"));
    submitLimiterButton = new QPushButton(limiterBox);
    submitLimiterButton->setObjectName(QStringLiteral("submitLimiterButton"));
    // Inside a dialog, Qt lets Enter press the default button.
    submitLimiterButton->setDefault(true);
    horizontalLayout_6->addWidget(submitLimiterButton);
    cancelLimiterButton = new QPushButton(limiterBox);
    cancelLimiterButton->setObjectName(QStringLiteral("cancelLimiterButton"));
    horizontalLayout_6->addWidget(cancelLimiterButton);
    verticalLayout->addLayout(horizontalLayout_6);
    gridLayout_2->addWidget(limiterBox, 1, 0, 1, 2);

    groupBox = new QGroupBox(form);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    gridLayout_4 = new QGridLayout(groupBox);
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    gridLayout_4->setContentsMargins(6, 3, 3, 6);
    gainScale = new QwtScaleWidget(groupBox);
    gainScale->setObjectName(QStringLiteral("gainScale"));
    // Scale and slider share column 1, so the scale runs along the slider below it; the spin box
    // sits to the slider's left in column 0.
    gridLayout_4->addWidget(gainScale, 0, 1, 1, 1);
    gainBox = new NumberDoubleSpinBox(groupBox);
    gainBox->setObjectName(QStringLiteral("gainBox"));
    gainBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // One decimal matches the slider, which counts tenths of a dB: -3.5 dB in the box is -35 on
    // the slider.
    gainBox->setDecimals(1);
    gridLayout_4->addWidget(gainBox, 2, 0, 1, 1);
    gainSlider = makeGainSlider(groupBox, QStringLiteral("gainSlider"), Qt::Horizontal);
    gridLayout_4->addWidget(gainSlider, 2, 1, 1, 1);
    gridLayout_2->addWidget(groupBox, 2, 0, 1, 2);

    groupBox_3 = new QGroupBox(form);
    groupBox_3->setObjectName(QStringLiteral("groupBox_3"));
    // Sets a minimum width only; a height of 0 asks for nothing.
    groupBox_3->setMinimumSize(230, 0);
    horizontalLayout_2 = new QHBoxLayout(groupBox_3);
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setContentsMargins(6, 6, 6, 6);
    delayEditor = new DelayEditor(groupBox_3);
    delayEditor->setObjectName(QStringLiteral("delayEditor"));
    horizontalLayout_2->addWidget(delayEditor);
    gridLayout_2->addWidget(groupBox_3, 3, 0, 1, 2);

    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    phaseInvertButton = new QPushButton(form);
    phaseInvertButton->setObjectName(QStringLiteral("phaseInvertButton"));
    // Checkable, like the mute button below, so that the button itself shows whether the setting
    // is on.
    phaseInvertButton->setCheckable(true);
    horizontalLayout->addWidget(phaseInvertButton);
    muteButton = new QPushButton(form);
    muteButton->setObjectName(QStringLiteral("muteButton"));
    muteButton->setCheckable(true);
    muteButton->setIcon(muteIcon());
    horizontalLayout->addWidget(muteButton);
    gridLayout_2->addLayout(horizontalLayout, 4, 0, 1, 2);

    // Spans rows 0 to 2, which puts the column beside the filter boxes as well as what lies above
    // them. Adding it here also gives the nested layout its owner.
    gridLayout->addLayout(gridLayout_2, 0, 3, 3, 1);
    // Columns 0 and 1 share extra width equally; with no stretch of its own, column 3 stays near
    // its preferred width.
    gridLayout->setColumnStretch(0, 1);
    gridLayout->setColumnStretch(1, 1);

    // Has to stay last, because it uses pointers set throughout this method.
    retranslateUi(form);
}

void OcTabOutput::retranslateUi(QWidget *form)
{
    // Translations are looked up by context and source text, so this context must match the one in
    // the translation files. Calling the method again simply replaces the texts.
    const auto tr = [](const char *text) { return QCoreApplication::translate("OcTabOutput", text); };
    form->setWindowTitle(tr("Form"));
    hiPassBox->setTitle(tr("High Pass"));
    loPassBox->setTitle(tr("Low Pass"));
    groupBox_4->setTitle(tr("Outputs"));
    limiterBox->setTitle(tr("Limiter"));
    label->setText(tr("Impedance"));
    // Put together from a code point and not passed through tr, so the unit is the same in every
    // language.
    impedanceBox->setSuffix(QStringLiteral(" ") + QChar(0x03A9));
    ampGainLabel->setText(tr("Amp Gain"));
    // A suffix belongs to the display only; value() still returns the bare number. The leading
    // blank is part of the text to translate.
    ampGainBox->setSuffix(tr(" dB"));
    ampPowerLabel->setText(tr("Amp Power"));
    ampPowerBox->setSuffix(tr(" W"));
    peakThresholdLabel->setText(tr("Peak Threshold"));
    peakThresholdBox->setSuffix(tr(" W"));
    rMSThresholdLabel->setText(tr("RMS Threshold"));
    rMSThresholdBox->setSuffix(tr(" W"));
    rMSTimeconstLabel->setText(tr("RMS Timeconst"));
    rMSTimeconstBox->setSuffix(tr(" s"));
    rMSReleaseLabel->setText(tr("RMS Release"));
    rMSReleaseBox->setSuffix(tr(" dB/s"));
    submitLimiterButton->setText(tr("Submit"));
    cancelLimiterButton->setText(tr("Cancel"));
    groupBox->setTitle(tr("Output Gain"));
    gainBox->setSuffix(tr(" dB"));
    groupBox_3->setTitle(tr("Delay"));
    phaseInvertButton->setToolTip(tr("Phase Invert Output"));
    // The button carries no caption, so the tool tip is where its purpose is spelled out.
    phaseInvertButton->setText(QString());
    muteButton->setToolTip(tr("Mute Output"));
    muteButton->setText(QString());
    // A dynamic property, which a Qt style sheet can use to select this button.
    muteButton->setProperty("buttonstyle", tr("mute"));
}

} // namespace Ui
