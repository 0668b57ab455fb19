#pragma once

#include <QString>
#include <QtGlobal>

// Turns a vendor id into the name users know the vendor by. The manager
// window, which keeps the vendor table, implements it; the project upload
// names the vendor a device-definition file assigns with it.
class AbstractVendorNameLookup
{
public:
    virtual ~AbstractVendorNameLookup();

    // The vendor's display name; for 255, the id of no vendor, what the table
    // says of it ("NOT SET").
    virtual QString vendorDisplayName(quint8 vendorId) const = 0;
};
