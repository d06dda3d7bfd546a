// A failure as a value, and the error codes that the fatal line shows and the run exits with.
// Nothing here ends a run: platform/exit.h does, and only the driver, the break and memory call it.
#pragma once

#include <cstdint>

namespace longstays {

/// Where a run failed, shown to the sysop as "SSSS:OOOO". The group is the step of the run, the
/// operation tells the failing call apart within it; the manual page lists every pair in use.
struct FailSite {
  std::uint16_t group;
  std::uint16_t operation;
  bool operator==(const FailSite&) const = default;
};

/// A failed operation as a value: its error code and where it failed. Every module's operation
/// that can fail returns one, so that only the driver ends a run for it; a code of 0 (the value
/// made by `{}`) is success, and the value tests true only when it is a failure.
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
/// Not a failure: a call that a keyboard break (or a stop: SIGTERM, SIGHUP) cut short while it
/// waited. Fatal ends such a run as the break does; it is the status of every run a break ends.
inline constexpr int kCodeBreak = 255;

}  // namespace longstays
