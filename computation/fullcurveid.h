#ifndef FULLCURVEID_H
#define FULLCURVEID_H

#include <QMetaType>
#include <QString>
#include <QtGlobal>

// Kinds of simulated curves. The numbers are stored and exchanged (signals,
// curve export groups), so they never change.
enum class CurveType : qint32 {
    Measurement = 0,        // the speaker measurement of an output
    PreFir = 1,             // what the FIR design equalises: measurement and filters before the FIR
    Iir = 2,                // IIR filters and channel EQ
    Fir = 3,                // the designed FIR filter with its delay
    Net = 4,                // acoustic total of an output or an input
    NetFilter = 5,          // all filters of an output
    Sum = 6,                // total of an input without its master EQ
    ExtraCurve = 7,         // the plot group's extra curve; no calculator
    MasterEq = 8,
    RoomEq = 9,
    CrossoverResponse = 10,
    NoCurve = 11,           // the default key only
};

enum class ChannelKind : qint32 {
    Input = 0,
    Output = 1,
};

// Key of one simulated curve: its type, whether it belongs to an input or an
// output, and that channel's index counted from 0. Values outside the
// enumerations are kept as they are (and printed as numbers).
struct FullCurveId
{
    CurveType curveType = CurveType::NoCurve;
    ChannelKind channelKind = ChannelKind::Input;
    qint32 channelIndex = -1;

    FullCurveId() = default;
    FullCurveId(CurveType type, ChannelKind kind, qint32 index)
        : curveType(type), channelKind(kind), channelIndex(index)
    {
    }

    // "FullCurveId(Fir, Output, 2)"; types without a name and unknown kinds
    // as decimal numbers.
    QString toString() const;

    bool operator==(const FullCurveId &other) const
    {
        return curveType == other.curveType && channelKind == other.channelKind
            && channelIndex == other.channelIndex;
    }
    bool operator!=(const FullCurveId &other) const { return !(*this == other); }
};

static_assert(sizeof(FullCurveId) == 12, "FullCurveId is three 32-bit integers");

// ((index + kind * 10) ^ type) ^ seed: the kind weighs 10, so an input and an
// output of the same index and type land apart.
uint qHash(const FullCurveId &id, uint seed = 0) noexcept;

// The translated display text of the curve type ("FIR + Delay", "Total", ...);
// empty for types that are not shown by name.
QString curveDisplayName(const FullCurveId &id);
// The export file name without ".spk": the type's base name followed by
// "_by_input" or "_by_output" ("master_eq_by_input", "fir_by_output").
QString curveFileBaseName(const FullCurveId &id);
// Net and Sum: the acoustic totals.
bool isTotalCurve(const FullCurveId &id);
// Iir, Fir, NetFilter, MasterEq and RoomEq: drawn as gain, not as sound pressure.
bool isFilterCurve(const FullCurveId &id);

// Registers the meta type "FullCurveId" for queued signals; safe to call often.
int registerFullCurveIdMetaType();

Q_DECLARE_TYPEINFO(FullCurveId, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(FullCurveId)

#endif // FULLCURVEID_H
