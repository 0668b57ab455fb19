#pragma once

#include <QList>
#include <QSet>

#include <functional>

class TreeItem;

// One DSP budget of a preset: how much of it the preset needs and how much
// the DSP offers, both in the counter's own unit. Counters are plain members
// of a ResourceSet and are never deleted through this interface.
class AbstractResource
{
public:
    virtual int used() const = 0;
    virtual int capacity() const = 0;

protected:
    AbstractResource() = default;
    AbstractResource(const AbstractResource &) = default;
    AbstractResource &operator=(const AbstractResource &) = default;
    ~AbstractResource() = default;
};

// Indices into a list of outputs (or of any items) that share one piece of
// DSP hardware: of a group only its largest need counts.
using OutputGroup = QSet<int>;
using OutputGroups = QList<OutputGroup>;

// Sum over the groups, in list order, of the largest f(items[k]) of the
// group's indices k; a group never adds less than 0, an empty group adds 0.
// Indices outside the item list are skipped.
int sumOfGroupMaxima(const QList<TreeItem *> &items, const OutputGroups &groups,
                     const std::function<int(const TreeItem *)> &f);
