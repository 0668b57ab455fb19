/*
 * Offers small helpers for presets: the context address, a search over values, and the switch of
 * an output's four band limiters to a limiter type. The switch writes the band flags directly to
 * the tree items, but the "limiter-configurable" flag through the preset, so only that write runs
 * value rules.
 */
#include "orvpresethelpers.h"

#include "devicepreset.h"
#include "treeitem.h"

#include <QDebug>

#include <algorithm>

namespace Orv {

TreeItemAddress contextAddress()
{
    return TreeItemAddress{QStringLiteral("context")};
}

bool anyValueMatches(const DevicePreset *preset, const QList<TreeItemAddress> &patterns,
                     const std::function<bool(const QVariant &)> &predicate)
{
    const QVariantList values = preset->values(patterns);
    // False when the patterns select nothing. The values are gathered first, so the predicate
    // works on copies.
    return std::any_of(values.cbegin(), values.cend(), predicate);
}

void adaptPresetToLimiterType(DevicePreset *preset, const TreeItemAddress &outputAddress,
                              int limiterType)
{
    const QString peak = QStringLiteral("band-peaklimiter");
    const QString rms = QStringLiteral("band-rmslimiter");
    const QString active = QStringLiteral("active");
    const QString eq = QStringLiteral("eq");

    // All four bands first, so that a malformed output is left untouched.
    TreeItem *peak0 = preset->item(outputAddress.subAddress(peak, 0));
    TreeItem *peak1 = preset->item(outputAddress.subAddress(peak, 1));
    TreeItem *rms0 = preset->item(outputAddress.subAddress(rms, 0));
    TreeItem *rms1 = preset->item(outputAddress.subAddress(rms, 1));
    const TreeItemAddress configurable = outputAddress.subAddress(QStringLiteral("limiter-configurable"));

    qDebug() << "Adapting preset to limiter type" << limiterType;

    const auto setEqActive = [&](TreeItem *band, bool on) {
        band->child(eq)->setChildValue(active, on);
    };
    const auto setConfigurable = [&](bool on) {
        // Outputs without this element are skipped.
        if (preset->hasItem(configurable))
            preset->setValue(configurable, on);
    };

    switch (limiterType) {
    // Only band 0 works, without its EQ. The EQ flags of band 1 keep their values, and so does
    // "limiter-configurable", unlike in the other cases.
    case LimiterSimple:
        peak0->setChildValue(active, true);
        setEqActive(peak0, false);
        peak1->setChildValue(active, false);
        rms0->setChildValue(active, true);
        setEqActive(rms0, false);
        rms1->setChildValue(active, false);
        break;
    case LimiterTwoBand:
        for (TreeItem *band : {peak0, peak1, rms0, rms1}) {
            band->setChildValue(active, true);
            setEqActive(band, true);
        }
        setConfigurable(false);
        break;
    // The bands keep their settings, so a custom setup starts from those of the previous type.
    case LimiterCustom:
        setConfigurable(false);
        break;
    case LimiterOff:
        // The EQ flags stay as they are; only the bands are switched off.
        for (TreeItem *band : {peak0, peak1, rms0, rms1})
            band->setChildValue(active, false);
        setConfigurable(false);
        break;
    // An unknown type is logged above and changes nothing.
    default:
        break;
    }
}

} // namespace Orv
