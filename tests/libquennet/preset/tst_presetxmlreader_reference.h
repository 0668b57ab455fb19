#pragma once

// The preset XML reader as it was before its own document pass read every
// document form, kept only as the reference the product reader must match:
// the same preset (tree, values, type, routing) or none, and the same log
// messages, for every document (tests, fuzz target and benchmark).

#include "deviceconfigrepo.h"
#include "devicepreset.h"
#include "childrule.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"
#include "zevexception.h"

#include <QBuffer>
#include <QIODevice>
#include <QVarLengthArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

// One "routing-connection" as read, applied after the tree.
struct ReferenceRoutingConnection
{
    int input = -1;
    int output = -1;
    bool active = false;
    bool exclude = false;
    double gain = 0.0;
    double delay = 0.0;
};

class ReferencePresetXmlReader : public QXmlStreamReader
{
public:
    static constexpr int DeviceNotOpen = -3;
    static constexpr int NoDocumentElement = -2;
    static constexpr int NoPresetTypeId = -1;
    using RoutingConnection = ReferenceRoutingConnection;

    static DevicePreset *loadPreset(QIODevice *device, const DeviceConfigRepo *repository,
                                    QObject *parent = nullptr);
    explicit ReferencePresetXmlReader(QIODevice *device);
    int presetTypeId() const { return m_presetTypeId; }
    bool readPreset(DevicePreset *preset);
    std::unique_ptr<TreeItem> readTree(const PresetDescription *description);
    std::unique_ptr<TreeItem> read(const PresetDescription *description);
    bool readRoutingConnection();
    QVariant readData(const TreeItemDescription *description);

private:
    int m_presetTypeId = DeviceNotOpen;
    QList<RoutingConnection> m_pendingConnections;
};

namespace ReferenceReading {


// A number in a preset document that does not parse.
class ParsingError : public std::exception
{
};

const QString configurationTag = QStringLiteral("configuration");
const QString subtreeTag = QStringLiteral("subtree");
const QString routingConnectionTag = QStringLiteral("routing-connection");
// The one element under the document element that a preset takes as its tree.
const QString deviceTag = QStringLiteral("device");

inline int parseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

inline double parseDouble(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

// White space as QString::simplified() sees it, for Latin-1 text.
inline bool isBlank(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
}

// The taps as QString::simplified(), split and toFloat() read them; slow,
// only for texts the fast reading below refuses.
inline FloatVector parseFloatVectorSlowly(const QString &text)
{
    FloatVector taps;
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    taps.reserve(parts.size());
    for (const QString &part : parts) {
        bool ok = false;
        taps.append(part.toFloat(&ok));
        if (!ok)
            throw ParsingError();
    }
    return taps;
}

// FIR taps: blank-separated 32-bit floats, read from Latin-1 with
// std::from_chars, which takes a tenth of the time of QString::toFloat.
inline FloatVector parseFloatVector(const QString &text)
{
    const QByteArray latin1 = text.toLatin1();
    const char *p = latin1.constData();
    const char *end = p + latin1.size();
    FloatVector taps;
    taps.reserve(latin1.size() / 16);
    while (p < end) {
        while (p < end && isBlank(static_cast<unsigned char>(*p)))
            ++p;
        if (p == end)
            break;
        const char *start = p;
        while (p < end && !isBlank(static_cast<unsigned char>(*p)))
            ++p;
        // from_chars takes no plus sign; toFloat does.
        if (*start == '+' && p - start > 1 && start[1] != '-')
            ++start;
        float value = 0.0f;
        const auto result = std::from_chars(start, p, value);
        if (result.ec != std::errc() || result.ptr != p)
            return parseFloatVectorSlowly(text); // throws when it does not parse either
        taps.append(value);
    }
    return taps;
}

// The type and the routing connections read beside the tree, to a preset
// that holds the document's tree.
inline void applyTypeAndConnections(DevicePreset *preset, int presetTypeId,
                             const QList<ReferenceRoutingConnection> &connections)
{
    preset->setPresetTypeId(presetTypeId);
    RoutingMatrix *matrix = preset->routingMatrix();
    // Numbers in the document count from 1; anything below 1 (down to the
    // int minimum, where subtracting would overflow) lies outside the matrix.
    const auto fromOne = [](int number) { return number > 0 ? number - 1 : -1; };
    for (const ReferenceRoutingConnection &connection : connections) {
        if (!matrix->setEntry(fromOne(connection.input), fromOne(connection.output), connection.gain,
                              connection.delay, connection.active, connection.exclude))
            qCritical() << "Failed to write data to RoutingModel.";
    }
    qDebug() << "Finished reading Preset" << preset->name();
}

// Hands the tree read from a document to the preset, with its type and the
// routing connections read beside it.
inline void applyTree(DevicePreset *preset, std::unique_ptr<TreeItem> tree, int presetTypeId,
               const QList<ReferenceRoutingConnection> &connections)
{
    preset->routingMatrix()->setDimensions(tree->childCount(QStringLiteral("input")),
                                           tree->childCount(QStringLiteral("output")));
    preset->setDeviceItem(tree.release());
    applyTypeAndConnections(preset, presetTypeId, connections);
}

// A new preset of the tree read from a document: what applyTree() makes of a
// new preset, without building the default device that the tree replaces
// (projects load hundreds of presets).
inline DevicePreset *presetOfTree(const PresetDescription *description, std::unique_ptr<TreeItem> tree,
                           int presetTypeId, const QList<ReferenceRoutingConnection> &connections,
                           QObject *parent)
{
    auto preset = std::make_unique<DevicePreset>(description, std::move(tree), parent);
    applyTypeAndConnections(preset.get(), presetTypeId, connections);
    return preset.release();
}

// The tree and routing connections of a document, read through a cursor
// that walks its elements as QXmlStreamReader does: the document reader
// itself, or a PlainDocument below. Both read the same documents alike.
template<class Cursor>
class TreeBuilder
{
public:
    using RoutingConnection = ReferenceRoutingConnection;

    TreeBuilder(Cursor &cursor, QList<RoutingConnection> &pendingConnections)
        : c(cursor), pending(pendingConnections)
    {
    }

    std::unique_ptr<TreeItem> readTree(const PresetDescription *description)
    {
        std::unique_ptr<TreeItem> result;
        try {
            result = read(description);
        } catch (const TreeItemError &error) {
            qWarning() << "Failed to readSubTree (TreeItemError):" << error.what();
            return nullptr;
        } catch (const ParsingError &) {
            // Only routing connections let a number error through; a connection
            // that cannot be read makes the whole document unreadable.
            qWarning() << "Failed to readSubTree: a number in" << routingConnectionTag
                       << "does not parse, at line" << c.lineNumber();
            return nullptr;
        }
        if (c.hasError()) {
            qWarning() << "Failed to readSubTree:" << c.errorString();
            return nullptr;
        }
        return result;
    }

    std::unique_ptr<TreeItem> read(const PresetDescription *description)
    {
        std::unique_ptr<TreeItem> result;
        while (c.readNextStartElement()) {
            if (c.name() == routingConnectionTag) {
                readRoutingConnection();
                continue;
            }
            const TreeItemDescription *itemDescription = description->itemDescription(c.nameString());
            if (!itemDescription)
                return nullptr;
            // Any other element would be hung under the root beside the device
            // the preset adds, and the saved file would not load again.
            if (c.name() != deviceTag) {
                qWarning() << "The preset file holds" << c.name() << "where the device belongs. Cannot parse.";
                return nullptr;
            }
            if (result) {
                qWarning() << "There seems to be more than one device defined in the file. Cannot parse.";
                return nullptr;
            }
            result = std::make_unique<TreeItem>(itemDescription, false, nullptr);
            readSubTree(result.get(), description);
        }
        return result;
    }

    void readSubTree(TreeItem *item, const PresetDescription *description)
    {
        // Occurrences of each child description read so far, in first-seen order.
        QVarLengthArray<QPair<const TreeItemDescription *, int>, 32> occurrences;
        while (c.readNextStartElement()) {
            // Nearly every element is an allowed child of its parent; looking
            // there first spares a string allocation and a map search per element.
            const auto tag = c.name();
            const TreeItemDescription *childDescription = nullptr;
            for (const ChildRule &rule : item->description()->childRules()) {
                if (rule.child->xmlTag() == tag) {
                    childDescription = rule.child;
                    break;
                }
            }
            if (!childDescription)
                childDescription = description->itemDescription(c.nameString());
            if (!childDescription) {
                c.skipCurrentElement();
                continue;
            }
            int k = 1;
            bool seen = false;
            for (auto &occurrence : occurrences) {
                if (occurrence.first == childDescription) {
                    k = ++occurrence.second;
                    seen = true;
                    break;
                }
            }
            if (!seen)
                occurrences.append({childDescription, 1});

            TreeItem *child = nullptr;
            int have = 0;
            for (TreeItem *existing : item->allChildren()) {
                if (existing->description() == childDescription && ++have == k) {
                    child = existing;
                    break;
                }
            }
            if (!child)
                child = item->createChild(childDescription);

            if (childDescription->childRules().isEmpty()) {
                const QVariant value = readData(childDescription);
                if (value.isValid())
                    child->setValue(value);
            } else {
                readSubTree(child, description);
            }
        }
    }

    bool readRoutingConnection()
    {
        RoutingConnection connection;
        bool hadChild = false;
        while (c.readNextStartElement()) {
            hadChild = true;
            const auto tag = c.name();
            if (tag == QLatin1String("routing-input")) {
                connection.input = parseInt(c.readElementText());
            } else if (tag == QLatin1String("routing-output")) {
                connection.output = parseInt(c.readElementText());
            } else if (tag == QLatin1String("routing-gain")) {
                connection.gain = parseDouble(c.readElementText());
            } else if (tag == QLatin1String("routing-delay")) {
                connection.delay = parseDouble(c.readElementText());
            } else if (tag == QLatin1String("routing-active")) {
                connection.active = parseInt(c.readElementText()) != 0;
            } else if (tag == QLatin1String("routing-exclude")) {
                connection.exclude = parseInt(c.readElementText()) != 0;
            } else {
                qWarning() << "Skipping unknown element in routing matrix" << tag;
                c.skipCurrentElement();
            }
        }
        if (!hadChild || (connection.input < 0 && connection.output < 0))
            return false;
        pending.append(connection);
        return true;
    }

    QVariant readData(const TreeItemDescription *description)
    {
        const QString text = c.readElementText();
        // A broken document fails as a whole; its partial text says nothing.
        if (c.hasError())
            return QVariant();
        const int type = description->type();
        try {
            switch (type) {
            case QMetaType::Bool:
                return text.contains(QLatin1String("true"));
            case QMetaType::Int:
                return parseInt(text);
            case QMetaType::Double:
                return parseDouble(text);
            case QMetaType::QString:
            case TreeItemDescription::EnumType:
                return text.trimmed();
            case QMetaType::Void:
                qDebug() << "Ignoring empty void element.";
                return QVariant();
            default:
                if (type == floatVectorMetaTypeId())
                    return floatVectorToVariant(parseFloatVector(text));
                qWarning() << "Unknown data type: " << type;
                return QVariant();
            }
        } catch (const ParsingError &) {
            qWarning() << "Error while parsing item:" << description->xmlTag() << text;
            return QVariant();
        }
    }

private:
    Cursor &c;
    QList<RoutingConnection> &pending;
};

// The document reader as a cursor of the builder.
class StreamCursor
{
public:
    explicit StreamCursor(QXmlStreamReader &reader) : r(reader) {}

    bool readNextStartElement() { return r.readNextStartElement(); }
    QStringRef name() const { return r.name(); }
    QString nameString() const { return r.name().toString(); }
    void skipCurrentElement() { r.skipCurrentElement(); }
    QString readElementText() { return r.readElementText(QXmlStreamReader::SkipChildElements); }
    bool hasError() const { return r.hasError(); }
    QString errorString() const { return r.errorString(); }
    qint64 lineNumber() const { return r.lineNumber(); }

private:
    QXmlStreamReader &r;
};

// A preset document in the plain form that the writer gives it: the UTF-8
// declaration, a "configuration" element whose only attribute is the preset
// type id, ASCII elements without attributes, text of printable ASCII, tabs
// and line feeds with the five predefined entities. Such a document is split
// into its elements and texts in one pass over the bytes, a fraction of what
// QXmlStreamReader takes; anything else (comments, CDATA, other references,
// carriage returns, non-ASCII bytes, attributes, a document that is not
// well-formed up to the end of its document element, anything but white
// space after it) is left to the document reader, which also gives its error
// messages.
class PlainDocument
{
public:
    // False when the document is not of the plain form.
    bool split(const QByteArray &document)
    {
        m_document = document.constData();
        m_tokens.clear();
        m_current = -1;
        const char *p = m_document;
        const char *end = p + document.size();
        static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
        static const char root[] = "<configuration preset-type-id=\"";
        const size_t declarationLength = sizeof declaration - 1;
        const size_t rootLength = sizeof root - 1;
        if (size_t(end - p) < declarationLength || std::memcmp(p, declaration, declarationLength) != 0)
            return false;
        p += declarationLength;
        while (p < end && isXmlSpace(*p))
            ++p;
        if (size_t(end - p) < rootLength || std::memcmp(p, root, rootLength) != 0)
            return false;
        p += rootLength;
        int typeId = 0;
        int digits = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++digits) {
            // Longer ids would not fit; the document reader refuses them.
            if (digits == 9)
                return false;
            typeId = typeId * 10 + (*p - '0');
        }
        if (digits == 0 || end - p < 2 || p[0] != '"' || p[1] != '>')
            return false;
        p += 2;
        m_presetTypeId = typeId;

        // Open elements below the document element, by their start tokens.
        QVarLengthArray<int, 32> open;
        while (p < end) {
            const char *text = p;
            bool entities = false;
            while (p < end && *p != '<') {
                const unsigned char ch = static_cast<unsigned char>(*p);
                if (ch >= 0x7f || ch == '\r' || (ch < 0x20 && ch != '\t' && ch != '\n'))
                    return false;
                if (ch == '&') {
                    if (!entityLength(p, end))
                        return false;
                    entities = true;
                } else if (ch == '>' && p - text >= 2 && p[-1] == ']' && p[-2] == ']') {
                    return false;
                }
                ++p;
            }
            // White space counts too: a leaf's text runs on across the child
            // elements it skips.
            if (p > text)
                m_tokens.push_back({Token::Text, entities, int(text - m_document), int(p - text)});
            if (p == end)
                return false;
            // p is at '<'.
            if (p + 1 < end && p[1] == '/') {
                const char *name = p + 2;
                const char *q = nameEnd(name, end);
                if (q == name)
                    return false;
                while (q < end && isXmlSpace(*q))
                    ++q;
                if (q == end || *q != '>')
                    return false;
                const int length = int(nameEnd(name, end) - name);
                if (open.isEmpty()) {
                    // The end of the document element closes the part that is
                    // read. What may follow it is for the document reader to
                    // judge: how much of it that reader sees depends on the
                    // device it reads from.
                    if (length != 13 || std::memcmp(name, "configuration", 13) != 0)
                        return false;
                    for (p = q + 1; p < end; ++p) {
                        if (!isXmlSpace(*p))
                            return false;
                    }
                    return true;
                }
                const Token &start = m_tokens[size_t(open.back())];
                if (start.length != length || std::memcmp(m_document + start.offset, name, size_t(length)) != 0)
                    return false;
                open.removeLast();
                m_tokens.push_back({Token::End, false, start.offset, length});
                p = q + 1;
                continue;
            }
            const char *name = p + 1;
            const char *q = nameEnd(name, end);
            if (q == name)
                return false;
            const int length = int(q - name);
            while (q < end && isXmlSpace(*q))
                ++q;
            if (q == end)
                return false;
            m_tokens.push_back({Token::Start, false, int(name - m_document), length});
            if (*q == '>') {
                open.append(int(m_tokens.size() - 1));
                p = q + 1;
            } else if (*q == '/' && q + 1 < end && q[1] == '>') {
                m_tokens.push_back({Token::End, false, int(name - m_document), length});
                p = q + 2;
            } else {
                return false;
            }
        }
        return false;
    }

    int presetTypeId() const { return m_presetTypeId; }

    // The cursor operations, as QXmlStreamReader has them.
    bool readNextStartElement()
    {
        while (++m_current < int(m_tokens.size())) {
            const Token::Kind kind = m_tokens[size_t(m_current)].kind;
            if (kind == Token::End)
                return false;
            if (kind == Token::Start)
                return true;
        }
        return false;
    }
    QLatin1String name() const
    {
        const Token &token = m_tokens[size_t(m_current)];
        return QLatin1String(m_document + token.offset, token.length);
    }
    QString nameString() const { return name(); }
    void skipCurrentElement()
    {
        int depth = 1;
        while (depth > 0 && ++m_current < int(m_tokens.size())) {
            const Token::Kind kind = m_tokens[size_t(m_current)].kind;
            if (kind == Token::End)
                --depth;
            else if (kind == Token::Start)
                ++depth;
        }
    }
    // The element's text, child elements skipped.
    QString readElementText()
    {
        QString result;
        while (++m_current < int(m_tokens.size())) {
            const Token &token = m_tokens[size_t(m_current)];
            if (token.kind == Token::End)
                break;
            if (token.kind == Token::Start)
                skipCurrentElement();
            else
                result += text(token);
        }
        return result;
    }
    bool hasError() const { return false; }
    QString errorString() const { return QString(); }
    qint64 lineNumber() const
    {
        const Token &token = m_tokens[size_t(qBound(0, m_current, int(m_tokens.size()) - 1))];
        return 1 + std::count(m_document, m_document + token.offset, '\n');
    }

private:
    struct Token
    {
        enum Kind : quint8 { Start, End, Text };
        Kind kind;
        bool entities;
        int offset;
        int length;
    };

    static bool isXmlSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
    static bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
    static bool isNameChar(char c)
    {
        return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    static const char *nameEnd(const char *p, const char *end)
    {
        if (p == end || !isNameStart(*p))
            return p;
        ++p;
        while (p < end && isNameChar(*p))
            ++p;
        return p;
    }

    // The five predefined entities, by their text between '&' and ';'.
    static char entityCharacter(const char *name, int length)
    {
        static const struct
        {
            const char *name;
            char character;
        } entities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto &entity : entities) {
            if (int(std::strlen(entity.name)) == length && std::memcmp(entity.name, name, size_t(length)) == 0)
                return entity.character;
        }
        return 0;
    }
    // Length of the predefined entity reference at p (at '&'), 0 for anything else.
    static int entityLength(const char *p, const char *end)
    {
        const char *semicolon = p + 1;
        while (semicolon < end && semicolon - p <= 5 && *semicolon != ';')
            ++semicolon;
        if (semicolon == end || *semicolon != ';' || !entityCharacter(p + 1, int(semicolon - p - 1)))
            return 0;
        return int(semicolon - p + 1);
    }

    QString text(const Token &token) const
    {
        const char *p = m_document + token.offset;
        if (!token.entities)
            return QString::fromLatin1(p, token.length);
        QByteArray decoded;
        decoded.reserve(token.length);
        const char *end = p + token.length;
        while (p < end) {
            if (*p == '&') {
                const int length = entityLength(p, end);
                decoded.append(entityCharacter(p + 1, length - 2));
                p += length;
            } else {
                decoded.append(*p++);
            }
        }
        return QString::fromLatin1(decoded);
    }

    const char *m_document = nullptr;
    std::vector<Token> m_tokens;
    int m_current = -1;
    int m_presetTypeId = 0;
};

// The preset of a plain document; false when the document is not plain (the
// document reader reads it then), else the result as the reader gives it.
inline bool loadPlainPreset(const QByteArray &document, const DeviceConfigRepo *repository, QObject *parent,
                     DevicePreset **loaded)
{
    PlainDocument plain;
    if (!plain.split(document))
        return false;
    *loaded = nullptr;
    const PresetDescription *description = repository->presetDescription(plain.presetTypeId());
    if (!description)
        return true;
    QList<ReferenceRoutingConnection> connections;
    std::unique_ptr<TreeItem> tree = TreeBuilder<PlainDocument>(plain, connections).readTree(description);
    if (!tree)
        return true;
    *loaded = presetOfTree(description, std::move(tree), plain.presetTypeId(), connections, parent);
    return true;
}

} // namespace ReferenceReading

inline DevicePreset *ReferencePresetXmlReader::loadPreset(QIODevice *device, const DeviceConfigRepo *repository,
                                          QObject *parent)
{
    // Stored presets arrive in buffers, and nearly all of them are plain.
    auto *buffer = qobject_cast<QBuffer *>(device);
    if (repository && buffer
        && ((buffer->isOpen() && buffer->isReadable()) || buffer->open(QIODevice::ReadOnly))) {
        DevicePreset *loaded = nullptr;
        if (ReferenceReading::loadPlainPreset(buffer->data(), repository, parent, &loaded))
            return loaded;
    }
    ReferencePresetXmlReader reader(device);
    const PresetDescription *description =
        repository ? repository->presetDescription(reader.presetTypeId()) : nullptr;
    if (!description)
        return nullptr;
    std::unique_ptr<TreeItem> tree = reader.readTree(description);
    if (!tree)
        return nullptr;
    DevicePreset *preset = ReferenceReading::presetOfTree(description, std::move(tree), reader.presetTypeId(),
                                        reader.m_pendingConnections, parent);
    reader.m_pendingConnections.clear();
    return preset;
}

inline ReferencePresetXmlReader::ReferencePresetXmlReader(QIODevice *device)
{
    const bool readable = device
        && ((device->isOpen() && device->isReadable()) || device->open(QIODevice::ReadOnly));
    if (!readable) {
        qWarning() << "Failed to open inputStream for reading";
        return;
    }
    m_presetTypeId = NoDocumentElement;
    if (!device->isSequential())
        device->seek(0);
    setDevice(device);
    while (!atEnd()) {
        if (readNext() != StartElement)
            continue;
        if (name() == ReferenceReading::configurationTag || name() == ReferenceReading::subtreeTag) {
            bool ok = false;
            const int typeId = attributes().value(QLatin1String("preset-type-id")).toInt(&ok);
            m_presetTypeId = ok ? typeId : NoPresetTypeId;
            break;
        }
    }
}

inline bool ReferencePresetXmlReader::readPreset(DevicePreset *preset)
{
    std::unique_ptr<TreeItem> tree = readTree(preset->description());
    if (!tree)
        return false;
    ReferenceReading::applyTree(preset, std::move(tree), m_presetTypeId, m_pendingConnections);
    m_pendingConnections.clear();
    return true;
}

inline std::unique_ptr<TreeItem> ReferencePresetXmlReader::readTree(const PresetDescription *description)
{
    if (m_presetTypeId < NoPresetTypeId) {
        if (hasError())
            qWarning() << "Failed to readSubTree:" << errorString();
        return nullptr;
    }
    ReferenceReading::StreamCursor cursor(*this);
    return ReferenceReading::TreeBuilder<ReferenceReading::StreamCursor>(cursor, m_pendingConnections).readTree(description);
}

inline std::unique_ptr<TreeItem> ReferencePresetXmlReader::read(const PresetDescription *description)
{
    if (m_presetTypeId < NoPresetTypeId)
        return nullptr;
    ReferenceReading::StreamCursor cursor(*this);
    return ReferenceReading::TreeBuilder<ReferenceReading::StreamCursor>(cursor, m_pendingConnections).read(description);
}

inline bool ReferencePresetXmlReader::readRoutingConnection()
{
    ReferenceReading::StreamCursor cursor(*this);
    return ReferenceReading::TreeBuilder<ReferenceReading::StreamCursor>(cursor, m_pendingConnections).readRoutingConnection();
}

inline QVariant ReferencePresetXmlReader::readData(const TreeItemDescription *description)
{
    ReferenceReading::StreamCursor cursor(*this);
    return ReferenceReading::TreeBuilder<ReferenceReading::StreamCursor>(cursor, m_pendingConnections).readData(description);
}
