#pragma once

#include <QMetaType>
#include <QString>

// Four-part version of firmware, bootloaders and firmware files.
// A version with a part below 0 is unknown; text that does not parse gives
// major -1.
class VersionNumber
{
public:
    // The unknown version (-1, -1, -1, -1).
    VersionNumber() = default;
    VersionNumber(int major, int minor, int patch, int build);
    // From dotted text "a.b.c.d" (see fromString).
    explicit VersionNumber(const QString &text);
    // From the device's 32-bit word: major bits 24-31, minor 16-23,
    // patch 8-15, build 0-7.
    explicit VersionNumber(quint32 word);

    // Exactly four pieces separated by "."; a piece that is no decimal
    // integer reads as 0 and makes major -1. Any other piece count gives the
    // unknown version.
    static VersionNumber fromString(const QString &text);
    static VersionNumber fromWord(quint32 word);

    int major() const { return m_major; }
    int minor() const { return m_minor; }
    int patch() const { return m_patch; }
    int build() const { return m_build; }

    // False when any part is below 0.
    bool isValid() const;

    // The 32-bit word form; each part is cut to its low 8 bits.
    quint32 toWord() const;

    // "%1.%2.%3.%4", decimal, without padding.
    QString toString() const;
    // toString() followed by "-DEV" for build >= 128 or "-beta" for build
    // 100..127.
    QString toFirmwareString() const;

    bool operator==(const VersionNumber &other) const;
    bool operator!=(const VersionNumber &other) const { return !(*this == other); }
    bool operator<(const VersionNumber &other) const;
    bool operator>(const VersionNumber &other) const { return other < *this; }
    bool operator<=(const VersionNumber &other) const { return !(other < *this); }
    bool operator>=(const VersionNumber &other) const { return !(*this < other); }

private:
    int m_major = -1;
    int m_minor = -1;
    int m_patch = -1;
    int m_build = -1;
};

Q_DECLARE_METATYPE(VersionNumber)
