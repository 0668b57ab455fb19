/*
 * Flattens a preset description into text lines, one for the root tag and matrix flag and then one
 * per item description, so that two descriptions can be compared as string lists and a difference
 * shows up as readable text.
 */
#pragma once

#include "presetdescription.h"
#include "treeitemdescription.h"

#include <QStringList>

// Every field of a preset description as text lines, for comparing two reads.
inline QStringList dumpDescription(const PresetDescription &pd)
{
    QStringList lines;
    lines << QStringLiteral("root=%1 matrix=%2").arg(pd.rootItemTag()).arg(pd.hasRoutingMatrix());
    for (const TreeItemDescription *d : pd.itemDescriptions()) {
        QStringList alternatives;
        for (auto it = d->alternativeValues().cbegin(); it != d->alternativeValues().cend(); ++it)
            alternatives << it.key() + QLatin1Char('=') + QString::number(it.value());
        // Children are written by tag and range, such as eq(0..3), because rule.child is a pointer
        // and would differ between two reads.
        QStringList rules;
        for (const ChildRule &rule : d->childRules())
            rules << QStringLiteral("%1(%2..%3)").arg(rule.child->xmlTag()).arg(rule.minElements).arg(rule.maxElements);
        QStringList parents;
        for (const TreeItemDescription *parent : d->parents())
            parents << parent->xmlTag();
        const QVariant def = d->defaultValue();
        // With 17 significant digits two different doubles never print alike. The default carries
        // its type name because an int 1 and a double 1.0 both convert to the text 1.
        lines << QStringLiteral("%1 name=%2 type=%3 unit=%4 min=%5 max=%6 default=%7:%8 factor=%9 offset=%10")
                     .arg(d->xmlTag(), d->name())
                     .arg(d->type())
                     .arg(d->unit())
                     .arg(d->min(), 0, 'g', 17)
                     .arg(d->max(), 0, 'g', 17)
                     .arg(QString::fromLatin1(def.typeName()), def.toString())
                     .arg(d->transformFactor(), 0, 'g', 17)
                     .arg(d->transformOffset(), 0, 'g', 17)
              + QStringLiteral(" list=%1 alt=%2 rules=%3 parents=%4")
                    .arg(d->valueList().join(QLatin1Char('|')), alternatives.join(QLatin1Char(',')),
                         rules.join(QLatin1Char(',')), parents.join(QLatin1Char(',')));
    }
    return lines;
}
