/*
 * Moves values between preset tree items and the packed EQ and crossover filter records. The write
 * functions walk an item's children and choose the record field by XML tag, so the order of the
 * children does not matter. The read functions go the other way and set a fixed list of children,
 * numeric fields as value indexes and flag bits as booleans. The caller supplies both the item and
 * the record.
 */
#include "recordio.h"

#include "fieldvalue.h"
#include "tbiquad.h"
#include "tfilter.h"
#include "treeitem.h"
#include "treeitemdescription.h"

#include <QtDebug>

namespace Shared {

namespace {

// Writers and readers share these constants, so a value is looked up under the tag it was written
// from.
const QString activeTag = QStringLiteral("active");
const QString isSpecialTag = QStringLiteral("is-special");
const QString eqTypeTag = QStringLiteral("eqtype");
const QString gainTag = QStringLiteral("gain");
const QString frequencyTag = QStringLiteral("frequency");
const QString qualityTag = QStringLiteral("quality");
const QString filterTypeTag = QStringLiteral("filtertype");
const QString characteristicTag = QStringLiteral("characteristic");
const QString orderTag = QStringLiteral("order");
const QString maxOrderTag = QStringLiteral("max-order");

} // namespace

// Expects a zeroed record: the type is ORed into bits 8 to 11 without clearing them, and a field
// whose child is absent keeps its old content. An active EQ of type 3 collects 0x0300 and 0x1000,
// and the last statement adds 0xC000, giving 0xD300.
void writeEQ(const TreeItem *eq, tBiquad *record)
{
    for (const TreeItem *child : eq->allChildren()) {
        const QString &tag = child->xmlTag();
        // The number passed with each child is the width in bits of its destination, here the four
        // bits of TypeMask.
        if (tag == eqTypeTag)
            record->setFlags(quint16(record->flags() | (fieldValue(child, 4) << tBiquad::TypeShift)));
        else if (tag == gainTag)
            record->setGain(quint16(fieldValue(child, 16)));
        else if (tag == frequencyTag)
            record->setFrequency(quint16(fieldValue(child, 16)));
        else if (tag == qualityTag)
            record->setQuality(fieldValue(child, 32));
        else if (tag == activeTag)
            record->setFlag(tBiquad::Active, child->value().toBool());
        else if (tag == isSpecialTag)
            record->setFlag(tBiquad::IsSpecial, child->value().toBool());
        else
            qWarning() << "Ignoring item of tag" << tag << "in EQ.";
    }
    // tBiquad::holdsEqItem() needs both bits, so they are set even for an item without children.
    record->setFlags(quint16(record->flags() | tBiquad::FromEqItem | tBiquad::InUse));
}

// A field whose child is absent is left untouched, so leftovers in a reused record would survive.
void writeFilter(const TreeItem *filter, tFilter *record)
{
    for (const TreeItem *child : filter->allChildren()) {
        const QString &tag = child->xmlTag();
        if (tag == filterTypeTag)
            record->setFilterType(quint8(fieldValue(child, 8)));
        else if (tag == characteristicTag)
            record->setCharacteristic(quint8(fieldValue(child, 8)));
        else if (tag == orderTag)
            record->setOrder(quint8(fieldValue(child, 8)));
        else if (tag == frequencyTag)
            record->setFrequency(quint16(fieldValue(child, 16)));
        else if (tag == maxOrderTag)
            record->setMaxOrder(quint8(fieldValue(child, 8)));
        else if (tag == activeTag)
            record->setFlag(tFilter::Active, child->value().toBool());
        else if (tag == isSpecialTag)
            record->setFlag(tFilter::IsSpecial, child->value().toBool());
        else
            qWarning() << "Ignoring item of tag" << tag << "in filter.";
    }
    // Set whatever the "active" child says: an inactive filter ends with 0x02, an active one with
    // 0x03.
    record->setFlag(tFilter::InUse, true);
}

// Does not look at FromEqItem or InUse; tBiquad::holdsEqItem() is the test for that.
void readEQ(TreeItem *eq, const tBiquad *record)
{
    const quint16 flags = record->flags();
    if (eq->description()->allowsChild(isSpecialTag))
        eq->setChildValue(isSpecialTag, bool(flags & tBiquad::IsSpecial));
    // Flags of 0xD300 masked with 0x0F00 leave 0x0300, which shifts down to index 3.
    eq->setChildValueIndex(eqTypeTag, (flags & tBiquad::TypeMask) >> tBiquad::TypeShift);
    eq->setChildValueIndex(gainTag, record->gain());
    eq->setChildValueIndex(frequencyTag, record->frequency());
    // The quality field is unsigned 32 bits; values beyond the signed range
    // saturate rather than turn negative.
    eq->setChildValueIndex(qualityTag, qint32(qMin<quint32>(record->quality(), 0x7FFFFFFF)));
    eq->setChildValue(activeTag, bool(flags & tBiquad::Active));
}

// InUse is not consulted: an all-zero record reads as an inactive filter with index 0 in its
// numeric children.
void readFilter(TreeItem *filter, const tFilter *record)
{
    const TreeItemDescription *description = filter->description();
    if (description->allowsChild(isSpecialTag))
        filter->setChildValue(isSpecialTag, bool(record->flags() & tFilter::IsSpecial));
    if (description->allowsChild(maxOrderTag))
        filter->setChildValueIndex(maxOrderTag, record->maxOrder());
    filter->setChildValueIndex(filterTypeTag, record->filterType());
    filter->setChildValueIndex(characteristicTag, record->characteristic());
    filter->setChildValueIndex(orderTag, record->order());
    filter->setChildValueIndex(frequencyTag, record->frequency());
    filter->setChildValue(activeTag, bool(record->flags() & tFilter::Active));
}

} // namespace Shared
