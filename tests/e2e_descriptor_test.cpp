// Whole runs whose bulletin is named by one of the run's own descriptors: /dev/stdout,
// /dev/stderr, /dev/fd/1, /proc/self/fd/1 or a link to one of them is written through that
// descriptor where it stands, whatever it is, once it is known to be no host file and open for
// writing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// What the run's standard output is.
enum class Output {
  kPipe,          // the test's pipe, read as RunResult::out
  kSocket,        // one end of a socket pair
  kTerminal,      // a pseudo-terminal in raw mode, read at its master
  kAppend,        // run.log, opened for append after what an earlier run wrote there (`>>`)
  kTruncate,      // out.log, which held an old bulletin, opened with O_TRUNC (`>`)
  kLastCallers,   // lastcall.dat opened for append (`>> lastcall.dat`)
  kReadOnlyFile,  // ro.log, holding an old bulletin, opened for reading only (`1<ro.log`)
  kReadOnlyNull,  // /dev/null opened for reading only (`1</dev/null`)
};

struct DescriptorCase {
  const char* name;
  std::string bulletin = "/dev/stdout";  // "dry" is a link in the BBS folder to /dev/stdout
  Output output = Output::kPipe;
  bool refused = false;  // 5 at 0007:0001; otherwise the good bulletin through the descriptor
  /// The bulletin names standard error, whose pipe the console shares: it must be there whole,
  /// among the console's lines.
  bool on_the_console = false;
};

const DescriptorCase kDescriptorCases[] = {
    {.name = "DevStdoutIsAPipe"},
    {.name = "DevFdOneIsAPipe", .bulletin = "/dev/fd/1"},
    {.name = "ProcSelfFdOneIsAPipe", .bulletin = "/proc/self/fd/1"},
    {.name = "ALinkToDevStdoutIsAPipe", .bulletin = "dry"},
    {.name = "DevStderrIsThePipeOfTheConsole", .bulletin = "/dev/stderr", .on_the_console = true},
    {.name = "DevStdoutIsASocket", .output = Output::kSocket},
    {.name = "DevStdoutIsATerminal", .output = Output::kTerminal},
    // A log the run appends to keeps what it held, and stays the same file.
    {.name = "DevStdoutIsAFileOpenedForAppend", .output = Output::kAppend},
    {.name = "ProcSelfFdOneIsAFileOpenedForAppend",
     .bulletin = "/proc/self/fd/1",
     .output = Output::kAppend},
    {.name = "DevStdoutIsAFileOpenedWithTruncation", .output = Output::kTruncate},
    // The host-file check comes first: standard output on lastcall.dat is lastcall.dat.
    {.name = "DevStdoutIsLastCallersOpenedForAppend",
     .output = Output::kLastCallers,
     .refused = true},
    {.name = "ALinkToDevStdoutIsLastCallers",
     .bulletin = "dry",
     .output = Output::kLastCallers,
     .refused = true},
    // A descriptor the run may not write is refused, not opened again for writing by its name.
    {.name = "DevStdoutIsAFileOpenedForReading", .output = Output::kReadOnlyFile, .refused = true},
    {.name = "DevStdoutIsDevNullOpenedForReading",
     .output = Output::kReadOnlyNull,
     .refused = true},
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

// Everything that arrives at `fd` until its other end is closed; a terminal's master ends with
// EIO once its last terminal side is.
std::string ReadToTheEnd(int fd) {
  std::string got;
  char piece[4096];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n > 0) {
      got.append(piece, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return got;
    }
  }
}

// The file the name leads to, as (device, inode): it must be the same file after the run.
std::optional<std::pair<dev_t, ino_t>> FileOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// The standard output of a row, made before the run: the descriptor given to the program, the
// test's end of it (a socket's other end, a terminal's master) and the file it is on.
struct StandardOutput {
  int given = -1;
  int kept = -1;
  std::string file;            // the file it writes to, in the BBS folder; empty: none
  std::string before;          // what that file held before the run
  std::string after_good_run;  // what it must hold after a run that wrote the bulletin
  ~StandardOutput() {
    if (given >= 0) ::close(given);
    if (kept >= 0) ::close(kept);
  }
};

void OpenOutput(const DescriptorCase& c, ScratchBbs& bbs, const std::string& good,
                StandardOutput& out) {
  switch (c.output) {
    case Output::kPipe:
      return;
    case Output::kSocket: {
      int ends[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      out.given = ends[1];
      out.kept = ends[0];
      return;
    }
    case Output::kTerminal: {
      out.kept = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(out.kept, 0) << std::strerror(errno);
      ASSERT_EQ(::grantpt(out.kept), 0);
      ASSERT_EQ(::unlockpt(out.kept), 0);
      const char* terminal = ::ptsname(out.kept);
      ASSERT_NE(terminal, nullptr);
      out.given = ::open(terminal, O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(out.given, 0) << terminal;
      // Raw, so that the bulletin's bytes arrive as they were written.
      termios mode{};
      ASSERT_EQ(::tcgetattr(out.given, &mode), 0);
      ::cfmakeraw(&mode);
      ASSERT_EQ(::tcsetattr(out.given, TCSANOW, &mode), 0);
      return;
    }
    case Output::kAppend:
      out.file = bbs.dir / "run.log";
      out.before = "what an earlier run wrote\n";
      out.after_good_run = out.before + good;
      WriteFile(out.file, out.before);
      out.given = ::open(out.file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      break;
    case Output::kTruncate:
      out.file = bbs.dir / "out.log";
      WriteFile(out.file, kOldBulletin);
      out.given = ::open(out.file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      out.after_good_run = good;
      break;
    case Output::kLastCallers:
      // ScratchBbs::host_files has it: its content and time must stay.
      out.given = ::open(bbs.last_callers_path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      break;
    case Output::kReadOnlyFile:
      out.file = bbs.dir / "ro.log";
      out.before = kOldBulletin;
      WriteFile(out.file, out.before);
      out.given = ::open(out.file.c_str(), O_RDONLY | O_CLOEXEC);
      break;
    case Output::kReadOnlyNull:
      out.given = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      break;
  }
  ASSERT_GE(out.given, 0) << std::strerror(errno);
}

class OwnDescriptor : public ::testing::TestWithParam<DescriptorCase> {};

// Each row: the status, the console, the bytes that came through the descriptor, the file it
// is on kept as the same file (never replaced by a new one under its name), no new name in the
// BBS folder, and the host files as they were.
TEST_P(OwnDescriptor, IsWrittenWhereItStands) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("the run's descriptors as /dev and /proc name them");
  }
  const DescriptorCase& c = GetParam();
  const std::string good = GoodBulletin("10");
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  ASSERT_EQ(::symlink("/dev/stdout", (bbs.dir / "dry").c_str()), 0);
  StandardOutput out;
  OpenOutput(c, bbs, good, out);
  if (HasFatalFailure()) return;
  bbs.RememberHostFiles();
  const auto file_before = out.file.empty() ? std::nullopt : FileOf(out.file);
  const std::set<std::string> names = NamesIn(bbs.dir.path);

  RunOptions options = bbs.Options({"1", c.bulletin, "10"});
  options.standard_output = out.given;
  const RunResult result = RunLongstays(options);
  ASSERT_TRUE(result.started) << result.unavailable;
  ::close(out.given);
  out.given = -1;

  std::string written = result.out;
  std::string console = result.err;
  if (out.kept >= 0) written = ReadToTheEnd(out.kept);
  if (c.on_the_console) {
    EXPECT_EQ(result.out, "");
    const std::size_t at = console.find(good);
    written = at == std::string::npos ? console : good;
    if (at != std::string::npos) console.erase(at, good.size());
  }
  if (c.refused) {
    EXPECT_EQ(result.status, 5);
    // A host file as standard output takes no fatal line: the console shows it.
    EXPECT_EQ(console, c.output == Output::kLastCallers
                           ? kBannerText + FatalLine("005", "0007:0001")
                           : kBannerText);
  } else {
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(console, kBannerText + kGetting + kOk + kCreating + kOk);
    if (out.file.empty()) {
      EXPECT_TRUE(written == good) << "through standard output came:\n" << written;
    }
  }
  if (!out.file.empty()) {
    EXPECT_EQ(FileOf(out.file), file_before) << out.file << " was replaced by another file";
    EXPECT_EQ(ReadFile(out.file), c.refused ? out.before : out.after_good_run);
  }
  EXPECT_EQ(NamesIn(bbs.dir.path), names);
  bbs.ExpectHostFilesUntouched(c.name);
}

INSTANTIATE_TEST_SUITE_P(E2e, OwnDescriptor, ::testing::ValuesIn(kDescriptorCases),
                         [](const ::testing::TestParamInfo<DescriptorCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace longstays::test
