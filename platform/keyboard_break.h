// The keyboard break (Ctrl-C). A break never interrupts a step: the console acts on it at the end
// of its next message.
#pragma once

namespace longstays {

/// Starts listening for the keyboard break. Called once, before the run starts.
void InstallBreakHandler();

/// True once a break has come in.
bool BreakRequested();

}  // namespace longstays
