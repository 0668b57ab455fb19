#pragma once

#include <QByteArray>

class ZevApplication;
struct StartOptions;

// The program's identity, set once at start. The display name is not set
// separately, so it equals the application name.
namespace Sorvane {
inline constexpr char organisationName[] = "TELV";
inline constexpr char applicationName[] = "Sorvane";
inline constexpr char applicationVersion[] = SORVANE_VERSION;
inline constexpr char widgetStyle[] = "fusion";
// How long a later start waits for the running instance to take its message.
inline constexpr int handOverTimeoutMs = 100;
} // namespace Sorvane

// The whole run of the program: toolkit, application object, command line,
// hand-over to a running instance or the full start of the first one, event
// loop. Returns the exit code; 1 for a start that needs a window and whose
// display platform did not come up (after the command line was answered),
// and 1 for a screenshot run while another instance runs; 2 for a start
// that cannot go on (StartupAborted, its reason also on standard error), and
// 128 plus the signal's number for one that a termination signal ended at a
// box of the start or while it waited for a lock.
int runSorvane(int &argc, char **argv);

// A later start: sends the start message to the running instance. 0 when it
// was delivered; otherwise -1, after the "Already Running" box (also on
// standard error) when the instance was found through the record beside the
// data, that is in another environment, or else the "Not Responding" box.
int handOverToRunningInstance(ZevApplication &application, const QByteArray &message);

// The first instance's preparations before anything is built: the log
// handler that the "log" option names, INI as the default settings format,
// and the "Starting" line.
void prepareFirstInstance(const StartOptions &options);
