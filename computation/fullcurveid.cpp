/*
 * Gives curve keys their text forms, hash and classification, and registers the key type with Qt's
 * meta type system while the program starts. The log text, the display text and the export name
 * each have their own switch over the curve type, with their own set of covered types and their
 * own fallback. A new curve type therefore has to be considered in each of them and in the filter
 * and total tests.
 */
#include "fullcurveid.h"

#include <QCoreApplication>

namespace {

// Q_CONSTRUCTOR_FUNCTION takes a function without arguments, and this wrapper drops the returned
// id.
void registerAtStart()
{
    registerFullCurveIdMetaType();
}

QString typeName(CurveType type)
{
    switch (type) {
    case CurveType::Measurement:
        return QStringLiteral("Measurement");
    case CurveType::PreFir:
        return QStringLiteral("PreFir");
    case CurveType::Iir:
        return QStringLiteral("Iir");
    case CurveType::Fir:
        return QStringLiteral("Fir");
    case CurveType::Net:
        return QStringLiteral("Net");
    case CurveType::NetFilter:
        return QStringLiteral("NetFilter");
    case CurveType::Sum:
        return QStringLiteral("Sum");
    default:
        // Covers types such as MasterEq too: its key for input 0 prints as "FullCurveId(8, Input,
        // 0)".
        return QString::number(qint32(type));
    }
}

QString fileBase(const FullCurveId &id)
{
    switch (id.curveType) {
    case CurveType::Iir:
        // One curve type has two base names, so the channel kind decides here already, before the
        // suffix is added.
        return id.channelKind == ChannelKind::Output ? QStringLiteral("iir_pre_fir_eq")
                                                     : QStringLiteral("master_eq");
    case CurveType::Fir:
        return QStringLiteral("fir");
    case CurveType::Net:
        return QStringLiteral("total");
    case CurveType::NetFilter:
        return QStringLiteral("total_filter");
    case CurveType::Sum:
        return QStringLiteral("total_without_master_eq");
    default:
        return QString();
    }
}

} // namespace

// Runs during static initialisation, before main(), so the type is known by name before any queued
// signal carries it.
Q_CONSTRUCTOR_FUNCTION(registerAtStart)

int registerFullCurveIdMetaType()
{
    // The static local makes the registration happen once, even with concurrent first calls; later
    // calls just return the stored id. The comparator lets QVariants holding keys compare through
    // operator==.
    static const int id = [] {
        const int typeId = qRegisterMetaType<FullCurveId>("FullCurveId");
        QMetaType::registerEqualsComparator<FullCurveId>();
        return typeId;
    }();
    return id;
}

QString FullCurveId::toString() const
{
    QString kind;
    switch (channelKind) {
    case ChannelKind::Input:
        kind = QStringLiteral("Input");
        break;
    case ChannelKind::Output:
        kind = QStringLiteral("Output");
        break;
    default:
        kind = QString::number(qint32(channelKind));
        break;
    }
    // The two strings are substituted in a single arg call, then the index fills the remaining %3.
    return QStringLiteral("FullCurveId(%1, %2, %3)").arg(typeName(curveType), kind).arg(channelIndex);
}

uint qHash(const FullCurveId &id, uint seed) noexcept
{
    // Unsigned arithmetic: the same bits as the signed sum, without overflow.
    const uint index = uint(id.channelIndex) + uint(qint32(id.channelKind)) * 10u;
    // For (Fir, Output, 2) the index part is 2 + 10 = 12, and 12 ^ 3 = 15 with seed 0. (Fir,
    // Input, 12) gives 15 as well, so equal hashes do not mean equal keys; operator== decides. An
    // index of -1 wraps to the largest uint, which is well defined.
    return (index ^ uint(qint32(id.curveType))) ^ seed;
}

QString curveDisplayName(const FullCurveId &id)
{
    // The text is looked up on each call, so it follows the translators installed at that time.
    // The channel kind plays no part: Iir reads the same for inputs and outputs.
    switch (id.curveType) {
    case CurveType::Measurement:
        return QCoreApplication::translate("FullCurveId", "Measurement");
    case CurveType::Iir:
        return QCoreApplication::translate("FullCurveId", "IIR + Ch. EQ");
    case CurveType::Fir:
        return QCoreApplication::translate("FullCurveId", "FIR + Delay");
    case CurveType::Net:
        return QCoreApplication::translate("FullCurveId", "Total");
    case CurveType::NetFilter:
        return QCoreApplication::translate("FullCurveId", "Total Filter");
    case CurveType::Sum:
        return QCoreApplication::translate("FullCurveId", "Total (w/o EQ)");
    case CurveType::MasterEq:
        return QCoreApplication::translate("FullCurveId", "Master EQ");
    case CurveType::RoomEq:
        return QCoreApplication::translate("FullCurveId", "Room EQ");
    default:
        return QString();
    }
}

QString curveFileBaseName(const FullCurveId &id)
{
    // Any kind other than Output gets the input suffix, unknown values included.
    return fileBase(id)
        + (id.channelKind == ChannelKind::Output ? QStringLiteral("_by_output") : QStringLiteral("_by_input"));
}

bool isTotalCurve(const FullCurveId &id)
{
    return id.curveType == CurveType::Net || id.curveType == CurveType::Sum;
}

bool isFilterCurve(const FullCurveId &id)
{
    // PreFir is not in the list although it contains filters, because it also contains the speaker
    // measurement.
    switch (id.curveType) {
    case CurveType::Iir:
    case CurveType::Fir:
    case CurveType::NetFilter:
    case CurveType::MasterEq:
    case CurveType::RoomEq:
        return true;
    default:
        return false;
    }
}
