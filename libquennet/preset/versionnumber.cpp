/*
 * Converts a four-part version between dotted text, a packed 32-bit word and display text, and
 * orders versions. The text constructor delegates to fromString, which builds its result through
 * the four-integer constructor, so the two do not call each other in a loop.
 */
#include "versionnumber.h"

#include <QStringList>
#include <QVector>

#include <tuple>

VersionNumber::VersionNumber(int major, int minor, int patch, int build)
    : m_major(major), m_minor(minor), m_patch(patch), m_build(build)
{
}

VersionNumber::VersionNumber(const QString &text)
    : VersionNumber(fromString(text))
{
}

VersionNumber::VersionNumber(quint32 word)
    : m_major(int((word >> 24) & 0xFF)),
      m_minor(int((word >> 16) & 0xFF)),
      m_patch(int((word >> 8) & 0xFF)),
      m_build(int(word & 0xFF))
{
}

VersionNumber VersionNumber::fromString(const QString &text)
{
    // Empty pieces are kept so that "1..3.4" still counts as four; the empty one then fails toInt
    // and makes the version unknown.
    const QVector<QStringRef> pieces = text.splitRef(QLatin1Char('.'), Qt::KeepEmptyParts);
    VersionNumber v;
    if (pieces.size() != 4)
        return v;
    bool allParsed = true;
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        parts[i] = pieces.at(i).toInt(&ok);
        if (!ok) {
            parts[i] = 0;
            allParsed = false;
        }
    }
    v = VersionNumber(parts[0], parts[1], parts[2], parts[3]);
    // Set last, so the pieces that did parse survive: "1.x.3.4" becomes -1.0.3.4.
    if (!allParsed)
        v.m_major = -1;
    return v;
}

VersionNumber VersionNumber::fromWord(quint32 word)
{
    return VersionNumber(word);
}

bool VersionNumber::isValid() const
{
    return m_major >= 0 && m_minor >= 0 && m_patch >= 0 && m_build >= 0;
}

quint32 VersionNumber::toWord() const
{
    return (quint32(m_major & 0xFF) << 24) | (quint32(m_minor & 0xFF) << 16)
        | (quint32(m_patch & 0xFF) << 8) | quint32(m_build & 0xFF);
}

QString VersionNumber::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_major).arg(m_minor).arg(m_patch).arg(m_build);
}

QString VersionNumber::toFirmwareString() const
{
    // Tested first, because a build of 128 or more also passes the check for 100.
    if (m_build >= 128)
        return toString() + QStringLiteral("-DEV");
    if (m_build >= 100)
        return toString() + QStringLiteral("-beta");
    return toString();
}

bool VersionNumber::operator==(const VersionNumber &other) const
{
    return std::tie(m_major, m_minor, m_patch, m_build)
        == std::tie(other.m_major, other.m_minor, other.m_patch, other.m_build);
}

bool VersionNumber::operator<(const VersionNumber &other) const
{
    return std::tie(m_major, m_minor, m_patch, m_build)
        < std::tie(other.m_major, other.m_minor, other.m_patch, other.m_build);
}
