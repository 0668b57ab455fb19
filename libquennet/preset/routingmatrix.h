#pragma once

#include "routingitem.h"
#include "treeitemaddress.h"

#include <QObject>
#include <QVariant>
#include <QVector>

// The input-to-output routing of a preset: one RoutingItem per (input, output)
// pair, inputs as rows, counted from 0. The grid is implicitly shared, so
// clone() and assign() are cheap and a write detaches.
// Entry (i, j) is reached from outside by the address
// /matrix[0]/input[i]/output[j]/matrix[0].
class RoutingMatrix : public QObject
{
    Q_OBJECT

public:
    // An empty grid: no inputs, no outputs.
    explicit RoutingMatrix(QObject *parent = nullptr);

    int inputCount() const { return m_rows.size(); }
    // The length of the first row: 0 without inputs, whatever width was asked for.
    int outputCount() const { return m_rows.isEmpty() ? 0 : m_rows.first().size(); }

    // The entry at (input, output); a default entry outside the grid, in every
    // build type.
    RoutingItem entry(int input, int output) const;

    // A copy of the entry named by the first "input" and the first "output"
    // segment of the address; an invalid QVariant when either is missing or
    // out of the grid. The other segments are not looked at.
    QVariant value(const TreeItemAddress &address) const;

    // True when the address has exactly four segments, the first and the last
    // with the tag "matrix", and its first "input" and "output" indexes lie
    // inside the grid. The indexes of the "matrix" segments are not looked at.
    bool hasEntry(const TreeItemAddress &address) const;

    // Sets the four fields of an entry and emits entryChanged, even when none
    // changed. False, with nothing changed or emitted, outside the grid.
    bool setEntry(int input, int output, double gain, double delay, bool active, bool exclude);

    // A new matrix under `parent` with a copy of this grid.
    RoutingMatrix *clone(QObject *parent) const;
    // Takes over the dimensions and entries of `other`; emits nothing.
    void assign(const RoutingMatrix &other);

    static TreeItemAddress address(int input, int output);

signals:
    void entryChanged(int inpPos, int outPos);

public slots:
    // Resizes to nInputs rows of nOutputs entries. Entries inside both the old
    // and the new size keep their values, new ones start at the defaults.
    // Emits nothing.
    void setDimensions(int nInputs, int nOutputs);

private:
    bool contains(int input, int output) const;

    QVector<QVector<RoutingItem>> m_rows;
};
