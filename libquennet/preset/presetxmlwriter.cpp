#include "presetxmlwriter.h"

#include "devicepreset.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "routingmatrix.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QDebug>
#include <QLocale>
#include <QSaveFile>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr int indentWidth = 4;

// A FIR tap takes at most 17 characters ("-1.234567890e-20 ").
constexpr int firTapWidth = 17;

// Appends text that is not escaped (tag names). Tags are ASCII in every
// description; anything else still goes out as UTF-8.
void appendRaw(QByteArray &out, const QString &text)
{
    const int size = text.size();
    const QChar *chars = text.constData();
    for (int i = 0; i < size; ++i) {
        if (chars[i].unicode() >= 0x80) {
            out.append(text.toUtf8());
            return;
        }
    }
    const int start = out.size();
    out.resize(start + size);
    char *dest = out.data() + start;
    for (int i = 0; i < size; ++i)
        dest[i] = char(chars[i].unicode());
}

// Appends character data escaped as QXmlStreamWriter::writeCharacters did:
// the markup characters and the double quote as entities, tab, line feed and
// carriage return as they are, other control characters and U+FFFE/U+FFFF
// dropped. Most values are plain ASCII and are copied in one pass.
void appendEscaped(QByteArray &out, const QString &text)
{
    const int size = text.size();
    const QChar *chars = text.constData();
    bool plain = true;
    for (int i = 0; i < size && plain; ++i) {
        const ushort c = chars[i].unicode();
        plain = c >= 0x20 && c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"';
    }
    if (plain) {
        appendRaw(out, text);
        return;
    }

    QString escaped;
    escaped.reserve(size + 16);
    for (int i = 0; i < size; ++i) {
        const QChar c = chars[i];
        switch (c.unicode()) {
        case '<':
            escaped.append(QLatin1String("&lt;"));
            break;
        case '>':
            escaped.append(QLatin1String("&gt;"));
            break;
        case '&':
            escaped.append(QLatin1String("&amp;"));
            break;
        case '"':
            escaped.append(QLatin1String("&quot;"));
            break;
        case '\t':
        case '\n':
        case '\r':
            escaped.append(c);
            break;
        default:
            if (c.unicode() > 0x1f && c.unicode() < 0xfffe)
                escaped.append(c);
            break;
        }
    }
    out.append(escaped.toUtf8());
}

void appendIndent(QByteArray &out, int level)
{
    out.append('\n');
    out.append(level * indentWidth, ' ');
}

// A tap as printf's %.9e writes it (ten significant digits, rounded to
// nearest, ties to even), computed exactly in 128-bit integers: the value
// M * 2^q scaled by 10^(9 - k) is M * 5^(9 - k) * 2^(q + 9 - k). Only for
// normal taps from 1e-30 on and below 1e10, where that product fits (FIR
// taps lie far inside); returns nullptr for any other, which to_chars
// writes. Under half of what to_chars takes, byte for byte the same.
char *appendTapText(char *dest, float tap)
{
    quint32 bits = 0;
    std::memcpy(&bits, &tap, sizeof bits);
    const int biasedExponent = int((bits >> 23) & 0xff);
    const float magnitude = std::fabs(tap);
    if (biasedExponent == 0 || biasedExponent == 0xff || magnitude < 1e-30f || magnitude >= 1e10f)
        return nullptr;
    const quint64 mantissa = (bits & 0x7fffff) | 0x800000;
    const int binaryExponent = biasedExponent - 150;
    static const quint64 tenPower9 = 1000000000ULL;
    static const quint64 tenPower10 = 10000000000ULL;

    // Powers of five up to 5^40 (below 2^93).
    static const auto powersOfFive = [] {
        std::array<unsigned __int128, 41> powers{};
        powers[0] = 1;
        for (size_t i = 1; i < powers.size(); ++i)
            powers[i] = powers[i - 1] * 5;
        return powers;
    }();
    // floor(log10(2^e)), 78913 / 2^18 being log10(2) to six digits: the
    // decimal exponent of the tap or one below it.
    const int powerOfTwo = biasedExponent - 127;
    int k = (powerOfTwo * 78913) >> 18;
    quint64 digits = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int scale = 9 - k;
        if (scale < 0 || scale > 40)
            return nullptr;
        unsigned __int128 product = mantissa * powersOfFive[size_t(scale)];
        const int shift = binaryExponent + scale;
        unsigned __int128 remainder = 0;
        unsigned __int128 half = 0;
        if (shift >= 0) {
            if (shift > 40)
                return nullptr;
            product <<= shift;
        } else {
            if (-shift > 120)
                return nullptr;
            const unsigned __int128 one = 1;
            remainder = product & ((one << -shift) - 1);
            half = one << (-shift - 1);
            product >>= -shift;
        }
        if (product < tenPower9) {
            --k;
            continue;
        }
        if (product >= tenPower10) {
            ++k;
            continue;
        }
        digits = quint64(product);
        if (remainder > half || (remainder == half && half != 0 && (digits & 1)))
            ++digits;
        if (digits == tenPower10) {
            digits = tenPower9;
            ++k;
        }
        break;
    }
    if (digits == 0)
        return nullptr;

    if (tap < 0)
        *dest++ = '-';
    char text[10];
    for (int i = 9; i >= 0; --i) {
        text[i] = char('0' + digits % 10);
        digits /= 10;
    }
    *dest++ = text[0];
    *dest++ = '.';
    std::memcpy(dest, text + 1, 9);
    dest += 9;
    *dest++ = 'e';
    *dest++ = k < 0 ? '-' : '+';
    const int exponent = k < 0 ? -k : k;
    *dest++ = char('0' + exponent / 10);
    *dest++ = char('0' + exponent % 10);
    return dest;
}

void appendFirText(QByteArray &out, const FloatVector &taps)
{
    const int start = out.size();
    out.resize(start + taps.size() * firTapWidth);
    char *dest = out.data() + start;
    char *const end = out.data() + out.size();
    for (float tap : taps) {
        char *written = appendTapText(dest, tap);
        // to_chars is printf's %.9e without the locale's decimal point.
        dest = written ? written
                       : std::to_chars(dest, end, static_cast<double>(tap), std::chars_format::scientific, 9).ptr;
        *dest++ = ' ';
    }
    out.resize(int(dest - out.constData()));
}

// Appends an item's value text, the same text valueText() gives, without the
// QString round trip for the common types. Returns whether that text is
// non-empty; escaping may still have dropped all of it.
bool appendValueText(QByteArray &out, const TreeItem *item)
{
    const QVariant &value = item->value();
    const int type = item->description()->type();
    if (type == QMetaType::Bool) {
        out.append(value.toBool() ? "true" : "false");
        return true;
    }
    if (type == floatVectorMetaTypeId()) {
        const FloatVector taps = variantToFloatVector(value);
        appendFirText(out, taps);
        return !taps.isEmpty();
    }
    switch (value.userType()) {
    case QMetaType::Int:
        out.append(QByteArray::number(*static_cast<const int *>(value.constData())));
        return true;
    case QMetaType::Double:
        out.append(QByteArray::number(*static_cast<const double *>(value.constData()), 'g',
                                      QLocale::FloatingPointShortest));
        return true;
    default: {
        const QString text = value.toString();
        appendEscaped(out, text);
        return !text.isEmpty();
    }
    }
}

// Mirrors the element bookkeeping of an auto-formatting QXmlStreamWriter, so
// line breaks and indents land where they always did: a start tag stays open
// until content or a child follows; a start or end tag goes on a fresh
// indented line unless text came right before it; an element closed with
// nothing in it becomes "<tag/>".
class DocumentBuilder
{
public:
    explicit DocumentBuilder(QByteArray &out)
        : m_out(out)
    {
        m_out.append(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    }

    void startElement(const QString &tag) { startElement([&] { appendRaw(m_out, tag); }); }
    void startElement(const char *tag) { startElement([&] { m_out.append(tag); }); }

    // Only the root has an attribute, and its value is a number.
    void attribute(const char *name, const QByteArray &value)
    {
        m_out.append(' ');
        m_out.append(name);
        m_out.append("=\"");
        m_out.append(value);
        m_out.append('"');
    }

    // Character data appended by `append` after the start tag is closed. If
    // `append` adds nothing, no characters were written: the start tag stays
    // open, so an element without text or children still closes as "<tag/>".
    template<typename Append>
    void characters(Append append)
    {
        const int mark = m_out.size();
        if (m_inStartElement)
            m_out.append('>');
        const int contentStart = m_out.size();
        append();
        if (m_out.size() == contentStart) {
            m_out.resize(mark);
            return;
        }
        m_wroteSomething = true;
        m_inStartElement = false;
    }

    void endElement(const QString &tag) { endElement([&] { appendRaw(m_out, tag); }); }
    void endElement(const char *tag) { endElement([&] { m_out.append(tag); }); }

    void textElement(const char *tag, const QByteArray &text)
    {
        startElement(tag);
        characters([&] { m_out.append(text); });
        endElement(tag);
    }

    void endDocument() { m_out.append('\n'); }

private:
    bool finishStartElement(bool contents)
    {
        const bool hadSomethingWritten = m_wroteSomething;
        m_wroteSomething = contents;
        if (m_inStartElement) {
            m_out.append('>');
            m_inStartElement = false;
        }
        return hadSomethingWritten;
    }

    template<typename AppendTag>
    void startElement(AppendTag appendTag)
    {
        if (!finishStartElement(false))
            appendIndent(m_out, m_depth);
        ++m_depth;
        m_out.append('<');
        appendTag();
        m_inStartElement = m_lastWasStartElement = true;
    }

    template<typename AppendTag>
    void endElement(AppendTag appendTag)
    {
        if (m_inStartElement) {
            m_out.append("/>");
            m_inStartElement = m_lastWasStartElement = false;
            --m_depth;
            return;
        }
        if (!finishStartElement(false) && !m_lastWasStartElement)
            appendIndent(m_out, m_depth - 1);
        m_lastWasStartElement = false;
        --m_depth;
        m_out.append("</");
        appendTag();
        m_out.append('>');
    }

    QByteArray &m_out;
    int m_depth = 0;
    bool m_inStartElement = false;
    bool m_lastWasStartElement = false;
    bool m_wroteSomething = false;
};

// The value text sits on a line of its own, one level deeper than the tag;
// the blanks after it put the end tag (or a first child) at `depth`, because
// text written right before a tag keeps the writer from indenting it.
void appendSubtree(DocumentBuilder &builder, QByteArray &out, const TreeItem *item, int depth)
{
    builder.startElement(item->xmlTag());
    builder.characters([&] {
        const int mark = out.size();
        appendIndent(out, depth + 1);
        if (appendValueText(out, item))
            appendIndent(out, depth);
        else
            out.resize(mark);
    });
    for (const TreeItem *child : item->allChildren())
        appendSubtree(builder, out, child, depth + 1);
    builder.endElement(item->xmlTag());
}

QByteArray routingNumber(double value)
{
    // The general number format with 6 significant digits (printf's %g).
    return QByteArray::number(value, 'g', 6);
}

} // namespace

PresetXmlWriter::PresetXmlWriter(const DevicePreset &preset)
    : m_preset(preset)
{
}

QString PresetXmlWriter::valueText(const TreeItem *item)
{
    QByteArray text;
    const QVariant &value = item->value();
    const int type = item->description()->type();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (type == floatVectorMetaTypeId()) {
        appendFirText(text, variantToFloatVector(value));
        return QString::fromLatin1(text);
    }
    return value.toString();
}

QByteArray PresetXmlWriter::document() const
{
    QByteArray out;
    out.reserve(16 * 1024);
    DocumentBuilder builder(out);
    builder.startElement("configuration");
    builder.attribute("preset-type-id", QByteArray::number(m_preset.presetTypeId()));
    for (const TreeItem *child : m_preset.rootItem()->allChildren())
        appendSubtree(builder, out, child, 1);
    if (m_preset.description()->hasRoutingMatrix()) {
        const RoutingMatrix *matrix = m_preset.routingMatrix();
        for (int i = 0; i < matrix->inputCount(); ++i) {
            for (int j = 0; j < matrix->outputCount(); ++j) {
                const RoutingItem entry = matrix->entry(i, j);
                builder.startElement("routing-connection");
                builder.textElement("routing-input", QByteArray::number(i + 1));
                builder.textElement("routing-output", QByteArray::number(j + 1));
                builder.textElement("routing-gain", routingNumber(entry.gain()));
                builder.textElement("routing-delay", routingNumber(entry.delay()));
                builder.textElement("routing-active", entry.isActive() ? "1" : "0");
                builder.textElement("routing-exclude", entry.isExcluded() ? "1" : "0");
                builder.endElement("routing-connection");
            }
        }
    }
    builder.endElement("configuration");
    builder.endDocument();
    return out;
}

QByteArray PresetXmlWriter::subtreeDocument(const TreeItem *item) const
{
    QByteArray out;
    DocumentBuilder builder(out);
    builder.startElement("subtree");
    appendSubtree(builder, out, item, 1);
    builder.endElement("subtree");
    builder.endDocument();
    return out;
}

QByteArray PresetXmlWriter::writeToArray(const DevicePreset &preset)
{
    return PresetXmlWriter(preset).document();
}

bool PresetXmlWriter::writeFile(const QString &path, const TreeItem *item)
{
    const QByteArray document = item ? subtreeDocument(item) : this->document();

    // QSaveFile writes beside the target and renames on commit, so a failure
    // part way leaves the previous file intact. Unbuffered, because a
    // buffered QFileDevice takes a short write (disk full, file size limit)
    // for success and would commit a truncated document.
    QSaveFile file(path);
    auto fail = [&file, &path] {
        qDebug().noquote() << QStringLiteral("Error while creating file %1: %2").arg(path, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    for (qint64 done = 0; done < document.size();) {
        const qint64 written = file.write(document.constData() + done, document.size() - done);
        if (written <= 0) {
            fail();
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    if (!file.commit())
        return fail();
    return true;
}
