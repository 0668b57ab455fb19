/*
 * Answers lookups under the context address from an owned base preset and a cached amplifier flag.
 * value() and has() try fixed keys first, then strip the base-preset prefix and pass the rest to
 * the base preset's own tree. The two setters store the new state before they emit valueChanged,
 * so a listener that reads back sees it.
 */
#include "userpresetcontext.h"

#include "amplifiercharacteristic.h"
#include "device.h"
#include "devicepreset.h"
#include "orvpresethelpers.h"
#include "treeitemaddress.h"

#include <QVector>

namespace {

TreeItemAddress contextKey(const char *key)
{
    return Orv::contextAddress().subAddress(QLatin1String(key));
}

} // namespace

UserPresetContext::UserPresetContext(QObject *parent)
    : PresetContext(parent)
{
}

UserPresetContext::~UserPresetContext() = default;

QVariant UserPresetContext::value(const TreeItemAddress &address) const
{
    // This guard covers user-amp too: without a base preset that address gives an invalid value,
    // although userAmp() still returns the flag.
    if (!m_basePreset)
        return {};
    static const TreeItemAddress inputTypes = contextKey("input-types");
    static const TreeItemAddress basePreset = contextKey("base-preset");
    static const TreeItemAddress userAmp = contextKey("user-amp");
    if (address == inputTypes) {
        const QVariantList values = m_basePreset->values(
            {TreeItemAddress{QStringLiteral("device"), QStringLiteral("input"), -1, QStringLiteral("inputtype")}});
        QVector<int> types;
        types.reserve(values.size());
        for (const QVariant &type : values)
            types.append(type.toInt());
        return QVariant::fromValue(types);
    }
    if (address == basePreset)
        return QVariant::fromValue(m_basePreset.get());
    if (address == userAmp)
        return m_userAmp;
    // The size test keeps the remainder non-empty: /context[0]/base-preset[0]/device[0]/input[2]
    // loses two segments and becomes /device[0]/input[2].
    if (address.size() > basePreset.size() && address.startsWith(basePreset)) {
        // A value the base preset lacks is one this context does not answer.
        const TreeItemAddress inBase = address.withoutFirst(basePreset.size());
        return m_basePreset->hasItem(inBase) ? m_basePreset->value(inBase) : QVariant();
    }
    return {};
}

bool UserPresetContext::has(const TreeItemAddress &address) const
{
    if (!m_basePreset)
        return false;
    static const TreeItemAddress inputTypes = contextKey("input-types");
    static const TreeItemAddress basePreset = contextKey("base-preset");
    if (address == inputTypes || address == basePreset)
        return true;
    if (address.size() > basePreset.size() && address.startsWith(basePreset))
        return m_basePreset->hasItem(address.withoutFirst(basePreset.size()));
    return false;
}

void UserPresetContext::setBasePreset(std::unique_ptr<DevicePreset> basePreset)
{
    // Owned here alone: a Qt parent would delete it a second time.
    if (basePreset)
        basePreset->setParent(nullptr);
    // The member already holds the new preset while the old one is destroyed. Raw pointers that
    // value() or basePreset() gave out earlier dangle after the reset, so their holders must fetch
    // again on the signal. A null argument clears the base preset.
    std::unique_ptr<DevicePreset> old = std::move(m_basePreset);
    m_basePreset = std::move(basePreset);
    old.reset();
    emit valueChanged(contextKey("base-preset"));
}

void UserPresetContext::updateUserAmp(const Device *device)
{
    AmplifierCharacteristic characteristic;
    characteristic.setDeviceType(device->deviceTypeId(), 0);
    const bool userAmp = characteristic.isUserAmp();
    // The flag starts as false, so a first call for an amplifier that is not a user one emits
    // nothing.
    if (userAmp == m_userAmp)
        return;
    m_userAmp = userAmp;
    emit valueChanged(contextKey("user-amp"));
}
