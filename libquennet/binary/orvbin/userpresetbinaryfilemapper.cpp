/*
 * Converts user presets, which refer to a base preset, between their item tree and a binary image
 * without FIR taps. In writing, an output's own EQs fill its first EQ records, and the filters
 * that match the special filters of the base preset follow as sections. The base filter decides
 * how many records such a group takes, the user's filter what goes into them; baseSpecialFilters()
 * pairs the two by position. Reading checks the image's counts before it touches the preset, then
 * rebuilds EQs, filters and limiters from the records, leaving those sections out.
 */
#include "userpresetbinaryfilemapper.h"

#include "fieldvalue.h"
#include "filterfromitem.h"
#include "iirfilter.h"
#include "orvreaders.h"
#include "orvwriters.h"
#include "presetdescription.h"
#include "recordio.h"
#include "treeitem.h"
#include "treeitemaddress.h"
#include "treeitemdescription.h"

#include <QtDebug>

using Shared::childFieldValue;
using Shared::childFlag;
using Shared::fieldValue;

namespace OrvBin {

namespace {

const QString deviceTag = QStringLiteral("device");
const QString inputTag = QStringLiteral("input");
const QString outputTag = QStringLiteral("output");
const QString eqTag = QStringLiteral("eq");
const QString filterTag = QStringLiteral("filter");
const QString peakLimiterTag = QStringLiteral("peaklimiter");
const QString rmsLimiterTag = QStringLiteral("rmslimiter");
const QString stereoLinkTag = QStringLiteral("stereo-link");

// Limiter records per output in a user-preset image: none, or one peak and
// one RMS limiter.
constexpr int NoLimiters = 0;
constexpr int PeakAndRmsLimiter = 2;

// Null when the context value holds no preset pointer, so callers must test it. The base preset is
// not owned here.
const DevicePreset *basePresetOf(const DevicePreset &preset)
{
    return preset.value(TreeItemAddress{QStringLiteral("context"), QStringLiteral("base-preset")})
        .value<DevicePreset *>();
}

// EQ records that a special filter of the base preset reserves.
int reservedRecords(const TreeItem *baseFilter)
{
    // Depends on the highest order and not on the one in use: "max-order" 8 gives 9 / 2 = 4
    // records and 5 gives 6 / 2 = 3. A value that is no number counts as 0 and reserves none.
    return qMax(0, (baseFilter->childValue(QStringLiteral("max-order")).toInt() + 1) / 2);
}

// The output's only child with the tag, created when it has none yet.
TreeItem *singleChild(TreeItem *output, const QString &tag)
{
    // Reading into an output that already has the child reuses it instead of adding a second one.
    return output->hasChild(tag) ? output->child(tag) : output->createChildWithTag(tag);
}

// Replaces the item's EQs by one per record that holds an "eq" element.
template <typename Block>
void readEqRecords(TreeItem *item, const Block &record, int records)
{
    // The old EQs go first, so reading into a filled item does not add to them.
    item->removeChildren(eqTag);
    for (int k = 0; k < records; ++k) {
        const tBiquad *eq = record.eq(k);
        // Records without an EQ element leave no gap in the tree: if just records 0 and 3 hold
        // one, they become EQs 0 and 1.
        if (eq->holdsEqItem())
            Shared::readEQ(item->createChildWithTag(eqTag), eq);
    }
}

} // namespace

UserPresetBinaryFileMapper::UserPresetBinaryFileMapper(const PresetDescription &description)
    : AbstractPresetBinaryFileMapper<BinaryFile>(description)
{
}

std::unique_ptr<DevicePreset> UserPresetBinaryFileMapper::createEmptyPreset() const
{
    return std::make_unique<DevicePreset>(&description(), nullptr);
}

AddressSchemer UserPresetBinaryFileMapper::createAddressSchemer(const DevicePreset &preset) const
{
    const TreeItem *device = preset.deviceItem();
    // Counts each output child, just as writePresetImage() gives each one a record; virtual
    // outputs are not singled out here.
    const int outputs = device->childCount(outputTag);
    // User presets carry no FIR taps.
    return AddressSchemer(description(), quint8(device->childCount(inputTag)), quint8(outputs),
                          quint8(device->childCount(QStringLiteral("hardwareoutput"))),
                          QVector<quint16>(outputs, 0));
}

// Needs an image already laid out for this preset, because the records are reached through stored
// offsets. Unlike a device preset, it stores no sample rate or device gains, but the index of the
// base preset.
void UserPresetBinaryFileMapper::writePresetImage(const DevicePreset &preset, BinaryFile &file) const
{
    FileBlock header(file.image());
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    const TreeItem *d = preset.deviceItem();

    device.setName(preset.name());
    header.setPresetTypeId(quint32(preset.presetTypeId()));
    // An image of a device preset carries format code 3 instead.
    header.setFormatCode(0);
    header.setBasePresetIndex(
        quint8(childFieldValue(d->child(QStringLiteral("base")), QStringLiteral("preset-idx"), 8)));

    const QList<TreeItem *> links = d->children(stereoLinkTag);
    for (int n = 0; n < links.size(); ++n)
        device.setStereoLink(n, links.at(n)->value().toBool());

    // Inputs and outputs are numbered separately, as their children may alternate in the tree.
    int inputs = 0;
    int outputs = 0;
    for (const TreeItem *child : d->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == inputTag)
            writeOrvInput(child, device.input(inputs++), header.inputEqCount());
        else if (tag == outputTag)
            writeOrvOutput(preset, preset.addressOf(child), device.output(outputs++), description());
        // Name, stereo links and the base reference are written above.
    }
    header.markComplete();
}

// Takes the output's address and not just its item, because the same address is used to find the
// matching output in the base preset.
void UserPresetBinaryFileMapper::writeOrvOutput(const DevicePreset &preset, const TreeItemAddress &address,
                                                const OutputBlock &record, const PresetDescription &description)
{
    const TreeItem *output = preset.item(address);

    // Records beyond an output's own would overwrite the next output's.
    int needed = output->childCount(eqTag);
    for (const auto &pair : baseSpecialFilters(preset, address))
        needed += reservedRecords(pair.second);
    const LayoutCounts counts = LayoutCounts::fromDescription(description);
    checkOutputFits(output, needed,
                    {{filterTag, counts.filters}, {peakLimiterTag, counts.peakLimiters}, {rmsLimiterTag, counts.rmsLimiters}});

    tOutput *out = record.record();
    // k must survive the loop: it ends at the first record behind the user's EQs, which is where
    // the filter sections begin.
    int k = 0;
    int j = 0;
    for (const TreeItem *child : output->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == QLatin1String("post-fir-delay"))
            out->setPostFirDelay(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("gain"))
            out->setGain(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("extgain"))
            out->setExtGain(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("impedance"))
            out->setImpedance(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("maxw"))
            out->setMaxW(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("mute"))
            out->setStatusBit(tOutput::Mute, child->value().toBool());
        else if (tag == QLatin1String("phase-inversion"))
            out->setStatusBit(tOutput::PhaseInversion, child->value().toBool());
        else if (tag == eqTag)
            Shared::writeEQ(child, record.eq(k++));
        else if (tag == filterTag)
            Shared::writeFilter(child, record.filter(j++));
        else if (tag == peakLimiterTag) {
            // A user preset's image has at most one limiter of each kind per output, so the index
            // is fixed at 0. checkOutputFits() has already refused this child if the layout has no
            // such limiter.
            tBandPeaklimiter *limiter = record.bandPeaklimiter(0).record();
            limiter->setPowerThreshold(quint16(childFieldValue(child, QStringLiteral("powerthreshold"), 16)));
            limiter->setFlag(tBandPeaklimiter::Active, childFlag(child, QStringLiteral("active")));
        } else if (tag == rmsLimiterTag) {
            tBandRmslimiter *limiter = record.bandRmslimiter(0).record();
            limiter->setTimeConstant(quint16(childFieldValue(child, QStringLiteral("timeconstant"), 16)));
            limiter->setReleaseRate(quint16(childFieldValue(child, QStringLiteral("release-rate"), 16)));
            limiter->setPowerThreshold(quint16(childFieldValue(child, QStringLiteral("powerthreshold"), 16)));
            limiter->setFlag(tBandRmslimiter::Active, childFlag(child, QStringLiteral("active")));
        } else if (tag == QLatin1String("active")) {
            // Whether the user may control the output: no part of the image.
        } else
            qDebug() << "Ignoring item with tag" << tag << "(child of output)";
    }

    // The user's EQs first, then the groups of the base preset's special filters.
    writeBaseSpecialFilters(preset, address, record, k, description);
}

// Pairs the user's filters with the special filters of the base preset's output at the same
// address, user filter first. The list holds plain pointers into both presets and is valid only
// while their items exist.
QList<QPair<const TreeItem *, const TreeItem *>> baseSpecialFilters(const DevicePreset &preset,
                                                                     const TreeItemAddress &outputAddress)
{
    QList<QPair<const TreeItem *, const TreeItem *>> pairs;
    const DevicePreset *base = basePresetOf(preset);
    // Without a base preset there are no pairs, so no section records are counted or written.
    if (!base)
        return pairs;
    const TreeItem *output = preset.item(outputAddress);
    const QList<TreeItem *> userFilters = output->children(filterTag);
    int m = 0;
    for (const TreeItem *baseFilter : base->findItems({outputAddress + TreeItemAddress{filterTag, -1}})) {
        if (!childFlag(baseFilter, QStringLiteral("is-special")))
            continue;
        // A user preset shaped after its base preset has a filter for each
        // special one; a missing one has nothing to realise.
        if (m < userFilters.size())
            pairs.append(qMakePair<const TreeItem *, const TreeItem *>(userFilters.at(m), baseFilter));
        // m counts special base filters only. If the base has a special, a user and another
        // special filter, the user preset's filters 0 and 1 are paired with base filters 0 and 2.
        ++m;
    }
    return pairs;
}

// Places the groups one behind the other and returns the index after the last. Starting at 6 with
// two groups of 4, they take records 6-9 and 10-13, and the result is 14. The caller must have
// checked the room, as writeOrvOutput() does.
int writeBaseSpecialFilters(const DevicePreset &preset, const TreeItemAddress &outputAddress,
                            const OutputBlock &record, int first, const PresetDescription &description)
{
    int k = first;
    for (const auto &pair : baseSpecialFilters(preset, outputAddress))
        k += UserPresetBinaryFileMapper::writeUserFilterAsEqs(pair.first, pair.second, record, k, description);
    return k;
}

// Writes one group of records, sized by the base filter and filled from the user's filter. The
// device preset's mapper also gives a special filter the records of its highest order, so the
// sizes agree where "max-order" is present.
int UserPresetBinaryFileMapper::writeUserFilterAsEqs(const TreeItem *userFilter, const TreeItem *baseFilter,
                                                     const OutputBlock &record, int first,
                                                     const PresetDescription &description)
{
    const bool active = childFlag(userFilter, QStringLiteral("active"));
    const int n = reservedRecords(baseFilter);
    std::unique_ptr<ZevAlgo::IirFilter> realisation;
    // The filter is realised only when it is active and there is a record to take it; otherwise
    // sections is 0 and the group is merely reserved.
    if (active && n > 0)
        realisation = iirFilterFromItem(userFilter);
    const int sections = realisation ? int(realisation->sections().size()) : 0;
    const TreeItemDescription *frequency = description.itemDescription(QStringLiteral("frequency"));
    const TreeItemDescription *quality = description.itemDescription(QStringLiteral("quality"));
    // The descriptions are used for realised sections alone, so their absence does not matter to
    // an inactive filter.
    if (sections > 0 && (!frequency || !quality))
        throw ChildNotFoundError(description.name(), QStringLiteral("quality"));
    for (int i = 0; i < n; ++i) {
        tBiquad *eq = record.eq(first + i);
        // With 4 reserved records and 2 realised sections, records 0 and 1 get values while 2 and
        // 3 take this branch. The mask 0x6FFF clears bits 15 and 12 and keeps the rest; InUse is
        // then set again.
        if (!(active && i < sections)) {
            // Reserved and inactive: the device keeps the slot of the base filter.
            eq->setFlags(quint16((eq->flags() & 0x6FFF) | tBiquad::InUse));
            continue;
        }
        const ZevAlgo::BiquadFilter &section = *realisation->sections().at(size_t(i));
        // ORing adds the flags and the 4-bit type in one step but clears nothing, so the type
        // field must be zero beforehand.
        eq->setFlags(quint16(eq->flags() | tBiquad::InUse | tBiquad::Active
                             | ((quint32(section.type()) & 0xF) << tBiquad::TypeShift)));
        eq->setFrequency(quint16(fieldValue(frequency->binaryValueFromVariant(section.frequency()), 16, userFilter)));
        eq->setQuality(fieldValue(quality->binaryValueFromVariant(section.quality()), 32, userFilter));
    }
    // Returns the whole reservation, so the next filter's group starts at the same record whether
    // this filter is active or not.
    return n;
}

// Goes from checks to shape to values. Record offsets are checked only when a record is looked up,
// so a failure there can leave the preset partly filled.
void UserPresetBinaryFileMapper::readPresetImage(DevicePreset &preset, const BinaryFile &file) const
{
    // The views write through their pointers, so they work on a copy.
    QByteArray image = file.image();
    // The views point into `image`, so it must outlive them.
    const FileBlock header(image);
    const DeviceBlock device = header.deviceBlock<DeviceBlock>();
    const PresetDescription &desc = description();

    const int inputs = header.inputCount();
    const int outputs = header.outputCount();
    // Also keeps inputs - 1 in the stereo link calculation from becoming negative.
    if (inputs == 0)
        throw TreeImportFailure(QStringLiteral("The image has no inputs"));
    checkCount(inputs, desc.maxChildren(deviceTag, inputTag), QStringLiteral("inputs"));
    checkCount(outputs, desc.maxChildren(deviceTag, outputTag), QStringLiteral("outputs"));
    checkCount(header.inputEqCount(), desc.maxChildren(inputTag, eqTag), QStringLiteral("EQ records per input"));
    checkCount(header.outputEqCount(), AddressSchemer::OutputEqRecords, QStringLiteral("EQ records per output"));
    // A device preset's image carries two limiters of each kind per output.
    if (header.limiterCount() != NoLimiters && header.limiterCount() != PeakAndRmsLimiter) {
        // A count such as 1 or 4 ends the import here, while the preset is still unchanged.
        throw TreeImportFailure(
            QStringLiteral("Unsupported number of limiters in User Preset: %1").arg(header.limiterCount()));
    }

    preset.setPresetTypeId(int(header.presetTypeId()));
    TreeItem *d = preset.deviceItem();
    d->setChildValue(QStringLiteral("name"), device.name());
    d->child(QStringLiteral("base"))->setChildValueIndex(QStringLiteral("preset-idx"), header.basePresetIndex());

    const TreeItemAddress device0 = preset.addressOf(d);
    // A link joins two neighbouring inputs, so 2 inputs have 1 link and a single input has none.
    const int links = qMin(inputs - 1, desc.maxChildren(deviceTag, stereoLinkTag));
    preset.setChildCount(device0, stereoLinkTag, links);
    for (int n = 0; n < links && n < d->childCount(stereoLinkTag); ++n)
        preset.setValue(TreeItemAddress{device0, stereoLinkTag, n}, device.stereoLink(n));

    // The children are created and counted before they are fetched by index; the outputs below
    // follow the same order.
    preset.setChildCount(device0, inputTag, inputs);
    checkChildren(d, inputTag, inputs);
    for (int n = 0; n < inputs; ++n)
        readUserInput(d->child(inputTag, n), device.input(n), header);

    preset.setOutputCount(outputs);
    checkChildren(d, outputTag, outputs);
    for (int n = 0; n < outputs; ++n)
        readUserOutput(preset.output(n), device.output(n), header, desc);
}

// Takes the header as well, because the number of EQ records per input is stored there and not in
// the input's record.
void readUserInput(TreeItem *input, const InputBlock &record, const FileBlock &header)
{
    const tInput *in = record.record();
    input->setChildValueIndex(QStringLiteral("delay"), in->delay());
    input->setChildValueIndex(QStringLiteral("gain"), in->gain());
    input->setChildValue(QStringLiteral("mute"), in->statusBit(tInput::Mute));
    readEqRecords(input, record, header.inputEqCount());
}

void readUserOutput(TreeItem *output, const OutputBlock &record, const FileBlock &header,
                    const PresetDescription &description)
{
    const tOutput *out = record.record();
    output->setChildValueIndex(QStringLiteral("post-fir-delay"), out->postFirDelay());
    output->setChildValueIndex(QStringLiteral("gain"), out->gain());
    output->setChildValue(QStringLiteral("mute"), out->statusBit(tOutput::Mute));
    output->setChildValue(QStringLiteral("phase-inversion"), out->statusBit(tOutput::PhaseInversion));

    // The sections of the base preset's filters (bit 15 alone) are not read back.
    readEqRecords(output, record, header.outputEqCount());

    // Rebuilds the filters from scratch. The number of records to look at comes from the
    // description, and those not in use are skipped, so the remaining filters close up in the
    // tree.
    output->removeChildren(filterTag);
    const int filters = description.maxChildren(outputTag, filterTag);
    for (int j = 0; j < filters; ++j) {
        const tFilter *filter = record.filter(j);
        if (filter->flags() & tFilter::InUse)
            Shared::readFilter(output->createChildWithTag(filterTag), filter);
    }

    // The image does not tell which outputs have amplifier values and
    // limiters: every output gets them.
    singleChild(output, QStringLiteral("extgain"))->setValueIndex(out->extGain());
    singleChild(output, QStringLiteral("maxw"))->setValueIndex(out->maxW());
    singleChild(output, QStringLiteral("impedance"))->setValueIndex(out->impedance());

    // The count of 2 covers both kinds, hence record 0 of each. When the image has no limiters,
    // limiter children that the output already has stay as they are.
    if (header.limiterCount() == PeakAndRmsLimiter) {
        const tBandPeaklimiter *peak = record.bandPeaklimiter(0).record();
        TreeItem *peakItem = singleChild(output, peakLimiterTag);
        peakItem->setChildValueIndex(QStringLiteral("powerthreshold"), peak->powerThreshold());
        peakItem->setChildValue(QStringLiteral("active"), peak->flag(tBandPeaklimiter::Active));

        const tBandRmslimiter *rms = record.bandRmslimiter(0).record();
        TreeItem *rmsItem = singleChild(output, rmsLimiterTag);
        rmsItem->setChildValueIndex(QStringLiteral("timeconstant"), rms->timeConstant());
        rmsItem->setChildValueIndex(QStringLiteral("release-rate"), rms->releaseRate());
        rmsItem->setChildValueIndex(QStringLiteral("powerthreshold"), rms->powerThreshold());
        rmsItem->setChildValue(QStringLiteral("active"), rms->flag(tBandRmslimiter::Active));
    } else if (header.limiterCount() != NoLimiters) {
        // readPresetImage() has refused such counts before; the test here covers direct calls of
        // this function.
        throw TreeImportFailure(
            QStringLiteral("Unsupported number of limiters in User Preset: %1").arg(header.limiterCount()));
    }
}

} // namespace OrvBin
