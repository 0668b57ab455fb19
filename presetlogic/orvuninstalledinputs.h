#pragma once

#include <QList>
#include <QPair>
#include <QString>

class AbstractPresetList;
class Device;

namespace Orv {

// One input of a project preset whose source the target device does not
// have: (preset name, Orv::HardwareInput of the input).
using UninstalledInputReference = QPair<QString, int>;
using UninstalledInputReferences = QList<UninstalledInputReference>;

// Every input of every preset of the list whose input type is not installed
// on the device, in row order and, within a preset, in input order; an input
// type used by several inputs is listed once per input. Rows whose preset
// cannot be read are skipped with a warning.
UninstalledInputReferences uninstalledInputReferences(const AbstractPresetList &presets,
                                                      const Device &device);

// The references as an HTML list ("<ul>" with one "<li>" per reference), for
// the message shown before an upload. Names are HTML-escaped.
QString uninstalledInputReferencesHtml(const UninstalledInputReferences &references);

} // namespace Orv
