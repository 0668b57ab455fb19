/*
 * Keeps four combo boxes in step with the preset's output map. A UiPresetConnector carries values
 * between a box's index and its map entry, while this class looks after the list of entries.
 * Whenever the preset is replaced or the structure at the device address changes, the lists are
 * rebuilt from the current number of outputs, and then the connector sets the selections again.
 * The boxes must exist before the connector is given them, so the form is set up first.
 */
#include "vt3channeleditor.h"

#include "devicepreset.h"
#include "treeitemaddress.h"
#include "uipresetconnector.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace {

const QString outputMapTag = QStringLiteral("output-map");
const QString outputTag = QStringLiteral("output");

} // namespace

Vt3ChannelEditor::Vt3ChannelEditor(DevicePreset *preset, QWidget *parent)
    : QWidget(parent)
    , m_preset(preset)
{
    setUpForm();
    m_connector = new UiPresetConnector(preset);
    m_connector->setBaseAddress(deviceAddress());
    for (int n = 0; n < int(m_channelBoxes.size()); ++n) {
        QComboBox *box = m_channelBoxes[size_t(n)];
        // The converters shift by one: "Out 3" is index 3 and is stored as 2, and a stored 2
        // selects index 3 again. An index of -1, a box without a selection, is held at -1 and so
        // stored like "Default".
        m_connector->connectBox(box, TreeItemAddress{outputMapTag, n});
        // Entry 0 is "Default" (-1), entry j output j - 1.
        m_connector->setConverters(
            box, [](const QVariant &index) { return QVariant(std::max(index.toInt() - 1, -1)); },
            [](const QVariant &value) { return QVariant(value.toInt() + 1); });
    }
    connect(preset, &DevicePreset::presetChanged, this, &Vt3ChannelEditor::updateChannelBoxes);
    connect(preset, &DevicePreset::structureChanged, this, &Vt3ChannelEditor::onStructureChanged);
    // The preset the editor is made on is usually loaded already.
    updateChannelBoxes();
}

Vt3ChannelEditor::~Vt3ChannelEditor()
{
    // The connector is not a child of this widget, so it has to be deleted here. If the preset
    // went first and took it along, the QPointer is null and the delete does nothing.
    delete m_connector.data();
}

DevicePreset *Vt3ChannelEditor::preset() const
{
    return m_preset.data();
}

void Vt3ChannelEditor::setUpForm()
{
    setObjectName(QStringLiteral("Vt3ChannelEditor"));
    setWindowTitle(tr("Form"));
    resize(221, 116);
    m_gridLayout = new QGridLayout(this);
    m_gridLayout->setObjectName(QStringLiteral("gridLayout"));
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    const std::array<const char *, 4> labelNames = {"label", "vT3Channel2Label", "vT3Channel3Label",
                                                    "vT3Channel4Label"};
    const std::array<QString, 4> labelTexts = {tr("→ VT3 Channel 1"), tr("→ VT3 Channel 2"), tr("→ VT3 Channel 3"),
                                               tr("→ VT3 Channel 4")};
    for (int n = 0; n < int(m_channelBoxes.size()); ++n) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("ch%1Box").arg(n + 1));
        auto *label = new QLabel(labelTexts[size_t(n)], this);
        label->setObjectName(QLatin1String(labelNames[size_t(n)]));
        m_gridLayout->addWidget(box, n, 1);
        m_gridLayout->addWidget(label, n, 2);
        m_channelBoxes[size_t(n)] = box;
    }
}

void Vt3ChannelEditor::onStructureChanged(const TreeItemAddress &address)
{
    // Compared for equality, so a change reported at an address below the device does not refill
    // the lists.
    if (address == deviceAddress())
        updateChannelBoxes();
}

void Vt3ChannelEditor::updateChannelBoxes()
{
    if (!m_preset || !m_connector)
        return;
    // Without a device item the count is 0 and the boxes offer "Default" alone.
    const int outputs = m_preset->hasItem(deviceAddress()) ? m_preset->childCount(deviceAddress(), outputTag) : 0;
    for (QComboBox *box : m_channelBoxes) {
        // Clearing and refilling moves the current index. Blocked signals keep these steps from
        // passing for a user's choice, which would overwrite the map entry.
        const bool blocked = box->blockSignals(true);
        box->clear();
        box->addItem(tr("Default"));
        for (int j = 1; j <= outputs; ++j)
            box->addItem(tr("Out %1").arg(j));
        box->blockSignals(blocked);
    }
    // Must follow the refill: clear() dropped the selections, and an index can be selected only
    // once its entry exists.
    m_connector->updateAllBoxes();
}
