/*
 * Stores where an input's EQ records begin, for eq() to resolve.
 */
#include "inputblock.h"

#include "addressschemer.h"

namespace OrvBin {

void InputBlock::setEqOffset(const AddressSchemer &schemer, int n)
{
    m_record->setEqOffset(schemer.inputEqOffset(quint8(n)));
}

} // namespace OrvBin
