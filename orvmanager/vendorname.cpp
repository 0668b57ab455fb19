/*
 * Maps vendor ids to display names in one switch, which the lookup class forwards to so that both
 * give the same text.
 */
#include "vendorname.h"

QString vendorName(quint8 vendorId)
{
    switch (vendorId) {
    case 1:
        return QStringLiteral("Quennet");
    case 2:
        return QStringLiteral("Brel");
    case 3:
        return QStringLiteral("TELV");
    case 4:
        return QStringLiteral("Velmora");
    case 255:
        return QStringLiteral("NOT SET");
    default:
        // The digits are not padded: 5 gives "0x5" and 171 gives "0xab".
        return QStringLiteral("0x") + QString::number(vendorId, 16);
    }
}

QString VendorNameFunctionLookup::vendorDisplayName(quint8 vendorId) const
{
    return vendorName(vendorId);
}
