// The crossover section of the output tab: which user filters the two
// filter boxes edit, and the orders each of them offers.

#include "octaboutput.h"

#include "devicepreset.h"
#include "frequencydoublespinbox.h"
#include "octaboutputform.h"
#include "orvpresethelpers.h"
#include "presetdescription.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "uipresetconnector.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QGroupBox>
#include <QSignalBlocker>

namespace {

const QString filterTag = QStringLiteral("filter");
const QString characteristicTag = QStringLiteral("characteristic");

// Composed in one place because the walk fetches the base preset by this address and
// onPresetValueChanged recognises its replacement by the same one.
TreeItemAddress basePresetAddress()
{
    return Orv::contextAddress().subAddress(QStringLiteral("base-preset"));
}

// An enumerated value as the text of its value-list entry: the preset keeps
// the entry's position, the filter rules speak of the names.
QString enumText(const TreeItemDescription *description, const QVariant &value)
{
    // A value that is already text skips the lookup, as does one that does not convert to a
    // number. A position outside the list gives an empty string: with three entries, 1 gives the
    // second name and 7 gives "".
    if (description && description->type() == TreeItemDescription::EnumType && value.type() != QVariant::String) {
        bool ok = false;
        const int position = value.toInt(&ok);
        if (ok)
            return description->valueList().value(position);
    }
    return value.toString();
}

QString childText(const TreeItem *item, const QString &tag)
{
    // A missing child reads as empty text, which matches neither filter type name; the walk still
    // counts such an item if it is special.
    if (!item->hasChild(tag))
        return QString();
    const TreeItem *child = item->child(tag);
    return enumText(child->description(), child->value());
}

// The walk both lookups share: the special filters of the base preset in
// the patterns' order, the first "Low Pass" and the first "High Pass".
template<typename Found>
void walkBaseCrossover(DevicePreset *preset, const QList<TreeItemAddress> &patterns, Found found)
{
    // The variant gives a null pointer when it holds no preset. The walk then ends without calling
    // found, so the callers' initial values stand.
    const DevicePreset *base = preset ? preset->value(basePresetAddress()).value<DevicePreset *>() : nullptr;
    if (!base)
        return;
    bool lowFound = false;
    bool highFound = false;
    // Counts special filters of whatever type, since the result serves as an index into the user
    // preset's filters. For special "High Pass", not special, special "Low Pass", special "High
    // Pass" the high pass is at 0 and the low pass at 1; the last item changes neither result.
    int position = 0;
    for (TreeItem *item : base->findItems(patterns)) {
        if (!item->childValue(QStringLiteral("is-special")).toBool())
            continue;
        const QString type = childText(item, QStringLiteral("filtertype"));
        if (type == QLatin1String("Low Pass") && !lowFound) {
            lowFound = true;
            found(true, position, item);
        } else if (type == QLatin1String("High Pass") && !highFound) {
            highFound = true;
            found(false, position, item);
        }
        // Also reached for repeated and other filter types: leaving them out would shift the later
        // positions away from the user filters they stand for.
        ++position;
    }
}

// A filter box bound to no filter shows "off" at the given frequency. Its
// connector would only complain that there is nowhere to write, so the
// boxes stay silent; the frequency box's unit, which follows its own value
// signal, is set here.
void showUnbound(QGroupBox *box, FrequencyDoubleSpinBox *frequencyBox, double frequency)
{
    {
        // The blockers live in a scope of their own, so that signals are back on before the suffix
        // is set below.
        const QSignalBlocker boxBlocker(box);
        const QSignalBlocker frequencyBlocker(frequencyBox);
        box->setChecked(false);
        frequencyBox->setValue(frequency);
    }
    // The unit goes by the value read back from the box: 20 shows " Hz", 20000 shows " kHz" unless
    // the box has the focus.
    const char *unit = frequencyBox->hasFocus() || frequencyBox->value() < 1000 ? " Hz" : " kHz";
    frequencyBox->setSuffix(QCoreApplication::translate("FrequencyDoubleSpinBox", unit));
}

} // namespace

void findBaseCrossoverIndices(DevicePreset *preset, const QList<TreeItemAddress> &patterns, int *lowPass,
                              int *highPass)
{
    // Either target may be null when the caller wants just the other position.
    walkBaseCrossover(preset, patterns, [lowPass, highPass](bool low, int position, TreeItem *) {
        int *target = low ? lowPass : highPass;
        if (target)
            *target = position;
    });
}

void findBaseCrossoverItems(DevicePreset *preset, const QList<TreeItemAddress> &patterns, TreeItem **lowPass,
                            TreeItem **highPass)
{
    walkBaseCrossover(preset, patterns, [lowPass, highPass](bool low, int, TreeItem *item) {
        TreeItem **target = low ? lowPass : highPass;
        if (target)
            *target = item;
    });
}

void fillOrderBox(QComboBox *box, TreeItem *baseFilter, const QString &characteristic)
{
    // Without a base filter the maximum is 0, the loop below does not run and the list ends up
    // empty.
    const int maxOrder = baseFilter ? baseFilter->childValue(QStringLiteral("max-order")).toInt() : 0;
    const bool evenOnly = characteristic == QLatin1String("Linkwitz-Riley");
    // With a max-order of 12, "Bessel" offers 1 to 10, "Linkwitz-Riley" 2, 4, ... 12, and other
    // characteristics 1 to 12.
    const int limit = characteristic == QLatin1String("Bessel") ? qMin(maxOrder, 10) : maxOrder;
    // Has to be read before clear(), which drops the items together with their data.
    const QVariant current = box->currentData();

    const QSignalBlocker blocker(box);
    box->clear();
    for (int order = 1; order <= limit; ++order) {
        if (evenOnly && order % 2 != 0)
            continue;
        box->addItem(QString::number(order), order);
        if (current.isValid() && current.toInt() == order)
            box->setCurrentIndex(box->count() - 1);
    }
}

QList<TreeItemAddress> OcTabOutput::filterPatterns() const
{
    // With -1 as its index this is a pattern for the lookups; updateFilterBindings puts the
    // position found in its place to get a real address.
    return {m_outputAddress + TreeItemAddress{filterTag, -1}};
}

void OcTabOutput::setupCrossover()
{
    const TreeItemDescription *characteristic = m_preset->description()
        ? m_preset->description()->itemDescription(characteristicTag)
        : nullptr;
    // Both lists take the names in value-list order, so a row number equals the position that
    // enumText translates. Without a description they stay empty.
    const QStringList names = characteristic ? characteristic->valueList() : QStringList();
    ui->loPassCharBox->addItems(names);
    ui->hiPassCharBox->addItems(names);

    connect(m_preset, &DevicePreset::valueChanged, this, &OcTabOutput::onPresetValueChanged);

    const TreeItemAddress active{QStringLiteral("active")};
    const TreeItemAddress characteristicAddress{characteristicTag};
    const TreeItemAddress frequency{QStringLiteral("frequency")};
    const TreeItemAddress order{QStringLiteral("order")};
    // These addresses are relative: the connector's base address, set in updateFilterBindings,
    // goes in front of them. Rebinding a box group to another filter therefore needs no new
    // connections.
    m_hiPassConnector->connectBox(ui->hiPassBox, active);
    m_hiPassConnector->connectBox(ui->hiPassCharBox, characteristicAddress);
    m_hiPassConnector->connectBox(ui->hiPassFreqBox, frequency);
    m_hiPassConnector->connectBox(ui->hiPassOrderBox, order);
    m_loPassConnector->connectBox(ui->loPassBox, active);
    m_loPassConnector->connectBox(ui->loPassCharBox, characteristicAddress);
    m_loPassConnector->connectBox(ui->loPassFreqBox, frequency);
    m_loPassConnector->connectBox(ui->loPassOrderBox, order);
    m_hiPassConnector->watchBoxRange(ui->hiPassFreqBox);
    m_loPassConnector->watchBoxRange(ui->loPassFreqBox);

    // Comes after the connections, because it loads the filters' values into the boxes connected
    // above.
    updateFilterBindings();
}

void OcTabOutput::onPresetValueChanged(const TreeItemAddress &address)
{
    // A new base preset may have its special filters in another order, so the bindings are looked
    // up again before the tab's other boxes are reloaded.
    if (address == basePresetAddress()) {
        updateFilterBindings();
        m_connector->updateAllBoxes();
    } else if (!address.isEmpty() && address.lastTag() == characteristicTag) {
        // Runs for the characteristic of any filter, not just the two bound here; the extra refill
        // writes nothing to the preset.
        updateOrderBoxes();
    }
}

void OcTabOutput::updateFilterBindings()
{
    // -1 stands for "not found" and survives the lookup when the base output has no such filter.
    int low = -1;
    int high = -1;
    findBaseCrossoverIndices(m_preset, filterPatterns(), &low, &high);
    ui->hiPassBox->setEnabled(high >= 0);
    ui->loPassBox->setEnabled(low >= 0);
    m_hiPassConnector->setBaseAddress(high >= 0 ? m_outputAddress + TreeItemAddress{filterTag, high}
                                                : TreeItemAddress());
    m_loPassConnector->setBaseAddress(low >= 0 ? m_outputAddress + TreeItemAddress{filterTag, low}
                                               : TreeItemAddress());
    // Must follow setBaseAddress, from which it takes the user filter's address, and precede
    // updateAllBoxes, since an order box can select an order only once it is listed.
    updateOrderBoxes();
    if (high >= 0)
        m_hiPassConnector->updateAllBoxes();
    else
        showUnbound(ui->hiPassBox, ui->hiPassFreqBox, 20);
    if (low >= 0)
        m_loPassConnector->updateAllBoxes();
    else
        showUnbound(ui->loPassBox, ui->loPassFreqBox, 20000);
}

void OcTabOutput::updateOrderBoxes()
{
    // Without a base preset there is no max-order to go by, and the lists keep what they hold.
    if (!m_preset->hasItem(basePresetAddress()))
        return;
    TreeItem *baseLow = nullptr;
    TreeItem *baseHigh = nullptr;
    findBaseCrossoverItems(m_preset, filterPatterns(), &baseLow, &baseHigh);
    const auto refill = [this](QComboBox *box, TreeItem *baseFilter, const UiPresetConnector *connector) {
        // The two sides meet here: the limit comes from the base filter, the characteristic from
        // the user filter the connector is bound to.
        const TreeItemAddress address = connector->baseAddress() + TreeItemAddress{characteristicTag};
        if (!baseFilter || !m_preset->hasItem(address))
            return;
        fillOrderBox(box, baseFilter, enumText(m_preset->item(address)->description(), m_preset->value(address)));
    };
    refill(ui->hiPassOrderBox, baseHigh, m_hiPassConnector);
    refill(ui->loPassOrderBox, baseLow, m_loPassConnector);
}
