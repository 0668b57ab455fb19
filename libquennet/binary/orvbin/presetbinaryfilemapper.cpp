/*
 * Converts a device preset between its item tree and a binary image of linked records. For
 * writing, createAddressSchemer() takes the record and tap counts from the tree, and
 * writePresetImage() then walks the same children and fills the records by running index, so both
 * must count alike. Within an output, EQs and the sections of crossover filters share one series
 * of EQ records. Reading goes the other way: it checks the image's counts, gives the tree as many
 * children, and then fills them record by record.
 */
#include "presetbinaryfilemapper.h"

#include "fieldvalue.h"
#include "floatvector.h"
#include "filterfromitem.h"
#include "iirfilter.h"
#include "orvreaders.h"
#include "orvwriters.h"
#include "presetdescription.h"
#include "recordio.h"
#include "tapscrambler.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QtDebug>

#include <cstring>

using Shared::childFieldValue;
using Shared::childFlag;
using Shared::fieldValue;

namespace OrvBin {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString hardwareOutputTag = QStringLiteral("hardwareoutput");
const QString eqTag = QStringLiteral("eq");
const QString filterTag = QStringLiteral("filter");

bool isVirtual(const TreeItem *output)
{
    return childFlag(output, QStringLiteral("virtual"));
}

bool isSpecial(const TreeItem *item)
{
    return childFlag(item, QStringLiteral("is-special"));
}

// Copies the bit patterns, not the values, so that the taps can be XORed as integers: 1.0f becomes
// 0x3F800000, not 1. An empty vector may have no buffer, hence the test before the copy.
QVector<quint32> tapWords(const FloatVector &taps)
{
    static_assert(sizeof(float) == sizeof(quint32), "taps are IEEE-754 single precision");
    QVector<quint32> words(taps.size());
    if (!taps.isEmpty())
        std::memcpy(words.data(), taps.constData(), size_t(taps.size()) * sizeof(float));
    return words;
}

// Sections that a crossover filter takes in the EQ records: 0 for a filter
// that is neither special nor active.
int sectionRecords(const TreeItem *filter)
{
    const bool special = isSpecial(filter);
    // An inactive user filter takes no records. An inactive special filter still reserves its own,
    // so switching it off does not move the EQs that follow it.
    if (!special && !childFlag(filter, QStringLiteral("active")))
        return 0;
    // A special filter reserves the records of its highest order; a family
    // without "max-order" (WMBR) reserves those of its order.
    const QString orderTag = special && filter->hasChild(QStringLiteral("max-order")) ? QStringLiteral("max-order")
                                                                                      : QStringLiteral("order");
    const int order = filter->child(orderTag)->value().toInt();
    // One record holds a second-order section, so odd orders round up: order 3 gives 4 / 2 = 2 and
    // order 4 gives 5 / 2 = 2. Order 0 or a negative order gives none.
    return qMax(0, (order + 1) / 2);
}

} // namespace

PresetBinaryFileMapper::PresetBinaryFileMapper(const PresetDescription &description)
    : AbstractPresetBinaryFileMapper<BinaryFile>(description)
{
}

std::unique_ptr<DevicePreset> PresetBinaryFileMapper::createEmptyPreset() const
{
    return std::make_unique<DevicePreset>(&description(), nullptr);
}

AddressSchemer PresetBinaryFileMapper::createAddressSchemer(const DevicePreset &preset) const
{
    // Holds one entry per output that gets a record; its size therefore also serves as the
    // layout's output count.
    QVector<quint16> taps;
    for (int n = 0; n < preset.outputCount(); ++n) {
        const TreeItem *output = preset.output(n);
        if (isVirtual(output))
            continue;
        const int length = variantToFloatVector(output->child(QStringLiteral("fir"))->value()).size();
        taps.append(quint16(fieldValue(length, 16, output->child(QStringLiteral("fir")))));
    }
    const TreeItem *device = preset.deviceItem();
    return AddressSchemer(description(), quint8(device->childCount(inputTag)), quint8(taps.size()),
                          quint8(device->childCount(hardwareOutputTag)), taps);
}

// Needs an image that is already laid out for this preset: records are found through stored
// offsets, the EQ capacity of an input comes from the header, and setFirTaps() writes no more taps
// than the record's stored count.
void PresetBinaryFileMapper::writePresetImage(const DevicePreset &preset, BinaryFile &file) const
{
    FileBlock header(file.image());
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    const TreeItem *d = preset.deviceItem();
    tDevice *rec = device.record();

    device.setName(preset.name());
    rec->setSampleRate(quint8(childFieldValue(d, QStringLiteral("samplerate"), 8)));
    rec->setStatusBit(tDevice::AutoPreDelay, childFlag(d, QStringLiteral("auto-pre-delay")));
    rec->setAnalogGain(quint16(childFieldValue(d, QStringLiteral("analog-gain"), 16)));
    rec->setAesGain(quint16(childFieldValue(d, QStringLiteral("aes-gain"), 16)));
    rec->setUltimoGain(quint16(childFieldValue(d, QStringLiteral("ultimo-gain"), 16)));
    // The type is a 4-bit number that shares the status word with single flags, so it is ORed in
    // at its shift to leave those alone. ORing clears nothing: the four bits must still be zero
    // here.
    rec->setStatus(quint16(rec->status() | (childFieldValue(d, QStringLiteral("xover-type"), 4) << tDevice::XoverTypeShift)));
    rec->setStatusBit(tDevice::FallbackToAes, childFlag(d, QStringLiteral("fallback-to-aes")));
    rec->setStatusBit(tDevice::FallbackToAnalog, childFlag(d, QStringLiteral("fallback-to-analog")));

    header.setPresetTypeId(quint32(preset.presetTypeId()));
    header.setFormatCode(3);

    const QList<TreeItem *> links = d->children(QStringLiteral("stereo-link"));
    for (int n = 0; n < links.size(); ++n)
        device.setStereoLink(n, links.at(n)->value().toBool());

    // Children of different tags may alternate in the tree, so each kind of record is numbered by
    // its own counter.
    int inputs = 0;
    int outputs = 0;
    int hardwareOutputs = 0;
    for (const TreeItem *child : d->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == inputTag) {
            writeOrvInput(child, device.input(inputs++), header.inputEqCount());
        } else if (tag == outputTag) {
            // Leaves before the counter moves: of three outputs with a virtual one in the middle,
            // the third goes to record 1. createAddressSchemer() skips the same outputs.
            if (isVirtual(child))
                continue;
            const OutputBlock record = device.output(outputs++);
            const TreeItem *inputType = child->child(QStringLiteral("inputtype"));
            // An output that is off still takes up a record, but its EQs, filters, limiters and
            // taps are not written, nor is their number checked.
            if (inputType->value().toString() == QLatin1String("Off")) {
                // A silent output: only its mute bit and its source.
                record->setStatusBit(tOutput::Mute, true);
                record->setInputType(quint8(fieldValue(inputType, 8)));
            } else {
                writeOrvOutput(child, record, description());
            }
        } else if (tag == hardwareOutputTag) {
            tHardwareOutput *hw = device.hardwareOutput(hardwareOutputs++);
            // A negative index means that no output is assigned. It must be tested before the
            // narrowing to 8 bits; readPresetImage() turns NoOutput back into -1.
            const qint32 map = child->child(QStringLiteral("output-map"))->binaryValue();
            hw->setOutputMap(map < 0 ? tHardwareOutput::NoOutput : quint8(fieldValue(map, 8, child)));
            hw->setPhaseInversion(childFlag(child, QStringLiteral("phase-inversion")));
        }
    }
    header.markComplete();
}

// Must agree with the records that writeOrvOutput() uses up. For example, 5 EQs, a special filter
// with "max-order" 8 and an active user filter of order 3 need 5 + 4 + 2 = 11; an inactive user
// filter would add 0.
int PresetBinaryFileMapper::eqRecordsNeeded(const TreeItem *output)
{
    int records = output->childCount(eqTag);
    for (const TreeItem *filter : output->children(filterTag))
        records += sectionRecords(filter);
    return records;
}

void PresetBinaryFileMapper::writeOrvOutput(const TreeItem *output, const OutputBlock &record,
                                            const PresetDescription &description)
{
    const LayoutCounts counts = LayoutCounts::fromDescription(description);
    // Comes before the first write, so an output that does not fit leaves its record untouched,
    // and the counters below stay within the output's own records.
    checkOutputFits(output, eqRecordsNeeded(output),
                    {{filterTag, counts.filters},
                     {QStringLiteral("band-peaklimiter"), counts.peakLimiters},
                     {QStringLiteral("band-rmslimiter"), counts.rmsLimiters}});

    tOutput *out = record.record();
    int k = 0;
    int j = 0;
    int b = 0;
    int c = 0;
    for (const TreeItem *child : output->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == QLatin1String("delay"))
            out->setDelay(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("post-fir-delay"))
            out->setPostFirDelay(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("gain"))
            out->setGain(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("extgain"))
            out->setExtGain(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("maxv"))
            out->setMaxV(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("impedance"))
            out->setImpedance(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("maxw"))
            out->setMaxW(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("measurement-id"))
            out->setMeasurementId(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("inputtype"))
            out->setInputType(quint8(fieldValue(child, 8)));
        else if (tag == QLatin1String("mute"))
            out->setStatusBit(tOutput::Mute, child->value().toBool());
        else if (tag == QLatin1String("phase-inversion"))
            out->setStatusBit(tOutput::PhaseInversion, child->value().toBool());
        else if (tag == QLatin1String("is-special"))
            out->setStatusBit(tOutput::IsSpecial, child->value().toBool());
        else if (tag == QLatin1String("limiter-configurable"))
            out->setStatusBit(tOutput::LimiterConfigurable, child->value().toBool());
        else if (tag == QLatin1String("ignoredbypowerlimiter"))
            out->setStatusBit(tOutput::IgnoredByPowerLimiter, child->value().toBool());
        else if (tag == QLatin1String("limiter-type"))
            out->setStatus(quint16(out->status() | (fieldValue(child, 4) << tOutput::LimiterTypeShift)));
        else if (tag == eqTag) {
            // User EQs are passed over here and written after the special filters; k then already
            // stands behind the special EQs.
            if (isSpecial(child))
                Shared::writeEQ(child, record.eq(k++));
        } else if (tag == filterTag)
            Shared::writeFilter(child, record.filter(j++));
        else if (tag == QLatin1String("band-peaklimiter"))
            writeBandPeaklimiter(child, record.bandPeaklimiter(b++));
        else if (tag == QLatin1String("band-rmslimiter"))
            writeBandRmslimiter(child, record.bandRmslimiter(c++));
        else if (tag == QLatin1String("fir")) {
            // The words are a separate copy, so scrambling leaves the taps in the tree readable.
            QVector<quint32> words = tapWords(variantToFloatVector(child->value()));
            if (!words.isEmpty()) {
                scrambleTaps(words);
                record.setFirTaps(words);
            }
        } else if (tag == QLatin1String("crossover-fir"))
            writeCrossoverFir(child, record.crossoverFir());
        else if (tag == QLatin1String("active") || tag == QLatin1String("pre-fir-delay")
                 || tag == QLatin1String("virtual")) {
            // Not part of the image: "pre-fir-delay" is delay minus post-FIR delay.
        } else
            qDebug() << "Ignoring item with tag" << tag << "(child of output)";
    }

    // Special EQs, sections of special filters, user EQs, sections of user filters.
    const QList<TreeItem *> filters = output->children(filterTag);
    // k runs on through all four groups. With 2 special EQs, a special filter reserving 4 records,
    // 3 user EQs and an active user filter of order 2, they take records 0-1, 2-5, 6-8 and 9.
    for (const TreeItem *filter : filters) {
        if (isSpecial(filter))
            k += writeFilterAsEqs(filter, record, k, description);
    }
    for (const TreeItem *eq : output->children(eqTag)) {
        if (!isSpecial(eq))
            Shared::writeEQ(eq, record.eq(k++));
    }
    for (const TreeItem *filter : filters) {
        if (!isSpecial(filter))
            k += writeFilterAsEqs(filter, record, k, description);
    }
}

// Claims sectionRecords(filter) records, and fills in frequency, quality and type where the
// realised filter has a section. The caller must have checked that the output has room from
// `first` on.
int PresetBinaryFileMapper::writeFilterAsEqs(const TreeItem *filter, const OutputBlock &record, int first,
                                             const PresetDescription &description)
{
    const bool special = isSpecial(filter);
    const bool active = childFlag(filter, QStringLiteral("active"));
    const int n = sectionRecords(filter);
    if (n == 0)
        return 0;
    std::unique_ptr<ZevAlgo::IirFilter> realisation;
    if (active)
        realisation = iirFilterFromItem(filter);
    const int sections = realisation ? int(realisation->sections().size()) : 0;
    // Sections are converted like the "frequency" and "quality" of an EQ.
    const TreeItemDescription *frequency = description.itemDescription(QStringLiteral("frequency"));
    const TreeItemDescription *quality = description.itemDescription(QStringLiteral("quality"));
    // An inactive filter converts no values, so missing descriptions matter only when the filter
    // is active.
    if (active && (!frequency || !quality))
        throw ChildNotFoundError(description.name(), QStringLiteral("quality"));
    for (int i = 0; i < n; ++i) {
        tBiquad *eq = record.eq(first + i);
        eq->setFlag(tBiquad::InUse, true);
        eq->setFlag(tBiquad::IsSpecial, special);
        // A special filter may reserve more than it uses: with 4 records and 2 realised sections,
        // records 0 and 1 of the group become active, while 2 and 3 are marked as in use but not
        // active.
        const bool realised = active && i < sections;
        eq->setFlag(tBiquad::Active, realised);
        if (!realised)
            continue;
        const ZevAlgo::BiquadFilter &section = *realisation->sections().at(size_t(i));
        eq->setFrequency(quint16(fieldValue(frequency->binaryValueFromVariant(section.frequency()), 16, filter)));
        eq->setQuality(fieldValue(quality->binaryValueFromVariant(section.quality()), 32, filter));
        // The type is ORed into its 4-bit field, which must be zero beforehand; the flags set
        // above are kept.
        eq->setFlags(quint16(eq->flags() | ((quint32(section.type()) & 0xF) << tBiquad::TypeShift)));
    }
    // Returns the reserved number and not the realised one, so that the caller's next group starts
    // behind the idle records too.
    return n;
}

} // namespace OrvBin

namespace OrvBin {

namespace {


} // namespace

// Checks all counts before it changes the preset. Offsets are checked later, as each record is
// looked up, so a failure there can leave the preset partly filled.
void PresetBinaryFileMapper::readPresetImage(DevicePreset &preset, const BinaryFile &file) const
{
    // The views write through their pointers, so they work on a copy of the
    // caller's image.
    QByteArray image = file.image();
    // The views point into `image`, which must therefore live as long as they do.
    const FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    const tDevice *rec = device.record();
    const PresetDescription &desc = description();

    const int inputs = header.inputCount();
    const int outputs = header.outputCount();
    const int hardwareOutputs = header.hardwareOutputCount();
    // Besides being unusable, a count of 0 would make inputs - 1 negative in the stereo link
    // calculation below.
    if (inputs == 0)
        throw TreeImportFailure(QStringLiteral("The image has no inputs"));
    checkCount(inputs, desc.maxChildren(deviceTag, inputTag), QStringLiteral("inputs"));
    checkCount(outputs, desc.maxChildren(deviceTag, outputTag), QStringLiteral("outputs"));
    checkCount(hardwareOutputs, desc.maxChildren(deviceTag, hardwareOutputTag), QStringLiteral("hardware outputs"));
    checkCount(header.inputEqCount(), desc.maxChildren(inputTag, eqTag), QStringLiteral("EQ records per input"));
    // These records also hold filter sections, so the limit is the layout's constant and not the
    // number of "eq" children an output may have.
    checkCount(header.outputEqCount(), AddressSchemer::OutputEqRecords, QStringLiteral("EQ records per output"));

    preset.setPresetTypeId(int(header.presetTypeId()));
    TreeItem *d = preset.deviceItem();
    d->setChildValue(QStringLiteral("name"), device.name());
    readChild(d, QStringLiteral("samplerate"), rec->sampleRate());
    readFlag(d, QStringLiteral("auto-pre-delay"), rec->statusBit(tDevice::AutoPreDelay));
    readFlag(d, QStringLiteral("fallback-to-aes"), rec->statusBit(tDevice::FallbackToAes));
    readFlag(d, QStringLiteral("fallback-to-analog"), rec->statusBit(tDevice::FallbackToAnalog));
    readChild(d, QStringLiteral("gain"), rec->gain());
    readChild(d, QStringLiteral("analog-gain"), rec->analogGain());
    readChild(d, QStringLiteral("aes-gain"), rec->aesGain());
    readChild(d, QStringLiteral("ultimo-gain"), rec->ultimoGain());

    const TreeItemAddress device0 = preset.addressOf(d);
    const QString stereoLinkTag = QStringLiteral("stereo-link");
    if (d->description()->allowsChild(stereoLinkTag)) {
        // One link per pair of neighbouring inputs, as far as the family has them.
        const int links = qMin(inputs - 1, desc.maxChildren(deviceTag, stereoLinkTag));
        // Four inputs have 3 neighbouring pairs, and a single input has none. The loop also stops
        // at the children that really exist.
        preset.setChildCount(device0, stereoLinkTag, links);
        for (int n = 0; n < links && n < d->childCount(stereoLinkTag); ++n)
            preset.setValue(TreeItemAddress{device0, stereoLinkTag, n}, device.stereoLink(n));
    }

    // The image does not carry the crossover type.
    readChild(d, QStringLiteral("xover-type"), 4);

    // The children must exist, and their number be confirmed, before they are fetched by index.
    preset.setChildCount(device0, inputTag, inputs);
    checkChildren(d, inputTag, inputs);
    for (int n = 0; n < inputs; ++n)
        readOrvInput(d->child(inputTag, n), device.input(n), header);

    // Virtual outputs were given no record in writing, so they do not come back from the image.
    preset.setOutputCount(outputs);
    checkChildren(d, outputTag, outputs);
    for (int n = 0; n < outputs; ++n)
        readOrvOutput(preset.output(n), device.output(n), header, desc);

    if (hardwareOutputs != 0) {
        preset.setChildCount(device0, hardwareOutputTag, hardwareOutputs);
        checkChildren(d, hardwareOutputTag, hardwareOutputs);
        for (int n = 0; n < hardwareOutputs; ++n) {
            const tHardwareOutput *hw = device.hardwareOutput(n);
            TreeItem *item = d->child(hardwareOutputTag, n);
            item->setChildValueIndex(QStringLiteral("output-map"),
                                     hw->outputMap() == tHardwareOutput::NoOutput ? -1 : hw->outputMap());
            item->setChildValue(QStringLiteral("phase-inversion"), hw->phaseInversion());
        }
    }
}

} // namespace OrvBin
