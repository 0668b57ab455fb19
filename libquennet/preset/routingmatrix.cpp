/*
 * Keeps the routing grid as a vector of rows and maps tree addresses onto its cells. The two
 * address lookups take their indexes from the tags and, like setEntry(), pass them through
 * contains() before a cell is touched. A new grid is empty, so setEntry() returns false until
 * setDimensions() or assign() has given it a size.
 */
#include "routingmatrix.h"

namespace {

const char matrixTag[] = "matrix";
const char inputTag[] = "input";
const char outputTag[] = "output";

// The index that the first segment with the tag carries; -1 and *found false
// when no segment has the tag.
int indexOfSegment(const TreeItemAddress &address, const char *tag, bool *found)
{
    const int position = address.indexOfTag(QLatin1String(tag));
    *found = position >= 0;
    return *found ? address.indexAt(position) : -1;
}

} // namespace

RoutingMatrix::RoutingMatrix(QObject *parent)
    : QObject(parent)
{
    // Entries travel in QVariants and queued signals.
    static const int registered = qRegisterMetaType<RoutingItem>("RoutingItem");
    Q_UNUSED(registered)
}

// QVector::value() answers a bad index with a default: a missing row reads as an empty one, whose
// value() is then a default RoutingItem.
RoutingItem RoutingMatrix::entry(int input, int output) const
{
    return m_rows.value(input).value(output);
}

QVariant RoutingMatrix::value(const TreeItemAddress &address) const
{
    bool hasInput = false;
    bool hasOutput = false;
    const int input = indexOfSegment(address, inputTag, &hasInput);
    const int output = indexOfSegment(address, outputTag, &hasOutput);
    // at() checks its index only in debug builds, so the bounds have to be settled here.
    if (!hasInput || !hasOutput || !contains(input, output))
        return QVariant();
    return QVariant::fromValue(m_rows.at(input).at(output));
}

bool RoutingMatrix::hasEntry(const TreeItemAddress &address) const
{
    if (address.size() != 4 || address.firstTag() != QLatin1String(matrixTag)
        || address.lastTag() != QLatin1String(matrixTag))
        return false;
    bool hasInput = false;
    bool hasOutput = false;
    const int input = indexOfSegment(address, inputTag, &hasInput);
    const int output = indexOfSegment(address, outputTag, &hasOutput);
    return hasInput && hasOutput && contains(input, output);
}

bool RoutingMatrix::setEntry(int input, int output, double gain, double delay, bool active,
                             bool exclude)
{
    if (!contains(input, output))
        return false;
    RoutingItem &item = m_rows[input][output];
    item.setGain(gain);
    item.setDelay(delay);
    item.setActive(active);
    item.setExclude(exclude);
    emit entryChanged(input, output);
    return true;
}

RoutingMatrix *RoutingMatrix::clone(QObject *parent) const
{
    auto *copy = new RoutingMatrix(parent);
    copy->m_rows = m_rows;
    return copy;
}

void RoutingMatrix::assign(const RoutingMatrix &other)
{
    m_rows = other.m_rows;
}

TreeItemAddress RoutingMatrix::address(int input, int output)
{
    return TreeItemAddress{matrixTag, inputTag, input, outputTag, output, matrixTag};
}

void RoutingMatrix::setDimensions(int nInputs, int nOutputs)
{
    nInputs = qMax(0, nInputs);
    nOutputs = qMax(0, nOutputs);
    // From 2x3 to 3x2, rows 0 and 1 lose their last entry, while row 2 arrives empty and is
    // widened to two defaults below.
    m_rows.resize(nInputs);
    for (QVector<RoutingItem> &row : m_rows) {
        // Only rows that change are touched, so unchanged rows stay shared.
        if (row.size() != nOutputs)
            row.resize(nOutputs);
    }
}

// Reading the width from the first row is enough because setDimensions() gives every row the same
// length.
bool RoutingMatrix::contains(int input, int output) const
{
    return input >= 0 && input < inputCount() && output >= 0 && output < outputCount();
}
