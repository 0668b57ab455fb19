#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <initializer_list>
#include <utility>

class AddressPart;

// The path of one value of a preset: one segment (xml-tag, index) per level
// below the root item. The segment list is implicitly shared, so copies cost a
// reference count. A negative index is never a position; in address patterns
// it selects every child with that tag. The first tag "context" sends an
// address to the preset context, "matrix" to the routing matrix.
class TreeItemAddress
{
public:
    struct Segment
    {
        QString tag;
        int index = 0;

        bool operator==(const Segment &other) const
        {
            return index == other.index && tag == other.tag;
        }
        bool operator!=(const Segment &other) const { return !(*this == other); }
    };

    // The empty address, naming the root item.
    TreeItemAddress() = default;
    // Applies the parts in order: an address appends its segments, a tag
    // appends (tag, 0), an index replaces the index of the last segment.
    TreeItemAddress(std::initializer_list<AddressPart> parts);
    explicit TreeItemAddress(const QVector<AddressPart> &parts);
    // The segments as they are, root side first.
    explicit TreeItemAddress(QVector<Segment> segments) : m_segments(std::move(segments)) {}

    void append(const TreeItemAddress &other);
    TreeItemAddress operator+(const TreeItemAddress &other) const;

    // A copy extended by the segments of a relative path such as
    // "output[3]/eq", the last of them taking the given index. Throws
    // std::invalid_argument ("Last tag must not have a number.") when the
    // path's last piece carries a non-zero number.
    TreeItemAddress subAddress(const QString &relativePath, int index = 0) const;

    TreeItemAddress parentAddress() const;
    void removeLast();
    TreeItemAddress withLastIndex(int index) const;
    TreeItemAddress withoutFirst(int count) const;

    bool containsTag(const QString &tag) const;
    // Position of the first segment with the tag, -1 when none has it.
    int indexOfTag(const QString &tag) const;
    bool startsWith(const TreeItemAddress &prefix) const;

    bool operator==(const TreeItemAddress &other) const { return m_segments == other.m_segments; }
    bool operator!=(const TreeItemAddress &other) const { return !(*this == other); }

    // "/tag[index]" per segment; empty text for the empty address.
    QString toString() const;

    int size() const { return m_segments.size(); }
    int count() const { return m_segments.size(); }
    bool isEmpty() const { return m_segments.isEmpty(); }
    const Segment &segment(int position) const;
    QString tagAt(int position) const { return segment(position).tag; }
    int indexAt(int position) const { return segment(position).index; }
    QString firstTag() const { return segment(0).tag; }
    int firstIndex() const { return segment(0).index; }
    QString lastTag() const { return segment(m_segments.size() - 1).tag; }
    int lastIndex() const { return segment(m_segments.size() - 1).index; }
    const QVector<Segment> &segments() const { return m_segments; }

private:
    void applyPart(const AddressPart &part);
    void setLastIndex(int index);

    QVector<Segment> m_segments;
};

// One element of the list that builds an address: an address, a tag or an index.
class AddressPart
{
public:
    enum Kind { Address, Tag, Index };

    AddressPart(const TreeItemAddress &address) : m_kind(Address), m_address(address) {}
    AddressPart(const QString &tag) : m_kind(Tag), m_tag(tag) {}
    AddressPart(const char *tag) : m_kind(Tag), m_tag(QString::fromUtf8(tag)) {}
    AddressPart(QLatin1String tag) : m_kind(Tag), m_tag(tag) {}
    AddressPart(int index) : m_kind(Index), m_index(index) {}

    Kind kind() const { return m_kind; }
    const TreeItemAddress &address() const { return m_address; }
    const QString &tag() const { return m_tag; }
    int index() const { return m_index; }

private:
    Kind m_kind;
    TreeItemAddress m_address;
    QString m_tag;
    int m_index = 0;
};

// The address of the "device" item below the root: /device[0].
TreeItemAddress deviceAddress();

QDebug operator<<(QDebug debug, const TreeItemAddress &address);

Q_DECLARE_METATYPE(TreeItemAddress)
