/*
 * Builds the form for one RMS limiter and ties its widgets to that limiter's element in the
 * preset. The constructor lays out the rows once and lets the two check boxes fold parts of the
 * form away; the connector that links the boxes to preset values is made only by
 * setLimiterAddress(), which needs setPreset() first. Each such call drops the old connector,
 * registers boxes and state rules with a new one and then updates them all. Impedance and maximum
 * power go past the connector, straight to the threshold box.
 */
#include "rmslimitereditor.h"

#include "cautiousdoublespinbox.h"
#include "devicepreset.h"
#include "limiterbandform.h"
#include "limiterstaterules.h"
#include "limiterthresholdcomponent.h"
#include "uipresetconnector.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace LimiterBandForm;

RmsLimiterEditor::RmsLimiterEditor(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("RmsLimiterEditor"));
    setWindowTitle(tr("GroupBox"));
    setTitle(tr("GroupBox"));
    setFlat(true);
    setCheckable(true);
    // Set before the toggled connections below exist, so this call by itself shows or hides
    // nothing.
    setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);

    m_inactiveLabel = makeInactiveLabel(this, tr("inactive"));
    layout->addWidget(m_inactiveLabel);

    // All rows live in this one child, so a single setVisible() folds the whole form away.
    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    auto *form = new QFormLayout(m_widget);
    form->setObjectName(QStringLiteral("formLayout"));
    // Narrow side margins: in a panel 410 pixels wide the threshold row
    // needs the room for its three boxes.
    form->setContentsMargins(6, 6, 0, 6);
    layout->addWidget(m_widget);

    auto *thresholdLabel = makeLabel(m_widget, "rMSThresholdLabel", tr("Threshold"), true);
    m_thresholdBox = new LimiterThresholdComponent(m_widget);
    m_thresholdBox->setObjectName(QStringLiteral("thresholdBox"));
    m_thresholdBox->setVoltageMode(LimiterThresholdComponent::Rms);
    form->setWidget(0, QFormLayout::LabelRole, thresholdLabel);
    form->setWidget(0, QFormLayout::FieldRole, m_thresholdBox);
    // Row 1 has no field, only this item in the label column, so the rows below count on from 2.
    form->setItem(1, QFormLayout::LabelRole, makeLabelColumnSpacer());

    auto *timeconstantLabel = makeLabel(m_widget, "rMSTimeconstantLabel", tr("Timeconstant"));
    m_timeconstantBox = makeValueBox(m_widget, "timeconstantDoubleSpinBox", 0, tr(" s"));
    m_timeconstantBox->setRange(1, 65000);
    timeconstantLabel->setBuddy(m_timeconstantBox);
    form->setWidget(2, QFormLayout::LabelRole, timeconstantLabel);
    form->setWidget(2, QFormLayout::FieldRole, m_timeconstantBox);

    // Kept as a member, unlike the time constant's label, because each binding gives it a state
    // rule of its own.
    m_releaserateLabel = makeLabel(m_widget, "releaserateLabel", tr("Releaserate"));
    m_releaserateBox = makeValueBox(m_widget, "releaserateDoubleSpinBox", 2, tr(" dB/s"));
    m_releaserateBox->setMaximum(650);
    m_releaserateBox->setSingleStep(0.1);
    m_releaserateLabel->setBuddy(m_releaserateBox);
    form->setWidget(3, QFormLayout::LabelRole, m_releaserateLabel);
    form->setWidget(3, QFormLayout::FieldRole, m_releaserateBox);

    m_eqActiveLabel = makeLabel(m_widget, "eqActiveLabel", tr("Band Cutoff Active"), true);
    m_eqActiveCheckBox = new QCheckBox(m_widget);
    m_eqActiveCheckBox->setObjectName(QStringLiteral("eqActiveCheckBox"));
    m_eqActiveCheckBox->setChecked(true);
    form->setWidget(4, QFormLayout::LabelRole, m_eqActiveLabel);
    form->setWidget(4, QFormLayout::FieldRole, m_eqActiveCheckBox);

    m_eqFrequencyLabel = makeLabel(m_widget, "eqFrequencyLabel", tr("Band Cutoff Frequency"));
    m_eqFrequencyBox = makeValueBox(m_widget, "eqFrequencyDoubleSpinBox", 0, tr(" Hz"));
    form->setWidget(5, QFormLayout::LabelRole, m_eqFrequencyLabel);
    form->setWidget(5, QFormLayout::FieldRole, m_eqFrequencyBox);

    m_eqQualityLabel = makeLabel(m_widget, "eqQualityLabel", tr("Band Cutoff Quality"));
    m_eqQualityBox = makeValueBox(m_widget, "eqQualityDoubleSpinBox", 1, QString());
    form->setWidget(6, QFormLayout::LabelRole, m_eqQualityLabel);
    form->setWidget(6, QFormLayout::FieldRole, m_eqQualityBox);

    // Both switches act on the display at once, before the preset answers.
    connect(this, &QGroupBox::toggled, m_inactiveLabel, &QWidget::setHidden);
    // Takes the same flag as the label's setHidden(), so a toggle swaps the two: unchecking the
    // title shows the label and hides the form.
    connect(this, &QGroupBox::toggled, m_widget, &QWidget::setVisible);
    for (QWidget *row : {static_cast<QWidget *>(m_eqFrequencyBox), static_cast<QWidget *>(m_eqFrequencyLabel),
                         static_cast<QWidget *>(m_eqQualityBox), static_cast<QWidget *>(m_eqQualityLabel)})
        connect(m_eqActiveCheckBox, &QCheckBox::toggled, row, &QWidget::setVisible);
}

RmsLimiterEditor::~RmsLimiterEditor()
{
    // The connector lives under the preset, which may outlive the editor.
    unbind();
}

void RmsLimiterEditor::setPreset(DevicePreset *preset)
{
    // Only stored: a connector made earlier stays with its own preset until the next
    // setLimiterAddress().
    m_preset = preset;
}

DevicePreset *RmsLimiterEditor::preset() const
{
    return m_preset;
}

UiPresetConnector *RmsLimiterEditor::connector() const
{
    return m_connector;
}

void RmsLimiterEditor::unbind()
{
    // The pointer is null before the first binding and after the preset has deleted its child, and
    // deleting null does nothing. A live connector's deletion clears the QPointer, so connector()
    // returns null at once.
    delete m_connector.data();
}

void RmsLimiterEditor::setLimiterAddress(const TreeItemAddress &address)
{
    // Stored even if the binding below is refused, so limiterAddress() alone does not tell whether
    // the editor is bound; connector() does.
    m_limiterAddress = address;
    // Comes before the checks, so that a refused address also cuts the link to the former limiter.
    unbind();
    if (!m_preset || address.isEmpty() || !m_preset->hasItem(address))
        return;

    m_connector = new UiPresetConnector(m_preset);
    // The tags given to the connector below, such as "release-rate", are relative to this address,
    // whereas the state rules receive the full address.
    m_connector->setBaseAddress(address);
    // The braced list is filled by position and holds several labels in a row, so swapping two of
    // them would still compile. The switches, the cutoff boxes and the threshold box are handed
    // over here; the calls below add the other two boxes.
    LimiterStateRules::bindBandRows(*m_connector, address,
                                    {this, m_inactiveLabel, m_widget, m_eqActiveLabel, m_eqActiveCheckBox,
                                     m_eqFrequencyLabel, m_eqFrequencyBox, m_eqQualityLabel, m_eqQualityBox,
                                     m_thresholdBox});
    m_connector->connectBoxWithState(m_releaserateBox, TreeItemAddress{"release-rate"},
                                     LimiterStateRules::releaseRateRule(address));
    m_connector->watchBoxRange(m_releaserateBox);
    // The label gets the same rule as its box so that both halves of the row follow one condition.
    m_connector->setStateFunction(m_releaserateLabel, LimiterStateRules::releaseRateRule(address));
    m_connector->connectBox(m_timeconstantBox, TreeItemAddress{"timeconstant"});
    m_connector->watchBoxRange(m_timeconstantBox);

    // Stays last, so that every box registered above is part of this update.
    m_connector->updateAllBoxes();
}

void RmsLimiterEditor::setImpedance(double ohms)
{
    m_thresholdBox->setImpedance(ohms);
}

void RmsLimiterEditor::setRecommendedMaximumThreshold(double watts)
{
    // setLimiterAddress() passes on neither this nor the impedance, so a caller that moves the
    // editor to another output must supply both itself.
    m_thresholdBox->setMaximumPower(watts);
}
