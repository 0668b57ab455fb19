#pragma once

#include <QByteArray>
#include <QString>

class DeviceConfigRepo;

// The built-in default presets of the designer (resources
// ":/resources/presets/...", registered by initOrvDeveloperResources()): ORV presets with 1 to 4 outputs, a VT3 and a
// WMBR preset, each the default content of its description. They are made
// by this code (the generator beside them writes the files) and are read
// back at start; a test keeps the files and the code in step.
namespace DefaultPresets {

enum Kind { OneWay, TwoWay, ThreeWay, FourWay, Vt3, Wmbr, Count };

// "default-orv-2way.xml", ...
QString fileName(Kind kind);
// "://resources/presets/" and the file name.
QString resourcePath(Kind kind);
// The preset XML document of the kind; empty when the registry lacks its
// description.
QByteArray generate(const DeviceConfigRepo &registry, Kind kind);

} // namespace DefaultPresets
