// Starting and ending the outside tools: always a program with an argument list (never a
// shell), output and error output merged unless the output goes to a file, the input written and closed at the start. Nothing
// here waits for a child: its end arrives as QProcess's finished signal.
#pragma once

#include "platform/projectserver.h"

class QProcess;

namespace qxms {

// A child asked to end gets this long before it is killed.
inline constexpr int kChildKillDelayMs = 2000;

// Starts the run on `process` (with the run's output file, the output read is the error output);
// false with an error code (2 no such program, 13 not
// executable) when the program cannot be started. A start that fails later is reported by
// the process's errorOccurred signal (QProcess::FailedToStart).
bool StartToolRun(QProcess& process, const ToolRun& run, int* errorCode = nullptr);

// Ends a child without waiting for it: cuts its signals to everyone, asks it to end (or kills
// it at once), kills it after kChildKillDelayMs, and deletes the process object once the child
// is gone. Takes the object over (null does nothing).
void EndChildLater(QProcess* process, bool killNow = false);

}  // namespace qxms
