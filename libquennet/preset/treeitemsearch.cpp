/*
 * Walks preset trees to collect items by a condition and to evaluate their "active" children; the
 * returned pointers stay owned by the tree.
 */
#include "treeitemsearch.h"

#include "treeitem.h"

namespace {

void collect(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate,
             QList<TreeItem *> &result)
{
    // An item comes before its children, and a match does not stop the search below it.
    if (predicate(item))
        result.append(item);
    for (TreeItem *child : item->allChildren())
        collect(child, predicate, result);
}

bool isActive(const TreeItem *item)
{
    // Without an "active" child the value is invalid and reads as false.
    return item->childValue(QStringLiteral("active")).toBool();
}

} // namespace

QList<TreeItem *> findItemsIf(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate)
{
    QList<TreeItem *> result;
    if (item)
        collect(item, predicate, result);
    return result;
}

int activeFirTapCount(const TreeItem *item)
{
    int taps = 0;
    // Only direct children count; a missing "taps" adds 0.
    for (const TreeItem *fir : item->children(QStringLiteral("crossover-fir"))) {
        if (isActive(fir))
            taps += fir->childValue(QStringLiteral("taps")).toInt();
    }
    return taps;
}

bool noItemActive(const QList<TreeItem *> &items)
{
    // An empty list gives true.
    for (const TreeItem *item : items) {
        if (isActive(item))
            return false;
    }
    return true;
}
