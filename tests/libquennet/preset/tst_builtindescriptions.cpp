// Checks the five built-in device-description documents against the element,
// value-list and family tables they are meant to carry: once with xmllint, an
// independent XML tool, and once through PresetDescription and its reader.
// The expected data below is written from those tables, not from the
// documents.

#include "builtinresources.h"
#include "floatvector.h"
#include "presetdescription.h"
#include "treeitemdescription.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <limits>
#include <map>
#include <memory>

namespace {

// Each name is used three ways: as the resource path (":/config"), as the stem of the copied file
// ("config.xml") and as the key under which the parsed description and its reader problems are
// stored. A new document also needs rows in the tables below and its count in the sum in
// readerLoadTime.
const QStringList documentNames = {"config", "vmconfig", "userconfig", "wmbrconfig", "vt3config"};

// These totals are a second check on the detailed tables. For vmconfig the rows of familyRows have
// 1, 3, 1, 0, 5 and 5 children, which add up to the 15 child rules given here, and its empty
// "output" family still counts as one of the 6 families.
struct DocumentCounts
{
    // Plain literals are enough here, because the row names are built with printf-style formats
    // and the values are turned into QString only when a data function adds them.
    const char *document;
    int elements, families, childRules, valueLists, deviceChildren, outputChildren;
    const char *rootName;
};

// Child rules: the children of every family added up.
const DocumentCounts documentCounts[] = {
    {"config", 75, 12, 101, 9, 19, 25, "ORV generic"},
    {"vmconfig", 19, 6, 15, 4, 3, 0, "System Virtual Matrix"},
    {"userconfig", 30, 9, 40, 4, 5, 12, "ORV User Preset"},
    {"wmbrconfig", 72, 11, 93, 9, 16, 22, "WMBR - preset format version 2"},
    {"vt3config", 56, 9, 51, 8, 11, 11, "VT3 FIR"},
};

// Element properties as "name|type|default|min|max|unit|factor|offset";
// an empty field is a property the document leaves out.
struct ElementRow
{
    // The tag is both the lookup key and part of the row name, so it must be unique within its
    // document.
    const char *tag;
    // There are always eight fields and thus seven bars, with empty ones kept, since
    // readerElementProperties picks the fields by position. "Mute|bool|false|||||" has a default
    // and neither range, unit nor transform.
    const char *properties;
};

// The order of the rows matters: elementTags compares the tags of "config" with this table in
// sequence, while the other documents are compared sorted. The 75 rows must agree with the element
// count in documentCounts.
const ElementRow orvElements[] = {
    {"configuration", "ORV generic|void||||||"},
    {"device", "Device|void||||||"},
    {"samplerate", "Samplerate|int|48000|||||"},
    {"input", "Input|void||||||"},
    {"output", "Output|void||||||"},
    {"eq", "EQ|void||||||"},
    {"filter", "Filter|void||||||"},
    {"band-rmslimiter", "Band-Limiter (RMS)|void||||||"},
    {"band-peaklimiter", "Band Limiter (Peak)|void||||||"},
    {"powerlimiter", "Limiter (Power)|void||||||"},
    {"auto-eq", "Auto EQ|void||||||"},
    {"crossover-fir", "Crossover FIR|void||||||"},
    {"fir", "FIR Vector|FloatVector||||||"},
    {"encoder", "Encoder|void||||||"},
    {"encoderstep", "Encoder Step|double|0|-80|20|dB|10|800"},
    {"eqtype", "EQ-Type|enum|Bell|||||"},
    {"filtertype", "Filter-Type|enum|Low Pass|||||"},
    {"characteristic", "Characteristic|enum|Bessel|||||"},
    {"limiter-type", "Limiter Type|enum|Off|||||"},
    {"xover-type", "Crossover Type|enum|Off|||||"},
    {"name", "Name|QString|NoName||||1|0"},
    {"order", "Order|int|2|||||"},
    {"max-order", "Maximum Order|int|4|||||"},
    {"taps", "Taps|int|512|||||"},
    {"frequency", "Frequency|double|1000|20|24000|Hz|2|0"},
    {"target-delay", "Target Delay|double|5|0|1000|ms|10|"},
    {"target-spl", "Target SPL|double|100|0|200|dB|10|"},
    {"smoothing-oct-fraction", "Smoothing Octave Fraction|int|3|1|12|||"},
    {"gain", "Gain|double|0|-80|50|dB|10|800"},
    {"analog-gain", "Analog Gain|double|0|-100|20|dB|10|1200"},
    {"aes-gain", "AES Gain|double|0|-120|0|dBFS|10|1200"},
    {"ultimo-gain", "Dante Ultimo Gain|double|0|-120|0|dBFS|10|1200"},
    {"quality", "Quality|double|0.7|0.1|1000||400|0"},
    {"active", "Active|bool|false|||||"},
    {"is-special", "Special Flag|bool|false|||||"},
    {"limiter-configurable", "Limiter Configurable Flag|bool|false|||||"},
    {"iirs-configurable", "IIRs Configurable Flag|bool|true|||||"},
    {"low-pass-only", "Low Pass Only|bool|false|||||"},
    {"equalize-measurement", "Equalize Measured Curve|bool|true|||||"},
    {"ir-windowing", "Impulse Response Windowing|bool|true|||||"},
    {"use-optimizer", "Use Optimizer|bool|false|||||"},
    {"ignoredbypowerlimiter", "Ignored by Powerlimiter|bool|false|||||"},
    {"delay", "Delay|int|0|0|65534|samples||"},
    {"pre-fir-delay", "Pre-FIR Delay|int|0|0|65534|samples||"},
    {"post-fir-delay", "Post-FIR Delay|int|0|0|65534|samples||"},
    {"mute", "Mute|bool|false|||||"},
    {"phase-inversion", "Phase-Inversion|bool|false|||||"},
    {"powerthreshold", "Power Threshold|double|1000|1|65000|W||"},
    {"extgain", "Amplifier Gain|double|26|0|650|dB|10|0"},
    {"lookahead", "Look-Ahead|bool|true|||||"},
    {"maxv", "maxV|double|2.29|0|200|V (RMS)|100|0"},
    {"maxw", "maxW|double|5000|0|65500||1|0"},
    {"impedance", "Impedance|double|4|0|655|Ohm|100|0"},
    {"measurement-id", "Measurement Id|int|0|0|65535|||"},
    {"measurement-mic-distance", "Measurement Microphone Distance|double|4|0|100|m|100|0"},
    {"auto-pre-delay", "Automatic Pre-FIR Delay Calculation|bool|true|||||"},
    {"fallback-to-analog", "Use analog as fallback for AES+Ultimo|bool|false|||||"},
    {"fallback-to-aes", "Use AES as fallback for Ultimo|bool|false|||||"},
    {"algorithm-id", "Algorithm Id|int|0|||||"},
    {"output-map", "Output Map|int|-1|-1|5|||"},
    {"release-rate", "Release|double|20|0.01|655|dB/s|100|0"},
    {"attack-rate", "Attack|double|20|0.01|100000|dB/s|1|0"},
    {"timeconstant", "Time constant|int|15|1|65000|s|1|0"},
    {"xover-lock", "Xover locks|void||||||"},
    {"hardwareoutput", "Hardware Output|void||||||"},
    {"spl-locked", "SPL locked|bool|false|||||"},
    {"delay-locked", "Delay locked|bool|false|||||"},
    {"frequency-locked", "Frequency locked|bool|false|||||"},
    {"order-locked", "Order locked|bool|false|||||"},
    {"characteristic-locked", "Characteristic locked|bool|false|||||"},
    {"overlap-active", "Overlap Compensation Active|bool|false|||||"},
    {"overlap-ratio", "Overlap Compensation Distribution Ratio (LF-HF)|double|0.5|0|1||100|"},
    {"virtual", "Virtual|bool|false|||||"},
    {"inputtype", "Input Type|enum|User1|||||"},
    {"stereo-link", "Stereo Link|bool||||||"},
};

// Elements of the other documents that differ from the ORV element of the
// same tag, and their own elements.
struct DocumentElementRow
{
    // One of the documentNames, because the tests use it to find both the copied file and the
    // parsed description.
    const char *document;
    // A tag listed here for a document must also be excluded in sharedElements_data, or the whole
    // block would be required to equal the reference block as well.
    const char *tag;
    // Same eight fields as in ElementRow. The full set is written out even when only one value
    // differs, since the comparison covers the whole string.
    const char *properties;
};

// Some rows repeat the ORV properties unchanged because the difference lies in the value list,
// which this format does not hold: vt3config/samplerate accepts only three rates, and
// wmbrconfig/inputtype has 17 entries instead of 26.
const DocumentElementRow otherElements[] = {
    {"vmconfig", "configuration", "System Virtual Matrix|void||||||"},
    {"vmconfig", "eqtype", "EQ-Type|enum|Low Pass 6|||||"},
    {"userconfig", "configuration", "ORV User Preset|void||||||"},
    {"userconfig", "eqtype", "EQ-Type|enum|Low Pass 6|||||"},
    {"userconfig", "rmslimiter", "Limiter (RMS)|void||||||"},
    {"userconfig", "peaklimiter", "Limiter (Peak)|void||||||"},
    {"userconfig", "base", "Base Preset|void||||||"},
    {"userconfig", "preset-idx", "Preset Index|int|0|0|255|||"},
    {"wmbrconfig", "configuration", "WMBR - preset format version 2|void||||||"},
    {"wmbrconfig", "hardwareinput", "Hardwareinput|enum|Analog-Input|||||"},
    {"wmbrconfig", "ripple", "Ripple|double|1|0.1|3|dB|10|0"},
    {"wmbrconfig", "analog-gain", "Analog Gain|double|0|-80|50|dB|10|800"},
    {"wmbrconfig", "extgain", "Amplifier Gain|double|0|0|650|dB|10|0"},
    {"wmbrconfig", "maxv", "maxV|double|100|0|200|dBu|100|0"},
    {"wmbrconfig", "output-map", "Output Map|int|0|||||"},
    {"wmbrconfig", "inputtype", "Input Type|enum|User1|||||"},
    {"vt3config", "configuration", "VT3 FIR|void||||||"},
    {"vt3config", "samplerate", "Samplerate|int|48000|||||"},
    {"vt3config", "limiter-type", "Limiter Type|enum|Simple|||||"},
    {"vt3config", "xover-type", "Crossover Type|enum|FIR (no Speaker Compensation)|||||"},
    {"vt3config", "gain", "Gain|double|0|-80|20|dB|10|800"},
    {"vt3config", "output-map", "Output Map|int|-1|-1|3|||"},
    {"vt3config", "delay", "Delay|int|0|0|65535|samples||"},
    {"vt3config", "extgain", "Amplifier Gain|double|0|0|650|dB|10|0"},
};

// Value lists, entries separated by "|".
struct ValueListRow
{
    const char *document;
    const char *tag;
    const char *entries;
};

// The order is checked as well as the wording, because the entries are joined with bars and
// compared as one string.
const char *const eqTypes = "Low Pass 6|Low Pass 12|High Pass 6|High Pass 12|Bell|Low Shelf 6|Low Shelf 12|"
                            "High Shelf 6|High Shelf 12|Allpass 6|Allpass 12";
// The entries must match the default values letter by letter, as the facts test looks up each
// default as text in the list of its element.
const char *const filterTypes = "Low Pass|High Pass";
const char *const characteristics = "Critical|Bessel|Butterworth|Linkwitz-Riley";
// All three documents that have a limiter-type share this list and differ only in the default:
// "Off" in config and wmbrconfig, "Simple" in vt3config.
const char *const limiterTypes = "Simple|2 Band|Custom|Off";
const char *const xoverTypes = "Off|FIR (no Speaker Compensation)|FIR (with Speaker Compensation)|IIR|Custom";
// The element has the type int, yet its allowed values are listed and compared as text; the
// default 2 must be found here as "2".
const char *const orders = "1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16";
// The complete list for wmbrconfig and the first 17 entries for config. "Off" closes this part, so
// in the longer list it stands in the middle, before "User3", and not at the end.
const char *const inputTypes17 = "User1|User2|UserSum|Analog1|Analog2|AnalogSum|AnalogDrc|Aes1|Aes2|AesSum|"
                                 "Ultimo1|Ultimo2|Ultimo3|Ultimo4|UltimoSum12|UltimoSum34|Off";
// Begins with the separator so that it can be appended directly to inputTypes17, giving 17 + 9 =
// 26 entries.
const char *const inputTypesExtra = "|User3|User4|UserSum34|Analog3|Analog4|AnalogSum34|Aes3|Aes4|AesSum34";
const char *const hardwareInputs = "Analog-Input|AES/EBU|Dante";

// Families: the children of one parent in order; a child without a count
// is allowed exactly once.
struct FamilyRow
{
    // The document and the parent together name one family; the families test requires that pair
    // to occur exactly once.
    const char *document;
    // A tag that must itself be described in the document with the type void, which two of the
    // integrity checks in facts_data enforce.
    const char *parent;
    // Written in the form that both family tests build from what they read: "tag" or "tag
    // min..max", joined by a comma and one space. An empty string stands for a family that is
    // present but has no children.
    const char *children;
};

// Shared by config, wmbrconfig and vt3config, so a change here alters the expectation for all
// three.
const char *const orvXoverLock =
    "frequency-locked, order-locked, characteristic-locked, overlap-active, overlap-ratio, output-map 2..2";
// Used for config and wmbrconfig. The inputs of the other documents have shorter child lists or
// none.
const char *const orvInput = "eq 0..20, gain, delay, inputtype, mute, phase-inversion";
// Makes up 14 child rules in each of the three documents that use it. Rules such as "frequency
// 2..2" demand exactly two children with the same tag.
const char *const orvCrossoverFir =
    "active, low-pass-only, characteristic 2..2, order 2..2, frequency 2..2, target-delay, taps, "
    "smoothing-oct-fraction, equalize-measurement, target-spl, ir-windowing, use-optimizer, algorithm-id, eq 0..10";
// Differs from plainEq by the trailing is-special; vt3config uses the plain form although it
// shares the crossover-fir rules with config.
const char *const orvEq = "eqtype, frequency, gain, quality, active, is-special";
const char *const orvPowerLimiter = "timeconstant, powerthreshold, active, release-rate";
// The "eq" without a count means exactly one, unlike the ranges such as "eq 0..20" used for inputs
// and outputs.
const char *const orvBandRmsLimiter = "eq, timeconstant, release-rate, powerthreshold, active";
const char *const orvBandPeakLimiter = "eq, attack-rate, release-rate, powerthreshold, active, lookahead";
// Used by vmconfig, userconfig and vt3config.
const char *const plainEq = "eqtype, frequency, gain, quality, active";
const char *const plainFilter = "frequency, filtertype, characteristic, order, active";

// There is one row for every family that documentCounts announces: 12, 6, 9, 11 and 9. A family
// added to a document therefore shows up in the facts test even if no row is written for it here.
const FamilyRow familyRows[] = {
    {"config", "configuration", "device"},
    {"config", "device",
     "name, input 1..8, output 1..6, powerlimiter, hardwareoutput 1..6, measurement-mic-distance, gain, "
     "analog-gain, aes-gain, ultimo-gain, samplerate, stereo-link 0..3, auto-pre-delay, xover-type, "
     "fallback-to-analog, fallback-to-aes, spl-locked, delay-locked, xover-lock 0..5"},
    {"config", "xover-lock", orvXoverLock},
    {"config", "input", orvInput},
    {"config", "output",
     "fir, eq 0..20, filter 0..3, crossover-fir, band-peaklimiter 2..2, band-rmslimiter 2..2, pre-fir-delay, "
     "post-fir-delay, measurement-id, gain, delay, impedance, maxv, maxw, extgain, inputtype, active 0..1, mute, "
     "phase-inversion, ignoredbypowerlimiter, limiter-type, is-special, limiter-configurable, iirs-configurable, "
     "virtual"},
    {"config", "hardwareoutput", "output-map, phase-inversion"},
    {"config", "crossover-fir", orvCrossoverFir},
    {"config", "eq", orvEq},
    {"config", "filter", "frequency, max-order, filtertype, characteristic, order, active, is-special"},
    {"config", "powerlimiter", orvPowerLimiter},
    {"config", "band-rmslimiter", orvBandRmsLimiter},
    {"config", "band-peaklimiter", orvBandPeakLimiter},

    {"vmconfig", "configuration", "device"},
    {"vmconfig", "device", "name, input 1..1, output 1..999"},
    {"vmconfig", "input", "eq 0..20"},
    {"vmconfig", "output", ""},
    {"vmconfig", "eq", plainEq},
    {"vmconfig", "filter", plainFilter},

    {"userconfig", "configuration", "device"},
    {"userconfig", "device", "name, input 1..4, output 1..6, stereo-link 0..3, base"},
    {"userconfig", "input", "eq 0..20, gain, delay, mute"},
    {"userconfig", "output",
     "eq 0..20, filter 0..3, peaklimiter 0..1, rmslimiter 0..1, post-fir-delay, gain, impedance 0..1, maxw 0..1, "
     "extgain 0..1, active, mute, phase-inversion"},
    {"userconfig", "base", "name, preset-idx"},
    {"userconfig", "eq", plainEq},
    {"userconfig", "filter", plainFilter},
    {"userconfig", "rmslimiter", "timeconstant, release-rate, powerthreshold, active"},
    {"userconfig", "peaklimiter", "powerthreshold, active"},

    {"wmbrconfig", "configuration", "device"},
    {"wmbrconfig", "device",
     "name, input 1..6, output 6..6, powerlimiter, measurement-mic-distance, analog-gain, aes-gain, ultimo-gain, "
     "samplerate, auto-pre-delay, xover-type, fallback-to-analog, fallback-to-aes, spl-locked, delay-locked, "
     "xover-lock 0..5"},
    {"wmbrconfig", "xover-lock", orvXoverLock},
    {"wmbrconfig", "input", orvInput},
    {"wmbrconfig", "output",
     "fir, eq 0..20, filter 0..3, crossover-fir, band-peaklimiter 2..2, band-rmslimiter 2..2, measurement-id, "
     "gain, delay, pre-fir-delay, post-fir-delay, impedance, maxv, maxw, extgain, inputtype, active 0..1, mute, "
     "phase-inversion, ignoredbypowerlimiter, limiter-type, virtual"},
    {"wmbrconfig", "crossover-fir", orvCrossoverFir},
    {"wmbrconfig", "eq", orvEq},
    {"wmbrconfig", "powerlimiter", orvPowerLimiter},
    {"wmbrconfig", "band-rmslimiter", orvBandRmsLimiter},
    {"wmbrconfig", "band-peaklimiter", orvBandPeakLimiter},
    {"wmbrconfig", "filter", "frequency, ripple, filtertype, characteristic, order, active, is-special"},

    {"vt3config", "configuration", "device"},
    {"vt3config", "device",
     "name, input 1..1, output 1..4, measurement-mic-distance, samplerate, auto-pre-delay, xover-type, spl-locked, "
     "delay-locked, xover-lock 0..5, output-map 4..4"},
    {"vt3config", "xover-lock", orvXoverLock},
    {"vt3config", "input", ""},
    {"vt3config", "output",
     "fir, crossover-fir, peaklimiter, rmslimiter, measurement-id, delay, pre-fir-delay, post-fir-delay, "
     "impedance, maxw, extgain"},
    {"vt3config", "crossover-fir", orvCrossoverFir},
    {"vt3config", "rmslimiter", "timeconstant, powerthreshold"},
    {"vt3config", "peaklimiter", "powerthreshold"},
    {"vt3config", "eq", plainEq},
};

// Warnings and worse that the reader logs while it reads the built-in
// documents; a correct document gives none.
QStringList *readerProblems = nullptr;
// Kept at namespace scope because a Qt message handler is a plain function pointer and cannot
// carry state of its own.
QtMessageHandler previousMessageHandler = nullptr;

// Records the message and then passes it on, so the log still shows it and the handler that was
// installed before keeps working.
void collectReaderProblems(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info are excluded by name because the values of QtMsgType do not rise with
    // severity: QtInfoMsg is numbered above QtFatalMsg, so a "greater than" test would let info
    // messages in. Nothing is collected while readerProblems is null.
    if (readerProblems && type != QtDebugMsg && type != QtInfoMsg)
        readerProblems->append(message);
    previousMessageHandler(type, context, message);
}

// Returns the tags in table order, which the ordered comparison for "config" relies on.
QStringList orvTags()
{
    QStringList tags;
    for (const ElementRow &row : orvElements)
        tags << QString::fromUtf8(row.tag);
    return tags;
}

// Removes every occurrence of each excluded tag and keeps the order of the rest. A tag that is not
// in the table is ignored without a message.
QStringList orvTagsExcept(const QStringList &excluded)
{
    QStringList tags = orvTags();
    // Works on the list by tag and not by position, so the exclusions can be given in any order.
    for (const QString &tag : excluded)
        tags.removeAll(tag);
    return tags;
}

// The 19 tags are the complete set for vmconfig. Since userOrvTags is built from this list, adding
// a tag here also changes what is expected of userconfig.
const QStringList vmTags = {"configuration", "device", "input", "output", "eq", "filter", "delay",
                            "post-fir-delay", "eqtype", "name", "frequency", "gain", "quality",
                            "characteristic", "order", "filtertype", "active", "mute", "phase-inversion"};

// The ORV elements that the user description takes over.
const QStringList userOrvTags = vmTags + QStringList{"stereo-link", "maxw", "impedance", "extgain",
                                                     "powerthreshold", "timeconstant", "release-rate"};
// With the 26 tags of userOrvTags these four give the 30 elements of userconfig.
const QStringList userOwnTags = {"rmslimiter", "peaklimiter", "base", "preset-idx"};

// The tag set of wmbrconfig is derived by subtraction: 75 ORV tags less these 5 plus the 2 own
// ones gives 72. An element added to orvElements is therefore expected in wmbrconfig too unless it
// is listed here.
const QStringList wmbrExcludedTags = {"max-order", "limiter-configurable", "iirs-configurable", "hardwareoutput",
                                      "stereo-link"};
// Also expected in vt3config, where both blocks must equal those of wmbrconfig.
const QStringList wmbrOwnTags = {"hardwareinput", "ripple"};

// Written out in full, unlike the WMBR set, so a new ORV element does not become expected here by
// itself. These 52 tags plus two limiters and the two wmbrOwnTags make 56.
const QStringList vt3OrvTags = {
    "configuration", "device", "samplerate", "input", "output", "eq", "filter", "auto-eq", "crossover-fir", "fir",
    "eqtype", "filtertype", "characteristic", "limiter-type", "xover-type", "name", "order", "taps", "frequency",
    "target-delay", "target-spl", "smoothing-oct-fraction", "gain", "quality", "active", "output-map",
    "low-pass-only", "equalize-measurement", "ir-windowing", "use-optimizer", "delay", "mute", "phase-inversion",
    "powerthreshold", "extgain", "maxw", "impedance", "measurement-id", "measurement-mic-distance",
    "auto-pre-delay", "algorithm-id", "timeconstant", "xover-lock", "spl-locked", "delay-locked",
    "frequency-locked", "order-locked", "characteristic-locked", "overlap-active", "overlap-ratio",
    "pre-fir-delay", "post-fir-delay"};

} // namespace

// Qt Test runs initTestCase first and, if it fails, none of the tests. Before each test it calls
// the slot of the same name with "_data" and then runs the test once per row, so the names of such
// pairs must stay in step.
class BuiltinDescriptionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Fills the temporary directory and both maps that the remaining slots only read.
    void initTestCase();
    void wellFormed_data();
    void wellFormed();
    void facts_data();
    void facts();
    void elementTags_data();
    void elementTags();
    void elementProperties_data();
    void elementProperties();
    void sharedElements_data();
    void sharedElements();
    void valueLists_data();
    void valueLists();
    void families_data();
    void families();

    // The same facts through the description reader.
    void readerDocument_data();
    void readerDocument();
    // The reader tests reuse the rows of the xmllint tests, so both paths are held to the same
    // expectations and a difference between them points to the reader and not to the document.
    void readerElementProperties_data() { elementProperties_data(); }
    void readerElementProperties();
    void readerValueLists_data() { valueLists_data(); }
    void readerValueLists();
    void readerFamilies_data() { families_data(); }
    void readerFamilies();
    void readerLoadTime();

private:
    // Only builds the name; the file itself is written in initTestCase.
    QString path(const QString &document) const;
    // xmllint --xpath; an empty node set (exit code 10) gives an empty text.
    bool xpath(const QString &document, const QString &expression, QString *result, QString *error) const;
    // Not const, and without an error parameter: a failure is reported straight to the running
    // test.
    QStringList textNodes(const QString &document, const QString &expression);
    QHash<QString, QString> elementBlocks(const QString &document);

    // The pointer stays owned by m_descriptions, so callers must not delete it.
    const PresetDescription *description(const QString &document) const;

    // Holds the copies for xmllint and is removed together with its content when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    // A std::map because the values are move-only, which the implicitly shared Qt containers do
    // not support. It has an entry only for documents the reader accepted.
    std::map<QString, std::unique_ptr<PresetDescription>> m_descriptions;
    // Has an entry for every document that was processed; an empty list means that reading
    // succeeded without a warning.
    QHash<QString, QStringList> m_readerProblems;
};

// Gives null for a document that could not be read, which is why each reader test verifies the
// pointer before it uses it.
const PresetDescription *BuiltinDescriptionsTest::description(const QString &document) const
{
    // Uses find and not the index operator, which would insert an empty entry and cannot be called
    // in a const method.
    const auto it = m_descriptions.find(document);
    return it == m_descriptions.end() ? nullptr : it->second.get();
}

QString BuiltinDescriptionsTest::path(const QString &document) const
{
    return m_dir.filePath(document + QStringLiteral(".xml"));
}

// Runs one xmllint process per query. On success only result is written, on failure only error, so
// callers must look at the return value first.
bool BuiltinDescriptionsTest::xpath(const QString &document, const QString &expression, QString *result,
                                    QString *error) const
{
    QProcess process;
    // The arguments go to the program as a list without a shell, so the quotes, brackets and bars
    // of an expression need no escaping.
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, path(document)});
    // Also returns false when the program could not be started; errorString then tells the two
    // cases apart. The limit of 30 seconds keeps a hanging process from blocking the whole run.
    if (!process.waitForFinished(30000)) {
        *error = QStringLiteral("xmllint did not finish: ") + process.errorString();
        return false;
    }
    // xmllint exits with 10 both for an empty node set and for an invalid
    // expression; only its message tells them apart.
    const int code = process.exitCode();
    // Standard error is read before the verdict because the message is part of it.
    const QString messages = QString::fromUtf8(process.readAllStandardError());
    // Both conditions are needed. Code 10 with any other message is an error, so a mistyped
    // expression cannot pass for an empty result.
    const bool emptySet = code == 10 && messages.trimmed() == QLatin1String("XPath set is empty");
    // A crashed process is rejected whatever its exit code says. Expression and message are
    // inserted by a single arg call, so that a "%" followed by a digit in the expression is not
    // taken for a further placeholder.
    if (process.exitStatus() != QProcess::NormalExit || (code != 0 && !emptySet)) {
        *error = QStringLiteral("xmllint failed (%1) on %2: %3").arg(code).arg(expression, messages);
        return false;
    }
    *result = emptySet ? QString() : QString::fromUtf8(process.readAllStandardOutput());
    return true;
}

// Expects xmllint to print one text node per line; a text that contained a line break itself would
// be counted as several entries.
QStringList BuiltinDescriptionsTest::textNodes(const QString &document, const QString &expression)
{
    QString out, error;
    if (!xpath(document, expression, &out, &error)) {
        // The QVERIFY macros leave with a plain return and so cannot be used in a function that
        // returns a value. qFail marks the test as failed but does not stop it, and the caller
        // goes on with the empty list.
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return {};
    }
    // The output ends with a line break, so "a", "b" arrives as three parts of which the last is
    // empty. Splitting an empty text also gives one empty part, and dropping it leaves an empty
    // list.
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every "tree-item-properties" block of a document, serialised by xmllint
// with white space squeezed, keyed by its xml-tag.
QHash<QString, QString> BuiltinDescriptionsTest::elementBlocks(const QString &document)
{
    // Keyed by tag, so of two blocks with the same tag only the later one would remain. Duplicates
    // are therefore counted separately in facts_data.
    QHash<QString, QString> blocks;
    QString out, error;
    if (!xpath(document, QStringLiteral("/configuration/tree-item-properties"), &out, &error)) {
        QTest::qFail(qPrintable(error), __FILE__, __LINE__);
        return blocks;
    }
    // Both patterns are static, so they are compiled once for all calls.
    static const QRegularExpression tagPattern(QStringLiteral("<xml-tag>([^<]*)</xml-tag>"));
    static const QRegularExpression spaceBetweenElements(QStringLiteral(">\\s+<"));
    // The result is a row of blocks without a common root and so is cut at the closing tags
    // instead of being parsed. The closing tag is lost from every block alike, which does not
    // affect a comparison between two documents.
    const QStringList parts = out.split(QStringLiteral("</tree-item-properties>"), Qt::SkipEmptyParts);
    for (QString part : parts) {
        // Only white space between two tags is removed, so indentation does not count as a
        // difference while spaces inside a text such as "Encoder Step" do.
        part = part.trimmed().replace(spaceBetweenElements, QStringLiteral("><"));
        if (part.isEmpty())
            continue;
        // A block without a tag is left out; sharedElements then reports the missing tag when it
        // looks it up.
        const QRegularExpressionMatch match = tagPattern.match(part);
        if (match.hasMatch())
            blocks.insert(match.captured(1), part);
    }
    return blocks;
}

// Copies each resource to a real file for xmllint and parses the resource itself with
// PresetDescription, so both tools see the same bytes.
void BuiltinDescriptionsTest::initTestCase()
{
    // Twice on purpose: registering again must be harmless.
    initBuiltinDescriptions();
    initBuiltinDescriptions();

    // Checked first, so that a missing tool gives one clear message and not a failure in every
    // test that calls it.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty(),
             "xmllint (libxml2-utils) is needed for this test");
    QVERIFY(m_dir.isValid());
    for (const QString &name : documentNames) {
        // Opening the resource also proves that initBuiltinDescriptions registered it under this
        // name.
        QFile resource(QStringLiteral(":/") + name);
        QVERIFY2(resource.open(QIODevice::ReadOnly), qPrintable(QStringLiteral(":/") + name));
        // xmllint is a separate program and cannot open Qt resource paths. The QFile goes out of
        // scope at the end of each round, which flushes and closes the copy before any test reads
        // it.
        QFile copy(path(name));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        // Demands more than zero bytes, so an empty resource is caught here.
        QVERIFY(copy.write(resource.readAll()) > 0);

        auto loaded = std::make_unique<PresetDescription>();
        QString error;
        QStringList problems;
        // The handler appends to this local list. No check that may return early should stand
        // between here and the reset below, or the handler would stay installed with a pointer to
        // a list that no longer exists.
        readerProblems = &problems;
        // Installed around readFile only, so messages from other steps are not charged to the
        // document.
        previousMessageHandler = qInstallMessageHandler(collectReaderProblems);
        const bool read = loaded->readFile(QStringLiteral(":/") + name, &error);
        qInstallMessageHandler(previousMessageHandler);
        readerProblems = nullptr;
        // Checked per document by readerDocument, so that the xmllint checks
        // still run when the reader stumbles.
        if (!read)
            problems.prepend(error);
        // Stored for failed documents too, with the reader's error in front, so that
        // readerDocument can show it.
        m_readerProblems[name] = problems;
        if (read)
            m_descriptions[name] = std::move(loaded);
    }
}

void BuiltinDescriptionsTest::wellFormed_data()
{
    QTest::addColumn<QString>("document");
    for (const QString &name : documentNames)
        QTest::newRow(qPrintable(name)) << name;
}

// Any output on standard error fails the test, so a document that merely draws a warning is
// rejected even though xmllint ends with code 0.
void BuiltinDescriptionsTest::wellFormed()
{
    QFETCH(QString, document);
    QProcess process;
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path(document)});
    QVERIFY(process.waitForFinished(30000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitCode() == 0 && errors.isEmpty(), qPrintable(errors));
}

// Every fact is an XPath expression and the text it must give, so a new check needs one more row
// and no code. The first group compares with documentCounts or fixed values, the second counts
// violations.
void BuiltinDescriptionsTest::facts_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("expected");

    for (const DocumentCounts &c : documentCounts) {
        const QString doc = QString::fromUtf8(c.document);
        // The row name joins document and fact, as in "config/families", which allows a single
        // check to be run from the command line.
        auto row = [&](const char *fact, const char *expression, const QString &expected) {
            QTest::addRow("%s/%s", c.document, fact) << doc << QString::fromUtf8(expression) << expected;
        };
        row("element descriptions", "count(/configuration/tree-item-properties)", QString::number(c.elements));
        // Counts families with no child as well, such as the one for "output" in vmconfig.
        row("families", "count(/configuration/family)", QString::number(c.families));
        row("child rules", "count(/configuration/family/child)", QString::number(c.childRules));
        row("value lists", "count(//tree-item-properties[value-list])", QString::number(c.valueLists));
        row("device children", "count(/configuration/family[parent='device']/child)",
            QString::number(c.deviceChildren));
        row("output children", "count(/configuration/family[parent='output']/child)",
            QString::number(c.outputChildren));
        // string() takes the first match and gives an empty text when there is none, so a missing
        // name fails the comparison and does not raise an xmllint error.
        row("root display name", "string(/configuration/tree-item-properties[xml-tag='configuration']/name)",
            QString::fromUtf8(c.rootName));
        row("root item", "string(/configuration/root-item)", QStringLiteral("configuration"));
        row("routing matrix", "string(/configuration/routing-matrix)", QStringLiteral("false"));
        // Needed next to the two rows above, because string() would ignore a second element.
        row("single root item", "count(/configuration/root-item)", QStringLiteral("1"));
        row("single routing matrix", "count(/configuration/routing-matrix)", QStringLiteral("1"));

        // Integrity: everything below must count zero.
        const QString zero = QStringLiteral("0");
        // Comparing with a node set is true as soon as one member is equal. Every repeat after the
        // first is counted, so a tag used three times gives 2.
        row("duplicate xml-tags",
            "count(/configuration/tree-item-properties[xml-tag = preceding-sibling::tree-item-properties/xml-tag])",
            zero);
        row("incomplete element blocks", "count(/configuration/tree-item-properties[not(name) or not(xml-tag) or not(type)])",
            zero);
        row("unknown type names",
            "count(//tree-item-properties[not(type='void' or type='bool' or type='int' or type='double' or "
            "type='QString' or type='FloatVector' or type='enum')])",
            zero);
        // Written as not(a = set) because "a != set" would already hold if any one member
        // differed, and that is the case for practically every tag.
        row("child of undefined element",
            "count(//family/child[not(xml-tag = /configuration/tree-item-properties/xml-tag)])", zero);
        row("parent undefined", "count(//family[not(parent = /configuration/tree-item-properties/xml-tag)])", zero);
        // Complements the row before it, whose comparison is satisfied if just one of several
        // parent tags is defined.
        row("parent without single parent tag", "count(//family[count(parent) != 1])", zero);
        row("child equal to parent", "count(//family/child[xml-tag = ../parent])", zero);
        row("duplicate child in family", "count(//family/child[xml-tag = preceding-sibling::child/xml-tag])", zero);
        // Rules split over two families of the same parent would each look valid alone, so the
        // parent tag must be unique among the families.
        row("parent in two families", "count(//family[parent = preceding-sibling::family/parent])", zero);
        // A count left out becomes NaN, and comparisons with NaN are false, so this row covers
        // only children that give both numbers. The families test compares the remaining ones in
        // full.
        row("min above max", "count(//family/child[number(min-elements) > number(max-elements)])", zero);
        row("enum without value list", "count(//tree-item-properties[type='enum' and not(value-list)])", zero);
        // Elements without a list or without a default are passed over. The comparison is by text,
        // so the default must be spelled exactly like one of the entries.
        row("default outside value list",
            "count(//tree-item-properties[value-list and default-value and "
            "not(default-value = value-list/*)])",
            zero);
        // Accepts only the literal texts 0, 800 and 1200, the offsets that occur in the element
        // tables; "800.0" would be counted. An element with another offset needs this row
        // extended.
        row("non-integer offset",
            "count(//transform-offset[not(. = '0' or . = '800' or . = '1200')])", zero);
        // This row and the one for families after the root item fix the sequence of the document:
        // element blocks, then families, then the root item.
        row("element block after a family", "count(/configuration/family/following-sibling::tree-item-properties)",
            zero);
        row("family after root item", "count(/configuration/root-item/following-sibling::family)", zero);
        // Only void elements may have children. Listing, for example, "gain" as a parent would be
        // counted here because its type is double.
        row("element with children of a value type",
            "count(//family[parent = //tree-item-properties[type != 'void']/xml-tag])", zero);
    }
}

// The output is trimmed because xmllint ends it with a line break.
void BuiltinDescriptionsTest::facts()
{
    QFETCH(QString, document);
    QFETCH(QString, expression);
    QFETCH(QString, expected);
    QString actual, error;
    QVERIFY2(xpath(document, expression, &actual, &error), qPrintable(error));
    QCOMPARE(actual.trimmed(), expected);
}

// The expected sets are derived from the tag lists above, so this test finds missing elements as
// well as ones that nobody listed.
void BuiltinDescriptionsTest::elementTags_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("expected");
    // True for config alone, the only document whose expected list comes straight from a table in
    // document order.
    QTest::addColumn<bool>("ordered");

    QTest::newRow("config") << "config" << orvTags() << true;
    QTest::newRow("vmconfig") << "vmconfig" << vmTags << false;
    QTest::newRow("userconfig") << "userconfig" << userOrvTags + userOwnTags << false;
    QTest::newRow("wmbrconfig") << "wmbrconfig" << orvTagsExcept(wmbrExcludedTags) + wmbrOwnTags << false;
    QTest::newRow("vt3config") << "vt3config"
                               << vt3OrvTags + QStringList{"rmslimiter", "peaklimiter"} + wmbrOwnTags << false;
}

void BuiltinDescriptionsTest::elementTags()
{
    QFETCH(QString, document);
    QFETCH(QStringList, expected);
    QFETCH(bool, ordered);
    QStringList actual = textNodes(document, QStringLiteral("/configuration/tree-item-properties/xml-tag/text()"));
    // Both lists are sorted and not turned into sets, so a tag that appears twice still makes them
    // differ.
    if (!ordered) {
        actual.sort();
        expected.sort();
    }
    QCOMPARE(actual, expected);
}

void BuiltinDescriptionsTest::elementProperties_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");
    // Every ORV element is checked here for config only; the other documents are tied to config
    // through sharedElements.
    for (const ElementRow &row : orvElements)
        QTest::addRow("config/%s", row.tag) << "config" << QString::fromUtf8(row.tag)
                                            << QString::fromUtf8(row.properties);
    for (const DocumentElementRow &row : otherElements)
        QTest::addRow("%s/%s", row.document, row.tag)
            << QString::fromUtf8(row.document) << QString::fromUtf8(row.tag) << QString::fromUtf8(row.properties);
    // Taken over from the user and the WMBR description.
    QTest::newRow("vt3config/rmslimiter") << "vt3config" << "rmslimiter" << "Limiter (RMS)|void||||||";
    // These vt3config rows repeat the text of the userconfig and wmbrconfig rows in otherElements
    // and have to be changed together with them.
    QTest::newRow("vt3config/peaklimiter") << "vt3config" << "peaklimiter" << "Limiter (Peak)|void||||||";
    QTest::newRow("vt3config/hardwareinput") << "vt3config" << "hardwareinput" << "Hardwareinput|enum|Analog-Input|||||";
    QTest::newRow("vt3config/ripple") << "vt3config" << "ripple" << "Ripple|double|1|0.1|3|dB|10|0";
}

// Collects all properties of an element in a single query, which costs one process per element
// instead of one per property.
void BuiltinDescriptionsTest::elementProperties()
{
    QFETCH(QString, document);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    // The finished path is inserted at every %1 of the expression below, which works because no
    // placeholder is left in it after this step.
    const QString element = QStringLiteral("/configuration/tree-item-properties[xml-tag='%1']").arg(tag);
    // Prefixed by the number of blocks for the tag (one) and the number of
    // properties given twice (none: the reader would keep only one of them).
    const QString expression =
        QStringLiteral("concat(count(%1), '/', count(%1/name[2] | %1/xml-tag[2] | %1/type[2] | %1/unit[2] | "
                       "%1/min[2] | %1/max[2] | %1/default-value[2] | %1/value-list[2] | %1/transform-factor[2] | "
                       "%1/transform-offset[2]), '/', "
                       "%1/name, '|', %1/type, '|', %1/default-value, '|', %1/min, '|', %1/max, '|', "
                       "%1/unit, '|', %1/transform-factor, '|', %1/transform-offset)")
            .arg(element);
    QString actual, error;
    QVERIFY2(xpath(document, expression, &actual, &error), qPrintable(error));
    // For quality the full text is "1/0/Quality|double|0.7|0.1|1000||400|0". concat turns an
    // absent property into an empty text, and an unknown tag would give "0/0/" followed by seven
    // bars.
    QCOMPARE(actual.trimmed(), QStringLiteral("1/0/") + expected);
}

// The excluded tags of each row are the ones that have their own entries in otherElements. A tag
// missing from both places would have its presence checked but not its content.
void BuiltinDescriptionsTest::sharedElements_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QStringList>("tags");

    // Takes the list by value, so the shared constants stay unchanged.
    auto without = [](QStringList tags, const QStringList &excluded) {
        for (const QString &tag : excluded)
            tags.removeAll(tag);
        return tags;
    };
    QTest::newRow("vmconfig") << "vmconfig" << "config" << without(vmTags, {"configuration", "eqtype"});
    QTest::newRow("userconfig") << "userconfig" << "config" << without(userOrvTags, {"configuration", "eqtype"});
    QTest::newRow("wmbrconfig") << "wmbrconfig" << "config"
                                << without(orvTagsExcept(wmbrExcludedTags),
                                           {"configuration", "analog-gain", "extgain", "maxv", "output-map",
                                            "inputtype"});
    QTest::newRow("vt3config") << "vt3config" << "config"
                               << without(vt3OrvTags, {"configuration", "samplerate", "limiter-type", "xover-type",
                                                       "gain", "output-map", "delay", "extgain"});
    // The reference need not be config: these two limiters do not exist there, so vt3config is
    // compared with the document that defines them.
    QTest::newRow("vt3config from userconfig") << "vt3config" << "userconfig"
                                               << QStringList{"rmslimiter", "peaklimiter"};
    QTest::newRow("vt3config from wmbrconfig") << "vt3config" << "wmbrconfig" << wmbrOwnTags;
}

// Elements without a listed difference must be described exactly as in the
// reference document: the whole block, not only the properties compared above.
void BuiltinDescriptionsTest::sharedElements()
{
    QFETCH(QString, document);
    QFETCH(QString, reference);
    QFETCH(QStringList, tags);
    // Each document is fetched once per row and then searched in memory, so the number of tags
    // does not add processes.
    const QHash<QString, QString> actual = elementBlocks(document);
    const QHash<QString, QString> expected = elementBlocks(reference);
    for (const QString &tag : tags) {
        // Checked before the comparison, because value() gives an empty text for an unknown tag
        // and two missing blocks would compare as equal.
        QVERIFY2(actual.contains(tag), qPrintable(tag));
        QVERIFY2(expected.contains(tag), qPrintable(tag));
        QCOMPARE(actual.value(tag), expected.value(tag));
    }
}

// The number of rows per document equals its value-list count in documentCounts: 9, 4, 4, 9 and 8.
// A list without a row here would still show up in that count.
void BuiltinDescriptionsTest::valueLists_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("expected");

    const QString allInputTypes = QString::fromUtf8(inputTypes17) + QString::fromUtf8(inputTypesExtra);
    const QString orvSampleRates = QStringLiteral("44100|48000|88200|96000|176400|192000");
    // The loop further down passes the document name as a variable, so the row name has to be
    // formatted at run time.
    auto row = [](const char *document, const char *tag, const QString &entries) {
        QTest::addRow("%s/%s", document, tag) << QString::fromUtf8(document) << QString::fromUtf8(tag) << entries;
    };
    const QString eq = QString::fromUtf8(eqTypes), ft = QString::fromUtf8(filterTypes),
                  ch = QString::fromUtf8(characteristics), lt = QString::fromUtf8(limiterTypes),
                  xt = QString::fromUtf8(xoverTypes), ord = QString::fromUtf8(orders);

    row("config", "samplerate", orvSampleRates);
    row("config", "eqtype", eq);
    row("config", "filtertype", ft);
    row("config", "characteristic", ch);
    row("config", "limiter-type", lt);
    row("config", "xover-type", xt);
    row("config", "order", ord);
    // A list of its own, not a part of the order list by rule; the default of max-order, 4, must
    // be among these entries.
    row("config", "max-order", QStringLiteral("2|4|6|8|10"));
    row("config", "inputtype", allInputTypes);

    for (const char *doc : {"vmconfig", "userconfig"}) {
        row(doc, "eqtype", eq);
        row(doc, "characteristic", ch);
        row(doc, "order", ord);
        row(doc, "filtertype", ft);
    }

    row("wmbrconfig", "samplerate", orvSampleRates);
    row("wmbrconfig", "eqtype", eq);
    row("wmbrconfig", "filtertype", ft);
    row("wmbrconfig", "characteristic", ch);
    row("wmbrconfig", "limiter-type", lt);
    row("wmbrconfig", "xover-type", xt);
    row("wmbrconfig", "order", ord);
    // Without inputTypesExtra. This is the only thing in which the inputtype of wmbrconfig differs
    // from the one in config.
    row("wmbrconfig", "inputtype", QString::fromUtf8(inputTypes17));
    row("wmbrconfig", "hardwareinput", QString::fromUtf8(hardwareInputs));

    // Three of the six ORV rates, although the default of 48000 is the same.
    row("vt3config", "samplerate", QStringLiteral("48000|96000|192000"));
    row("vt3config", "eqtype", eq);
    row("vt3config", "filtertype", ft);
    row("vt3config", "characteristic", ch);
    row("vt3config", "limiter-type", lt);
    row("vt3config", "xover-type", xt);
    row("vt3config", "order", ord);
    row("vt3config", "hardwareinput", QString::fromUtf8(hardwareInputs));
}

void BuiltinDescriptionsTest::valueLists()
{
    QFETCH(QString, document);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    // The tag is unique, as facts_data checks, so the path leads to a single list.
    const QString list = QStringLiteral("/configuration/tree-item-properties[xml-tag='%1']/value-list").arg(tag);
    // The reader takes every element whose name begins with "value" as the
    // next entry; keep them numbered from value0 without gaps.
    QString misnumbered, error;
    // Compares each name with "value" plus the number of siblings before it. In a list value0,
    // value2 the second entry should be value1, so the count is 1 and the check below fails.
    QVERIFY2(xpath(document,
                   QStringLiteral("count(%1/*[name() != concat('value', count(preceding-sibling::*))])").arg(list),
                   &misnumbered, &error),
             qPrintable(error));
    QCOMPARE(misnumbered.trimmed(), QStringLiteral("0"));
    // An entry without text has no text node and would vanish from this list, which then no longer
    // matches the expected string.
    const QStringList entries = textNodes(document, list + QStringLiteral("/*/text()"));
    QCOMPARE(entries.join(QLatin1Char('|')), expected);
}

void BuiltinDescriptionsTest::families_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("expected");
    for (const FamilyRow &row : familyRows)
        QTest::addRow("%s/%s", row.document, row.parent)
            << QString::fromUtf8(row.document) << QString::fromUtf8(row.parent) << QString::fromUtf8(row.children);
}

// The order of the child rules is the order of children in preset trees,
// preset documents and the binary image, so it is compared in full.
void BuiltinDescriptionsTest::families()
{
    // A local copy of the row's text, so it can be modified at the end of the test without
    // touching the data table.
    QFETCH(QString, document);
    QFETCH(QString, parent);
    QFETCH(QString, expected);
    const QString family = QStringLiteral("/configuration/family[parent='%1']").arg(parent);
    QString count, error;
    // Verified first because the child query below gives an empty result both for a family without
    // children and for a missing one.
    QVERIFY2(xpath(document, QStringLiteral("count(%1)").arg(family), &count, &error), qPrintable(error));
    QCOMPARE(count.trimmed(), QStringLiteral("1"));

    QString serialised;
    QVERIFY2(xpath(document, family + QStringLiteral("/child"), &serialised, &error), qPrintable(error));
    // Counts that a child leaves out are 1, as the reader takes them.
    QStringList rules;
    // xmllint returns the child elements side by side, which is not a document. The added root
    // element makes it one, and it also gives valid input when there are no children at all.
    QXmlStreamReader reader(QStringLiteral("<children>") + serialised + QStringLiteral("</children>"));
    QString tag, min, max;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == QLatin1String("child")) {
                // Reset at every opening tag, or a child without counts would inherit those of the
                // child before it.
                tag.clear();
                min = max = QStringLiteral("1");
            } else if (reader.name() == QLatin1String("xml-tag")) {
                // readElementText reads up to the closing tag of this element, so the loop next
                // meets either a sibling or the end of the child, where the rule is complete.
                tag = reader.readElementText().trimmed();
            } else if (reader.name() == QLatin1String("min-elements")) {
                min = reader.readElementText().trimmed();
            } else if (reader.name() == QLatin1String("max-elements")) {
                max = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("child")) {
            // Builds the notation of the table: a tag with 1 and 1 becomes "name", one with 0 and
            // 20 becomes "eq 0..20".
            rules << (min == QLatin1String("1") && max == QLatin1String("1")
                          ? tag
                          : QStringLiteral("%1 %2..%3").arg(tag, min, max));
        }
    }
    // A parse error ends the loop just like the regular end does, so without this check a cut-off
    // list would be compared as if it were complete.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    // Removes an explicit " 1..1" from the expectation, as in "name, input 1..1, output 1..999"
    // for vmconfig, because the rules above leave it out too. The look-ahead keeps " 1..10" and
    // the like untouched.
    static const QRegularExpression exactlyOnce(QStringLiteral(" 1\\.\\.1(?=,|$)"));
    QCOMPARE(rules.join(QStringLiteral(", ")), expected.replace(exactlyOnce, QString()));
}

void BuiltinDescriptionsTest::readerDocument_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("elements");
    QTest::addColumn<int>("childRules");
    QTest::addColumn<int>("valueLists");
    QTest::addColumn<QString>("rootName");
    for (const DocumentCounts &c : documentCounts)
        QTest::newRow(c.document) << QString::fromUtf8(c.document) << c.elements << c.childRules << c.valueLists
                                  << QString::fromUtf8(c.rootName);
}

// Checks the totals and the document-wide settings of the parsed description, and thereby that
// nothing was dropped while reading.
void BuiltinDescriptionsTest::readerDocument()
{
    QFETCH(QString, document);
    QFETCH(int, elements);
    QFETCH(int, childRules);
    QFETCH(int, valueLists);
    QFETCH(QString, rootName);
    // Looked at before the description itself, so a failed read is reported with the reader's own
    // message and not just as a null pointer.
    const QStringList problems = m_readerProblems.value(document);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("; "))));
    const PresetDescription *d = description(document);
    QVERIFY(d);
    QCOMPARE(d->itemDescriptions().size(), elements);
    int rules = 0, lists = 0;
    for (const TreeItemDescription *element : d->itemDescriptions()) {
        rules += element->childRules().size();
        lists += element->hasValueList() ? 1 : 0;
        // The rule must point to the very object that a lookup by tag returns. A separate copy
        // with the same tag would fail, because the pointers are compared.
        for (const ChildRule &rule : element->childRules())
            QVERIFY(rule.child && d->itemDescription(rule.child->xmlTag()) == rule.child);
    }
    QCOMPARE(rules, childRules);
    QCOMPARE(lists, valueLists);
    QCOMPARE(d->rootItemTag(), QStringLiteral("configuration"));
    QCOMPARE(d->hasRoutingMatrix(), false);
    // The name of the whole description is the display name of its root element, the same text
    // that facts_data reads with XPath.
    QCOMPARE(d->name(), rootName);
}

// Also pins down what the reader supplies for properties that the document leaves out, which the
// xmllint test can only see as empty fields.
void BuiltinDescriptionsTest::readerElementProperties()
{
    QFETCH(QString, document);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    const PresetDescription *d = description(document);
    QVERIFY(d);
    const TreeItemDescription *element = d->itemDescription(tag);
    QVERIFY(element);

    // name|type|default|min|max|unit|factor|offset; empty: not given.
    const QStringList field = expected.split(QLatin1Char('|'));
    QCOMPARE(field.size(), 8);
    // Enumerations have an id defined by TreeItemDescription and the id of FloatVector comes from
    // a function call, so the names are mapped at run time and the cases below form an if chain
    // instead of a switch.
    const QHash<QString, int> types = {
        {"void", QMetaType::Void},     {"bool", QMetaType::Bool},           {"int", QMetaType::Int},
        {"double", QMetaType::Double}, {"QString", QMetaType::QString},     {"enum", TreeItemDescription::EnumType},
        {"FloatVector", floatVectorMetaTypeId()},
    };
    // value() would return 0 for an unknown type name and hide a typing error in the table.
    QVERIFY(types.contains(field[1]));
    const int type = types.value(field[1]);
    QCOMPARE(element->name(), field[0]);
    QCOMPARE(element->xmlTag(), tag);
    QCOMPARE(element->type(), type);

    const QVariant value = element->defaultValue();
    const QString &text = field[2];
    // Must come before the general empty case: a FloatVector without a default holds a valid but
    // empty vector, whereas other types hold an invalid variant.
    if (text.isEmpty() && type == floatVectorMetaTypeId()) {
        QCOMPARE(value.userType(), type);
        QVERIFY(variantToFloatVector(value).isEmpty());
    } else if (text.isEmpty()) {
        // A missing default must stay recognisable. For stereo-link, a bool without one, the
        // reader must give an invalid value and not false.
        QVERIFY2(!value.isValid(), qPrintable(value.toString()));
    } else if (type == QMetaType::Bool) {
        // userType is compared as well as the value because QVariant converts freely: the text
        // "true" would also pass toBool. The cast gives QCOMPARE two operands of the same type.
        QCOMPARE(value.userType(), int(QMetaType::Bool));
        QCOMPARE(value.toBool(), text == QLatin1String("true"));
    } else if (type == QMetaType::Int) {
        QCOMPARE(value.userType(), int(QMetaType::Int));
        QCOMPARE(value.toInt(), text.toInt());
    } else if (type == QMetaType::Double) {
        QCOMPARE(value.userType(), int(QMetaType::Double));
        QCOMPARE(value.toDouble(), text.toDouble());
    } else {
        // Reached by QString and enum elements; the default of an enum is compared by its entry
        // text, such as "Bell", and not by its position in the list.
        QCOMPARE(value.toString(), text);
    }

    // lowest() is the most negative double; min() would be the smallest positive one and would be
    // wrong as an open lower limit.
    const double lowest = std::numeric_limits<double>::lowest();
    const double highest = std::numeric_limits<double>::max();
    QCOMPARE(element->min(), field[3].isEmpty() ? lowest : field[3].toDouble());
    QCOMPARE(element->max(), field[4].isEmpty() ? highest : field[4].toDouble());
    QCOMPARE(element->unit(), field[5]);
    // Factor 1 and offset 0 are the values for a transform that is not given. target-delay has the
    // factor 10 and no offset, so 10 and 0 are expected.
    QCOMPARE(element->transformFactor(), field[6].isEmpty() ? 1.0 : field[6].toDouble());
    QCOMPARE(element->transformOffset(), field[7].isEmpty() ? 0.0 : field[7].toDouble());
    QVERIFY(element->alternativeValues().isEmpty());
}

void BuiltinDescriptionsTest::readerValueLists()
{
    QFETCH(QString, document);
    QFETCH(QString, tag);
    QFETCH(QString, expected);
    const PresetDescription *d = description(document);
    QVERIFY(d);
    const TreeItemDescription *element = d->itemDescription(tag);
    QVERIFY(element);
    // The entries come from the reader in document order, so this finds a list that was read
    // completely but rearranged.
    QCOMPARE(element->valueList().join(QLatin1Char('|')), expected);
}

// Builds the same notation as families, but from the parsed rules, so the two tests can share
// their rows.
void BuiltinDescriptionsTest::readerFamilies()
{
    QFETCH(QString, document);
    QFETCH(QString, parent);
    QFETCH(QString, expected);
    const PresetDescription *d = description(document);
    QVERIFY(d);
    const TreeItemDescription *element = d->itemDescription(parent);
    QVERIFY(element);
    QStringList rules;
    // The loop runs zero times for a family without children, and the joined text is then empty
    // like the table entry.
    for (const ChildRule &rule : element->childRules()) {
        QVERIFY(rule.child);
        rules << (rule.minElements == 1 && rule.maxElements == 1
                      ? rule.child->xmlTag()
                      : QStringLiteral("%1 %2..%3").arg(rule.child->xmlTag()).arg(rule.minElements).arg(rule.maxElements));
        // The link must exist in both directions: a child has to list this element among its
        // parents.
        QVERIFY(rule.child->parents().contains(element));
    }
    // The same normalisation as in families, needed because the rules above also omit counts of
    // one.
    static const QRegularExpression exactlyOnce(QStringLiteral(" 1\\.\\.1(?=,|$)"));
    QCOMPARE(rules.join(QStringLiteral(", ")), expected.replace(exactlyOnce, QString()));
}

// The registry reads all five at start-up; that must stay well below what a
// user notices. The best of a few rounds keeps a busy machine from failing it.
void BuiltinDescriptionsTest::readerLoadTime()
{
    // Starts at the largest value so that the first round always replaces it.
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        int elements = 0;
        for (const QString &name : documentNames) {
            // A new object in every round, so each one measures a full read; creating and
            // destroying the object is part of the time.
            PresetDescription loaded;
            QVERIFY(loaded.readFile(QStringLiteral(":/") + name));
            elements += loaded.itemDescriptions().size();
        }
        // The time is taken before the comparison below, so the check does not count towards it.
        best = qMin(best, timer.nsecsElapsed());
        // The element counts from documentCounts, 252 in all. This keeps a read that stops early
        // from passing as a fast one.
        QCOMPARE(elements, 75 + 19 + 30 + 72 + 56);
    }
    // Nanoseconds divided by 1e6 are milliseconds. Printed before the limit is applied, so the
    // figure appears in the log in either case.
    qInfo("Reading the five built-in descriptions took %.2f ms", best / 1e6);
#ifdef SORVANE_SANITIZED
    // QSKIP leaves the function, so the limit below is not applied in such a build.
    QSKIP("The sanitizers slow reading several times over; the time above is for information.");
#endif
    // The limit is 50 ms in nanoseconds; the product of 50,000,000 still fits into an int.
    QVERIFY2(best < 50 * 1000 * 1000, qPrintable(QStringLiteral("%1 ms").arg(best / 1e6)));
}

// Creates a QCoreApplication only, so the test runs without a display. The moc file has to be
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(BuiltinDescriptionsTest)
#include "tst_builtindescriptions.moc"
