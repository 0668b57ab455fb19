#pragma once

#include <QList>

#include <functional>

class TreeItem;

// Every item of the subtree (the item included) for which the predicate
// holds, in pre-order: an item before its children, children in order.
QList<TreeItem *> findItemsIf(TreeItem *item, const std::function<bool(const TreeItem *)> &predicate);

// Sum of the "taps" (missing: 0) of the item's "crossover-fir" children whose
// "active" child is true.
int activeFirTapCount(const TreeItem *item);

// True when no item has an "active" child that is true (missing: false).
bool noItemActive(const QList<TreeItem *> &items);
