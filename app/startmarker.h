#pragma once

#include <QString>

#include <memory>

class QFile;

// Start markers: while a start phase runs, an empty file "STARTUP" followed
// by the phase name exists in the application's local data folder. A marker
// found at the next start means that the phase did not finish (the program
// crashed in it), and the manager window offers to reset the application
// state.
namespace StartMarker {
// The one phase the program uses, for the manager window's own start and
// for the construction of the designer window alike.
inline const QString developerPhase = QStringLiteral("dev");

bool exists(const QString &phase = developerPhase);
// Makes the local data folder when it is missing, then the empty file.
// False (with a warning) when either cannot be made.
bool create(const QString &phase = developerPhase);
void remove(const QString &phase = developerPhase);
} // namespace StartMarker

// A new file object for the phase's marker, owned by the caller; it opens
// nothing by itself.
std::unique_ptr<QFile> startMarkerFile(const QString &phase);
