// The keyboard break (Ctrl-C). A break never interrupts a step: the console acts on it at the end
// of its next message.
#pragma once

namespace longstays {

/// Starts listening for the keyboard break, and keeps a file-size limit from killing the run so
/// that it is reported like a full disk. Called once, before anything else.
void InstallBreakHandler();

/// True once a break has come in.
bool BreakRequested();

}  // namespace longstays
