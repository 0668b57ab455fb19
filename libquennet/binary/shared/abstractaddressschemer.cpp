/*
 * Supplies a zero answer for the two layout queries that a family need not implement itself.
 */
#include "abstractaddressschemer.h"

AbstractAddressSchemer::~AbstractAddressSchemer() = default;

quint8 AbstractAddressSchemer::hardwareOutputCount() const
{
    return 0;
}

quint32 AbstractAddressSchemer::spareIndexedOffset3(quint8) const
{
    return 0;
}
