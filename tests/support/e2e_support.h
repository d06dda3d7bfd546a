// Running the built longstays on a scratch BBS, for the end-to-end tests: the run itself, watching
// it from outside, the host's files, and what several e2e_ files share. The console's texts are in
// console_text.h, the scratch folders and files every test uses in test_util.h.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bulletin_text.h"
#include "tests/support/console_text.h"
#include "tests/support/test_util.h"
#include "tools/call_image.h"

namespace longstays::test {

// ---- The program under test ------------------------------------------------------------------

/// True in a build with AddressSanitizer, whose shadow memory needs more address space than the
/// limits of some cases leave.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

/// The words that start the program under test: this build's longstays, or the words of the
/// environment variable LONGSTAYS_TEST_PROGRAM split at blanks when it is set (a launcher and
/// the program, e.g. "wine /path/to/longstays.exe"). The last word names the program's file.
std::vector<std::string> ProgramCommand();

/// True when the program under test is a Windows build (its file's name ends in ".exe"), run
/// through Wine: LONGSTAYS_TEST_PROGRAM="wine .../longstays.exe", with WINEDEBUG=-all so that
/// Wine adds nothing to the console. A run as an ordinary user then takes uid 65534's own Wine
/// prefix from LONGSTAYS_WINEPREFIX_65534.
bool ProgramIsWindowsBuild();

/// What the program under test puts between SYSTEM and "Config.": "\" for the Windows build.
std::string ProgramSeparator();

/// The Windows build's name of a Linux path, through the drive Z: that Wine gives the root.
std::string WindowsPath(const std::string& path);

/// Empty for a Linux build; for the Windows build, why a case that needs `why` (a resource limit,
/// closed descriptors: what only Linux has) is left out.
std::string LinuxOnly(std::string_view why);

/// Empty unless the program under test is another machine's build run under qemu-user (the first
/// word of LONGSTAYS_TEST_PROGRAM names a qemu- program, e.g. "qemu-arm
/// /usr/arm-linux-gnueabihf/lib/ld-linux-armhf.so.3 --library-path /usr/arm-linux-gnueabihf/lib
/// .../longstays"); then why a case that needs `why` is left out there.
std::string NotUnderQemu(std::string_view why);

struct RunOptions {
  std::vector<std::string> command;  // the words that start the program; empty: ProgramCommand()
  std::vector<std::string> args;     // the words after them
  std::string input;                 // a file for standard input; empty: /dev/null
  /// A descriptor of the test's that the program gets as its standard output instead of the pipe
  /// that RunResult::out is read from (which then stays empty); -1: that pipe.
  int standard_output = -1;
  std::optional<std::string> system;  // SYSTEM's value; unset when nullopt
  std::string cwd;                    // folder to run in
  /// Runs in the child just before the program starts (limits, closed descriptors). Must only
  /// make system calls. Returns false when this machine does not allow the set-up; the run then
  /// does not happen and the result says why.
  std::function<bool()> in_child;
  /// When the tests run as root (who may write any file), the run is made as uid and gid 65534,
  /// from a copy of the program in a scratch folder that user can reach wherever the build lives.
  bool as_ordinary_user = false;
  /// The uid and gid of that run: 65534, or one that no process has (UidOfNoProcess), for a
  /// limit on that user's processes that counts the run's alone.
  uid_t ordinary_user = 65534;
  /// Called in the parent with the child's pid once it runs, while its output is being read
  /// (for sending it a signal); `stderr_so_far` is what it has written to standard error.
  std::function<void(pid_t pid, const std::string& stderr_so_far)> on_stderr;
  int timeout_seconds = 60;
};

struct RunResult {
  /// False when the program never ran. A set-up that failed (the folder, starting the program)
  /// has then already failed the test; one this machine does not allow is said in `unavailable`.
  bool started = false;
  std::string unavailable;
  int status = -1;  // exit status, or -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output
  std::string err;  // standard error (the console)
};

RunResult RunLongstays(const RunOptions& options);

// ---- Watching a run from outside -------------------------------------------------------------
// For a test that acts at a point of the run it can see, never after a guessed time. Linux only.

/// Waits until the file at `path` has an inotify event in `events` (IN_ACCESS: it is read,
/// IN_MODIFY: written) after which `reached` (when given) is true, at most `seconds`. Only events
/// from now on count; `reached` is also looked at first. False when the point did not come.
bool WaitForFileEvent(const std::string& path, std::uint32_t events,
                      const std::function<bool()>& reached, int seconds);

/// Stops the running child `pid` (SIGSTOP) and waits until it is stopped. False when it ended
/// instead.
bool StopChild(pid_t pid);

/// Where the process `pid` stands in the file at `path`: its position in the first descriptor
/// it has open on that file, nullopt when it has none.
std::optional<std::int64_t> PositionInFile(pid_t pid, const std::string& path);

// ---- The host's files ------------------------------------------------------------------------

/// What is known of a host file without keeping it: its kind, for a regular file its size and a
/// digest of its bytes (sparse files are too large to hold twice), and its modification time.
struct FileState {
  bool exists = false;
  bool regular = false;
  std::int64_t size = 0;
  std::uint64_t digest = 0;
  timespec mtime{};
};

/// Never waits on a FIFO and never reads anything but a regular file.
FileState StateOf(const std::string& path);

// ---- The BBS ---------------------------------------------------------------------------------

/// A BBS in a scratch folder: system/Config.1 holding one record, and lastcall.dat holding
/// `calls`. Every folder is open to anyone (so that a run as an ordinary user finds the files
/// and only a file's own mode can refuse it); the host files are readable by anyone.
struct ScratchBbs {
  explicit ScratchBbs(const std::vector<tools::Call>& calls = {});
  /// The same BBS in a folder of its own made in `parent` (a file system mounted for the test).
  ScratchBbs(const std::vector<tools::Call>& calls, const std::string& parent);

  std::string system_dir() const { return dir / "system"; }
  std::string config_path() const { return dir / "system/Config.1"; }
  std::string last_callers_path() const { return dir / "lastcall.dat"; }

  /// Options for a run in the BBS folder with SYSTEM set to its system folder.
  RunOptions Options(std::vector<std::string> args) const;
  RunResult Run(std::vector<std::string> args) const;

  /// Makes lastcall.dat `records` zero-filled records long, taking no disk space.
  void MakeSparseLastCallers(std::int64_t records) const;

  /// Sets every host file's modification time long into the past, so that a write to one shows,
  /// and remembers each one's state for ExpectHostFilesUntouched.
  void RememberHostFiles();
  /// Expects every host file as RememberHostFiles found it, content and modification time.
  void ExpectHostFilesUntouched(const std::string& what) const;

  /// Options for `words` (a program and what starts it) run by the shell in the BBS folder, with
  /// SYSTEM set, `args` after them and then the shell's `redirections` (`2>> lastcall.dat`).
  RunOptions ThroughTheShell(std::vector<std::string> words, const std::string& redirections,
                             std::vector<std::string> args) const;

  /// Adds a second node's Config.2, which is a host file too, and remembers the host files anew.
  void AddSecondNode();

  ScratchDir dir;
  /// The files the run may read and must never change: Config.1 and lastcall.dat unless a test
  /// adds more.
  std::vector<std::string> host_files;
  std::vector<FileState> host_files_before;
};

// ---- What several end-to-end files share -----------------------------------------------------

/// What the program under test puts after SYSTEM: its separator ("\\" for the Windows build) and
/// "Config.".
inline const std::string kConfigName = ProgramSeparator() + "Config.";

/// What an earlier run left under the bulletin's name.
inline const std::string kOldBulletin = "yesterday's bulletin";

/// The fault BBS: twenty calls, so that ten rows fill more than one block of the bulletin.
inline constexpr int kFaultCallCount = 20;

/// Sets both limits of `resource` (in a child, before the program starts). False when refused.
bool LimitResource(int resource, rlim_t limit);

/// A uid that no process has now, from 60000 on: the run as that user is that user's only
/// process.
uid_t UidOfNoProcess();

/// Refuses, for this process and every program it starts, what a container's default seccomp
/// profile refuses of what a run could use: unshare(2) with EPERM, clone3(2) with ENOSYS (so that
/// the C library starts a thread through clone(2)). For a child before the program starts: only
/// system calls. False where this machine's filter cannot be made (not x86-64) or is refused.
bool RefuseWhatAContainerRefuses();

/// Runs the shell command `command` with its output dropped; true when it ends with 0.
bool RunQuietly(const std::string& command);

/// Every name in `folder` and below it, relative to it.
std::set<std::string> NamesIn(const std::string& folder);

/// `text` with every `mark` in it replaced by `value`.
std::string Filled(std::string text, const std::string& mark, const std::string& value);

/// The bulletin of a good run with the fault BBS's calls and `count`.
std::string GoodBulletin(const std::string& count);

/// The program reads lastcall.dat: after "Getting", the scan is under way; after "Creating", the
/// rows are being read back. Either way it is past the console message.
void AwaitARead(const ScratchBbs& bbs);

/// The FIFO `fifo`, open at `reader`, holds as much as its pipe takes: the run waits in a write.
void AwaitAFullFifo(const std::string& fifo, int reader);

}  // namespace longstays::test
