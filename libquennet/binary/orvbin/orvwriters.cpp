/*
 * Writes input, crossover-fir and band limiter elements of a preset tree into the records of an
 * ORV image, and checks whether an output's elements fit. The input and crossover writers walk the
 * children and pick the field by tag, so a field without an element keeps its bytes; the limiter
 * writers ask for their children by name. EQs are written through the block views, which resolve
 * offsets held in the records, so those offsets must be set beforehand. Unknown tags are only
 * logged.
 */
#include "orvwriters.h"

#include "bandpeaklimiterblock.h"
#include "bandrmslimiterblock.h"
#include "addressschemer.h"
#include "fieldvalue.h"
#include "inputblock.h"
#include "recordio.h"
#include "treeitem.h"
#include "zevexception.h"

#include <QtDebug>

#include <cmath>

using Shared::childFieldValue;
using Shared::childFlag;
using Shared::fieldValue;

namespace OrvBin {

namespace {

bool isSpecial(const TreeItem *item)
{
    return childFlag(item, QStringLiteral("is-special"));
}

// The target SPL's byte holds whole decibels. Its binary form counts tenths
// of a decibel, which needs 11 bits for the 0 to 200 dB range: stored as such,
// the default 100 dB came back from a device as 23.2 dB.
quint8 targetSplByte(const TreeItem *item)
{
    const double db = item->value().toDouble();
    // NaN and infinity become 0 here, as converting them to an integer would be undefined.
    // Rounding takes 99.5 to 100.
    const double whole = std::isfinite(db) ? std::round(db) : 0.0;
    const double stored = qBound(0.0, whole, 255.0);
    // Only clamping or a non-finite input gives a warning: 300 is stored as 255 and reported,
    // while 99.6 becomes 100 silently. The second test is needed because NaN has already turned
    // into 0 on both sides of the first.
    if (stored != whole || !std::isfinite(db)) {
        qWarning().noquote() << QStringLiteral("The value %1 of \"%2\" does not fit the image's 8-bit field; stored as %3")
                                    .arg(item->value().toString(), item->xmlTag())
                                    .arg(stored);
    }
    return quint8(stored);
}

} // namespace

void writeOrvInput(const TreeItem *input, const InputBlock &record, int inputEqRecords)
{
    const QString eqTag = QStringLiteral("eq");
    const int eqs = input->childCount(eqTag);
    // Checked before the first write, so an input with too many EQs leaves its record untouched
    // and k stays below inputEqRecords.
    if (eqs > inputEqRecords) {
        throw TreeImportFailure(QStringLiteral("Input %1 has %2 EQs, the image holds %3 per input")
                                    .arg(input->siblingIndex() + 1)
                                    .arg(eqs)
                                    .arg(inputEqRecords));
    }
    tInput *in = record.record();
    // Both passes share this counter. With EQs A (user), B (special) and C (user), the first pass
    // puts B in record 0 and the second puts A in 1 and C in 2.
    int k = 0;
    for (const TreeItem *child : input->allChildren()) {
        const QString &tag = child->xmlTag();
        // The second argument of fieldValue() is the width in bits of the target field and has to
        // match the cast around it.
        if (tag == QLatin1String("delay"))
            in->setDelay(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("gain"))
            in->setGain(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("mute"))
            in->setStatusBit(tInput::Mute, child->value().toBool());
        else if (tag == QLatin1String("phase-inversion"))
            in->setStatusBit(tInput::PhaseInversion, child->value().toBool());
        else if (tag == QLatin1String("inputtype"))
            in->setInputType(quint8(fieldValue(child, 8)));
        else if (tag == eqTag) {
            // The test is nested so that a user EQ, left for the second pass, does not end up in
            // the message for ignored tags.
            if (isSpecial(child))
                Shared::writeEQ(child, record.eq(k++));
        } else
            qDebug() << "Ignoring item with tag" << tag << "(child of input)";
    }
    // Special EQs (room EQs) come first, the user's EQs follow.
    for (const TreeItem *eq : input->children(eqTag)) {
        // Records from the final k up to inputEqRecords are not written here and keep what the
        // image already holds.
        if (!isSpecial(eq))
            Shared::writeEQ(eq, record.eq(k++));
    }
}

void writeCrossoverFir(const TreeItem *item, tCrossoverFir *record)
{
    for (const TreeItem *child : item->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == QLatin1String("active"))
            record->setFlag(tCrossoverFir::Active, child->value().toBool());
        else if (tag == QLatin1String("equalize-measurement"))
            record->setFlag(tCrossoverFir::EqualizeMeasurement, child->value().toBool());
        else if (tag == QLatin1String("low-pass-only"))
            record->setFlag(tCrossoverFir::LowPassOnly, child->value().toBool());
        else if (tag == QLatin1String("use-optimizer"))
            record->setFlag(tCrossoverFir::UseOptimizer, child->value().toBool());
        else if (tag == QLatin1String("ir-windowing"))
            record->setFlag(tCrossoverFir::IrWindowing, child->value().toBool());
        else if (tag == QLatin1String("characteristic") || tag == QLatin1String("order")
                 || tag == QLatin1String("frequency")) {
            // Entry 0 is the low cut-off, entry 1 the high one; the record has no
            // room for more.
            const int e = child->siblingIndex();
            // A surplus entry is dropped with a warning and does not throw, so the rest of the
            // element is still written. Letting it through would overwrite neighbouring fields, as
            // frequency entry 2 falls on the characteristics.
            if (e < 0 || e > 1) {
                qWarning() << "Ignoring" << tag << "entry" << e << "of crossover-fir: the image holds two";
            } else if (tag == QLatin1String("characteristic")) {
                record->setCharacteristic(e, quint8(fieldValue(child, 8)));
            } else if (tag == QLatin1String("order")) {
                record->setOrder(e, quint8(fieldValue(child, 8)));
            } else {
                record->setFrequency(e, quint16(fieldValue(child, 16)));
            }
        } else if (tag == QLatin1String("target-delay"))
            record->setTargetDelay(quint16(fieldValue(child, 16)));
        else if (tag == QLatin1String("smoothing-oct-fraction"))
            record->setSmoothingOctFraction(quint8(fieldValue(child, 8)));
        else if (tag == QLatin1String("target-spl"))
            record->setTargetSpl(targetSplByte(child));
        else if (tag == QLatin1String("algorithm-id"))
            record->setAlgorithmId(quint8(fieldValue(child, 8)));
        else if (tag == QLatin1String("taps")) {
            // The length of the output's "fir" vector carries the tap count.
        } else
            qDebug() << "Ignoring unexpected item with tag" << tag << "on crossover-fir";
    }
}

void writeBandPeaklimiter(const TreeItem *item, const BandPeaklimiterBlock &record)
{
    // biquad() follows the offset in the limiter record, so setBiquadOffset() has to come first on
    // a new image.
    Shared::writeEQ(item->child(QStringLiteral("eq")), record.biquad());
    tBandPeaklimiter *limiter = record.record();
    // Rates and threshold are stored in the binary form that readOrvOutput() later hands to
    // setChildValueIndex().
    limiter->setAttackRate(quint16(childFieldValue(item, QStringLiteral("attack-rate"), 16)));
    limiter->setReleaseRate(quint16(childFieldValue(item, QStringLiteral("release-rate"), 16)));
    limiter->setPowerThreshold(quint16(childFieldValue(item, QStringLiteral("powerthreshold"), 16)));
    limiter->setFlag(tBandPeaklimiter::Active, childFlag(item, QStringLiteral("active")));
    limiter->setFlag(tBandPeaklimiter::Lookahead, childFlag(item, QStringLiteral("lookahead")));
}

void writeBandRmslimiter(const TreeItem *item, const BandRmslimiterBlock &record)
{
    // As with the peak limiter, the EQ offset must be in place already.
    Shared::writeEQ(item->child(QStringLiteral("eq")), record.biquad());
    tBandRmslimiter *limiter = record.record();
    limiter->setTimeConstant(quint16(childFieldValue(item, QStringLiteral("timeconstant"), 16)));
    limiter->setReleaseRate(quint16(childFieldValue(item, QStringLiteral("release-rate"), 16)));
    limiter->setPowerThreshold(quint16(childFieldValue(item, QStringLiteral("powerthreshold"), 16)));
    limiter->setFlag(tBandRmslimiter::Active, childFlag(item, QStringLiteral("active")));
}

QString outputName(const TreeItem *output)
{
    // Sibling indexes start at 0, outputs in messages at 1.
    return QStringLiteral("Output %1").arg(output->siblingIndex() + 1);
}

// Only counts are checked and nothing is written, so calling it before the output's records are
// filled avoids a half-written output.
void checkOutputFits(const TreeItem *output, int eqRecordsNeeded, const QVector<QPair<QString, int>> &limits)
{
    // EQs and crossover filters draw on the same records, so the count of one tag does not give
    // the need; the caller works out the sum and passes it in. A need equal to the limit passes.
    if (eqRecordsNeeded > AddressSchemer::OutputEqRecords) {
        throw TreeImportFailure(QStringLiteral("%1 needs %2 EQ records for its EQs and crossover filters, "
                                               "the image holds %3 per output")
                                    .arg(outputName(output))
                                    .arg(eqRecordsNeeded)
                                    .arg(AddressSchemer::OutputEqRecords));
    }
    // A pair names a tag and its largest permitted number. The first one exceeded throws: with a
    // limit of 2 for "filter", three filters do and two do not.
    for (const auto &limit : limits) {
        const int have = output->childCount(limit.first);
        if (have > limit.second) {
            throw TreeImportFailure(QStringLiteral("%1 has %2 elements \"%3\", the image holds %4 per output")
                                        .arg(outputName(output))
                                        .arg(have)
                                        .arg(limit.first)
                                        .arg(limit.second));
        }
    }
}

} // namespace OrvBin
