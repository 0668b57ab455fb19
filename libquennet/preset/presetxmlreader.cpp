#include "presetxmlreader.h"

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

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// QString == QLatin1String, in place: element names are compared with the
// tags of a parent's rules, a few characters each, once per element.
bool sameText(const QString &text, QLatin1String latin1)
{
    if (text.size() != latin1.size())
        return false;
    const QChar *chars = text.constData();
    const char *bytes = latin1.data();
    for (int i = 0; i < latin1.size(); ++i) {
        if (chars[i].unicode() != static_cast<unsigned char>(bytes[i]))
            return false;
    }
    return true;
}

bool sameText(const QString &text, const QStringRef &other)
{
    return text == other;
}

// A number in a preset document that does not parse.
class ParsingError : public std::exception
{
};

const QString configurationTag = QStringLiteral("configuration");
const QString subtreeTag = QStringLiteral("subtree");
const QString routingConnectionTag = QStringLiteral("routing-connection");
// The one element under the document element that a preset takes as its tree.
const QString deviceTag = QStringLiteral("device");

int parseInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

double parseDouble(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw ParsingError();
    return value;
}

// Byte classes of the plain documents below and of their texts.
enum ByteClass : quint8 {
    // Text as it stands: printable ASCII but the markup characters, tab, line feed.
    TextByte = 1,
    NameStartByte = 2,
    NameByte = 4,
    // White space of XML.
    SpaceByte = 8,
    // White space as QString::trimmed() and simplified() see it, in Latin-1.
    BlankByte = 16,
};

constexpr std::array<quint8, 256> makeByteClasses()
{
    std::array<quint8, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        quint8 k = 0;
        if ((c >= 0x20 && c < 0x7f && c != '<' && c != '&' && c != '>') || c == '\t' || c == '\n')
            k |= TextByte;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            k |= NameStartByte | NameByte;
        if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            k |= NameByte;
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
            k |= SpaceByte;
        if (c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0)
            k |= BlankByte;
        classes[size_t(c)] = k;
    }
    return classes;
}

constexpr std::array<quint8, 256> byteClasses = makeByteClasses();

bool hasClass(char c, ByteClass byteClass)
{
    return byteClasses[static_cast<unsigned char>(c)] & byteClass;
}

bool isBlank(char c)
{
    return hasClass(c, BlankByte);
}

// The first byte from p on that is not text as it stands. Most of a written
// document is such text (indentation, numbers, FIR taps), so it is scanned
// 16 bytes at a time where the processor allows.
const char *skipText(const char *p, const char *end)
{
#ifdef __SSE2__
    const __m128i below = _mm_set1_epi8(0x20);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i less = _mm_set1_epi8('<');
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i greater = _mm_set1_epi8('>');
    const __m128i del = _mm_set1_epi8(0x7f);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // Signed, bytes from 0x80 on count as below 0x20 too.
        const __m128i control = _mm_andnot_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, tab), _mm_cmpeq_epi8(bytes, lineFeed)), _mm_cmplt_epi8(bytes, below));
        const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, less), _mm_cmpeq_epi8(bytes, ampersand)),
                                            _mm_or_si128(_mm_cmpeq_epi8(bytes, greater), _mm_cmpeq_epi8(bytes, del)));
        const int stops = _mm_movemask_epi8(_mm_or_si128(control, markup));
        if (stops)
            return p + __builtin_ctz(unsigned(stops));
        p += 16;
    }
#endif
    while (p < end && hasClass(*p, TextByte))
        ++p;
    return p;
}

// Latin-1 text without the blanks QString::trimmed() removes around it.
std::string_view trimmedLatin1(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    // Written values stand on lines of their own, indented by blanks.
    static const char eightBlanks[] = "        ";
    if (begin < end && text[begin] == '\n')
        ++begin;
    while (end - begin >= 8 && std::memcmp(text.data() + begin, eightBlanks, 8) == 0)
        begin += 8;
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Element texts of plain documents are Latin-1 bytes (ASCII, in fact). The
// number forms the writer gives are read from them straight; whatever else
// a text holds is read as QString::toInt() and toDouble() read it, which the
// forms read here agree with.
int parseInt(std::string_view text)
{
    const std::string_view number = trimmedLatin1(text);
    size_t i = 0;
    const bool negative = !number.empty() && number[0] == '-';
    if (!number.empty() && (number[0] == '-' || number[0] == '+'))
        ++i;
    // Nine digits cannot overflow an int.
    const size_t digits = number.size() - i;
    if (digits == 0 || digits > 9)
        return parseInt(QString::fromLatin1(text.data(), int(text.size())));
    int value = 0;
    for (; i < number.size(); ++i) {
        if (!isDigit(number[i]))
            return parseInt(QString::fromLatin1(text.data(), int(text.size())));
        value = value * 10 + (number[i] - '0');
    }
    return negative ? -value : value;
}

// Digits, at least one; returns the position after them.
size_t skipDigits(std::string_view text, size_t i, bool *any)
{
    const size_t start = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    *any = i > start;
    return i;
}

// "-?d+(.d+)?([eE][+-]?d+)?", the form of every finite number the writer
// writes. std::from_chars and QString::toDouble() both round it correctly;
// results below the normal range and out of range are left to toDouble(),
// which judges them its own way.
double parseDouble(std::string_view text)
{
    const std::string_view number = trimmedLatin1(text);
    bool wellFormed = number.size() <= 64;
    size_t i = !number.empty() && number[0] == '-' ? 1 : 0;
    bool any = false;
    i = skipDigits(number, i, &any);
    wellFormed = wellFormed && any;
    if (wellFormed && i < number.size() && number[i] == '.') {
        i = skipDigits(number, i + 1, &any);
        wellFormed = any;
    }
    if (wellFormed && i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-'))
            ++i;
        i = skipDigits(number, i, &any);
        wellFormed = any;
    }
    if (wellFormed && i == number.size()) {
        double value = 0.0;
        const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
        if (result.ec == std::errc() && result.ptr == number.data() + number.size()
            && (std::fpclassify(value) == FP_NORMAL || value == 0.0)) {
            // A zero from non-zero digits is an underflow.
            bool zeroDigits = true;
            if (value == 0.0) {
                for (char c : number) {
                    if (c == 'e' || c == 'E')
                        break;
                    if (c >= '1' && c <= '9')
                        zeroDigits = false;
                }
            }
            if (zeroDigits)
                return value;
        }
    }
    return parseDouble(QString::fromLatin1(text.data(), int(text.size())));
}

bool containsTrue(const QString &text)
{
    return text.contains(QLatin1String("true"));
}

bool containsTrue(std::string_view text)
{
    return text.find("true") != std::string_view::npos;
}

QString trimmedText(const QString &text)
{
    return PresetXmlReader::textAsRead(text);
}

QString trimmedText(std::string_view text)
{
    const std::string_view trimmed = trimmedLatin1(text);
    return QString::fromLatin1(trimmed.data(), int(trimmed.size()));
}

const QString &asQString(const QString &text)
{
    return text;
}

QString asQString(std::string_view text)
{
    return QString::fromLatin1(text.data(), int(text.size()));
}

// The taps as QString::simplified(), split and toFloat() read them; slow,
// only for texts the fast reading below refuses.
FloatVector parseFloatVectorSlowly(const QString &text)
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
FloatVector parseFloatVector(std::string_view latin1, const QString *original = nullptr)
{
    const char *p = latin1.data();
    const char *end = p + latin1.size();
    FloatVector taps;
    taps.reserve(int(latin1.size() / 16));
    while (p < end) {
        while (p < end && isBlank(*p))
            ++p;
        if (p == end)
            break;
        const char *start = p;
        while (p < end && !isBlank(*p))
            ++p;
        // from_chars takes no plus sign; toFloat does.
        if (*start == '+' && p - start > 1 && start[1] != '-')
            ++start;
        float value = 0.0f;
        const auto result = std::from_chars(start, p, value);
        if (result.ec != std::errc() || result.ptr != p) {
            // Throws when it does not parse either.
            return parseFloatVectorSlowly(original ? *original : asQString(latin1));
        }
        taps.append(value);
    }
    return taps;
}

FloatVector parseFloatVector(const QString &text)
{
    const QByteArray latin1 = text.toLatin1();
    return parseFloatVector(std::string_view(latin1.constData(), size_t(latin1.size())), &text);
}

// The type and the routing connections read beside the tree, to a preset
// that holds the document's tree.
void applyTypeAndConnections(DevicePreset *preset, int presetTypeId,
                             const QList<PresetXmlReader::RoutingConnection> &connections)
{
    preset->setPresetTypeId(presetTypeId);
    RoutingMatrix *matrix = preset->routingMatrix();
    // Numbers in the document count from 1; anything below 1 (down to the
    // int minimum, where subtracting would overflow) lies outside the matrix.
    const auto fromOne = [](int number) { return number > 0 ? number - 1 : -1; };
    for (const PresetXmlReader::RoutingConnection &connection : connections) {
        if (!matrix->setEntry(fromOne(connection.input), fromOne(connection.output), connection.gain,
                              connection.delay, connection.active, connection.exclude))
            qCritical() << "Failed to write data to RoutingModel.";
    }
    qDebug() << "Finished reading Preset" << preset->name();
}

// Hands the tree read from a document to the preset, with its type and the
// routing connections read beside it.
void applyTree(DevicePreset *preset, std::unique_ptr<TreeItem> tree, int presetTypeId,
               const QList<PresetXmlReader::RoutingConnection> &connections)
{
    preset->routingMatrix()->setDimensions(tree->childCount(QStringLiteral("input")),
                                           tree->childCount(QStringLiteral("output")));
    preset->setDeviceItem(tree.release());
    applyTypeAndConnections(preset, presetTypeId, connections);
}

// A new preset of the tree read from a document: what applyTree() makes of a
// new preset, without building the default device that the tree replaces
// (projects load hundreds of presets).
DevicePreset *presetOfTree(const PresetDescription *description, std::unique_ptr<TreeItem> tree,
                           int presetTypeId, const QList<PresetXmlReader::RoutingConnection> &connections,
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
    using RoutingConnection = PresetXmlReader::RoutingConnection;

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
        // Per child description read so far, in first-seen order: the
        // position among the item's children of the last one read into.
        // The n-th element of a description goes to the n-th child of it;
        // children are only appended meanwhile, so the search for the next
        // one starts behind the last.
        struct Occurrence
        {
            const TreeItemDescription *description;
            int position;
        };
        QVarLengthArray<Occurrence, 32> occurrences;
        const QList<ChildRule> &rules = item->description()->childRules();
        // Elements stand in the order of their rules: the search for the
        // next one's rule starts at the last one's. With rules that share a
        // tag the first of them counts, so those are searched from the start.
        const bool rulesDistinct = item->description()->hasDistinctChildRules();
        int ruleHint = 0;
        while (c.readNextStartElement()) {
            // Nearly every element is an allowed child of its parent; looking
            // there first spares a string allocation and a map search per element.
            const auto tag = c.name();
            const TreeItemDescription *childDescription = nullptr;
            const int ruleCount = rules.size();
            for (int tried = 0, r = rulesDistinct ? ruleHint : 0; tried < ruleCount; ++tried) {
                if (sameText(rules.at(r).child->xmlTag(), tag)) {
                    childDescription = rules.at(r).child;
                    ruleHint = r;
                    break;
                }
                if (++r == ruleCount)
                    r = 0;
            }
            if (!childDescription)
                childDescription = description->itemDescription(c.nameString());
            if (!childDescription) {
                c.skipCurrentElement();
                continue;
            }
            Occurrence *occurrence = nullptr;
            for (Occurrence &o : occurrences) {
                if (o.description == childDescription) {
                    occurrence = &o;
                    break;
                }
            }
            if (!occurrence) {
                occurrences.append({childDescription, -1});
                occurrence = &occurrences.last();
            }

            TreeItem *child = nullptr;
            const QList<TreeItem *> &children = item->allChildren();
            for (int i = occurrence->position + 1; i < children.size(); ++i) {
                if (children.at(i)->description() == childDescription) {
                    child = children.at(i);
                    occurrence->position = i;
                    break;
                }
            }
            if (!child) {
                child = item->createChild(childDescription);
                occurrence->position = item->allChildren().size() - 1;
            }

            if (childDescription->childRules().isEmpty()) {
                const QVariant value = readData(childDescription);
                if (value.isValid())
                    child->setParsedValue(value);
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
        // A QString from the document reader, Latin-1 bytes from a plain document.
        const auto text = c.readElementText();
        // A broken document fails as a whole; its partial text says nothing.
        if (c.hasError())
            return QVariant();
        const int type = description->type();
        try {
            switch (type) {
            case QMetaType::Bool:
                return containsTrue(text);
            case QMetaType::Int:
                return parseInt(text);
            case QMetaType::Double:
                return parseDouble(text);
            case QMetaType::QString:
            case TreeItemDescription::EnumType:
                return trimmedText(text);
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
            qWarning() << "Error while parsing item:" << description->xmlTag() << asQString(text);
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
// QXmlStreamReader takes, and its texts are read as bytes in place; anything
// else (comments, CDATA, other references, carriage returns, non-ASCII bytes,
// attributes, a document that is not well-formed up to the end of its
// document element, anything but white space after it) is left to the
// document reader, which also gives its error messages.
class PlainDocument
{
public:
    // False when the document is not of the plain form.
    bool split(const QByteArray &document)
    {
        m_document = document.constData();
        m_tokens.clear();
        // About one token per dozen bytes in written documents; FIR taps make fewer.
        m_tokens.reserve(size_t(document.size() / 12));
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
        while (p < end && hasClass(*p, SpaceByte))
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
            for (;;) {
                p = skipText(p, end);
                if (p == end || *p == '<')
                    break;
                if (*p == '&') {
                    const int length = entityLength(p, end);
                    if (!length)
                        return false;
                    entities = true;
                    p += length;
                } else if (*p == '>' && !(p - text >= 2 && p[-1] == ']' && p[-2] == ']')) {
                    ++p;
                } else {
                    return false;
                }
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
                const int length = int(q - name);
                while (q < end && hasClass(*q, SpaceByte))
                    ++q;
                if (q == end || *q != '>')
                    return false;
                if (open.isEmpty()) {
                    // The end of the document element closes the part that is
                    // read. What may follow it is for the document reader to
                    // judge: how much of it that reader sees depends on the
                    // device it reads from.
                    if (length != 13 || std::memcmp(name, "configuration", 13) != 0)
                        return false;
                    for (p = q + 1; p < end; ++p) {
                        if (!hasClass(*p, SpaceByte))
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
            while (q < end && hasClass(*q, SpaceByte))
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
    // The element's text as Latin-1 bytes, child elements skipped; valid
    // until the next call. A text without references, nearly every one, is
    // not copied.
    std::string_view readElementText()
    {
        const Token *only = nullptr;
        bool joined = false;
        m_text.clear();
        while (++m_current < int(m_tokens.size())) {
            const Token &token = m_tokens[size_t(m_current)];
            if (token.kind == Token::End)
                break;
            if (token.kind == Token::Start) {
                skipCurrentElement();
                continue;
            }
            if (!only && !joined && !token.entities) {
                only = &token;
                continue;
            }
            if (only)
                appendText(*only);
            only = nullptr;
            joined = true;
            appendText(token);
        }
        if (only)
            return std::string_view(m_document + only->offset, size_t(only->length));
        return m_text;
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

    static const char *nameEnd(const char *p, const char *end)
    {
        if (p == end || !hasClass(*p, NameStartByte))
            return p;
        ++p;
        while (p < end && hasClass(*p, NameByte))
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

    void appendText(const Token &token)
    {
        const char *p = m_document + token.offset;
        if (!token.entities) {
            m_text.append(p, size_t(token.length));
            return;
        }
        const char *end = p + token.length;
        while (p < end) {
            if (*p == '&') {
                const int length = entityLength(p, end);
                m_text.push_back(entityCharacter(p + 1, length - 2));
                p += length;
            } else {
                m_text.push_back(*p++);
            }
        }
    }

    const char *m_document = nullptr;
    std::vector<Token> m_tokens;
    int m_current = -1;
    int m_presetTypeId = 0;
    // Texts joined or with references replaced.
    std::string m_text;
};

// The preset of a plain document; false when the document is not plain (the
// document reader reads it then), else the result as the reader gives it.
bool loadPlainPreset(const QByteArray &document, const DeviceConfigRepo *repository, QObject *parent,
                     DevicePreset **loaded)
{
    PlainDocument plain;
    if (!plain.split(document))
        return false;
    *loaded = nullptr;
    const PresetDescription *description = repository->presetDescription(plain.presetTypeId());
    if (!description)
        return true;
    QList<PresetXmlReader::RoutingConnection> connections;
    std::unique_ptr<TreeItem> tree = TreeBuilder<PlainDocument>(plain, connections).readTree(description);
    if (!tree)
        return true;
    *loaded = presetOfTree(description, std::move(tree), plain.presetTypeId(), connections, parent);
    return true;
}

} // namespace

DevicePreset *PresetXmlReader::loadPreset(QIODevice *device, const DeviceConfigRepo *repository,
                                          QObject *parent)
{
    // Stored presets arrive in buffers, and nearly all of them are plain.
    auto *buffer = qobject_cast<QBuffer *>(device);
    if (repository && buffer
        && ((buffer->isOpen() && buffer->isReadable()) || buffer->open(QIODevice::ReadOnly))) {
        DevicePreset *loaded = nullptr;
        if (loadPlainPreset(buffer->data(), repository, parent, &loaded))
            return loaded;
    }
    PresetXmlReader reader(device);
    const PresetDescription *description =
        repository ? repository->presetDescription(reader.presetTypeId()) : nullptr;
    if (!description)
        return nullptr;
    std::unique_ptr<TreeItem> tree = reader.readTree(description);
    if (!tree)
        return nullptr;
    DevicePreset *preset = presetOfTree(description, std::move(tree), reader.presetTypeId(),
                                        reader.m_pendingConnections, parent);
    reader.m_pendingConnections.clear();
    return preset;
}

QString PresetXmlReader::textAsRead(const QString &text)
{
    return text.trimmed();
}

PresetXmlReader::PresetXmlReader(QIODevice *device)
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
        if (name() == configurationTag || name() == subtreeTag) {
            bool ok = false;
            const int typeId = attributes().value(QLatin1String("preset-type-id")).toInt(&ok);
            m_presetTypeId = ok ? typeId : NoPresetTypeId;
            break;
        }
    }
}

bool PresetXmlReader::readPreset(DevicePreset *preset)
{
    std::unique_ptr<TreeItem> tree = readTree(preset->description());
    if (!tree)
        return false;
    applyTree(preset, std::move(tree), m_presetTypeId, m_pendingConnections);
    m_pendingConnections.clear();
    return true;
}

std::unique_ptr<TreeItem> PresetXmlReader::readTree(const PresetDescription *description)
{
    if (m_presetTypeId < NoPresetTypeId) {
        if (hasError())
            qWarning() << "Failed to readSubTree:" << errorString();
        return nullptr;
    }
    StreamCursor cursor(*this);
    return TreeBuilder<StreamCursor>(cursor, m_pendingConnections).readTree(description);
}

std::unique_ptr<TreeItem> PresetXmlReader::read(const PresetDescription *description)
{
    if (m_presetTypeId < NoPresetTypeId)
        return nullptr;
    StreamCursor cursor(*this);
    return TreeBuilder<StreamCursor>(cursor, m_pendingConnections).read(description);
}

bool PresetXmlReader::readRoutingConnection()
{
    StreamCursor cursor(*this);
    return TreeBuilder<StreamCursor>(cursor, m_pendingConnections).readRoutingConnection();
}

QVariant PresetXmlReader::readData(const TreeItemDescription *description)
{
    StreamCursor cursor(*this);
    return TreeBuilder<StreamCursor>(cursor, m_pendingConnections).readData(description);
}
