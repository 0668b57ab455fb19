/*
 * Relates input types to the single sources behind them and tells whether two outputs have input
 * types that go together. sourceInputs splits a sum into its two members, while
 * compatibleInputTypes goes the other way, from a single source to itself and its sum. The check
 * on two outputs builds on the latter, the collection of used sources on the former.
 */
#include "orvinputtypes.h"

#include "commonconstants.h"
#include "devicepreset.h"
#include "treeitemaddress.h"

namespace Orv {

QSet<int> sourceInputs(int inputType)
{
    switch (inputType) {
    case InputUserSum:
        return {InputUser1, InputUser2};
    case InputAnalogSum:
        return {InputAnalog1, InputAnalog2};
    case InputAesSum:
        return {InputAes1, InputAes2};
    case InputUltimoSum12:
        return {InputUltimo1, InputUltimo2};
    case InputUltimoSum34:
        return {InputUltimo3, InputUltimo4};
    case InputOff:
        return {};
    case InputUserSum34:
        return {InputUser3, InputUser4};
    case InputAnalogSum34:
        return {InputAnalog3, InputAnalog4};
    case InputAesSum34:
        return {InputAes3, InputAes4};
    // A type that is not a sum stands for itself, unknown values included, so only InputOff gives
    // an empty set.
    default:
        return {inputType};
    }
}

// The relation is not symmetric: InputUser1 accepts InputUserSum, but InputUserSum reaches the
// default and accepts only itself. The order of the outputs in haveCompatibleInputTypes therefore
// matters.
QSet<int> compatibleInputTypes(int inputType)
{
    switch (inputType) {
    case InputUser1:
    case InputUser2:
        return {inputType, InputUserSum};
    case InputAnalog1:
    case InputAnalog2:
        return {inputType, InputAnalogSum};
    case InputAes1:
    case InputAes2:
        return {inputType, InputAesSum};
    case InputUltimo1:
    case InputUltimo2:
        return {inputType, InputUltimoSum12};
    case InputUltimo3:
    case InputUltimo4:
        return {inputType, InputUltimoSum34};
    default:
        return {inputType};
    }
}

bool haveCompatibleInputTypes(const DevicePreset *preset, const TreeItemAddress &outputA,
                              const TreeItemAddress &outputB)
{
    // Existence is tested first, because a missing output gives false, whereas an existing first
    // output without an input type goes with any existing second one.
    if (!preset->hasItem(outputA) || !preset->hasItem(outputB))
        return false;
    const TreeItemAddress typeA = outputA.subAddress(QStringLiteral("inputtype"));
    if (!preset->hasItem(typeA))
        return true;
    const TreeItemAddress typeB = outputB.subAddress(QStringLiteral("inputtype"));
    // An output without an input type reads as type 0, as an invalid value would.
    const int b = preset->hasItem(typeB) ? preset->value(typeB).toInt() : 0;
    return compatibleInputTypes(preset->value(typeA).toInt()).contains(b);
}

QSet<int> usedSourceInputs(const QVariantList &inputTypes)
{
    // The set absorbs duplicates: InputUserSum together with InputUser1 gives InputUser1 and
    // InputUser2 once each, and InputOff adds nothing.
    QSet<int> used;
    for (const QVariant &type : inputTypes)
        used.unite(sourceInputs(type.toInt()));
    return used;
}

} // namespace Orv
