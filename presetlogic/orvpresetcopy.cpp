/*
 * Transfers selected parts of one preset to another, either as cloned subtrees that replace the
 * target's items or as single values written through the target's rules.
 */
#include "orvpresetcopy.h"

#include "devicepreset.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QPointer>
#include <QVector>

namespace Orv {

void copyItems(const DevicePreset *source, DevicePreset *target,
               const QList<TreeItemAddress> &patterns)
{
    if (source == target)
        return;
    // Overlapping patterns may select an item and one of its descendants:
    // deleting the ancestor takes the descendant with it.
    QVector<QPointer<TreeItem>> doomed;
    const QList<TreeItem *> selected = target->findItems(patterns);
    doomed.reserve(selected.size());
    for (TreeItem *item : selected)
        doomed.append(item);
    // A QPointer becomes null when its item is deleted along with an ancestor, so the later delete
    // does nothing instead of freeing the item twice.
    for (const QPointer<TreeItem> &item : qAsConst(doomed))
        delete item.data();

    const QList<TreeItemAddress> addresses = source->expandAddresses(patterns);
    for (const TreeItemAddress &address : addresses) {
        TreeItem *copy = source->item(address)->clone();
        TreeItem *parent = nullptr;
        try {
            parent = target->item(address.parentAddress());
        } catch (...) {
            // The clone belongs to no tree until appendChild(), so it must be freed here before
            // the error goes on to the caller.
            delete copy;
            throw;
        }
        parent->appendChild(copy);
    }
}

void copyValues(const DevicePreset *source, DevicePreset *target,
                const QList<TreeItemAddress> &patterns)
{
    const QList<TreeItemAddress> addresses = source->expandAddresses(patterns);
    // Each write runs the target's rules, so the order matters: a later write can replace what an
    // earlier one derived.
    for (const TreeItemAddress &address : addresses)
        target->setValue(address, source->value(address));
}

} // namespace Orv
