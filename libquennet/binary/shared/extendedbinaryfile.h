#pragma once

#include "genericbinaryfile.h"

// An image of one family: names the family's layout and device-block view.
template <typename Schemer, typename DeviceBlock>
class ExtendedBinaryFile : public GenericBinaryFile
{
public:
    using SchemerType = Schemer;
    using DeviceBlockType = DeviceBlock;

    using GenericBinaryFile::GenericBinaryFile;
};
