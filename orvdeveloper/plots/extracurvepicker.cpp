/*
 * Combines a curve selector, a check box and a gain offset into one optional curve. An import
 * selects its new row, a selection switches the check box, and the check box enables the offset;
 * changes that affect the shown curve end in curveChanged. The signal carries no data: receivers
 * call curve(), which reads the widgets and the model at that moment.
 */
#include "extracurvepicker.h"

#include "measurementlistmodel.h"
#include "namecombobox.h"
#include "numberdoublespinbox.h"
#include "orvdeveloperresources.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

ExtraCurvePicker::ExtraCurvePicker(MeasurementListModel *model, ImportFunction import, QWidget *parent)
    : QGroupBox(parent)
    , m_checkBox(new QCheckBox)
    , m_curveSelector(new NameComboBox)
    , m_newButton(new QPushButton)
    , m_offsetGainBox(new NumberDoubleSpinBox)
    , m_model(model)
    , m_import(std::move(import))
{
    // Comes before the plus icon below is loaded from its resource path.
    initOrvDeveloperResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ExtraCurvePicker"));
    resize(298, 83);
    setTitle(tr("Extra Curve"));

    auto *gridLayout = new QGridLayout(this);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    m_checkBox->setObjectName(QStringLiteral("checkBox"));
    // There may be no curve to show yet; the end of the constructor and onCurrentIndexChanged
    // enable the box once one is selected.
    m_checkBox->setEnabled(false);
    m_checkBox->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    gridLayout->addWidget(m_checkBox, 0, 0);

    m_curveSelector->setObjectName(QStringLiteral("curveSelector"));
    if (m_model) {
        m_curveSelector->setModel(m_model);
        m_curveSelector->setModelColumn(1);
    }
    gridLayout->addWidget(m_curveSelector, 0, 1);

    m_newButton->setObjectName(QStringLiteral("newButton"));
    m_newButton->setIcon(QIcon(QStringLiteral(":/resources/mono/plus32.png")));
    m_newButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_newButton->setToolTip(tr("Add new Curve from file..."));
    // Without a measurement list there is nothing to import into.
    m_newButton->setEnabled(m_model != nullptr);
    gridLayout->addWidget(m_newButton, 0, 2);

    auto *formLayout = new QFormLayout;
    formLayout->setObjectName(QStringLiteral("formLayout"));
    auto *offsetGainLabel = new QLabel(tr("Offset Gain"));
    offsetGainLabel->setObjectName(QStringLiteral("offsetGainLabel"));
    m_offsetGainBox->setObjectName(QStringLiteral("offsetGainBox"));
    m_offsetGainBox->setEnabled(false);
    m_offsetGainBox->setDecimals(1);
    m_offsetGainBox->setRange(-99.9, 99.9);
    m_offsetGainBox->setSuffix(QStringLiteral(" dB"));
    formLayout->addRow(offsetGainLabel, m_offsetGainBox);
    gridLayout->addLayout(formLayout, 1, 0, 1, 3);

    connect(m_checkBox, &QCheckBox::toggled, m_offsetGainBox, &QWidget::setEnabled);
    connect(m_newButton, &QPushButton::clicked, this, &ExtraCurvePicker::importCurve);
    connect(m_curveSelector, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ExtraCurvePicker::onCurrentIndexChanged);
    connect(m_checkBox, &QCheckBox::stateChanged, this, &ExtraCurvePicker::curveChanged);
    connect(m_offsetGainBox, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &ExtraCurvePicker::curveChanged);

    // setModel may have selected a row before currentIndexChanged was connected, so the box is
    // brought in line here. It stays unchecked: a curve that was merely preselected is not shown.
    m_checkBox->setEnabled(m_curveSelector->currentIndex() >= 0);
}

ExtraCurvePicker::~ExtraCurvePicker() = default;

void ExtraCurvePicker::importCurve()
{
    if (!m_model || !m_import)
        return;
    const int row = m_import(tr("Import Extra Curve"), m_model, this);
    // Selecting the row runs onCurrentIndexChanged, which checks the box, so an imported curve
    // shows at once. A negative row leaves the selection as it was.
    if (row >= 0)
        m_curveSelector->setCurrentIndex(row);
}

void ExtraCurvePicker::onCurrentIndexChanged(int index)
{
    const bool enabled = index >= 0;
    // The check state already fits, for example when another curve is picked while one is shown.
    // setChecked would then emit nothing, so the change is announced here.
    if (m_checkBox->isChecked() == enabled) {
        emit curveChanged();
        return;
    }
    m_checkBox->setEnabled(enabled);
    // A changed check state emits stateChanged, which is connected to curveChanged; another emit
    // here would announce the change twice.
    m_checkBox->setChecked(enabled);
}

bool ExtraCurvePicker::isCurveShown() const
{
    return m_checkBox->isChecked();
}

SampledResult ExtraCurvePicker::curve() const
{
    const int row = m_curveSelector->currentIndex();
    if (!isCurveShown() || !m_model || row < 0)
        return emptySampledResult();
    // The combo box shows the names of column 1, but the curve is looked up by the id in column 0
    // of the same row.
    const int id = m_model->data(m_model->index(row, 0), Qt::DisplayRole).toInt();
    SampledResult result = m_model->curveForId(id);
    // Decibels to an amplitude factor: -20 dB gives 0.1, +6 dB about 2. The factor is real and
    // positive, so the phase of the complex samples stays unchanged.
    const float factor = float(std::pow(10.0, m_offsetGainBox->value() / 20.0));
    for (std::complex<float> &sample : result.first)
        sample *= factor;
    return result;
}
