/*
 * Holds one item description per tag, linked by parent and child rules, and supplies the default
 * behaviour for writing, checking and ranging the values of a preset. Both tags have to be added
 * with addItemDescription() before addChildRule() can link them. The preset passes itself into the
 * calls that act on it, and the methods here find their target through its item() or rootItem(),
 * so no preset state is kept in the description.
 */
#include "presetdescription.h"

#include "devicepreset.h"
#include "presetdescriptionxmlreader.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QDebug>
#include <QFileInfo>

#include <limits>

PresetDescription::PresetDescription() = default;

PresetDescription::PresetDescription(const QString &path)
{
    QString error;
    // qFatal() ends the program, so this constructor does not return with a description that
    // failed to load. A caller that wants to handle the failure uses readFile() on an empty
    // description.
    if (!readFile(path, &error)) {
        qWarning() << error;
        qFatal("Failed to load device configuration (fax) file.");
    }
}

PresetDescription::~PresetDescription()
{
    // The table owns the descriptions, while their child rules refer to others in the same table.
    // Presets built from them must be gone by now.
    qDeleteAll(m_descriptions);
}

bool PresetDescription::readFile(const QString &path, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("No device description at %1").arg(path));
    PresetDescriptionXmlReader reader(this);
    if (!reader.readFile(path))
        return fail(QStringLiteral("Could not read the device description %1").arg(path));
    // Stored before the check below, so a call that fails for want of a root tag may already have
    // changed this object.
    m_rootItemTag = reader.rootItemTag();
    m_hasRoutingMatrix = reader.hasRoutingMatrix();
    if (m_rootItemTag.isEmpty())
        return fail(QStringLiteral("The device description %1 names no root item").arg(path));
    return true;
}

bool PresetDescription::setValue(DevicePreset *preset, const TreeItemAddress &address,
                                 const QVariant &value) const
{
    // item() throws for an address that does not resolve, so nothing is written then.
    TreeItem *item = preset->item(address);
    // Address-based access exchanges enumerated values as list positions.
    if (item->description()->type() == TreeItemDescription::EnumType)
        return item->setValueIndex(value.toInt());
    return item->setValue(value);
}

void PresetDescription::setChildCount(DevicePreset *preset, const TreeItemAddress &parentAddress,
                                      const QString &childTag, int n) const
{
    preset->item(parentAddress)->setChildCount(childTag, n);
}

namespace {

// Items whose value their description refuses, parents before children.
void collectIllegal(const TreeItem *item, QList<const TreeItem *> &illegal)
{
    if (!item->description()->isLegalValue(item->value()))
        illegal.append(item);
    for (const TreeItem *child : item->allChildren())
        collectIllegal(child, illegal);
}

} // namespace

QList<PresetIssue> PresetDescription::findIssues(const DevicePreset *preset) const
{
    QList<PresetIssue> issues;
    QList<const TreeItem *> illegal;
    if (preset->rootItem())
        collectIllegal(preset->rootItem(), illegal);
    for (const TreeItem *item : qAsConst(illegal))
        issues.append(PresetIssue{PresetIssue::HardRangeViolation, {preset->addressOf(item)}});
    return issues;
}

QPair<double, double> PresetDescription::recommendedRange(const DevicePreset *,
                                                          const TreeItemAddress &address) const
{
    // Only the last tag counts: items with the same tag share one range wherever they stand in the
    // tree. An empty address or an unknown tag gets the full range of double.
    const TreeItemDescription *d = address.isEmpty() ? nullptr : itemDescription(address.lastTag());
    if (!d)
        return {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max()};
    return {d->min(), d->max()};
}

QList<TreeItemAddress> PresetDescription::dependentAddresses(const TreeItemAddress &) const
{
    // With no dependents named, DevicePreset sends no recommendedRangeChanged for a change.
    return {};
}

TreeItemDescription *PresetDescription::addItemDescription(const QString &name, const QString &xmlTag,
                                                           int type)
{
    // The reference points into the table, so the assignment below fills the new entry. For a tag
    // that is already present the existing description is returned, and name and type are ignored.
    TreeItemDescription *&d = m_descriptions[xmlTag];
    if (!d)
        d = new TreeItemDescription(name, xmlTag, type);
    return d;
}

bool PresetDescription::addChildRule(const QString &parentTag, const QString &childTag,
                                     int minElements, int maxElements)
{
    // An element that required itself as a child would have no finite default tree.
    if (parentTag == childTag)
        return false;
    TreeItemDescription *parent = m_descriptions.value(parentTag);
    TreeItemDescription *child = m_descriptions.value(childTag);
    if (!parent || !child)
        return false;
    parent->addChild(child, minElements, maxElements);
    return true;
}

const TreeItemDescription *PresetDescription::itemDescription(const QString &xmlTag) const
{
    return m_descriptions.value(xmlTag);
}

int PresetDescription::maxChildren(const QString &parentTag, const QString &childTag) const
{
    const TreeItemDescription *parent = itemDescription(parentTag);
    return parent ? parent->childRule(childTag).maxElements : 0;
}

QString PresetDescription::name() const
{
    const TreeItemDescription *root = itemDescription(m_rootItemTag);
    return root ? root->name() : QString();
}

bool PresetDescription::isValidAddress(const TreeItemAddress &address) const
{
    const TreeItemDescription *current = itemDescription(m_rootItemTag);
    for (const TreeItemAddress::Segment &segment : address.segments()) {
        // Tests against the rules and not against a preset: with a maximum of 4, index 3 is valid
        // even where a preset has two such items, and index 4 is not.
        const int maxElements = current ? current->childRule(segment.tag).maxElements : 0;
        if (segment.index >= maxElements)
            return false;
        current = itemDescription(segment.tag);
    }
    return true;
}
