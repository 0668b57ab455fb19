/*
 * Shows how much of the FIR taps, biquads, inputs and delay memory a preset uses, one bar each,
 * below a list of the preset's issues. setPreset connects the preset's signals: a new device type
 * or presetChanged leads to updateStructure, which decides the visible rows, and other changes go
 * straight to updateValues. updateStructure ends in updateValues, so both paths read usage and
 * issues afresh from m_preset.
 */
#include "resourceoverviewwidget.h"

#include "devicepreset.h"
#include "orvdevicemodels.h"
#include "presetissue.h"
#include "resourcebarstyles.h"
#include "resourceset.h"
#include "widgetresources.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSet>

namespace {

// Device types whose input count is fixed by the hardware.
const QSet<int> &fixedInputDeviceTypes()
{
    static const QSet<int> types{128, 129, 130, 131, 133, 134};
    return types;
}

QProgressBar *makeBar(const QString &objectName, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(objectName);
    return bar;
}

QLabel *makeLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

QString issueLine(const PresetIssue &issue)
{
    // The address test guards first(), so a range violation without addresses falls through to the
    // error code line.
    if (issue.kind == PresetIssue::RecommendedRangeViolation && !issue.addresses.isEmpty()) {
        const TreeItemAddress &address = issue.addresses.first();
        // Addresses count outputs from 0 and the text counts from 1: index 0 is shown as "Out 1".
        // A negative position means the address has no output part.
        const int output = address.indexOfTag(QStringLiteral("output"));
        if (address.lastTag() == QLatin1String("target-delay") && output >= 0)
            return QStringLiteral("\"Target Latency\" (Out %1) is out of range.")
                .arg(address.indexAt(output) + 1);
        // The line ends up in a rich text label, so address text is escaped to keep characters
        // such as < from being read as markup.
        return address.toString().toHtmlEscaped() + QStringLiteral(" out of recommended range.");
    }
    QString line = QStringLiteral("Preset Error Code %1").arg(issue.kind);
    for (const TreeItemAddress &address : issue.addresses)
        line += QStringLiteral(": ") + address.toString().toHtmlEscaped();
    return line;
}

} // namespace

// Returns a reference to a static string, so updateBar can hold a pointer to it just as it does to
// the other style sheets.
const QString &ResourceOverviewWidget::highBarStyleSheet()
{
    // From 90 % on the centred text lies wholly on the fill.
    static const QString sheet = resourceBarStyleHigh + QStringLiteral(" QProgressBar { color: rgb(35, 21, 3); }");
    return sheet;
}

ResourceOverviewWidget::ResourceOverviewWidget(QWidget *parent)
    : QGroupBox(parent)
{
    initWidgetResources();

    m_issueLabel = makeLabel(QString(), QStringLiteral("issueLabel"), this);
    m_issueLabel->setWordWrap(true);
    m_issueLabel->setMargin(0);
    m_issueLabel->setMinimumHeight(50);
    // showIssues supplies an HTML table or heading, so the format is fixed and not left to
    // detection.
    m_issueLabel->setTextFormat(Qt::RichText);

    m_delayMemBar = makeBar(QStringLiteral("delayMemBar"), this);
    m_firTapsBar = makeBar(QStringLiteral("firTapsBar"), this);
    m_biquadsBar = makeBar(QStringLiteral("biquadsBar"), this);
    m_inputsBar = makeBar(QStringLiteral("inputsBar"), this);

    m_delayMemLabel = makeLabel(tr("Delay Mem"), QStringLiteral("delayMemLabel"), this);
    m_biquadsLabel = makeLabel(tr("Biquads"), QStringLiteral("biquadsLabel"), this);
    m_inputsLabel = makeLabel(tr("Inputs"), QStringLiteral("inputsLabel"), this);
    m_firTapsLabel = makeLabel(tr("FIR Taps"), QStringLiteral("firTapsLabel"), this);

    m_firTapsBar->setToolTip(tr("Total number of FIR taps"));
    m_biquadsBar->setToolTip(tr("Maximum biquads per output"));
    m_inputsBar->setToolTip(tr("Number of input channels"));
    m_firTapsBar->setMinimum(0);

    auto *layout = new QGridLayout(this);
    // A column span of -1 stretches the issue list to the right edge of the grid, above both
    // labels and bars.
    layout->addWidget(m_issueLabel, 0, 0, 1, -1);
    layout->addWidget(m_delayMemLabel, 1, 0);
    layout->addWidget(m_delayMemBar, 1, 1);
    layout->addWidget(m_firTapsLabel, 2, 0);
    layout->addWidget(m_firTapsBar, 2, 1);
    layout->addWidget(m_biquadsLabel, 3, 0);
    layout->addWidget(m_biquadsBar, 3, 1);
    layout->addWidget(m_inputsLabel, 4, 0);
    layout->addWidget(m_inputsBar, 4, 1);
}

void ResourceOverviewWidget::setPreset(DevicePreset *preset)
{
    // Setting the same preset again would otherwise refresh everything for nothing.
    if (preset == m_preset)
        return;
    // Without this, edits to the former preset would still trigger updates here, and returning to
    // it later would connect its signals twice.
    if (m_preset)
        disconnect(m_preset, nullptr, this, nullptr);
    m_preset = preset;
    // With no preset the rows keep what they last showed, since both update methods return early.
    if (!preset)
        return;
    connect(preset, &DevicePreset::valueChanged, this, &ResourceOverviewWidget::onValueChanged);
    connect(preset, &DevicePreset::structureChanged, this, &ResourceOverviewWidget::updateValues);
    connect(preset, &DevicePreset::presetChanged, this, &ResourceOverviewWidget::updateStructure);
    updateStructure();
}

void ResourceOverviewWidget::onValueChanged(const TreeItemAddress &address)
{
    // The device type decides whether the inputs row is visible, so it needs the structure pass;
    // the emptiness test comes first because lastTag is read from the address.
    if (!address.isEmpty() && address.lastTag() == QLatin1String("device-type-id"))
        updateStructure();
    else
        updateValues();
}

void ResourceOverviewWidget::updateStructure()
{
    if (!m_preset)
        return;
    // Only amplifier presets show their delay memory and biquad budgets.
    const bool amplifier = m_preset->presetTypeId() == Orv::AmplifierPresetType;
    m_delayMemLabel->setVisible(amplifier);
    m_delayMemBar->setVisible(amplifier);
    m_biquadsLabel->setVisible(amplifier);
    m_biquadsBar->setVisible(amplifier);

    const int deviceTypeId = m_preset->value(TreeItemAddress{"context", "device-type-id"}).toInt();
    const bool showInputs = !fixedInputDeviceTypes().contains(deviceTypeId);
    m_inputsLabel->setVisible(showInputs);
    m_inputsBar->setVisible(showInputs);

    // Callers of updateStructure need no separate refresh of the bars and issues.
    updateValues();
}

void ResourceOverviewWidget::updateValues()
{
    if (!m_preset)
        return;
    // Built anew on each call, so the figures follow the preset's present state.
    const ResourceSet resources(m_preset);
    updateBar(m_firTapsBar, resources.firTaps());
    // Other preset types keep the last values of these bars.
    if (m_preset->presetTypeId() == Orv::AmplifierPresetType) {
        updateBar(m_biquadsBar, resources.biquads());
        updateBar(m_inputsBar, resources.inputs());
        updateBar(m_delayMemBar, resources.delayMem());
    }
    showIssues(m_issueLabel, m_preset->findIssues());
}

void ResourceOverviewWidget::updateBar(QProgressBar *bar, const AbstractResource &resource)
{
    const int used = resource.used();
    const int capacity = resource.capacity();
    // The range is set before the value because QProgressBar ignores a value outside its range:
    // going from a maximum of 100 to 200, a value of 150 set first would be lost.
    bar->setMaximum(capacity);
    // Division in double lets a capacity of 0 give infinity or NaN instead of an integer division
    // by zero; both fail the test below and count as over the budget.
    const double ratio = double(used) / double(capacity);
    const QString *style = &resourceBarStyleOver;
    int value = capacity; // over the budget (or NaN) the bar shows full
    // With a capacity of 100, 89 is low, 90 and 100 are high, and 120 is over: that bar is filled
    // to 100 while its text reads "120 / 100".
    if (ratio <= 1.0) {
        style = ratio < 0.9 ? &resourceBarStyleLow : &highBarStyleSheet();
        value = used;
    }
    // Re-applying an unchanged sheet would re-polish the bar on every edit.
    if (bar->styleSheet() != *style)
        bar->setStyleSheet(*style);
    bar->setValue(value);
    // The text keeps the true need, also beyond the budget.
    bar->setFormat(QStringLiteral("%1 / %2").arg(used).arg(capacity));
}

void ResourceOverviewWidget::showIssues(QLabel *label, const QList<PresetIssue> &issues)
{
    static const QString tableStart = QStringLiteral("<table>");
    QString text = tableStart;
    for (const PresetIssue &issue : issues) {
        text += QStringLiteral("<tr><td><img src=\"://resources/warning_16x14.png\"/></td><td>")
                + issueLine(issue) + QStringLiteral("</td></tr>");
    }
    // Text that still equals the opening tag means no row was added, so the heading replaces the
    // unfinished table; otherwise the table is closed.
    if (text == tableStart)
        text = tr("<h3 align=center>No range violations</h3>");
    else
        text += QStringLiteral("</table>");
    label->setText(text);
}
