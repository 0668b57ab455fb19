#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <array>

class DevicePreset;

// The FIR export of a VT3 preset: the file from which a VT3 device takes its
// FIR filters, limiter settings and delays. One "channel-data" element per
// VT3 channel that "output-map" assigns an output to, with the output's taps
// normalised to a largest magnitude of 1 (its level in "passband-gain", dB)
// in reverse order, its pre-delay and its limiter values. The document is
// written as plain UTF-8 XML or in the preset cipher envelope (`AesCrypt`
// with the configured key text).
//
// Presets are checked before anything is written: a mapped output that
// lacks taps or limiters, or holds only zero taps (whose level would be
// written as inf and NaN; taps whose largest magnitude lies below the
// smallest normal float count as zero), is refused with a text naming the
// channel and output, and so is a preset of another description. No file
// ever holds a number that is not finite.
//
// No state; every owner holds its own. Any thread, one preset per call.
class Vt3FirXmlExport
{
    Q_DECLARE_TR_FUNCTIONS(Vt3FirXmlExport)

public:
    static constexpr int channelCount = 4;
    // Per VT3 channel the output it takes (0 based), -1 for none.
    using ChannelMap = std::array<int, channelCount>;

    // Why the preset cannot be exported, in words for the user ("VT3
    // channel 2: output 3 has no FIR coefficients"; channels and outputs
    // counted from 1); empty when it can.
    QString problemWith(const DevicePreset *preset) const;

    // The bytes of the file: the XML document, or its cipher envelope when
    // encrypt is true. Empty when problemWith() names a problem (or a
    // number would not be finite, which it rules out).
    QByteArray fileContents(const DevicePreset *preset, bool encrypt) const;

    // Checks the preset, builds the file and writes it at path, replacing an
    // existing file only once the new one is complete. False when nothing
    // was written, with the reason for the user in *errorText (when given);
    // a file that cannot be written is also logged.
    bool exportPresetToVt3Xml(const DevicePreset *preset, const QString &path, bool encrypt,
                              QString *errorText = nullptr) const;

    // The map as the preset holds it. The preset must have the four entries
    // (problemWith() tells).
    static ChannelMap channelMap(const DevicePreset &preset);

private:
    // The document in the form of Qt's DOM writer with an indent of one
    // blank per level (a text node written inline, an empty one as a start
    // and an end tag), written directly: the writer tests every character
    // against its codec, which takes longer than the whole export. Null
    // (logged) when a level or tap would not be a finite number.
    QByteArray buildDocument(const DevicePreset &preset, const ChannelMap &map) const;
    // One leaf element at the depth, with its unit attribute unless unit is
    // empty or null.
    static void appendValueElement(QByteArray &document, int depth, const char *tag, const char *unit,
                                   const QString &text);
};
