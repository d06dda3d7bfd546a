// The one way a run ends early: the fatal-error line and the process exit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace longstays {

/// Where a run failed, shown to the sysop as "SSSS:OOOO". The group is the step of the run, the
/// operation tells the failing call apart within it; the manual page lists every pair in use.
struct FailSite {
  std::uint16_t group;
  std::uint16_t operation;
  bool operator==(const FailSite&) const = default;
};

/// A failed operation as a value: its error code and where it failed. Every module's operation
/// that can fail returns one, so that only the driver and this file end a run; a code of 0 (the
/// value made by `{}`) is success, and the value tests true only when it is a failure.
struct [[nodiscard]] Failure {
  int code = 0;
  FailSite site{};
  explicit constexpr operator bool() const { return code != 0; }
};

/// Error codes shown in the fatal line and used as the exit status.
inline constexpr int kCodeFileNotFound = 2;
inline constexpr int kCodePathNotFound = 3;
inline constexpr int kCodeTooManyOpenFiles = 4;
inline constexpr int kCodeAccessDenied = 5;
/// Input the run cannot use: a host file that ends early or no longer holds what it held. With
/// no fatal line, also the status of a command line that is refused, a node that has no
/// configuration and an invalid count: a run that writes no bulletin must not pass for a success
/// in cron or systemd.
inline constexpr int kCodeBadInput = 100;
inline constexpr int kCodeDiskFull = 101;
inline constexpr int kCodeWriteProtected = 150;
inline constexpr int kCodeDriveNotReady = 152;
inline constexpr int kCodeGeneralFailure = 162;
inline constexpr int kCodeOutOfMemory = 203;
/// Not a failure: a call that a keyboard break cut short while it waited. Fatal ends such a run
/// as the break does; it is the status of every run that a break ends.
inline constexpr int kCodeBreak = 255;

/// Writes "Runtime error NNN at SSSS:OOOO." and CR LF to standard output (or the console, after
/// SendFatalLineToConsole) and ends the process with status `code`; kCodeBreak ends it as a
/// keyboard break. No file is closed or flushed.
/// The line is made in a fixed buffer on the stack, since this is also the way out when memory
/// has run out and nothing more can be allocated.
[[noreturn]] void Fatal(int code, FailSite site);

/// Fatal for the failure `failure`, which must be one (its code not 0).
[[noreturn]] void Fatal(Failure failure);

/// Sends the fatal line to the console rather than to standard output, for a run whose standard
/// output is one of the host's files (`>> lastcall.dat`): a failing run changes no host file.
void SendFatalLineToConsole();

/// Ends the process with `status` at once, flushing and closing nothing; only the file named by
/// RemoveAtEarlyExit (POSIX: RemoveAtEarlyExitIn) is removed first. When another thread has begun
/// the run's end already, waits for that end instead.
[[noreturn]] void ExitNow(int status);

/// The run's end happens once, though the run and the break's watchdog may both come to it: the
/// first thread to begin it (true) shows its messages and ends the process, `status` telling
/// how; any later one (false) must leave both to it.
bool BeginTheEnd(int status);

/// What the end that has begun ends with (kEndByReturn: the run's own return from main); -1
/// while none has begun.
int StatusOfTheEnd();
inline constexpr int kEndByReturn = 256;

/// For a thread whose BeginTheEnd came second: waits for the process to end, and never returns.
[[noreturn]] void AwaitTheEnd();

/// ExitNow for the thread that has begun the end.
[[noreturn]] void ExitBegun(int status);

#ifndef _WIN32
/// ExitBegun for a run that a system call may hold (a file system that has stopped answering):
/// the process ends with `status` at once, even before the held call is done. A process of its
/// own, which shares the run's descriptors so that they do not close with the run (closing a file
/// on such a file system waits too), removes the file named by RemoveAtEarlyExitIn once the run is
/// gone; the run's output ends when that process does.
[[noreturn]] void ExitWithoutWaiting(int status);
#endif

#ifdef _WIN32
/// Names the one file that ExitNow removes (a new bulletin that has not taken its name yet);
/// an empty name clears it. The name is copied into a fixed buffer, so that the exit allocates
/// nothing; false, and nothing named, when it does not fit. POSIX names it in its held folder
/// instead (RemoveAtEarlyExitIn, platform/descriptor_posix.h).
bool RemoveAtEarlyExit(std::string_view path);
#endif

/// The fatal line without its CR LF, e.g. "Runtime error 002 at 0006:0001.".
void FormatFatalLine(int code, FailSite site, char (&line)[40]);

/// Puts `text` on standard output unbuffered, as it stands; nothing is reported when that fails,
/// since the exit status still tells.
void WriteToStandardOutput(const char* text, std::size_t size);

}  // namespace longstays
