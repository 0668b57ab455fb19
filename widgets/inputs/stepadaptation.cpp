/*
 * Picks a spin box's single step by a linear search that stops at the first match, so the tables
 * must ascend.
 */
#include "stepadaptation.h"

#include <QDoubleSpinBox>

#include <limits>

namespace {
constexpr double beyondAll = std::numeric_limits<double>::max();
}

const StepTable frequencyStepTable{
    {100, 5},   {200, 10},   {500, 20},   {1000, 50},
    {2000, 100}, {5000, 200}, {10000, 500}, {beyondAll, 1000},
};

const StepTable fineStepTable{
    {1, 0.05}, {2, 0.1},  {5, 0.2},   {10, 0.5},  {20, 1},
    {50, 2},   {100, 5},  {200, 10},  {500, 20},  {beyondAll, 50},
};

void adaptSingleStep(QDoubleSpinBox *box, const StepTable &table)
{
    const double value = box->value();
    for (const StepTableEntry &entry : table) {
        // The bound is exclusive: with frequencyStepTable, 99 steps by 5, while 100 passes the
        // first entry and steps by 10.
        if (entry.upperBound > value) {
            box->setSingleStep(entry.step);
            return;
        }
    }
}
