// What every test uses: scratch folders, and reading and writing whole files.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/call_image.h"

namespace longstays::test {

/// True in CI (CI=true), whose machine has all that the tests need: tools/install-deps.sh
/// installed it, and CI runs as root.
bool InContinuousIntegration();

/// Whether a skip for `why` fails the test: in CI, unless `why` is what the stage rules out
/// (LinuxOnly's and NotUnderQemu's reasons), which no machine changes.
bool SkipFailsInCi(std::string_view why);

/// Leaves the current test out for want of something this machine lacks (a tool, a right, a file
/// system it cannot mount): a skip on a developer's machine, a failure in CI, where a skip would
/// pass a test that never ran. What the build or the stage rules out (LinuxOnly, NotUnderQemu, a
/// build without a library) is GTEST_SKIP's alone.
#define LONGSTAYS_SKIP_FOR_WANT_OF(why)                                                          \
  do {                                                                                           \
    const std::string& skip_why = (why);                                                         \
    if (::longstays::test::SkipFailsInCi(skip_why)) {                                            \
      GTEST_FAIL() << "in CI, which should have it (tools/install-deps.sh, root): " << skip_why; \
    }                                                                                            \
    GTEST_SKIP() << skip_why;                                                                    \
  } while (false)

/// A fresh folder under the system's temporary folder, removed with all it holds when the
/// ScratchDir goes out of scope.
struct ScratchDir {
  ScratchDir();
  /// The same, made in `parent` instead (a file system mounted for the test).
  explicit ScratchDir(const std::string& parent);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string path;
  std::string operator/(std::string_view name) const;
};

/// The whole content of `path`, or nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);

/// Writes `bytes` to `path`, failing the current test when that does not work.
void WriteFile(const std::string& path, std::string_view bytes);

/// True when `path` names anything, a dangling link included.
bool Exists(const std::string& path);

/// Makes `path` a bound local socket that nobody listens on, failing the current test when that
/// does not work (POSIX only).
void MakeSocket(const std::string& path);

/// Opens a new pseudo-terminal and leaves it locked, so that opening its terminal side fails;
/// gives the terminal side's name in `name`. Returns the master's descriptor, to be closed once
/// the name is no longer needed, or -1 (the current test failed) (POSIX only).
int OpenLockedTerminal(std::string& name);

/// The records of `calls`, in that order, as lastcall.dat holds them.
std::string CallsImage(const std::vector<tools::Call>& calls);

/// The date `days_back` days before today by the machine's local time, in strftime's `format`
/// (the hosts' MM/DD/YY unless told), for calls dated relative to the day a test runs.
std::string LocalDate(int days_back, const char* format = "%m/%d/%y");

/// `count` calls "Caller 0", "Caller 1", ... whose times repeat every seven calls (so some tie).
std::vector<tools::Call> NumberedCalls(int count);

}  // namespace longstays::test
