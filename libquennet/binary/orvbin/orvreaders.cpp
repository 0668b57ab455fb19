/*
 * Copies the records of an ORV image into the elements of a preset tree. readOrvInput() and
 * readOrvOutput() take the plain fields one by one and then walk the EQ, filter and limiter
 * records that belong to the same input or output. EQs and filters are rebuilt from the records in
 * use, while band limiters and the crossover-fir element are updated in place. checkCount() and
 * checkChildren() compare element counts and leave the tree as it is.
 */
#include "orvreaders.h"

#include "fileblock.h"
#include "floatvector.h"
#include "orvrecords.h"
#include "outputblock.h"
#include "inputblock.h"
#include "presetdescription.h"
#include "recordio.h"
#include "tapscrambler.h"
#include "treeitem.h"
#include "zevexception.h"
#include "treeitemdescription.h"

#include <cstring>
#include <functional>

namespace OrvBin {

void readChild(TreeItem *item, const QString &tag, qint32 binary)
{
    // setChildValueIndex() takes the binary form as stored in the record, whereas setChildValue()
    // in readFlag() takes the value itself.
    if (item->description()->allowsChild(tag))
        item->setChildValueIndex(tag, binary);
}

void readFlag(TreeItem *item, const QString &tag, bool on)
{
    if (item->description()->allowsChild(tag))
        item->setChildValue(tag, on);
}


namespace {

const QString eqTag = QStringLiteral("eq");


// Takes the words by value, so scrambling works on a copy and leaves the caller's vector as it
// was.
FloatVector tapValues(QVector<quint32> words)
{
    scrambleTaps(words);
    FloatVector taps(words.size());
    // The 32-bit patterns are copied as they are, not converted as numbers: a word that is
    // 0x3F800000 after scrambling becomes 1.0. An empty vector has nothing to copy.
    if (!words.isEmpty())
        std::memcpy(taps.data(), words.constData(), size_t(words.size()) * sizeof(float));
    return taps;
}

// Replaces the item's EQs by one per record that holds an "eq" element.
void readEqRecords(TreeItem *item, int records, const std::function<const tBiquad *(int)> &record)
{
    // Without the removal, reading into a filled item would append the image's EQs to the old
    // ones.
    item->removeChildren(eqTag);
    for (int k = 0; k < records; ++k) {
        const tBiquad *eq = record(k);
        // Records without an EQ item are skipped, so a child's index can be lower than that of its
        // record: with records 0 and 2 in use, record 2 becomes the second child.
        if (eq->holdsEqItem())
            Shared::readEQ(item->createChildWithTag(eqTag), eq);
    }
}

} // namespace

void readOrvInput(TreeItem *input, const InputBlock &record, const FileBlock &header)
{
    const tInput *in = record.record();
    readChild(input, QStringLiteral("delay"), in->delay());
    readChild(input, QStringLiteral("gain"), in->gain());
    readFlag(input, QStringLiteral("mute"), in->statusBit(tInput::Mute));
    readFlag(input, QStringLiteral("phase-inversion"), in->statusBit(tInput::PhaseInversion));
    readChild(input, QStringLiteral("inputtype"), in->inputType());
    // The header states how many EQ records an input has, so the loop follows the image and not a
    // constant.
    readEqRecords(input, header.inputEqCount(), [&record](int k) { return record.eq(k); });
}

void readOrvOutput(TreeItem *output, const OutputBlock &record, const FileBlock &header,
                   const PresetDescription &description)
{
    const tOutput *out = record.record();
    // Decoded once here, since both the fir element and the crossover's tap count below need the
    // taps.
    const FloatVector taps = tapValues(record.firTaps());
    readChild(output, QStringLiteral("delay"), out->delay());
    readChild(output, QStringLiteral("post-fir-delay"), out->postFirDelay());
    // The record stores the total and the part after the FIR; the part before is their difference,
    // so 100 and 30 give 70. Signed arithmetic yields a negative number, not a wrapped one, if the
    // second is larger.
    readChild(output, QStringLiteral("pre-fir-delay"), qint32(out->delay()) - qint32(out->postFirDelay()));
    readChild(output, QStringLiteral("gain"), out->gain());
    readFlag(output, QStringLiteral("mute"), out->statusBit(tOutput::Mute));
    readFlag(output, QStringLiteral("phase-inversion"), out->statusBit(tOutput::PhaseInversion));
    readFlag(output, QStringLiteral("is-special"), out->statusBit(tOutput::IsSpecial));
    readFlag(output, QStringLiteral("limiter-configurable"), out->statusBit(tOutput::LimiterConfigurable));
    readChild(output, QStringLiteral("extgain"), out->extGain());
    readChild(output, QStringLiteral("maxv"), out->maxV());
    readChild(output, QStringLiteral("maxw"), out->maxW());
    readChild(output, QStringLiteral("impedance"), out->impedance());
    readFlag(output, QStringLiteral("ignoredbypowerlimiter"), out->statusBit(tOutput::IgnoredByPowerLimiter));
    readChild(output, QStringLiteral("measurement-id"), out->measurementId());
    // The taps go in as one vector value, which readChild() with its single integer cannot carry;
    // an empty vector is stored too.
    if (output->description()->allowsChild(QStringLiteral("fir")))
        output->setChildValue(QStringLiteral("fir"), floatVectorToVariant(taps));
    // The type sits in bits 4 to 7: a status of 0x0130 masks to 0x0030 and shifts down to 3.
    readChild(output, QStringLiteral("limiter-type"), (out->status() & tOutput::LimiterTypeMask) >> tOutput::LimiterTypeShift);
    readChild(output, QStringLiteral("inputtype"), out->inputType());

    // Filter sections (bit 15 alone) are derived from the filters, not read back.
    readEqRecords(output, header.outputEqCount(), [&record](int k) { return record.eq(k); });

    const QString outputTag = QStringLiteral("output");
    const QString filterTag = QStringLiteral("filter");
    output->removeChildren(filterTag);
    // The description, not the image header, sets how many filter records are visited, so the
    // image has to hold at least that many per output.
    const int filters = description.maxChildren(outputTag, filterTag);
    for (int j = 0; j < filters; ++j) {
        const tFilter *filter = record.filter(j);
        // Slots not in use create no element, so the filters close up in the tree.
        if (filter->flags() & tFilter::InUse)
            Shared::readFilter(output->createChildWithTag(filterTag), filter);
    }

    const QString peakTag = QStringLiteral("band-peaklimiter");
    const int peaks = description.maxChildren(outputTag, peakTag);
    for (int b = 0; b < peaks; ++b) {
        const BandPeaklimiterBlock limiter = record.bandPeaklimiter(b);
        // Limiters have a fixed place: record b belongs to element b, and one that is switched off
        // still has its settings read, with active set to false.
        TreeItem *item = output->child(peakTag, b);
        Shared::readEQ(item->child(eqTag), limiter.biquad());
        item->setChildValueIndex(QStringLiteral("attack-rate"), limiter->attackRate());
        item->setChildValueIndex(QStringLiteral("release-rate"), limiter->releaseRate());
        item->setChildValueIndex(QStringLiteral("powerthreshold"), limiter->powerThreshold());
        item->setChildValue(QStringLiteral("active"), limiter->flag(tBandPeaklimiter::Active));
        item->setChildValue(QStringLiteral("lookahead"), limiter->flag(tBandPeaklimiter::Lookahead));
    }

    const QString rmsTag = QStringLiteral("band-rmslimiter");
    const int rmss = description.maxChildren(outputTag, rmsTag);
    for (int c = 0; c < rmss; ++c) {
        // Same scheme as for the peak limiters, with a time constant in place of the attack rate
        // and no lookahead flag.
        const BandRmslimiterBlock limiter = record.bandRmslimiter(c);
        TreeItem *item = output->child(rmsTag, c);
        Shared::readEQ(item->child(eqTag), limiter.biquad());
        item->setChildValueIndex(QStringLiteral("timeconstant"), limiter->timeConstant());
        item->setChildValueIndex(QStringLiteral("release-rate"), limiter->releaseRate());
        item->setChildValueIndex(QStringLiteral("powerthreshold"), limiter->powerThreshold());
        item->setChildValue(QStringLiteral("active"), limiter->flag(tBandRmslimiter::Active));
    }

    const QString crossoverTag = QStringLiteral("crossover-fir");
    if (output->hasChild(crossoverTag)) {
        TreeItem *crossover = output->child(crossoverTag);
        // An output without taps leaves the element's present tap number alone instead of setting
        // it to 0.
        if (!taps.isEmpty())
            crossover->setChildValueIndex(QStringLiteral("taps"), taps.size());
        readCrossoverFir(crossover, record.crossoverFir());
    }
}

void readCrossoverFir(TreeItem *item, const tCrossoverFir *record)
{
    // These flags are set without asking the description, so the item must be a crossover-fir
    // element that has them.
    item->setChildValue(QStringLiteral("active"), record->flag(tCrossoverFir::Active));
    item->setChildValue(QStringLiteral("equalize-measurement"), record->flag(tCrossoverFir::EqualizeMeasurement));
    item->setChildValue(QStringLiteral("use-optimizer"), record->flag(tCrossoverFir::UseOptimizer));
    item->setChildValue(QStringLiteral("low-pass-only"), record->flag(tCrossoverFir::LowPassOnly));
    item->setChildValue(QStringLiteral("ir-windowing"), record->flag(tCrossoverFir::IrWindowing));
    // The record holds two entries: the low and the high cut-off.
    const int entries = qMin(2, item->childCount(QStringLiteral("characteristic")));
    // The number of characteristic elements also governs order and frequency, so the three must
    // occur equally often. With one of each, only the low cut-off is read.
    for (int e = 0; e < entries; ++e) {
        item->child(QStringLiteral("characteristic"), e)->setValueIndex(record->characteristic(e));
        item->child(QStringLiteral("order"), e)->setValueIndex(record->order(e));
        item->child(QStringLiteral("frequency"), e)->setValueIndex(record->frequency(e));
    }
    item->setChildValueIndex(QStringLiteral("target-delay"), record->targetDelay());
    item->setChildValueIndex(QStringLiteral("smoothing-oct-fraction"), record->smoothingOctFraction());
    item->setChildValueIndex(QStringLiteral("algorithm-id"), record->algorithmId());
    // Whole decibels, not the element's binary form (see the writer).
    item->setChildValue(QStringLiteral("target-spl"), double(record->targetSpl()));
}

void checkCount(int count, int maximum, const QString &what)
{
    // A count equal to the maximum passes; 9 against a maximum of 8 throws.
    if (count > maximum) {
        throw TreeImportFailure(QStringLiteral("The image has %1 %2, the preset description allows at most %3")
                                    .arg(count)
                                    .arg(what)
                                    .arg(maximum));
    }
}

void checkChildren(const TreeItem *device, const QString &tag, int expected)
{
    const int have = device->childCount(tag);
    // Both a shortfall and a surplus throw, so after a normal return the tree and the image agree
    // on the number.
    if (have != expected) {
        throw TreeImportFailure(QStringLiteral("The preset keeps %1 elements \"%2\" where the image has %3")
                                    .arg(have)
                                    .arg(tag)
                                    .arg(expected));
    }
}

} // namespace OrvBin
