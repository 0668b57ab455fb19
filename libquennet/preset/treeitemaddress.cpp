/*
 * Builds, extends, cuts and compares the segment lists that name one value in a preset tree. Both
 * part-list constructors go through applyPart(), which appends segments or rewrites the last
 * index, so the order of the parts matters. Functions that return an address work on a copy and
 * leave the object alone, while append() and removeLast() change it in place. Copies share their
 * segment list until one of them is written to.
 */
#include "treeitemaddress.h"

#include <QRegularExpression>

#include <stdexcept>

namespace {

void registerTreeItemAddressMetaType()
{
    qRegisterMetaType<TreeItemAddress>("TreeItemAddress");
    // Without the comparator, two QVariants holding equal addresses would not be compared by their
    // segments.
    QMetaType::registerEqualsComparator<TreeItemAddress>();
}

} // namespace

// Runs during static initialisation, so no caller has to register the type first.
Q_CONSTRUCTOR_FUNCTION(registerTreeItemAddressMetaType)

TreeItemAddress::TreeItemAddress(std::initializer_list<AddressPart> parts)
{
    // The rules build addresses by the thousand per preset check: one
    // allocation for the segments instead of one per part.
    int segments = 0;
    for (const AddressPart &part : parts) {
        if (part.kind() == AddressPart::Address)
            segments += part.address().size();
        else if (part.kind() == AddressPart::Tag)
            ++segments;
    }
    // {deviceAddress(), "eq", 3} reserves 2, as an index adds no segment. The reserved capacity
    // also makes append() copy into this list instead of taking over a shared one.
    m_segments.reserve(segments);
    for (const AddressPart &part : parts)
        applyPart(part);
}

TreeItemAddress::TreeItemAddress(const QVector<AddressPart> &parts)
{
    for (const AddressPart &part : parts)
        applyPart(part);
}

void TreeItemAddress::applyPart(const AddressPart &part)
{
    // {"output", 3, "eq"} becomes /output[3]/eq[0]: the 3 overwrites the 0 that the tag before it
    // was given.
    switch (part.kind()) {
    case AddressPart::Address:
        append(part.address());
        break;
    case AddressPart::Tag:
        m_segments.append(Segment{part.tag(), 0});
        break;
    case AddressPart::Index:
        setLastIndex(part.index());
        break;
    }
}

void TreeItemAddress::setLastIndex(int index)
{
    // An index as the very first part breaks this precondition, as does withLastIndex() on the
    // empty address.
    Q_ASSERT_X(!m_segments.isEmpty(), "TreeItemAddress", "an index needs a segment before it");
    m_segments.last().index = index;
}

void TreeItemAddress::append(const TreeItemAddress &other)
{
    // Shared rather than copied, unless room for more is already reserved.
    if (m_segments.isEmpty() && m_segments.capacity() == 0)
        m_segments = other.m_segments;
    else
        m_segments += other.m_segments;
}

TreeItemAddress TreeItemAddress::operator+(const TreeItemAddress &other) const
{
    TreeItemAddress result(*this);
    result.append(other);
    return result;
}

// On /device[0], the path "output[3]/eq" with index 2 gives /device[0]/output[3]/eq[2].
TreeItemAddress TreeItemAddress::subAddress(const QString &relativePath, int index) const
{
    // The match is searched anywhere in a piece, not anchored to its ends.
    static const QRegularExpression segmentPattern(QStringLiteral("([\\w-]+)\\[(\\d+)\\]"));

    // Nearly every path is one tag: it becomes the last segment as it is.
    if (!relativePath.contains(QLatin1Char('/')) && !relativePath.contains(QLatin1Char('['))) {
        TreeItemAddress result;
        // One allocation holds the old segments and the new one; a plain copy would have to detach
        // and grow on the append.
        result.m_segments.reserve(m_segments.size() + 1);
        result.m_segments += m_segments;
        result.m_segments.append(Segment{relativePath, index});
        return result;
    }

    TreeItemAddress result(*this);
    // Empty pieces are kept, so a leading or doubled slash yields a segment with an empty tag.
    const QVector<QStringRef> pieces = relativePath.splitRef(QLatin1Char('/'), Qt::KeepEmptyParts);
    for (const QStringRef &piece : pieces) {
        Segment segment{piece.toString(), 0};
        if (piece.contains(QLatin1Char('['))) {
            // A piece the pattern does not match, such as "eq[x]", stays whole as the tag, with
            // index 0.
            const QRegularExpressionMatch match = segmentPattern.match(piece);
            if (match.hasMatch()) {
                segment.tag = match.captured(1);
                bool fits = false;
                segment.index = match.capturedRef(2).toInt(&fits);
                // Digits beyond the int range count as index 0.
                if (!fits)
                    segment.index = 0;
            }
        }
        result.m_segments.append(segment);
    }
    // The last index comes from the parameter. "eq[0]" passes, since it cannot be told from "eq"
    // here. The split gives at least one piece, so there is a last segment.
    if (result.m_segments.last().index != 0)
        throw std::invalid_argument("Last tag must not have a number.");
    result.m_segments.last().index = index;
    return result;
}

TreeItemAddress TreeItemAddress::parentAddress() const
{
    TreeItemAddress result(*this);
    result.removeLast();
    return result;
}

void TreeItemAddress::removeLast()
{
    Q_ASSERT_X(!m_segments.isEmpty(), "TreeItemAddress::removeLast", "empty address");
    // In builds without assertions the parent of the empty address is the empty address again.
    if (!m_segments.isEmpty())
        m_segments.removeLast();
}

TreeItemAddress TreeItemAddress::withLastIndex(int index) const
{
    TreeItemAddress result(*this);
    result.setLastIndex(index);
    return result;
}

TreeItemAddress TreeItemAddress::withoutFirst(int count) const
{
    Q_ASSERT_X(count >= 0 && count <= m_segments.size(), "TreeItemAddress::withoutFirst",
               "count out of range");
    TreeItemAddress result;
    if (count <= 0)
        return *this;
    // /device[0]/output[3] without its first segment is /output[3]; a count equal to the size
    // leaves the empty address.
    if (count < m_segments.size())
        result.m_segments = m_segments.mid(count);
    return result;
}

bool TreeItemAddress::containsTag(const QString &tag) const
{
    return indexOfTag(tag) >= 0;
}

int TreeItemAddress::indexOfTag(const QString &tag) const
{
    for (int i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).tag == tag)
            return i;
    }
    return -1;
}

bool TreeItemAddress::startsWith(const TreeItemAddress &prefix) const
{
    // Must come first: std::equal reads as many segments here as the prefix has. Tag and index
    // both have to match, and the empty prefix fits every address.
    if (prefix.m_segments.size() > m_segments.size())
        return false;
    return std::equal(prefix.m_segments.cbegin(), prefix.m_segments.cend(), m_segments.cbegin());
}

QString TreeItemAddress::toString() const
{
    QString text;
    for (const Segment &segment : m_segments)
        text += QLatin1Char('/') + segment.tag + QLatin1Char('[') + QString::number(segment.index)
            + QLatin1Char(']');
    return text;
}

const TreeItemAddress::Segment &TreeItemAddress::segment(int position) const
{
    // firstTag(), lastTag() and their index counterparts come through here, so they need a
    // non-empty address.
    Q_ASSERT_X(position >= 0 && position < m_segments.size(), "TreeItemAddress::segment",
               "position out of range");
    return m_segments.at(position);
}

TreeItemAddress deviceAddress()
{
    return TreeItemAddress{"device"};
}

QDebug operator<<(QDebug debug, const TreeItemAddress &address)
{
    // Restores the quoting mode on return, so later output to the same stream is unaffected.
    QDebugStateSaver saver(debug);
    debug.noquote() << address.toString();
    return debug;
}
