// Running the built longstays in a scratch folder, for the end-to-end tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace longstays::testing {

/// A fresh folder under the system's temporary folder, removed with all it holds when the
/// ScratchDir goes out of scope.
struct ScratchDir {
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path;
  /// `path` + "/" + `name`.
  std::string operator/(std::string_view name) const;
};

struct RunOptions {
  std::string program;                // the executable to run; empty: this build's longstays
  std::vector<std::string> args;      // the words after the program name
  std::string input;                  // a file for standard input; empty: /dev/null
  std::optional<std::string> system;  // SYSTEM's value; unset when empty
  std::string cwd;                    // folder to run in
  /// Runs in the child just before the program starts (limits, privileges). Must only make
  /// system calls.
  std::function<void()> in_child;
  /// Called in the parent with the child's pid once it runs, while its output is being read
  /// (for sending it a signal); `stderr_so_far` is what it has written to standard error.
  std::function<void(int pid, const std::string& stderr_so_far)> on_stderr;
  int timeout_seconds = 60;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  int signal = 0;   // the signal that ended it, if one did
  std::string out;  // standard output
  std::string err;  // standard error (the console)
};

/// Runs the longstays executable of this build, or `options.program`.
RunResult RunLongstays(const RunOptions& options);

/// The whole content of `path`, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

/// Writes `bytes` to `path`, failing the current test when that does not work.
void WriteFile(const std::string& path, std::string_view bytes);

bool Exists(const std::string& path);

/// The five banner lines and their line ends, as every run starts.
std::string BannerText();

}  // namespace longstays::testing
