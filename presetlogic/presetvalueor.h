#pragma once

class DevicePreset;
class TreeItemAddress;

// Tolerant readers for rule and editor code: they never throw.

// The value at the address as bool (QVariant's conversion, false when it does
// not convert) when the preset is given, the address is not empty and the
// preset has the item; otherwise `fallback`.
bool boolValueOr(const DevicePreset *preset, const TreeItemAddress &address, bool fallback);

// The value at the address as int (QVariant's conversion); `defaultValue`
// when there is no preset, no such item or the item holds no value.
int intValueOr(const DevicePreset *preset, const TreeItemAddress &address, int defaultValue = 0);
