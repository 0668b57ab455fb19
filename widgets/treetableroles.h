#pragma once

#include <Qt>

// The data roles with which a tree table model (one row per child item of a
// preset element, one column per child of the row) describes its cells, so
// that a delegate can build an editor and a plot can read the bands without
// knowing the table.
namespace TreeTable {

enum Role : int {
    // Items with a value list: the value's position in the list (int).
    ValueIndexRole = Qt::UserRole,
    // "valuelist", "button" (bool), "int", "scalar" (double), "string" or "unknown".
    CellKindRole,
    // "checkbox", or "remove" for the remove buttons of the dynamic tables.
    ButtonKindRole,
    // The item description's legal range (double).
    MinimumRole,
    MaximumRole,
    // One binary step of the item: 1 / transform factor (double).
    ResolutionRole,
    // " " followed by the item's unit.
    UnitSuffixRole,
    // The value list (QStringList).
    ValueListRole,
    // What a value-list editor stores per entry: the positions for enumerated
    // items, the (possibly filtered) value list for the others.
    ValueListDataRole,
    // The value as written back: the position for enumerated items, else the value.
    CurrentDataRole,
    // The cell's row (int).
    RowRole,
    // Whether the cell's row is the highlighted row (bool).
    HighlightedRole,
};

} // namespace TreeTable
