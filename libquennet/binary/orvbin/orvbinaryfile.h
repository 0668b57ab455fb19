#pragma once

#include "addressschemer.h"
#include "deviceblock.h"
#include "extendedbinaryfile.h"

namespace OrvBin {

// An image of the ORV layout.
using BinaryFile = ExtendedBinaryFile<AddressSchemer, DeviceBlock>;

} // namespace OrvBin
