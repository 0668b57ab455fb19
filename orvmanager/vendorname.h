#pragma once

#include "abstractvendornamelookup.h"

#include <QString>

// The display name of a vendor id: the four known vendors by name, 255 as
// "NOT SET", any other id as "0x" and its lower-case hexadecimal digits.
QString vendorName(quint8 vendorId);

// The vendor names of this program for the project uploader, which lives
// below this layer and cannot call vendorName itself.
class VendorNameFunctionLookup final : public AbstractVendorNameLookup
{
public:
    QString vendorDisplayName(quint8 vendorId) const override;
};
