/*
 * Turns a preset into the XML file in stages: problemWith() checks it, buildDocument() writes the
 * text, and the result is optionally enciphered. fileContents() returns these bytes, while
 * exportPresetToVt3Xml() saves them and reports why it could not. The order matters, since
 * buildDocument() reads outputs, limiters and taps without testing that they exist and relies on
 * the check before it. Both work on the same channel map, in which a negative entry leaves the
 * channel out of the file.
 */
#include "vt3firxmlexport.h"

#include "aescrypt.h"
#include "commonconstants.h"
#include "devicepreset.h"
#include "floatvector.h"
#include "orvdevicemodels.h"
#include "presetaddresses.h"
#include "treeitem.h"
#include "treeitemaddress.h"

#include <QSaveFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <limits>

namespace {

const QString outputMapTag = QStringLiteral("output-map");
const QString nameTag = QStringLiteral("name");
const QString sampleRateTag = QStringLiteral("samplerate");
const QString firTag = QStringLiteral("fir");
const QString delayTag = QStringLiteral("delay");
const QString ampGainTag = QStringLiteral("extgain");
const QString ampPowerTag = QStringLiteral("maxw");
const QString impedanceTag = QStringLiteral("impedance");
const QString rmsLimiterTag = QStringLiteral("rmslimiter");
const QString peakLimiterTag = QStringLiteral("peaklimiter");
const QString powerThresholdTag = QStringLiteral("powerthreshold");
const QString timeConstantTag = QStringLiteral("timeconstant");

TreeItemAddress mapEntryAddress(int channel)
{
    return TreeItemAddress{deviceAddress(), outputMapTag, channel};
}

// printf's %g with 6 significant digits, the number form the device reads.
void appendGeneralNumber(QByteArray &text, double value)
{
    // Six digits with sign, point and exponent fit easily: -1.23457e-308 has 13 characters. For
    // this reason the error code is not looked at. to_chars writes no terminating zero, so the
    // length comes from the returned pointer, and it ignores the locale, so the decimal separator
    // stays a point.
    char buffer[32];
    const std::to_chars_result written =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    text.append(buffer, int(written.ptr - buffer));
}

QString generalNumber(double value)
{
    QByteArray text;
    appendGeneralNumber(text, value);
    return QString::fromLatin1(text);
}

// Character data as Qt's DOM writer escapes it in an element.
QByteArray escapedText(const QString &text)
{
    QString escaped = text;
    // The ampersand must be replaced first. Later, it would also hit the ampersands that the other
    // replacements insert and escape them a second time.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1String("]]>"), QLatin1String("]]&gt;"))
        .replace(QLatin1Char('\r'), QLatin1String("&#xd;"));
    return escaped.toUtf8();
}

// Integers in decimal, doubles in the shortest form that reads back the
// same; an absent element gives an empty text.
QString valueText(const TreeItem *item, const QString &tag)
{
    // The item is used unchecked and must not be null.
    return item->childValue(tag).toString();
}

} // namespace

// toInt() gives 0 for a value that is no integer, and 0 means the first output, not "none".
// Callers therefore run problemWith() first, which makes sure that the four entries are there.
Vt3FirXmlExport::ChannelMap Vt3FirXmlExport::channelMap(const DevicePreset &preset)
{
    ChannelMap map;
    for (int n = 0; n < channelCount; ++n)
        map[size_t(n)] = preset.value(mapEntryAddress(n)).toInt();
    return map;
}

// Returns the first problem found. The checks build on each other: the map is read only after its
// entries are known to exist, and an output is looked into only after its address was found.
// Channels without an output are skipped, so a preset that maps none at all passes and gives a
// document without channel data.
QString Vt3FirXmlExport::problemWith(const DevicePreset *preset) const
{
    if (!preset)
        return tr("There is no preset to export.");
    if (preset->presetTypeId() != Orv::Vt3FirPresetType)
        return tr("Only VT3 presets can be exported as VT3 FIR files.");
    for (int n = 0; n < channelCount; ++n) {
        if (!preset->hasItem(mapEntryAddress(n)))
            return tr("The preset has no VT3 channel map (\"output-map\").");
    }
    const ChannelMap map = channelMap(*preset);
    for (int n = 0; n < channelCount; ++n) {
        const int k = map[size_t(n)];
        if (k < 0)
            continue;
        if (!preset->hasItem(outputAddress(k)))
            return tr("VT3 channel %1: output %2 does not exist").arg(n + 1).arg(k + 1);
        const TreeItem *output = preset->output(k);
        if (!output->hasChild(rmsLimiterTag))
            return tr("VT3 channel %1: output %2 has no RMS limiter (\"rmslimiter\")").arg(n + 1).arg(k + 1);
        if (!output->hasChild(peakLimiterTag))
            return tr("VT3 channel %1: output %2 has no peak limiter (\"peaklimiter\")").arg(n + 1).arg(k + 1);
        const FloatVector taps = variantToFloatVector(output->childValue(firTag));
        if (taps.isEmpty())
            return tr("VT3 channel %1: output %2 has no FIR coefficients").arg(n + 1).arg(k + 1);
        float largest = 0.0f;
        for (float tap : taps) {
            // Tested before the maximum is taken, because comparisons with NaN are false and
            // std::max could let one pass unnoticed.
            if (!std::isfinite(tap))
                return tr("VT3 channel %1: output %2 has FIR coefficients that are not numbers").arg(n + 1).arg(k + 1);
            largest = std::max(largest, std::fabs(tap));
        }
        // The taps are scaled by 1 over the largest magnitude: below the
        // smallest normal float that scale overflows to inf (and the taps to
        // inf and NaN), and such taps are silence to the device anyway.
        if (largest < std::numeric_limits<float>::min())
            return tr("VT3 channel %1: output %2 has only zero FIR coefficients").arg(n + 1).arg(k + 1);
    }
    return QString();
}

QByteArray Vt3FirXmlExport::fileContents(const DevicePreset *preset, bool encrypt) const
{
    if (!problemWith(preset).isEmpty())
        return QByteArray();
    const QByteArray document = buildDocument(*preset, channelMap(*preset));
    // Tested before enciphering, so that a failed build comes back as empty bytes and does not
    // reach the cipher.
    if (document.isNull())
        return QByteArray();
    return encrypt ? AesCrypt::encrypt(document, cipherKeyText()) : document;
}

bool Vt3FirXmlExport::exportPresetToVt3Xml(const DevicePreset *preset, const QString &path, bool encrypt,
                                           QString *errorText) const
{
    const QString problem = problemWith(preset);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "VT3 FIR export refused:" << problem;
        if (errorText)
            *errorText = problem;
        return false;
    }
    const ChannelMap map = channelMap(*preset);
    qDebug().noquote() << "Exporting to" << path << ", mapping:"
                       << QStringLiteral("[%1, %2, %3, %4]").arg(map[0]).arg(map[1]).arg(map[2]).arg(map[3]);
    // Built completely in memory before the file is opened, so a failure here does not touch the
    // path.
    const QByteArray document = buildDocument(*preset, map);
    if (document.isNull()) {
        if (errorText)
            *errorText = tr("The FIR coefficients cannot be written as numbers.");
        return false;
    }
    const QByteArray contents = encrypt ? AesCrypt::encrypt(document, cipherKeyText()) : document;

    // A failed write leaves an earlier file as it was.
    QSaveFile file(path);
    // The chain stops at the first step that fails, and a short write counts as a failure. Without
    // a successful commit() the data stays in QSaveFile's temporary file, which is then discarded.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit()) {
        qWarning().noquote() << "The VT3 FIR file" << path << "could not be written:" << file.errorString();
        if (errorText)
            *errorText = tr("The file %1 could not be written.").arg(path);
        return false;
    }
    return true;
}

QByteArray Vt3FirXmlExport::buildDocument(const DevicePreset &preset, const ChannelMap &map) const
{
    QByteArray document;
    // Room for 4096 taps of 14 bytes on each of the four channels and 4096 bytes for the rest,
    // 233472 in all. A tap like -1.23457e-05 takes 12 characters and a line feed. More taps still
    // fit, as the array grows; the reserve just saves reallocations.
    document.reserve(4096 + 14 * 4096 * channelCount);
    document.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<vt3-firdata version=\"1.0\">\n");

    const TreeItem *device = preset.deviceItem();
    appendValueElement(document, 1, "name", nullptr, valueText(device, nameTag));
    appendValueElement(document, 1, "samplingrate", nullptr, valueText(device, sampleRateTag));

    for (int n = 0; n < channelCount; ++n) {
        const int k = map[size_t(n)];
        if (k < 0)
            continue;
        // The number in the file counts from 0, unlike the messages to the user: "VT3 channel 1"
        // is written as 0.
        document.append(" <channel-data number=\"").append(QByteArray::number(n)).append("\">\n");

        const TreeItem *output = preset.output(k);
        const FloatVector taps = variantToFloatVector(output->childValue(firTag));
        // Single precision throughout, as the device computes.
        float largest = 0.0f;
        for (float tap : taps)
            largest = std::max(largest, std::fabs(tap));
        // With a largest magnitude of 0.5 the scale is 2 and the level -6.0206 dB, so a tap of
        // -0.25 is written as -0.5. The level records what the scaling took out; changing one
        // without the other would alter the loudness of the filter.
        const float scale = 1.0f / largest;
        const float level = float(20.0 * double(float(std::log10(double(largest)))));
        // problemWith() refuses the taps that would get here; the device
        // must never read inf or NaN all the same.
        if (!std::isfinite(scale) || !std::isfinite(level)) {
            qCritical() << "VT3 FIR export: output" << k + 1 << "cannot be normalised, largest tap" << largest;
            return QByteArray();
        }

        appendValueElement(document, 2, "passband-gain", "dB", generalNumber(double(level)));
        appendValueElement(document, 2, "downsampling", nullptr, QStringLiteral("1"));
        appendValueElement(document, 2, "pre-delay", nullptr, valueText(output, delayTag));

        document.append("  <limiter reference=\"amp-output\">\n");
        // Neither pointer is tested before its values are read: problemWith() has refused outputs
        // that lack one of the limiters.
        const TreeItem *rmsLimiter = output->child(rmsLimiterTag);
        const TreeItem *peakLimiter = output->child(peakLimiterTag);
        appendValueElement(document, 3, "amp-gain", "dB", valueText(output, ampGainTag));
        appendValueElement(document, 3, "amp-rms-power", "W", valueText(output, ampPowerTag));
        appendValueElement(document, 3, "speaker-rms-power", "W", valueText(rmsLimiter, powerThresholdTag));
        appendValueElement(document, 3, "speaker-rms-time", "s", valueText(rmsLimiter, timeConstantTag));
        // Both limiters keep their power under the same tag, so the item passed decides whether
        // the RMS or the peak value is written.
        appendValueElement(document, 3, "speaker-peak-power", "W", valueText(peakLimiter, powerThresholdTag));
        appendValueElement(document, 3, "impedance", nullptr, valueText(output, impedanceTag));
        document.append("  </limiter>\n");

        // Numbers need no escaping: written straight into the document.
        document.append("  <coeffs>");
        // Runs from the last tap to the first: 0.1, 0.5, -0.25 becomes -0.5, 1, 0.2, one number
        // per line.
        for (int i = taps.size() - 1; i >= 0; --i) {
            const float normalised = taps.at(i) * scale;
            // No tap is larger than the one the scale was taken from, so the product stays at
            // about 1 or below. The test is a second guard, and it drops the whole document rather
            // than a single tap.
            if (!std::isfinite(normalised)) {
                qCritical() << "VT3 FIR export: output" << k + 1 << "tap" << i + 1 << "cannot be normalised";
                return QByteArray();
            }
            appendGeneralNumber(document, double(normalised));
            document.append('\n');
        }
        document.append("</coeffs>\n </channel-data>\n");
    }
    document.append("</vt3-firdata>\n");
    return document;
}

// The text is escaped here, so callers pass it raw. Tag and unit go in as they are and must not
// hold characters that need escaping.
void Vt3FirXmlExport::appendValueElement(QByteArray &document, int depth, const char *tag, const char *unit,
                                         const QString &text)
{
    document.append(depth, ' ').append('<').append(tag);
    if (unit && *unit)
        document.append(" unit=\"").append(unit).append('"');
    document.append('>').append(escapedText(text)).append("</").append(tag).append(">\n");
}
