#pragma once

struct tBiquad;
struct tFilter;
class TreeItem;

// The two record formats that every image layout shares.
namespace Shared {

// Writes an "eq" item into an EQ record: every child by its tag, then the
// in-use bits 14 and 15. Other children are logged and skipped.
void writeEQ(const TreeItem *eq, tBiquad *record);
// Writes a crossover "filter" item into a filter record, then the in-use bit 1.
void writeFilter(const TreeItem *filter, tFilter *record);

// Sets the children of an "eq" item from an EQ record (fields read unsigned).
// The children must exist (ChildNotFoundError otherwise); "is-special" is
// read only when the item's description allows it.
void readEQ(TreeItem *eq, const tBiquad *record);
// Sets the children of a "filter" item from a filter record; "is-special" and
// "max-order" only when the description allows them.
void readFilter(TreeItem *filter, const tFilter *record);

} // namespace Shared
