/*
 * Adds up the largest need of each group, so that outputs sharing hardware are not counted one by
 * one.
 */
#include "abstractresource.h"

#include <algorithm>

int sumOfGroupMaxima(const QList<TreeItem *> &items, const OutputGroups &groups,
                     const std::function<int(const TreeItem *)> &f)
{
    int total = 0;
    for (const OutputGroup &group : groups) {
        int largest = 0;
        for (int k : group) {
            if (k >= 0 && k < items.size())
                largest = std::max(largest, f(items.at(k)));
        }
        // An index may be in several groups: needs 3, 7 and 5 with groups {0, 1} and {1, 2} give 7
        // + 7 = 14.
        total += largest;
    }
    return total;
}
