#pragma once

// User presets for the binary image tests: a registry that maps user presets
// (and ORV presets for their base presets), a context that hands a base
// preset to the user preset, and user presets with chosen counts whose values
// are set to legal points of their binary grid.

#include "presetcontext.h"
#include "presetfixture.h"
#include "userpresetbinaryfilemapper.h"

namespace Fixture {

constexpr int UserType = 6501;

class UserRepo : public DeviceConfigRepo
{
public:
    UserRepo()
        : m_orv(std::make_unique<PresetDescription>(QStringLiteral(":/config"))),
          m_user(std::make_unique<PresetDescription>(QStringLiteral(":/userconfig")))
    {
    }

    PresetDescription *presetDescription(int presetTypeId) const override
    {
        if (presetTypeId == OrvType)
            return m_orv.get();
        if (presetTypeId == UserType)
            return m_user.get();
        return nullptr;
    }

    std::unique_ptr<PresetBinaryFileMapperInterface> createMapper(int presetTypeId) const override
    {
        if (presetTypeId == OrvType)
            return std::make_unique<OrvBin::PresetBinaryFileMapper>(*m_orv);
        if (presetTypeId == UserType)
            return std::make_unique<OrvBin::UserPresetBinaryFileMapper>(*m_user);
        throw TreeImportFailure(QStringLiteral("Preset has unsupported type id: %1").arg(presetTypeId));
    }

    AbstractPresetPreprocessor *presetPreprocessor(DeviceTypeId) const override { return nullptr; }

private:
    std::unique_ptr<PresetDescription> m_orv;
    std::unique_ptr<PresetDescription> m_user;
};

// Answers /context[0]/base-preset[0] with a base preset it does not own.
class BasePresetContext : public PresetContext
{
public:
    explicit BasePresetContext(DevicePreset *basePreset) : m_basePreset(basePreset) {}

    QVariant value(const TreeItemAddress &address) const override
    {
        return address == basePresetAddress() ? QVariant::fromValue(m_basePreset) : QVariant();
    }
    bool has(const TreeItemAddress &address) const override { return address == basePresetAddress(); }

    static TreeItemAddress basePresetAddress()
    {
        return TreeItemAddress{QStringLiteral("context"), QStringLiteral("base-preset")};
    }

private:
    DevicePreset *m_basePreset;
};

struct UserShape
{
    int inputs = 1;
    int outputs = 1;
    int stereoLinks = 0;
    int inputEqs = 0;
    int outputEqs = 0;
    int filters = 0;
    // Outputs from this one on have no limiters and amplifier values.
    int firstWithoutLimiters = 99;
    int presetIndex = 0;
};

// A user preset of the shape whose every value is set from the seed. Filters
// keep orders that their characteristic can realise.
inline std::unique_ptr<DevicePreset> makeUserPreset(const DeviceConfigRepo &repo, const UserShape &shape,
                                                    quint32 seed)
{
    std::unique_ptr<DevicePreset> preset(repo.createPreset(UserType));
    const TreeItemAddress device{QStringLiteral("device")};
    preset->setChildCount(device, QStringLiteral("input"), shape.inputs);
    preset->setOutputCount(shape.outputs);
    preset->setChildCount(device, QStringLiteral("stereo-link"), shape.stereoLinks);
    TreeItem *d = preset->deviceItem();
    for (TreeItem *input : d->children(QStringLiteral("input")))
        input->setChildCount(QStringLiteral("eq"), shape.inputEqs);
    const QList<TreeItem *> outputs = d->children(QStringLiteral("output"));
    for (int j = 0; j < outputs.size(); ++j) {
        TreeItem *output = outputs.at(j);
        output->setChildCount(QStringLiteral("eq"), shape.outputEqs);
        output->setChildCount(QStringLiteral("filter"), shape.filters);
        const int limited = j < shape.firstWithoutLimiters ? 1 : 0;
        for (const char *tag : {"peaklimiter", "rmslimiter", "impedance", "maxw", "extgain"})
            output->setChildCount(QLatin1String(tag), limited);
    }

    Sequence seq(seed);
    fillTree(d, seq);
    d->setChildValue(QStringLiteral("name"), presetName(seed));
    for (TreeItem *link : d->children(QStringLiteral("stereo-link")))
        link->setValue(seq.below(2) == 1);
    d->child(QStringLiteral("base"))->setChildValue(QStringLiteral("preset-idx"), shape.presetIndex);
    for (TreeItem *output : outputs) {
        for (TreeItem *filter : output->children(QStringLiteral("filter"))) {
            const QString characteristic = filter->childValue(QStringLiteral("characteristic")).toString();
            int order = 1 + seq.below(10);
            if (characteristic == QLatin1String("Linkwitz-Riley"))
                order = 2 * (1 + seq.below(5));
            filter->setChildValue(QStringLiteral("order"), order);
        }
    }
    return preset;
}

// An ORV base preset with the user preset's counts of inputs and outputs.
inline std::unique_ptr<DevicePreset> makeBasePreset(const DeviceConfigRepo &repo, int inputs, int outputs)
{
    std::unique_ptr<DevicePreset> preset(repo.createPreset(OrvType));
    preset->setChildCount(TreeItemAddress{QStringLiteral("device")}, QStringLiteral("input"), inputs);
    preset->setOutputCount(outputs);
    return preset;
}

// Gives the output of the base preset filters with the flags and maximum orders.
inline void setBaseFilters(DevicePreset &base, int output, const QVector<QPair<bool, int>> &specialAndMaxOrder)
{
    TreeItem *out = base.output(output);
    out->setChildCount(QStringLiteral("filter"), specialAndMaxOrder.size());
    const QList<TreeItem *> filters = out->children(QStringLiteral("filter"));
    for (int i = 0; i < filters.size(); ++i) {
        filters.at(i)->setChildValue(QStringLiteral("is-special"), specialAndMaxOrder.at(i).first);
        filters.at(i)->setChildValue(QStringLiteral("max-order"), specialAndMaxOrder.at(i).second);
    }
}

// Every value of a user preset that its image carries, by address, as binary
// values; the output's "active" and the base preset's name are not carried.
inline QMap<QString, QVariant> userCarriedValues(const DevicePreset &preset)
{
    QMap<QString, QVariant> values;
    std::function<void(const TreeItem *)> walk = [&](const TreeItem *item) {
        const QString &tag = item->xmlTag();
        const QString parent = item->parentItem() ? item->parentItem()->xmlTag() : QString();
        if (tag == QLatin1String("active") && parent == QLatin1String("output"))
            return;
        if (tag == QLatin1String("name") && parent == QLatin1String("base"))
            return;
        if (item->description()->type() == QMetaType::QString)
            values.insert(preset.addressOf(item).toString(), item->value());
        else if (item->value().isValid())
            values.insert(preset.addressOf(item).toString(), item->binaryValue());
        for (const TreeItem *child : item->allChildren())
            walk(child);
    };
    walk(preset.deviceItem());
    return values;
}

} // namespace Fixture
