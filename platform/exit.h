// The end of a run, in one place: the fatal line, the early exit and its one clean-up, and the
// claim that lets only one thread end the run. A run ends here or by returning from main: the
// driver's Fatal for a failing step, the break (platform/keyboard_break.h) and memory running out
// (platform/memory.h) call into it.
#pragma once

#include <string_view>

#include "platform/status.h"

namespace longstays {

/// Writes "Runtime error NNN at SSSS:OOOO." and CR LF to standard output (or the console, after
/// SendFatalLineToConsole) and ends the process with status `code` (ExitNow); kCodeBreak ends it
/// as a keyboard break ("^C"). No file is closed or flushed.
/// The line is made in a fixed buffer on the stack, since this is also the way out when memory
/// has run out and nothing more can be allocated.
[[noreturn]] void Fatal(int code, FailSite site);

/// Fatal for the failure `failure`, which must be one (its code not 0).
[[noreturn]] void Fatal(Failure failure);

/// Sends the fatal line to the console rather than to standard output, for a run whose standard
/// output is one of the host's files (`>> lastcall.dat`): a failing run changes no host file.
void SendFatalLineToConsole();

/// The fatal line without its CR LF, e.g. "Runtime error 002 at 0006:0001.".
void FormatFatalLine(int code, FailSite site, char (&line)[40]);

/// The run ends once, though the run's thread and the break's may both come to it: the first
/// thread to claim the end has it, and returns (at once, when it has it already); any other
/// thread waits here for the process to end, and never returns. The bulletin's commit claims it
/// just before its step that cannot be taken back, so that a break from then on lets the run
/// end as it would.
void ClaimTheEnd();

/// The early exit: claims the end, removes the one file named by RemoveAtEarlyExit and ends the
/// process with `status` at once, flushing and closing nothing. Called on a thread other than the
/// run's own (the break's), it does not wait for a call that holds the run (a file system that
/// has stopped answering): see the halves.
[[noreturn]] void ExitNow(int status);

/// Names the one file that the early exit removes, a new bulletin that has not taken its name
/// yet: `name` in the open folder `folder` (POSIX: a descriptor, AT_FDCWD the current folder;
/// Windows: `name` is a whole path and the folder is not needed), and on Windows `open`, the
/// file's handle marked delete-on-close (-1: none), closed first. An empty name and -1 clear it.
/// The name is copied into a fixed buffer, so that the exit allocates nothing; false, and nothing
/// named, when it does not fit.
bool RemoveAtEarlyExit(int folder, std::string_view name, int open = -1);

}  // namespace longstays
