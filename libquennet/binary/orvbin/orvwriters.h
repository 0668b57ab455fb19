#pragma once

class TreeItem;

namespace OrvBin {

class BandPeaklimiterBlock;
class BandRmslimiterBlock;
class InputBlock;
struct tCrossoverFir;

// Writes an input's elements; special EQs take the first EQ records, user
// EQs follow. Throws TreeImportFailure when the EQs need more records than
// the image has per input (inputEqRecords).
void writeOrvInput(const TreeItem *input, const InputBlock &record, int inputEqRecords);
void writeCrossoverFir(const TreeItem *item, tCrossoverFir *record);
void writeBandPeaklimiter(const TreeItem *item, const BandPeaklimiterBlock &record);
void writeBandRmslimiter(const TreeItem *item, const BandRmslimiterBlock &record);

} // namespace OrvBin
