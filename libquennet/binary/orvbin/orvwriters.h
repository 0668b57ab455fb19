#pragma once

#include <QPair>
#include <QString>
#include <QVector>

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

// "Output n", counted from 1 among all outputs, as the user sees it.
QString outputName(const TreeItem *output);

// Records beyond an output's own would overwrite the next output's, so such
// a preset cannot be written: throws TreeImportFailure naming the output when
// it needs more EQ records than an output holds, or has more children of a
// tag than the layout gives it (each limit: tag, records per output).
void checkOutputFits(const TreeItem *output, int eqRecordsNeeded, const QVector<QPair<QString, int>> &limits);

} // namespace OrvBin
