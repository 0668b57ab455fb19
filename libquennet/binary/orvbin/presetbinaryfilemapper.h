#pragma once

#include "abstractpresetbinaryfilemapper.h"
#include "orvbinaryfile.h"

class TreeItem;
struct tBiquad;

namespace OrvBin {

// Converts presets of the amplifier families (ORV, WMBR, T-Row) to and from
// images of the ORV layout. Reading trusts nothing in the image: counts above
// the description's limits and records outside the image end the conversion
// with TreeImportFailure.
class PresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>
{
public:
    // The description is not owned and must outlive the mapper.
    explicit PresetBinaryFileMapper(const PresetDescription &description);

    // Writes an output's elements into its record and the records it links
    // to. Throws TreeImportFailure when the output needs more records than
    // the layout holds (EQ records, filters, band limiters).
    static void writeOrvOutput(const TreeItem *output, const OutputBlock &record,
                               const PresetDescription &description);
    // Writes the second-order sections of a crossover filter into EQ records
    // from `first` on, converted by the description's "frequency" and
    // "quality" elements; returns the number of records used (0 for a filter
    // that is neither special nor active).
    static int writeFilterAsEqs(const TreeItem *filter, const OutputBlock &record, int first,
                                const PresetDescription &description);
    // The number of EQ records an output uses: its EQs and the sections of its
    // crossover filters.
    static int eqRecordsNeeded(const TreeItem *output);

protected:
    AddressSchemer createAddressSchemer(const DevicePreset &preset) const override;
    std::unique_ptr<DevicePreset> createEmptyPreset() const override;
    void readPresetImage(DevicePreset &preset, const BinaryFile &file) const override;
    void writePresetImage(const DevicePreset &preset, BinaryFile &file) const override;
};

} // namespace OrvBin
