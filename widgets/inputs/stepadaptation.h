#pragma once

#include <vector>

class QDoubleSpinBox;

// One entry of a step table: values below `upperBound` step by `step`.
struct StepTableEntry
{
    double upperBound;
    double step;
};

// Entries in ascending order of their bounds; the last bound is the largest
// finite double, so every finite value finds an entry.
using StepTable = std::vector<StepTableEntry>;

// Steps of frequency boxes, in hertz: 5 below 100 Hz up to 1000 above 10 kHz.
extern const StepTable frequencyStepTable;
// Steps of small values (qualities and the like): 0.05 below 1 up to 50 above 500.
extern const StepTable fineStepTable;

// Sets the box's single step to the step of the first entry whose bound lies
// above the box's value. An infinite or NaN value finds no entry and leaves the
// step alone.
void adaptSingleStep(QDoubleSpinBox *box, const StepTable &table);
