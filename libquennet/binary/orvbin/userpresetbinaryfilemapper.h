#pragma once

#include "abstractpresetbinaryfilemapper.h"
#include "orvbinaryfile.h"

class DevicePreset;
class FileBlock;
class TreeItem;
class TreeItemAddress;

namespace OrvBin {

// Converts user presets (the end user's adjustments over a preset stored in
// the device, its base preset) to and from images of the ORV layout. The
// image carries no FIR taps, one peak and one RMS limiter per output and, in
// the header, the position of the base preset. The base preset's special
// crossover filters are realised in each output's EQ records from the user's
// filters; writing finds the base preset in the user preset's context
// (/context[0]/base-preset[0]), reading builds a preset without context.
class UserPresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>
{
public:
    // The user-preset description; not owned, it must outlive the mapper.
    explicit UserPresetBinaryFileMapper(const PresetDescription &description);

    // Writes the user output at `address` into its record: its values, EQs,
    // filters, limiters, and then one group of EQ records per special filter
    // of the base preset's output, realised from the user's filter. Throws
    // TreeImportFailure when the output needs more records than the layout
    // holds.
    static void writeOrvOutput(const DevicePreset &preset, const TreeItemAddress &address,
                               const OutputBlock &record, const PresetDescription &description);
    // Realises the user filter in the EQ records from `first` on: as many
    // records as the base filter's "max-order" reserves ((max-order + 1) / 2),
    // whatever the user's order; an inactive filter marks them in use and
    // inactive. Returns the number of records used.
    static int writeUserFilterAsEqs(const TreeItem *userFilter, const TreeItem *baseFilter,
                                    const OutputBlock &record, int first,
                                    const PresetDescription &description);

protected:
    AddressSchemer createAddressSchemer(const DevicePreset &preset) const override;
    std::unique_ptr<DevicePreset> createEmptyPreset() const override;
    void readPresetImage(DevicePreset &preset, const BinaryFile &file) const override;
    void writePresetImage(const DevicePreset &preset, BinaryFile &file) const override;
};

// The user output's filters paired with the special filters of the same
// output of the base preset (in order); a special filter without a user
// filter is left out. Empty without a base preset in the preset's context.
QList<QPair<const TreeItem *, const TreeItem *>> baseSpecialFilters(const DevicePreset &preset,
                                                                     const TreeItemAddress &outputAddress);

// Writes the groups of baseSpecialFilters() into EQ records from `first` on;
// returns the index of the first record after them.
int writeBaseSpecialFilters(const DevicePreset &preset, const TreeItemAddress &outputAddress,
                            const OutputBlock &record, int first, const PresetDescription &description);

// Readers of a user preset's input and output records. Tree errors and
// TreeImportFailure pass to the caller.
void readUserInput(TreeItem *input, const InputBlock &record, const FileBlock &header);
void readUserOutput(TreeItem *output, const OutputBlock &record, const FileBlock &header,
                    const PresetDescription &description);

} // namespace OrvBin
