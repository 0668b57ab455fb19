/*
 * Builds one row of combo box, label and phase button per hardware output and ties the rows to a
 * preset through a single connector. setPreset drops the old binding, connects the boxes with
 * their index converters, subscribes to the preset's signals and fills the rows. When the preset
 * or its set of outputs changes, refresh rebuilds the combo items first and then lets the
 * connector put the values back. unbind undoes all of this and also serves the destructor.
 */
#include "orvchanneleditor.h"

#include "devicepreset.h"
#include "uipresetconnector.h"
#include "widgetresources.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

TreeItemAddress hardwareOutputValue(int i, const char *tag)
{
    return TreeItemAddress{"device", 0, "hardwareoutput", i, tag, 0};
}

// The form's names of the labels, row by row.
const char *const labelNames[OrvChannelEditor::HardwareOutputCount] = {
    "label", "vT3Channel2Label", "vT3Channel3Label", "vT3Channel4Label", "vT3Channel4Label_2", "vT3Channel4Label_3"};

} // namespace

OrvChannelEditor::OrvChannelEditor(QWidget *parent)
    : QWidget(parent)
{
    // Comes before the phase icon below, whose path lies in the Qt resources.
    initWidgetResources();
    setObjectName(QStringLiteral("OrvChannelEditor"));
    setWindowTitle(tr("Form"));
    resize(196, 192);

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setContentsMargins(0, 0, 0, 0);

    const QIcon phaseIcon(QStringLiteral(":/resources/mono/col-2b1803/phaseinvert32.png"));
    // Object names and label texts count from 1, addresses and the lists from 0: i = 2 makes
    // "chBox_3", bound to hardwareoutput[2].
    for (int i = 0; i < HardwareOutputCount; ++i) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("chBox_%1").arg(i + 1));
        box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

        auto *label = new QLabel(tr("→ Output Ch. %1").arg(i + 1), this);
        label->setObjectName(QLatin1String(labelNames[i]));

        auto *phase = new QPushButton(this);
        phase->setObjectName(QStringLiteral("phaseButton_%1").arg(i + 1));
        phase->setCheckable(true);
        phase->setToolTip(tr("Phase Invert"));
        phase->setIcon(phaseIcon);

        grid->addWidget(box, i, 1);
        grid->addWidget(label, i, 2);
        grid->addWidget(phase, i, 3);
        m_channelBoxes.append(box);
        m_phaseButtons.append(phase);
    }
}

OrvChannelEditor::~OrvChannelEditor()
{
    // The connector lives under the preset, which may outlive the editor.
    unbind();
}

void OrvChannelEditor::setPreset(DevicePreset *preset)
{
    // Must run before the assignment, because unbind() sets m_preset to null.
    unbind();
    m_preset = preset;
    if (!preset)
        return;

    m_connector = new UiPresetConnector(preset);
    // Box index 0 is "Off" (-1), index k the preset output k - 1.
    const auto toPreset = [](const QVariant &index) { return QVariant(qMax(-1, index.toInt() - 1)); };
    // Example: "Out 3" is index 3, is stored as 2 and comes back as 3. A box without a selection
    // has index -1, which toPreset would turn into -2 if qMax did not lift it to -1, the value for
    // "Off".
    const auto toBox = [](const QVariant &map) { return QVariant(map.toInt() + 1); };
    for (int i = 0; i < HardwareOutputCount; ++i) {
        m_connector->connectBox(m_channelBoxes.at(i), hardwareOutputValue(i, "output-map"));
        // Has to be in place before refresh() loads the values: unconverted, an output-map of 0
        // would select "Off" instead of "Out 1".
        m_connector->setConverters(m_channelBoxes.at(i), toPreset, toBox);
        m_connector->connectBox(m_phaseButtons.at(i), hardwareOutputValue(i, "phase-inversion"));
    }
    // The handles are kept so that unbind() can cut exactly these connections when another preset
    // takes over.
    m_presetConnections << connect(preset, &DevicePreset::presetChanged, this, &OrvChannelEditor::refresh)
                        << connect(preset, &DevicePreset::structureChanged, this,
                                   &OrvChannelEditor::onStructureChanged);
    // The signals report later changes only, so the present state is loaded here.
    refresh();
}

DevicePreset *OrvChannelEditor::preset() const
{
    return m_preset;
}

void OrvChannelEditor::unbind()
{
    for (const QMetaObject::Connection &connection : qAsConst(m_presetConnections))
        disconnect(connection);
    m_presetConnections.clear();
    // If the preset has already gone, it took the connector along and the QPointer is null;
    // deleting null does nothing.
    delete m_connector.data();
    m_preset = nullptr;
}

void OrvChannelEditor::onStructureChanged(const TreeItemAddress &address)
{
    // Outputs come and go under /device[0].
    if (address == deviceAddress())
        refresh();
}

void OrvChannelEditor::refresh()
{
    if (!m_preset || !m_connector)
        return;
    const int outputs = m_preset->outputCount();
    QStringList items{tr("Off")};
    // Four outputs make five items, "Off" and "Out 1" to "Out 4", so the item index stays one
    // above the output index.
    for (int n = 1; n <= outputs; ++n)
        items.append(tr("Out %1").arg(n));
    for (QComboBox *box : qAsConst(m_channelBoxes)) {
        // clear() and addItems() move the current index. Unblocked, those moves would reach the
        // connector as if the user had chosen another output.
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(items);
    }
    // Comes after the refill, which lost each box's selection; the preset still holds the right
    // values.
    m_connector->updateAllBoxes();
}
