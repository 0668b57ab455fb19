#pragma once

class TreeItemDescription;

// An allowed child of an element description with its count limits. A rule
// that is looked up and not found reads as (none, 0, 0).
struct ChildRule
{
    const TreeItemDescription *child = nullptr;
    int minElements = 0;
    int maxElements = 0;
};
