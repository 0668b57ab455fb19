#pragma once

#include "childrule.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <cmath>

// Raises every child count of the subtree to its rule's max-elements,
// straight on the tree (no description rules).
inline void maximiseChildCounts(TreeItem *item)
{
    for (const ChildRule &rule : item->description()->childRules()) {
        const QString tag = rule.child->xmlTag();
        if (item->childCount(tag) < rule.maxElements)
            item->setChildCount(tag, rule.maxElements);
    }
    for (TreeItem *child : item->allChildren())
        maximiseChildCounts(child);
}

// A preset of `description` with every child count at its maximum and
// `taps` FIR taps in every "fir" element; values vary so that no two texts
// are alike. Only for descriptions with small maxima (not the virtual matrix).
inline DevicePreset *makeMaximalPreset(const PresetDescription *description, int presetTypeId, int taps = 2048)
{
    auto *preset = new DevicePreset(description);
    preset->setPresetTypeId(presetTypeId);
    maximiseChildCounts(preset->deviceItem());
    const TreeItem *device = preset->deviceItem();
    preset->routingMatrix()->setDimensions(device->childCount(QStringLiteral("input")),
                                           device->childCount(QStringLiteral("output")));
    int n = 0;
    for (TreeItem *fir : preset->findItems({TreeItemAddress{"device", "output", -1, "fir"}})) {
        FloatVector coefficients(taps);
        for (int i = 0; i < taps; ++i)
            coefficients[i] = float(std::sin(0.01 * (i + 1) * (n + 1)) * std::exp(-i / 300.0));
        fir->setValue(floatVectorToVariant(coefficients));
        ++n;
    }
    for (TreeItem *gain : preset->findItems({TreeItemAddress{"device", "output", -1, "eq", -1, "gain"},
                                             TreeItemAddress{"device", "input", -1, "eq", -1, "gain"}}))
        gain->setValue(-12.0 + 0.1 * (n++ % 240));
    // Described without a default: give them values as the family's rules would.
    for (TreeItem *link : preset->findItems({TreeItemAddress{"device", "stereo-link", -1}}))
        link->setValue((n++ % 2) == 0);
    return preset;
}
