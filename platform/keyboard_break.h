// The keyboard break (Ctrl-C). A break never interrupts a step: the console acts on it at the end
// of its next message, and a file operation acts on it only when it was left waiting.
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
/// status 255, closing nothing. Otherwise returns.
void EndRunOnBreak();

}  // namespace longstays
