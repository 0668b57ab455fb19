/*
 * Wraps the generic preset writes with rules that also touch related elements. A write below an
 * input is spread to its linked neighbours and ends there. Other writes may first correct a
 * filter's order and then go on to the base class. When the input list grows, the base class
 * creates the items before their starting gain is written.
 */
#include "userpresetdescription.h"

#include "devicepreset.h"
#include "presetaddresses.h"
#include "treeitemaddress.h"

namespace {

const QString inputTag = QStringLiteral("input");
const QString stereoLinkTag = QStringLiteral("stereo-link");

// Characteristic positions and the order limits that come with them.
constexpr int characteristicBessel = 1;
constexpr int characteristicLinkwitzRiley = 3;
constexpr int besselMaxOrder = 10;

// Gain of an input that a user preset gains, in dB.
constexpr double addedInputGain = -48.0;

bool isLinked(const DevicePreset *preset, int link)
{
    const TreeItemAddress address{QStringLiteral("device"), stereoLinkTag, link};
    return preset->hasItem(address) && preset->value(address).toBool();
}

// Adjusts the order stored beside the characteristic, before the characteristic itself is written.
// With Bessel an order of 12 becomes 10; with Linkwitz-Riley 5 becomes 6 and 4 stays. A filter
// without an order element is left alone.
void limitOrderForCharacteristic(DevicePreset *preset, const TreeItemAddress &characteristicAddress,
                                 int characteristic)
{
    const TreeItemAddress orderAddress = characteristicAddress.parentAddress().subAddress(QStringLiteral("order"));
    if (!preset->hasItem(orderAddress))
        return;
    const int order = preset->value(orderAddress).toInt();
    if (characteristic == characteristicBessel && order > besselMaxOrder)
        preset->setValue(orderAddress, besselMaxOrder);
    else if (characteristic == characteristicLinkwitzRiley && order % 2 != 0)
        preset->setValue(orderAddress, order + 1);
}

} // namespace

UserPresetDescription::UserPresetDescription(const QString &path)
    : PresetDescription(path)
{
}

UserPresetDescription::~UserPresetDescription() = default;

bool UserPresetDescription::setValue(DevicePreset *preset, const TreeItemAddress &address,
                                     const QVariant &value) const
{
    const int position = address.indexOfTag(inputTag);
    if (position >= 0) {
        const int n = address.indexAt(position);
        // For /device[0]/input[2]/gain[0] the tag is at position 1, so two segments go and
        // /gain[0] remains, ready to be appended to a neighbour's address.
        const TreeItemAddress relative = address.withoutFirst(position + 1);
        preset->item(address); // a missing item is an error, not a write to nothing
        QList<TreeItemAddress> targets{address};
        // Link k joins inputs k and k + 1, so a write to input 2 looks at link 1 for input 1 and
        // at link 2 for input 3.
        if (isLinked(preset, n - 1))
            targets.append(inputAddress(n - 1) + relative);
        if (isLinked(preset, n))
            targets.append(inputAddress(n + 1) + relative);
        return preset->setValues(targets, value);
    }
    if (!address.isEmpty() && address.lastTag() == QLatin1String("characteristic"))
        limitOrderForCharacteristic(preset, address, value.toInt());
    return PresetDescription::setValue(preset, address, value);
}

void UserPresetDescription::setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                                          const QString &childTag, int n) const
{
    const int before = preset->childCount(parentAddress, childTag);
    PresetDescription::setChildCount(preset, parentAddress, childTag, n);
    if (childTag != inputTag)
        return;
    // The count is read again rather than taken from n, so the loop covers inputs that really
    // exist. Growing from 2 to 4 sets the gain of inputs 2 and 3; shrinking runs no iteration.
    const int after = preset->childCount(parentAddress, childTag);
    for (int i = before; i < after; ++i)
        preset->setValue(parentAddress + TreeItemAddress{inputTag, i, QStringLiteral("gain")}, addedInputGain);
}
