/*
 * Builds the form for one peak limiter band and binds it to a limiter element of the preset.
 * Callers give the preset first and then the address; setLimiterAddress replaces the connector,
 * lets the shared state rules bind the rows, takes over the output's impedance and loads the
 * values. From then on the connector links widgets and preset. The impedance is only copied at
 * that moment, so later changes to it must come through setImpedance, and the maximum power comes
 * from the caller alone.
 */
#include "peaklimitereditor.h"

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

PeakLimiterEditor::PeakLimiterEditor(QWidget *parent)
    : QGroupBox(parent)
{
    setObjectName(QStringLiteral("PeakLimiterEditor"));
    setWindowTitle(tr("GroupBox"));
    setTitle(tr("GroupBox"));
    setFlat(true);
    // Provides the title check box that the binding ties to "active". Qt disables the children of
    // a checkable group box while it is unchecked.
    setCheckable(true);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);

    m_inactiveLabel = makeInactiveLabel(this, tr("inactive"));
    // Label and main editor share this layout and follow opposite rules, so one takes the other's
    // place.
    layout->addWidget(m_inactiveLabel);

    m_mainEditor = new QWidget(this);
    m_mainEditor->setObjectName(QStringLiteral("mainEditor"));
    m_mainEditor->setMinimumWidth(20);
    auto *form = new QFormLayout(m_mainEditor);
    form->setObjectName(QStringLiteral("formLayout_2"));
    // Narrow side margins: in a panel 410 pixels wide the threshold row
    // needs the room for its three boxes.
    form->setContentsMargins(6, 6, 0, 6);
    layout->addWidget(m_mainEditor);

    auto *thresholdLabel = makeLabel(m_mainEditor, "peakThresholdLabel", tr("Threshold"), true);
    thresholdLabel->setSizePolicy(QSizePolicy::Minimum, thresholdLabel->sizePolicy().verticalPolicy());
    m_thresholdBox = new LimiterThresholdComponent(m_mainEditor);
    m_thresholdBox->setObjectName(QStringLiteral("thresholdBox"));
    m_thresholdBox->setSizePolicy(QSizePolicy::Maximum, m_thresholdBox->sizePolicy().verticalPolicy());
    // Never wider than its boxes need. No fixed cap: with the style sheet's
    // padding the three boxes need more than 250 pixels, and a cap would cut
    // the dBu box.
    form->setWidget(0, QFormLayout::LabelRole, thresholdLabel);
    form->setWidget(0, QFormLayout::FieldRole, m_thresholdBox);
    form->setItem(1, QFormLayout::LabelRole, makeLabelColumnSpacer());

    m_eqActiveLabel = makeLabel(m_mainEditor, "eqActiveLabel", tr("Band Cutoff Active"), true);
    m_eqActiveCheckBox = new QCheckBox(m_mainEditor);
    m_eqActiveCheckBox->setObjectName(QStringLiteral("eqActiveCheckBox"));
    // Matches the rows below, which start out visible. The toggled connections act on changes
    // only, so an unchecked start would leave the rows showing until the first click.
    m_eqActiveCheckBox->setChecked(true);
    form->setWidget(2, QFormLayout::LabelRole, m_eqActiveLabel);
    form->setWidget(2, QFormLayout::FieldRole, m_eqActiveCheckBox);

    m_eqFrequencyLabel = makeLabel(m_mainEditor, "eqFrequencyLabel", tr("Band Cutoff Frequency"));
    m_eqFrequencyBox = makeValueBox(m_mainEditor, "eqFrequencyBox", 0, tr(" Hz"));
    form->setWidget(3, QFormLayout::LabelRole, m_eqFrequencyLabel);
    form->setWidget(3, QFormLayout::FieldRole, m_eqFrequencyBox);

    m_eqQualityLabel = makeLabel(m_mainEditor, "eqQualityLabel", tr("Band Cutoff Quality"));
    m_eqQualityBox = makeValueBox(m_mainEditor, "eqQualityBox", 2, QString());
    form->setWidget(4, QFormLayout::LabelRole, m_eqQualityLabel);
    form->setWidget(4, QFormLayout::FieldRole, m_eqQualityBox);

    // Lets the cutoff rows follow the check box even while no connector is bound. The casts are
    // needed because a braced list in a range-for must have a single element type, and boxes and
    // labels differ.
    for (QWidget *row : {static_cast<QWidget *>(m_eqFrequencyBox), static_cast<QWidget *>(m_eqFrequencyLabel),
                         static_cast<QWidget *>(m_eqQualityBox), static_cast<QWidget *>(m_eqQualityLabel)})
        connect(m_eqActiveCheckBox, &QCheckBox::toggled, row, &QWidget::setVisible);

    // The component starts in RMS mode. With 50 W into 8 Ω it now shows 28.3 V instead of 20.0 V,
    // while the dBu level stays the same.
    m_thresholdBox->setVoltageMode(LimiterThresholdComponent::Peak);
}

PeakLimiterEditor::~PeakLimiterEditor()
{
    // The connector lives under the preset, which may outlive the editor.
    unbind();
}

void PeakLimiterEditor::setPreset(DevicePreset *preset)
{
    // Only stores the pointer: an existing binding to the earlier preset stays until the next
    // setLimiterAddress().
    m_preset = preset;
}

DevicePreset *PeakLimiterEditor::preset() const
{
    return m_preset;
}

UiPresetConnector *PeakLimiterEditor::connector() const
{
    return m_connector;
}

void PeakLimiterEditor::unbind()
{
    // Leaves m_preset set, so that setLimiterAddress() can bind again right after this. The
    // pointer may be null here, which delete accepts.
    delete m_connector.data();
}

void PeakLimiterEditor::setLimiterAddress(const TreeItemAddress &address)
{
    // Stored even when the binding below is refused, so limiterAddress() does not tell whether the
    // editor is bound; connector() does.
    m_limiterAddress = address;
    unbind();
    if (!m_preset || address.isEmpty() || !m_preset->hasItem(address))
        return;

    m_connector = new UiPresetConnector(m_preset);
    // The rows are bound with addresses relative to this one, such as "eq", "frequency", so it is
    // set before they are.
    m_connector->setBaseAddress(address);
    // The list must keep the field order of BandRows. Several neighbours have the same pointer
    // type, so swapped labels or boxes would still compile. The editor itself is the band's group
    // box.
    LimiterStateRules::bindBandRows(*m_connector, address,
                                    {this, m_inactiveLabel, m_mainEditor, m_eqActiveLabel, m_eqActiveCheckBox,
                                     m_eqFrequencyLabel, m_eqFrequencyBox, m_eqQualityLabel, m_eqQualityBox,
                                     m_thresholdBox});

    const TreeItemAddress impedance{"device", 0, "output", LimiterStateRules::outputIndex(address), "impedance", 0};
    // An output without an impedance value leaves the threshold box at the load it had before, be
    // it the initial one or that of an earlier binding.
    if (m_preset->hasItem(impedance))
        m_thresholdBox->setImpedance(m_preset->value(impedance).toDouble());

    // Runs once all rows and rules are bound, so that this one pass covers them all.
    m_connector->updateAllBoxes();
}

void PeakLimiterEditor::setImpedance(double ohms)
{
    m_thresholdBox->setImpedance(ohms);
}

void PeakLimiterEditor::setRecommendedMaximumThreshold(double watts)
{
    // Marks a higher threshold but does not clamp it; the value can still be entered and is
    // emitted as usual.
    m_thresholdBox->setMaximumPower(watts);
}
