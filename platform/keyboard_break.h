// The keyboard break (Ctrl-C), and on POSIX the stops that end a run as it does (SIGTERM,
// SIGHUP). A break never interrupts a step: the console acts on it at the end of its next
// message, the scan and the rows between two reads, and a file operation only when it was left
// waiting. A run that a call still holds a second after the break is ended by the break's own
// thread (platform/exit.h), "^C" and 255 as the run would have.
#pragma once

namespace longstays {

/// Starts listening for the keyboard break. Called once, before the run starts.
void InstallBreakHandler();

/// True once a break has come in.
bool BreakRequested();

/// Waits `milliseconds` (below 1000), to look at something again. False, at once, when a break
/// came in first.
bool PauseUnlessBroken(long milliseconds);

/// When a break has come in, shows "^C" and a line end on the console and ends the run with
/// status 255, closing nothing (Fatal, in platform/exit.cpp). Otherwise, or once the bulletin's
/// commit has claimed the end, returns.
void EndRunOnBreak();

}  // namespace longstays
