/*
 * Builds a small preset description in memory, so that tree tests need no description file. Item
 * descriptions are registered by tag first, then child rules link those tags into a hierarchy with
 * a minimum and maximum count per parent. Some tags serve several parents: gain sits under input,
 * output and eq, so a change to its range or default reaches all three. The caller owns the result
 * and has to keep it alive as long as anything points into it.
 */
#pragma once

#include "presetdescription.h"
#include "treeitemdescription.h"

#include <memory>

// A small family for tree tests:
// configuration -> device (1) -> name, input (2..2), output (1..4);
// input -> gain, mode, eq (0..3), label (0..1); output -> gain, active (0..1), eq (0..3),
// crossover-fir (0..2) -> active, taps (0..1); eq -> gain.
inline std::unique_ptr<PresetDescription> makeTestDescription()
{
    auto pd = std::make_unique<PresetDescription>();
    pd->setRootItemTag(QStringLiteral("configuration"));
    pd->addItemDescription(QStringLiteral("Configuration"), QStringLiteral("configuration"), QMetaType::Void);
    pd->addItemDescription(QStringLiteral("Device"), QStringLiteral("device"), QMetaType::Void);
    pd->addItemDescription(QStringLiteral("Input"), QStringLiteral("input"), QMetaType::Void);
    pd->addItemDescription(QStringLiteral("Output"), QStringLiteral("output"), QMetaType::Void);
    pd->addItemDescription(QStringLiteral("EQ"), QStringLiteral("eq"), QMetaType::Void);
    TreeItemDescription *name = pd->addItemDescription(QStringLiteral("Name"), QStringLiteral("name"), QMetaType::QString);
    // The tab puts a control character into the default text, so code that writes or compares it
    // meets more than plain letters.
    name->setDefaultValue(QStringLiteral("Dev\tice"));
    TreeItemDescription *gain = pd->addItemDescription(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
    gain->setDefaultValue(1.0);
    gain->setTransformFactor(10);
    gain->setMin(-80);
    gain->setMax(20);
    TreeItemDescription *mode = pd->addItemDescription(QStringLiteral("Mode"), QStringLiteral("mode"),
                                                       TreeItemDescription::EnumType);
    // The second argument gives the extra text off-old the number 0, which is also the position of
    // Off in the list.
    mode->setValueList({QStringLiteral("Off"), QStringLiteral("On"), QStringLiteral("Auto")},
                       {{QStringLiteral("off-old"), 0}});
    // The default is the alternative text, which is not itself an entry of the value list.
    mode->setDefaultValue(QStringLiteral("off-old"));
    pd->addItemDescription(QStringLiteral("Label"), QStringLiteral("label"), QMetaType::QString);
    TreeItemDescription *active = pd->addItemDescription(QStringLiteral("Active"), QStringLiteral("active"), QMetaType::Bool);
    active->setDefaultValue(false);
    TreeItemDescription *taps = pd->addItemDescription(QStringLiteral("Taps"), QStringLiteral("taps"), QMetaType::Int);
    taps->setDefaultValue(512);
    pd->addItemDescription(QStringLiteral("Crossover FIR"), QStringLiteral("crossover-fir"), QMetaType::Void);

    // With every count at its minimum these rules give 11 items: configuration, device and name,
    // two inputs of 3 items each, and one output of 2. At the maximum there are 83: the same 3,
    // two inputs of 10 and four outputs of 15. Changing a count shifts such totals.
    pd->addChildRule(QStringLiteral("configuration"), QStringLiteral("device"), 1, 1);
    pd->addChildRule(QStringLiteral("device"), QStringLiteral("name"), 1, 1);
    pd->addChildRule(QStringLiteral("device"), QStringLiteral("input"), 2, 2);
    pd->addChildRule(QStringLiteral("device"), QStringLiteral("output"), 1, 4);
    pd->addChildRule(QStringLiteral("input"), QStringLiteral("gain"), 1, 1);
    pd->addChildRule(QStringLiteral("input"), QStringLiteral("mode"), 1, 1);
    pd->addChildRule(QStringLiteral("input"), QStringLiteral("eq"), 0, 3);
    pd->addChildRule(QStringLiteral("input"), QStringLiteral("label"), 0, 1);
    pd->addChildRule(QStringLiteral("output"), QStringLiteral("gain"), 1, 1);
    pd->addChildRule(QStringLiteral("output"), QStringLiteral("active"), 0, 1);
    pd->addChildRule(QStringLiteral("output"), QStringLiteral("eq"), 0, 3);
    pd->addChildRule(QStringLiteral("output"), QStringLiteral("crossover-fir"), 0, 2);
    pd->addChildRule(QStringLiteral("crossover-fir"), QStringLiteral("active"), 1, 1);
    pd->addChildRule(QStringLiteral("crossover-fir"), QStringLiteral("taps"), 0, 1);
    pd->addChildRule(QStringLiteral("eq"), QStringLiteral("gain"), 1, 1);
    return pd;
}
