#pragma once

// User presets and their base presets, made by the device-type registry on
// the built-in descriptions.

#include "devicepreset.h"
#include "orvdeviceconfigrepo.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QVector>

#include <memory>

namespace UserFixture {

constexpr int AmplifierType = 6500;
constexpr int UserType = 6501;

inline QString S(const char *text)
{
    return QString::fromLatin1(text);
}

inline std::unique_ptr<ORVDeviceConfigRepo> makeRegistry()
{
    return std::make_unique<ORVDeviceConfigRepo>(S(":/config"), S(":/vt3config"), S(":/wmbrconfig"),
                                                 S(":/userconfig"), S(":/vmconfig"));
}

inline TreeItemAddress input(int n)
{
    return TreeItemAddress{S("device"), S("input"), n};
}

inline TreeItemAddress output(int n)
{
    return TreeItemAddress{S("device"), S("output"), n};
}

inline TreeItemAddress stereoLink(int n)
{
    return TreeItemAddress{S("device"), S("stereo-link"), n};
}

// An address below a channel, such as at(input(1), "eq[2]/gain"); a piece
// without an index has index 0.
inline TreeItemAddress at(const TreeItemAddress &channel, const char *path)
{
    TreeItemAddress address = channel;
    for (const QString &piece : S(path).split(QLatin1Char('/'))) {
        const int open = piece.indexOf(QLatin1Char('['));
        if (open < 0)
            address.append(TreeItemAddress{piece});
        else
            address.append(TreeItemAddress{piece.left(open), piece.mid(open + 1).chopped(1).toInt()});
    }
    return address;
}

inline std::unique_ptr<DevicePreset> makePreset(const ORVDeviceConfigRepo &registry, int type, int inputs,
                                                int outputs)
{
    std::unique_ptr<DevicePreset> preset(registry.createPreset(type));
    preset->setChildCount(deviceAddress(), S("input"), inputs);
    preset->setOutputCount(outputs);
    return preset;
}

// Gives the channel's children with the tag one item per flag, with "is-special"
// set from the flag.
inline void setSpecialFlags(DevicePreset &preset, const TreeItemAddress &channel, const char *tag,
                            const QVector<bool> &flags)
{
    TreeItem *item = preset.item(channel);
    item->setChildCount(S(tag), flags.size());
    const QList<TreeItem *> children = item->children(S(tag));
    for (int i = 0; i < flags.size(); ++i)
        children.at(i)->setChildValue(S("is-special"), flags.at(i));
}

} // namespace UserFixture
