// Whole runs of the built program on a scratch BBS, as a sysop sees them: the status, the console
// (standard error), standard output and the files a run leaves.
//
// Where a case goes: a run that goes wrong (a host file missing, short or odd, a bulletin name
// that cannot or must not be written, a system limit, a signal) is a row of kFaultCases at the
// end; the tables before it are about what the command line's words mean and what a run that
// goes well writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "preview/picture.h"
#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::CallsImage;
using testing::Exists;
using testing::FatalLine;
using testing::kAddressSanitizer;
using testing::kCreating;
using testing::kGetting;
using testing::kInvalidCount;
using testing::kOk;
using testing::kUsage;
using testing::NotFoundLine;
using testing::NumberedCalls;
using testing::OnlyToppers;
using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchBbs;
using testing::WriteFile;

// What the program under test puts after SYSTEM: its separator ("\\" for the Windows build) and
// "Config.".
const std::string kConfigName = testing::ProgramSeparator() + "Config.";

// ---- The command line ----------------------------------------------------------------------

TEST(Run, WrongNumberOfWordsShowsTheUsageAndTouchesNothing) {
  const std::vector<std::vector<std::string>> word_lists = {
      {}, {"1"}, {"1", "out.txt"}, {"1", "out.txt", "10", "extra"}};
  for (const std::vector<std::string>& words : word_lists) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run(words);
    EXPECT_EQ(result.status, 100) << words.size() << " words";
    EXPECT_EQ(result.err, BannerText() + kUsage);
    EXPECT_EQ(result.out, "");
    if (words.size() > 1) {
      EXPECT_FALSE(Exists(bbs.dir / words[1]));
    }
  }
}

// A run that writes no bulletin fails, so that cron and systemd see the mistyped count.
TEST(Run, InvalidCountFailsWithStatus100AndNoBulletin) {
  for (const std::string word : {"5x", "-", "+", "$", "", "1e3", "2147483648", "$100000000"}) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run({"1", "out.txt", word});
    EXPECT_EQ(result.status, 100) << "count \"" << word << "\"";
    EXPECT_EQ(result.err, BannerText() + kInvalidCount + kUsage) << "count \"" << word << "\"";
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  }
}

// ---- The bulletin a run writes ------------------------------------------------------------

// Five calls. The second is the longest, the first and third tie, the last two are the shortest,
// so that the first three and all five rank as the first rows of kRows.
const std::vector<tools::Call> kCalls = {
    {"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400},
    {"Insomniac Ivy", "Port Amble", "03/15/96", "00:45:00", "11:02:30", 37050},
    {"Archie Vault", "Old Quarry", "03/15/96", "09:10:00", "10:40:00", 5400},
    {"Quiet Quentin", "Mill End", "03/16/96", "12:00:00", "12:02:00", 120},
    {"Brief Bea", "Lowgate", "03/16/96", "13:00:00", "13:00:59", 59},
};

// The rows for kCalls in ranked order, written out by hand, each over two source lines.
// NOLINTBEGIN(bugprone-suspicious-missing-comma)
const std::string kRows[] = {
    "@X01|@X0301@X01|@X03 Insomniac Ivy  @X01|@X03 Port Amble        @X01|@X03 10:17:30 "
    "@X01|@X03 00:45 @X01|@X03 11:02 @X01|@X03 03/15/96 @X01|\r\n",
    "@X01|@X0302@X01|@X03 Archie Vault   @X01|@X03 Old Quarry        @X01|@X03 01:30:00 "
    "@X01|@X03 09:10 @X01|@X03 10:40 @X01|@X03 03/15/96 @X01|\r\n",
    "@X01|@X0303@X01|@X03 Night Owl      @X01|@X03 Harbor City       @X01|@X03 01:30:00 "
    "@X01|@X03 21:03 @X01|@X03 22:33 @X01|@X03 03/14/96 @X01|\r\n",
    "@X01|@X0304@X01|@X03 Quiet Quentin  @X01|@X03 Mill End          @X01|@X03 00:02:00 "
    "@X01|@X03 12:00 @X01|@X03 12:02 @X01|@X03 03/16/96 @X01|\r\n",
    "@X01|@X0305@X01|@X03 Brief Bea      @X01|@X03 Lowgate           @X01|@X03 00:00:59 "
    "@X01|@X03 13:00 @X01|@X03 13:00 @X01|@X03 03/16/96 @X01|\r\n",
};
// NOLINTEND(bugprone-suspicious-missing-comma)

constexpr std::size_t kHeaderSize = 668;  // the seven header lines with their line ends
constexpr std::size_t kFooterSize = 185;  // the bottom border, the credit line and the end byte
constexpr std::size_t kRowSize = 141;

std::vector<tools::Call> FirstCalls(std::size_t count) {
  return {kCalls.begin(), kCalls.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The count bounds the rows, the calls bound the count, and the "Only N Toppers available" report
// tells the sysop that every call made it into the table.
TEST(Run, ShowsTheLongestCallsAndReportsWhenEveryCallWasShown) {
  struct ReportCase {
    std::size_t calls;  // the first of kCalls
    std::string count;
    std::size_t rows;
    std::string creating_line;  // the console after "* Creating Bulletin .. "
  };
  const ReportCase cases[] = {
      {5, "10", 5, OnlyToppers(5) + kOk},
      {5, "5", 5, OnlyToppers(5) + kOk},
      {5, "4", 4, kOk},
      {5, "0", 0, kOk},
      {5, "-3", 0, kOk},
      {3, "2", 2, kOk},
      {3, "3", 3, OnlyToppers(3) + kOk},
      {3, "10", 3, OnlyToppers(3) + kOk},
      {3, "0", 0, kOk},
      {3, "$0A", 3, OnlyToppers(3) + kOk},
      {3, "70000", 3, OnlyToppers(3) + kOk},
      {3, "$FFFFFFFF", 0, kOk},
      {0, "10", 0, OnlyToppers(0) + kOk},
      {0, "0", 0, OnlyToppers(0) + kOk},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.calls) + " calls, count " + c.count);
    const ScratchBbs bbs(FirstCalls(c.calls));
    const RunResult result = bbs.Run({"1", "out.txt", c.count});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + c.creating_line);

    const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
    ASSERT_EQ(bulletin.size(), kHeaderSize + kRowSize * c.rows + kFooterSize);
    EXPECT_EQ(bulletin.substr(0, 9), "@X07@CLS@");
    std::string rows;
    for (std::size_t i = 0; i < c.rows; ++i) rows += kRows[i];
    EXPECT_EQ(bulletin.substr(kHeaderSize, rows.size()), rows);
    EXPECT_EQ(bulletin.substr(kHeaderSize + rows.size(), 4), "@X01");  // the footer follows at once
    EXPECT_EQ(bulletin.substr(bulletin.size() - 7), "@X07\r\n\x01");
  }
}

// `row`, one of kRows, at another rank ("01" to "99").
std::string AtRank(std::string row, const char* rank) { return row.replace(9, 2, rank); }

// Three calls cut at every length: the whole records before the cut rank and show, and a partial
// last record stops the scan with code 100 before any bulletin is made.
TEST(Run, LastCallersCutAtEveryLength) {
  const std::string image = CallsImage(FirstCalls(3));
  ASSERT_EQ(image.size(), 3 * tools::kCallRecordSize);
  // The rows of the first none, one, two and three calls, ranked.
  const std::string rows_of[] = {
      "",
      AtRank(kRows[2], "01"),
      kRows[0] + AtRank(kRows[2], "02"),
      kRows[0] + kRows[1] + kRows[2],
  };
  ScratchBbs bbs;
  std::string empty_bulletin;
  for (std::size_t length = 0; length <= image.size(); ++length) {
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(length) + " bytes");
    WriteFile(bbs.last_callers_path(), image.substr(0, length));
    ::unlink((bbs.dir / "out.txt").c_str());
    const RunResult result = bbs.Run({"1", "out.txt", "10"});
    const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
    if (length % tools::kCallRecordSize == 0) {
      const std::size_t calls = length / tools::kCallRecordSize;
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating +
                                OnlyToppers(static_cast<int>(calls)) + kOk);
      if (length == 0) empty_bulletin = bulletin;
      ASSERT_EQ(empty_bulletin.size(), kHeaderSize + kFooterSize);
      EXPECT_TRUE(bulletin == empty_bulletin.substr(0, kHeaderSize) + rows_of[calls] +
                                  empty_bulletin.substr(kHeaderSize))
          << "the bulletin of " << calls << " calls";
    } else {
      EXPECT_EQ(result.status, 100);
      EXPECT_EQ(result.out, FatalLine("100", "0009:0002"));
      EXPECT_EQ(result.err, BannerText() + kGetting);
      EXPECT_EQ(bulletin, "<missing>") << "a bulletin was made of a damaged file";
    }
    if (HasFailure()) break;  // one length tells; the next hundreds would say the same
  }
}

// A lastcall.dat past 2 GiB is read whole on a 32-bit system too: the longest call, in a record
// that starts past the 2 GiB mark, heads the bulletin, above the longest of the calls before it.
// The file is sparse: the records between are zeros, calls of no time.
TEST(Run, CallsPastTwoGibibytesAreRanked) {
  constexpr auto kRecordSize = static_cast<std::int64_t>(tools::kCallRecordSize);
  constexpr std::int64_t kLastRecord = (std::int64_t{1} << 31) / kRecordSize + 1;
  static_assert(kLastRecord * kRecordSize > std::int64_t{1} << 31);
  const ScratchBbs bbs;
  bbs.MakeSparseLastCallers(kLastRecord + 1);
  ASSERT_FALSE(HasFatalFailure());
  const int calls = ::open(bbs.last_callers_path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(calls, 0);
  const std::string first = tools::CallRecordBytes(kCalls[2]);
  const std::string last = tools::CallRecordBytes(kCalls[1]);
  EXPECT_EQ(::pwrite(calls, first.data(), first.size(), 0), kRecordSize);
  EXPECT_EQ(::pwrite(calls, last.data(), last.size(), kLastRecord * kRecordSize), kRecordSize);
  ASSERT_EQ(::close(calls), 0);

  const RunResult result = bbs.Run({"1", "out.txt", "2"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + kOk);
  const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
  ASSERT_EQ(bulletin.size(), kHeaderSize + 2 * kRowSize + kFooterSize);
  EXPECT_EQ(bulletin.substr(kHeaderSize, 2 * kRowSize), kRows[0] + kRows[1]);
}

TEST(Run, FindsLastCallersWhateverItsCase) {
  ScratchBbs bbs;
  ASSERT_EQ(::unlink((bbs.dir / "lastcall.dat").c_str()), 0);
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage(NumberedCalls(2)));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

TEST(Run, TheExactNameWinsOverOneInAnotherCase) {
  ScratchBbs bbs(NumberedCalls(2));
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage({}));  // empty: would give "Only 0"
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

TEST(Run, BulletinIsCreatedUnderItsWholeName) {
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("a path longer than Windows' 260 characters");
  }
  // Longer than any cut a name could suffer: the file must be created under exactly this name.
  ScratchBbs bbs(NumberedCalls(1));
  std::string folder = bbs.dir.path;
  for (int i = 0; i < 6; ++i) {
    folder += "/" + std::string(40, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  }
  const std::string bulletin = folder + "/bulletin-with-a-long-name.txt";
  ASSERT_GT(bulletin.size(), 255u);
  const RunResult result = bbs.Run({"1", bulletin, "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Exists(bulletin));
}

TEST(Run, ExistingBulletinIsReplaced) {
  ScratchBbs bbs(NumberedCalls(1));
  WriteFile(bbs.dir / "out.txt", std::string(100000, 'x'));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0);
  const std::optional<std::string> bulletin = ReadFile(bbs.dir / "out.txt");
  ASSERT_TRUE(bulletin);
  EXPECT_EQ(bulletin->find('x'), std::string::npos);
}

// The bulletin is what the host shows; losing the console must neither stop the run nor let
// console text into the file.
TEST(Run, BulletinIsWholeWhateverBecameOfTheConsole) {
  ScratchBbs reference_bbs(NumberedCalls(12));
  ASSERT_EQ(reference_bbs.Run({"1", "out.txt", "10"}).status, 0);
  const std::optional<std::string> reference = ReadFile(reference_bbs.dir / "out.txt");
  ASSERT_TRUE(reference);

  struct ConsoleCase {
    const char* what;
    bool (*in_child)();
    bool closes_descriptors;  // Linux-only: Windows has handles, not numbered descriptors
  };
  const ConsoleCase cases[] = {
      {"standard output and error closed",
       [] {
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       },
       true},
      {"all three standard descriptors closed",
       [] {
         ::close(STDIN_FILENO);
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       },
       true},
      {"console a pipe nobody reads",
       [] {
         int ends[2];
         if (::pipe(ends) != 0) return false;
         ::close(ends[0]);
         ::dup2(ends[1], STDERR_FILENO);
         ::close(ends[1]);
         return true;
       },
       false},
  };
  for (const ConsoleCase& c : cases) {
    if (c.closes_descriptors && testing::ProgramIsWindowsBuild()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": " << testing::LinuxOnly("closed descriptors")
                << "\n";
      continue;
    }
    ScratchBbs bbs(NumberedCalls(12));
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.in_child = c.in_child;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), reference) << c.what;
  }
}

// ---- The node check ----------------------------------------------------------------------
// Configuration files the check refuses are rows of the fault table.

TEST(NodeCheck, AnyFileThatHoldsARecordLetsTheRunGoOn) {
  struct ConfigCase {
    const char* what;
    std::string node;
    std::string file;  // made in the system folder
    std::size_t size;
  };
  const ConfigCase cases[] = {
      {"one record", "3", "Config.3", 10000},
      {"two and a half records", "3", "Config.3", 25000},
      {"letter node", "A", "Config.A", 10000},
      {"node not a number", "12x", "Config.12x", 10000},
      {"upper-case file", "3", "CONFIG.3", 10000},
  };
  for (const ConfigCase& c : cases) {
    const ScratchBbs bbs(NumberedCalls(1));
    WriteFile(bbs.system_dir() + "/" + c.file, std::string(c.size, 'k'));
    const RunResult result = bbs.Run({c.node, "out.txt", "10"});
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, "") << c.what;
    EXPECT_TRUE(Exists(bbs.dir / "out.txt")) << c.what;
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(1) + kOk)
        << c.what;
  }
}

TEST(NodeCheck, MessageShowsThePathAsBuilt) {
  struct PathCase {
    const char* what;
    std::optional<std::string> system;
    std::string expected_path;
  };
  const ScratchBbs bbs(NumberedCalls(1));
  const std::string node = "no-such-node-here";
  const PathCase cases[] = {
      {"unset", std::nullopt, kConfigName + node},
      {"empty", std::string(), kConfigName + node},
      {"ending in a slash", bbs.system_dir() + "/", bbs.system_dir() + "/" + kConfigName + node},
      {"missing folder", bbs.dir / "nowhere", bbs.dir / "nowhere" + kConfigName + node},
      {"relative to the run's folder", "system", "system" + kConfigName + node},
      {"with a dot", "./system", "./system" + kConfigName + node},
  };
  for (const PathCase& c : cases) {
    RunOptions options = bbs.Options({node, "out.txt", "10"});
    options.system = c.system;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 100) << c.what;
    EXPECT_EQ(result.err, BannerText() + NotFoundLine(c.expected_path)) << c.what;
    EXPECT_FALSE(Exists(bbs.dir / "out.txt")) << c.what;
  }
}

// The configuration path is SYSTEM, "/Config." and the node joined as they stand, and that path
// is the one opened.
TEST(NodeCheck, SystemIsUsedAsItStands) {
  const ScratchBbs bbs(NumberedCalls(1));
  const std::string cases[] = {bbs.system_dir() + "/", "system", "./system/", "system//"};
  for (const std::string& system : cases) {
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.system = system;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << "SYSTEM=" << system << ": " << result.out;
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + OnlyToppers(1) + kOk)
        << "SYSTEM=" << system;
  }
}

// ---- The viewer -------------------------------------------------------------------------------

// A few runs of the built viewer: what the command line chose, it does.
TEST(ViewerRun, DoesWhatTheCommandLineSays) {
  const testing::ScratchDir dir;
  testing::WriteFile(dir / "b.txt", "@X07@CLS@@X01|@X03hi@X01|\r\n\x01");
  testing::WriteFile(dir / "-h", "dash h\r\n");
  // A build without pictures leaves --png out of its usage line.
  const std::string usage = std::string("usage: longstays-view [--html | --text") +
                            (preview::CanDrawPictures() ? " | --png FILE" : "") +
                            "] [--] <bulletin | ->\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;  // a file for standard input
    int status;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {{"--text", "b.txt"}, "", 0, "|hi|\n", ""},
      {{"--text", "-"}, dir / "b.txt", 0, "|hi|\n", ""},
      {{"--text", "--", "-h"}, "", 0, "dash h\n", ""},
      {{"--version"}, "", 0, "longstays-view (longstays) " LONGSTAYS_VERSION "\n", ""},
      {{"--text", "--html", "b.txt"},
       "",
       2,
       "",
       "longstays-view: option '--html' conflicts with '--text'\n" + usage},
      {{"--bogus", "b.txt"}, "", 2, "", "longstays-view: unknown option '--bogus'\n" + usage},
      {{}, "", 2, "", "longstays-view: no bulletin given\n" + usage},
      {{"--text", "missing.txt"},
       "",
       1,
       "",
       "longstays-view: cannot read missing.txt: No such file or directory\n"},
      {{"--text", "-"},
       dir.path,
       1,
       "",
       "longstays-view: cannot read standard input: Is a directory\n"},
  };
  for (const Case& c : kCases) {
    testing::RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = c.args;
    options.input = c.input;
    options.cwd = dir.path;
    const testing::RunResult result = testing::RunLongstays(options);
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    EXPECT_EQ(result.status, c.status) << words;
    EXPECT_EQ(result.out, c.out) << words;
    EXPECT_EQ(result.err, c.err) << words;
  }

  // Help goes to standard output and tells whether this build draws pictures.
  for (const char* help : {"-h", "--help"}) {
    testing::RunOptions options;
    options.command = {LONGSTAYS_VIEW_EXE};
    options.args = {help};
    const testing::RunResult result = testing::RunLongstays(options);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with(usage)) << result.out;
    EXPECT_EQ(result.out.find("--png FILE   not in this build") == std::string::npos,
              preview::CanDrawPictures())
        << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// ---- Runs that go wrong: the fault table ---------------------------------------------------

// What an earlier run left under the bulletin's name.
const std::string kOldBulletin = "yesterday's bulletin";

// The fault BBS: twenty calls, so that ten rows fill more than one block of the bulletin.
constexpr int kFaultCallCount = 20;
// A bulletin of all twenty rows ends in a partial block, written only when the file is closed.
constexpr std::size_t kAllRowsSize =
    kHeaderSize + kRowSize * static_cast<std::size_t>(kFaultCallCount) + kFooterSize;
constexpr std::size_t kAllRowsWholeBlocks = kAllRowsSize / kBulletinBlockSize * kBulletinBlockSize;
static_assert(kAllRowsWholeBlocks < kAllRowsSize);

bool LimitResource(int resource, rlim_t limit) {
  const rlimit value{limit, limit};
  return ::setrlimit(resource, &value) == 0;
}

// What the bulletin's name holds after the run.
enum class Left {
  kAbsent,     // nothing: the run never created it
  kOld,        // kOldBulletin, byte for byte
  kUnchecked,  // not a bulletin of this BBS (a device, a folder, a host file): see extra_check
};

// One run that goes wrong. Every row is checked for its exit status (or the signal that ended
// it), the fatal line on standard output, the console on standard error, what the bulletin's
// name holds afterwards, that no other name appeared in the BBS folder, and that every host file
// (ScratchBbs::host_files) kept its content and modification time. Fields left out keep the
// defaults below: add a row with designated initializers, naming only what it needs.
struct FaultCase {
  const char* name;       // the row's name in the test list: letters and digits
  std::string skip = {};  // not empty: why this row cannot run in this build

  // The command line: the bulletin (relative to the BBS folder, or absolute) and the count.
  std::string bulletin = "out.txt";
  std::string count = "10";

  // Set-up, in this order.
  bool old_bulletin = false;  // kOldBulletin is written under the bulletin's name first
  /// Files, links, FIFOs, damaged host files; the host files are remembered after it.
  std::function<void(ScratchBbs&)> before_run = {};
  /// In the child before the program starts: limits, closed descriptors. Returns false when
  /// this machine does not allow it (the row is skipped).
  std::function<bool()> in_child = {};
  /// As root, run as uid 65534, for whom a file's mode counts.
  bool as_ordinary_user = false;
  /// During the run, once the console has shown the banner and then `signal_after`: first
  /// `during_run` (waits for the point of the run the row is about, which the console alone does
  /// not tell, since the program may still be finishing the message; may stop the program, or
  /// change its files), then `send_signal` goes to the program, then SIGCONT.
  int send_signal = 0;
  std::string signal_after = {};
  std::function<void(pid_t, ScratchBbs&)> during_run = {};

  // What the run must show and leave.
  int status = 0;
  int ended_by_signal = 0;      // the signal that ends the run instead of an exit status
  std::string fatal_line = {};  // standard output
  std::string console = {};     // standard error after the banner; $SYSTEM: the system folder
  Left left = Left::kAbsent;
  std::function<void(const ScratchBbs&)> extra_check = {};
};

// Every name in `folder` and below it, relative to it.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    names.insert(it->path().lexically_relative(folder).string());
  }
  return names;
}

// `text` with every `mark` in it replaced by `value`.
std::string Filled(std::string text, const std::string& mark, const std::string& value) {
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

std::string WithSystemFolder(const std::string& text, const std::string& system_dir) {
  return Filled(text, "$SYSTEM", system_dir);
}

// The bulletin of a good run with the fault BBS's calls and `count`.
std::string GoodBulletin(const std::string& count) {
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const RunResult result = bbs.Run({"1", "good.txt", count});
  EXPECT_EQ(result.status, 0) << "the good run: " << result.out;
  return ReadFile(bbs.dir / "good.txt").value_or("");
}

void WriteConfig(const ScratchBbs& bbs, std::size_t size) {
  WriteFile(bbs.config_path(), std::string(size, 'k'));
}

// The host spells lastcall.dat in capitals, as a BBS folder shared with DOS does.
void SpellLastCallersInCapitals(ScratchBbs& bbs) {
  const std::string capitals = bbs.dir / "LASTCALL.DAT";
  ASSERT_EQ(::rename(bbs.last_callers_path().c_str(), capitals.c_str()), 0);
  for (std::string& host_file : bbs.host_files) {
    if (host_file == bbs.last_callers_path()) host_file = capitals;
  }
}

// Enough calls that their bulletin is larger than a pipe holds, and takes a while to write.
void MakeManyCalls(ScratchBbs& bbs) {
  WriteFile(bbs.last_callers_path(), CallsImage(NumberedCalls(2000)));
}

// The reader of a bulletin FIFO that opens it and never reads, for the time of one row.
int fifo_reader = -1;

// The master of the terminal that lastcall.dat leads to, for the time of one row.
int terminal_master = -1;

// Many calls, and the bulletin FIFO out.fifo with fifo_reader open on it.
void MakeManyCallsAndABulletinFifo(ScratchBbs& bbs) {
  MakeManyCalls(bbs);
  ASSERT_EQ(::mkfifo((bbs.dir / "out.fifo").c_str(), 0644), 0);
  fifo_reader = ::open((bbs.dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo_reader, 0);
}

void CloseFifoReader(const ScratchBbs&) {
  ::close(fifo_reader);
  fifo_reader = -1;
}

// The program reads lastcall.dat: after "Getting", the scan is under way; after "Creating", the
// rows are being read back. Either way it is past the console message.
void AwaitARead(const ScratchBbs& bbs) {
  ASSERT_TRUE(testing::WaitForFileEvent(bbs.last_callers_path(), IN_ACCESS, nullptr, 20))
      << "the program never read lastcall.dat";
}

// The FIFO `fifo`, open at `reader`, holds as much as its pipe takes: the run waits in a write.
void AwaitAFullFifo(const std::string& fifo, int reader) {
  const auto full = [reader] {
    int held = 0;
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    return ::ioctl(reader, FIONREAD, &held) == 0 && held > capacity - PIPE_BUF;
  };
  ASSERT_TRUE(testing::WaitForFileEvent(fifo, IN_MODIFY, full, 20)) << fifo << " never filled";
}

// A lastcall.dat that takes long to scan: a hundred million calls, 17 GB that take no disk space.
constexpr std::int64_t kLongScanCalls = 100'000'000;
// Far more than a scan reads in the moment a break takes to come in, far less than that file.
constexpr std::int64_t kFarAheadOfTheScan = std::int64_t{1} << 30;

// Stops the run as it scans and cuts lastcall.dat short kFarAheadOfTheScan past where the scan
// stands.
void StopTheScanAndCutTheFileFarAhead(pid_t pid, ScratchBbs& bbs) {
  AwaitARead(bbs);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(testing::StopChild(pid)) << "the run ended before it could be stopped";
  const std::optional<std::int64_t> at = testing::PositionInFile(pid, bbs.last_callers_path());
  ASSERT_TRUE(at) << "the run has lastcall.dat open nowhere";
  const std::int64_t cut = *at + kFarAheadOfTheScan;
  ASSERT_LT(cut, kLongScanCalls * static_cast<std::int64_t>(tools::kCallRecordSize))
      << "the scan had nearly read the file when it was stopped";
  ASSERT_EQ(::truncate(bbs.last_callers_path().c_str(), cut), 0);
}

// Takes what the run writes to the FIFO at `reader` until the run closes it.
void ReadFifoToTheEnd(int reader) {
  char piece[4096];
  for (;;) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 20'000) <= 0) {
      ADD_FAILURE() << "the run never closed the bulletin FIFO";
      return;
    }
    const ssize_t got = ::read(reader, piece, sizeof piece);
    if (got == 0) return;
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "cannot read the bulletin FIFO";
      return;
    }
  }
}

// Writes `bytes` into lastcall.dat from byte `offset` on, in place.
void WriteIntoLastCallers(const ScratchBbs& bbs, std::int64_t offset, std::string_view bytes) {
  const int fd = ::open(bbs.last_callers_path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  ::close(fd);
  ASSERT_EQ(done, static_cast<ssize_t>(bytes.size()));
}

// What a host that keeps its last N calls does on a new one, in place: it drops the oldest call,
// moves the rest up a record and writes the new call last. Every number then holds another call.
void MoveCallsUp(const ScratchBbs& bbs) {
  const std::optional<std::string> calls = ReadFile(bbs.last_callers_path());
  ASSERT_TRUE(calls && calls->size() >= tools::kCallRecordSize);
  WriteIntoLastCallers(
      bbs, 0,
      calls->substr(tools::kCallRecordSize) +
          tools::CallRecordBytes({"New Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 42}));
}

// Where the file system gives unnamed files, not even a kill leaves a new bulletin's file behind.
bool OffersUnnamedFiles() {
  const std::string folder = std::filesystem::temp_directory_path().string();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool HoldOffTheBreak() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  return ::sigprocmask(SIG_BLOCK, &interrupt, nullptr) == 0;
}

// Why a run under an address-space limit cannot be tried in this build; empty where it can. At
// most one reason applies: the Windows build never runs under qemu.
std::string AddressSpaceLimitSkip() {
  if (kAddressSanitizer) return "AddressSanitizer cannot start under an address-space limit";
  return testing::LinuxOnly("an address-space limit") +
         testing::NotUnderQemu(
             "an address-space limit, which qemu-user itself needs more than "
             "for its code translator");
}

const FaultCase kFaultCases[] = {
    // ---- The node's configuration file
    {.name = "ConfigMissing",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.config_path().c_str()); },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "ConfigIsAFolder",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.config_path().c_str());
           ::mkdir(bbs.config_path().c_str(), 0777);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "OnlyAnotherNodesConfig",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           const std::string other = bbs.system_dir() + "/Config.4";
           ::rename(bbs.config_path().c_str(), other.c_str());
           bbs.host_files.push_back(other);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    // A FIFO would make a waiting open wait for a writer for ever.
    {.name = "ConfigIsAFifo",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.config_path().c_str());
           ASSERT_EQ(::mkfifo(bbs.config_path().c_str(), 0644), 0);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "ConfigEmpty",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 0); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002"),
     .left = Left::kOld},
    {.name = "ConfigOneByteShort",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 9999); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002"),
     .left = Left::kOld},
    // The node check comes before the count is read: its message or fatal line wins.
    {.name = "ConfigMissingAndCountInvalid",
     .count = "5x",
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.config_path().c_str()); },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1")},
    {.name = "ConfigShortAndCountInvalid",
     .count = "5x",
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 9999); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002")},

    // ---- lastcall.dat
    // The bulletin is created only once the calls are open: yesterday's stays.
    {.name = "LastCallersMissing",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.last_callers_path().c_str()); },
     .status = 2,
     .fatal_line = FatalLine("002", "0006:0001"),
     .left = Left::kOld},
    // Host files are regular files: a FIFO would make the run wait for a writer, /dev/zero would
    // feed it calls until memory runs out.
    {.name = "LastCallersIsAFifo",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::mkfifo(bbs.last_callers_path().c_str(), 0644), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToDevZero",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink("/dev/zero", bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    // Refused as what it is, whatever its open would answer: a socket cannot be opened at all, a
    // terminal nobody may use yet answers an I/O error.
    {.name = "LastCallersIsASocket",
     .skip = testing::LinuxOnly("a local socket in the file system"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           testing::MakeSocket(bbs.last_callers_path());
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToASocket",
     .skip = testing::LinuxOnly("a local socket in the file system"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           testing::MakeSocket(bbs.dir / "calls.socket");
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink("calls.socket", bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToATerminal",
     .skip = testing::LinuxOnly("a pseudo-terminal"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           std::string terminal;
           terminal_master = testing::OpenLockedTerminal(terminal);
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink(terminal.c_str(), bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld,
     .extra_check =
         [](const ScratchBbs&) {
           ::close(terminal_master);
           terminal_master = -1;
         }},
    // Every whole record before it is ranked, then the run stops; yesterday's bulletin stays.
    {.name = "PartialLastRecord",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           WriteFile(bbs.last_callers_path(),
                     CallsImage(NumberedCalls(kFaultCallCount)) + std::string(10, '\0'));
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0009:0002"),
     .console = kGetting,
     .left = Left::kOld},

    // ---- The bulletin's name
    {.name = "BulletinFolderMissing",
     .bulletin = "no-such-folder/out.txt",
     .status = 3,
     .fatal_line = FatalLine("003", "0007:0001")},
    {.name = "BulletinNameIsEmpty",
     .bulletin = "",
     .status = 3,
     .fatal_line = FatalLine("003", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinNameIsAFolder",
     .before_run = [](ScratchBbs& bbs) { ::mkdir((bbs.dir / "out.txt").c_str(), 0777); },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked,
     .extra_check =
         [](const ScratchBbs& bbs) {
           struct stat info {};
           ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
           EXPECT_TRUE(S_ISDIR(info.st_mode));
         }},
    // Root may write any file, so the row runs as an ordinary user.
    {.name = "ReadOnlyBulletin",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::chmod((bbs.dir / "out.txt").c_str(), 0444); },
     .as_ordinary_user = true,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kOld},
    // The bulletin never replaces the calls it is made from, under any name.
    {.name = "BulletinIsLastCallers",
     .bulletin = "lastcall.dat",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsLastCallersByAnotherPath",
     .bulletin = "./lastcall.dat",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsALinkToLastCallers",
     .bulletin = "link-to-calls",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "link-to-calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAChainOfLinksToLastCallers",
     .bulletin = "a",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "b").c_str()), 0);
           ASSERT_EQ(::symlink("b", (bbs.dir / "a").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAHardLinkToLastCallers",
     .bulletin = "calls",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::link(bbs.last_callers_path().c_str(), (bbs.dir / "calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // The host looks names up ignoring case: lastcall.dat is LASTCALL.DAT to it.
    {.name = "BulletinIsLastCallersInAnotherCase",
     .bulletin = "lastcall.dat",
     .before_run = SpellLastCallersInCapitals,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001")},
    {.name = "BulletinIsALinkToLastCallersInAnotherCase",
     .skip = testing::LinuxOnly(
         "a file system that tells case apart (on Windows' own a link reaches LASTCALL.DAT)"),
     .bulletin = "calls",
     .before_run =
         [](ScratchBbs& bbs) {
           SpellLastCallersInCapitals(bbs);
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // Nor does the bulletin ever replace the node's configuration, which would end the node.
    {.name = "BulletinIsConfig",
     .bulletin = "system/Config.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsConfigByAnotherPath",
     .bulletin = "./system/Config.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsConfigInAnotherCase",
     .bulletin = "system/CONFIG.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001")},
    {.name = "BulletinIsALinkToConfig",
     .bulletin = "cfg",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("system/Config.1", (bbs.dir / "cfg").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAHardLinkToConfig",
     .bulletin = "cfg",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::link(bbs.config_path().c_str(), (bbs.dir / "cfg").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // The new bulletin is made beside the old one: where the folder takes no new file, the run
    // refuses rather than write over the old bulletin in place.
    {.name = "BulletinInAFolderThatTakesNoNewFile",
     .bulletin = "text/out.txt",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0777), 0);
           WriteFile(bbs.dir / "text/out.txt", kOldBulletin);
           ASSERT_EQ(::chmod((bbs.dir / "text/out.txt").c_str(), 0666), 0);
           ASSERT_EQ(::chmod((bbs.dir / "text").c_str(), 0555), 0);
         },
     .as_ordinary_user = true,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kOld},

    // ---- The system's limits
    {.name = "FourFileHandles",
     .skip = testing::LinuxOnly("a file-handle limit"),
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_NOFILE, 4); },
     .status = 4,
     .fatal_line = FatalLine("004", "0007:0001"),
     .left = Left::kOld},
    // The first block fills while the header is written.
    {.name = "DiskFull",
     .bulletin = "/dev/full",
     .status = 101,
     .fatal_line = FatalLine("101", "0012:0005"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kUnchecked},
    // A file-size limit of whole blocks: the block that crosses it fails, and the new bulletin
    // goes with it.
    {.name = "FileSizeLimit",
     .skip = testing::LinuxOnly("a file-size limit"),
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_FSIZE, 8 * kBulletinBlockSize); },
     .status = 101,
     .fatal_line = FatalLine("101", "0012:0005"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
    // A limit that lets every whole block out but not the rest: the last block fails at close,
    // after the report that every call was shown.
    {.name = "LastBlockFailsAtClose",
     .skip = testing::LinuxOnly("a file-size limit"),
     .count = "30",
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_FSIZE, kAllRowsWholeBlocks); },
     .status = 101,
     .fatal_line = FatalLine("101", "0014:0002"),
     .console = kGetting + kOk + kCreating + OnlyToppers(kFaultCallCount),
     .left = Left::kOld},
    // Ten million calls, all of which the count may show, need 80 MB of ranked items; the run
    // gets 64 MiB of address space in all.
    {.name = "OutOfMemory",
     .skip = AddressSpaceLimitSkip(),
     .count = "10000000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(10'000'000); },
     .in_child = [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); },
     .status = 203,
     .fatal_line = FatalLine("203", "0009:0007"),
     .console = kGetting,
     .left = Left::kOld},
    // Beside it: the same calls with a count of ten keep only the calls that can still be shown,
    // and the run fits.
    {.name = "ManyCallsInLittleMemory",
     .skip = AddressSpaceLimitSkip(),
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(10'000'000); },
     .in_child = [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); },
     .console = kGetting + kOk + kCreating + kOk,
     .left = Left::kUnchecked},

    // ---- A break from the keyboard
    // The break ends a long scan within a moment, and the run after the scan's "Ok": stopped as
    // it scans, the file is cut short far past where the scan stands. A scan that went on would
    // find the file cut (100); one that ends at the break never reads that far.
    {.name = "BreakDuringTheScan",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           bbs.MakeSparseLastCallers(kLongScanCalls);
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to cut
         },
     .send_signal = SIGINT,
     .signal_after = kGetting,
     .during_run = StopTheScanAndCutTheFileFarAhead,
     .status = 255,
     .console = kGetting + kOk + "^C\n",
     .left = Left::kOld},
    // A break or a kill while the bulletin is written leaves yesterday's, and no file beside it.
    {.name = "BreakWhileTheBulletinIsWritten",
     .count = "200000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(300'000); },
     .send_signal = SIGINT,
     .signal_after = kGetting + kOk + kCreating,
     .during_run = [](pid_t, ScratchBbs& bbs) { AwaitARead(bbs); },
     .status = 255,
     .console = kGetting + kOk + kCreating + "^C\n",
     .left = Left::kOld},
    {.name = "KillWhileALargeBulletinIsWritten",
     .skip = OffersUnnamedFiles() ? "" : "the file system here has no unnamed files",
     .count = "300000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(300'000); },
     .send_signal = SIGKILL,
     .signal_after = kGetting + kOk + kCreating,
     .during_run = [](pid_t, ScratchBbs& bbs) { AwaitARead(bbs); },
     .ended_by_signal = SIGKILL,
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
    // A bulletin FIFO is written where it stands; a break ends the wait for a reader, or for a
    // reader that takes nothing, even when the run's caller held the break off. Before the FIFO
    // is open nothing shows on the console after the banner, so a break anywhere from the
    // banner's end on shows the same.
    {.name = "BulletinIsAFifoWithNoReader",
     .skip =
         testing::LinuxOnly("an open that waits for a FIFO's reader (Windows opens a pipe at "
                            "once and waits at the first write: BulletinIsAFifoThatNobodyReads)"),
     .bulletin = "out.fifo",
     .before_run =
         [](ScratchBbs& bbs) { ASSERT_EQ(::mkfifo((bbs.dir / "out.fifo").c_str(), 0644), 0); },
     .send_signal = SIGINT,
     .status = 255,
     .console = "^C\n",
     .left = Left::kUnchecked},
    {.name = "BulletinIsAFifoWithNoReaderAndTheBreakHeldOff",
     .skip =
         testing::LinuxOnly("an open that waits for a FIFO's reader (Windows opens a pipe at "
                            "once and waits at the first write: BulletinIsAFifoThatNobodyReads)"),
     .bulletin = "out.fifo",
     .before_run =
         [](ScratchBbs& bbs) { ASSERT_EQ(::mkfifo((bbs.dir / "out.fifo").c_str(), 0644), 0); },
     .in_child = HoldOffTheBreak,
     .send_signal = SIGINT,
     .status = 255,
     .console = "^C\n",
     .left = Left::kUnchecked},
    {.name = "BulletinIsAFifoThatNobodyReads",
     .bulletin = "out.fifo",
     .count = "2000",
     .before_run = MakeManyCallsAndABulletinFifo,
     .send_signal = SIGINT,
     .signal_after = kGetting + kOk + kCreating,
     .during_run = [](pid_t,
                      ScratchBbs& bbs) { AwaitAFullFifo(bbs.dir / "out.fifo", fifo_reader); },
     .status = 255,
     .console = kGetting + kOk + kCreating + "^C\n",
     .left = Left::kUnchecked,
     .extra_check = CloseFifoReader},

    // ---- lastcall.dat rewritten during the run
    // A host that keeps its last N calls moves them up in place while the rows are written: the
    // record under a ranked call's number is another call by then, and the run ends as damage
    // does rather than show it. The run is held mid-table by a bulletin FIFO that fills.
    {.name = "LastCallersMovedUpWhileAFifoBulletinFills",
     .bulletin = "out.fifo",
     .count = "2000",
     .before_run =
         [](ScratchBbs& bbs) {
           MakeManyCallsAndABulletinFifo(bbs);
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to rewrite
         },
     .signal_after = kGetting + kOk + kCreating,
     .during_run =
         [](pid_t, ScratchBbs& bbs) {
           AwaitAFullFifo(bbs.dir / "out.fifo", fifo_reader);
           MoveCallsUp(bbs);
           ReadFifoToTheEnd(fifo_reader);
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0012:0004"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kUnchecked,
     .extra_check = CloseFifoReader},
    // A bulletin that is a file keeps yesterday's text. The run is held by a stop once it reads
    // the rows back; the last call ranks below all others (seconds -1), so that its row, the
    // last one read, is another call's after the move whenever the stop came.
    {.name = "LastCallersMovedUpWhileTheBulletinIsWritten",
     .count = "300000",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           bbs.MakeSparseLastCallers(300'000);
           WriteIntoLastCallers(bbs, static_cast<std::int64_t>(tools::kCallRecordSize),
                                tools::CallRecordBytes({"Damaged", "", "", "", "", -1}));
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to rewrite
         },
     .signal_after = kGetting + kOk + kCreating,
     .during_run =
         [](pid_t pid, ScratchBbs& bbs) {
           AwaitARead(bbs);
           ASSERT_TRUE(testing::StopChild(pid)) << "the run ended before it could be stopped";
           MoveCallsUp(bbs);
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0012:0004"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, Run) {
  const FaultCase& c = GetParam();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const bool inside = !c.bulletin.starts_with('/');
  const std::string bulletin = inside ? bbs.dir / c.bulletin : c.bulletin;
  if (c.old_bulletin) WriteFile(bulletin, kOldBulletin);
  if (c.before_run) c.before_run(bbs);
  if (HasFatalFailure()) return;
  bbs.RememberHostFiles();
  const std::set<std::string> names_before = NamesIn(bbs.dir.path);

  RunOptions options = bbs.Options({"1", c.bulletin, c.count});
  options.in_child = c.in_child;
  options.as_ordinary_user = c.as_ordinary_user;
  options.timeout_seconds = 30;
  bool reached = false;
  if (c.send_signal != 0 || c.during_run) {
    options.on_stderr = [&c, &bbs, &reached, shown = BannerText() + c.signal_after](
                            pid_t pid, const std::string& err) {
      if (reached || !err.starts_with(shown)) return;
      reached = true;
      if (c.during_run) c.during_run(pid, bbs);
      if (c.send_signal != 0) ::kill(pid, c.send_signal);
      ::kill(pid, SIGCONT);
    };
  }
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) GTEST_SKIP() << result.unavailable;
  ASSERT_TRUE(result.started);

  if (c.send_signal != 0 || c.during_run) {
    EXPECT_TRUE(reached) << "the console never showed the point to act at";
  }
  if (c.ended_by_signal != 0) {
    EXPECT_EQ(result.signal, c.ended_by_signal);
  } else {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
  }
  EXPECT_EQ(result.out, c.fatal_line);
  EXPECT_EQ(result.err, BannerText() + WithSystemFolder(c.console, bbs.system_dir()));

  // Read only what is a bulletin of this BBS: /dev/full, say, never ends.
  const std::optional<std::string> left =
      c.left == Left::kAbsent || c.left == Left::kUnchecked ? std::nullopt : ReadFile(bulletin);
  switch (c.left) {
    case Left::kAbsent:
      EXPECT_FALSE(Exists(bulletin));
      break;
    case Left::kOld:
      EXPECT_EQ(left, kOldBulletin);
      break;
    case Left::kUnchecked:
      break;
  }

  // No name appears in the BBS folder but the bulletin's.
  std::set<std::string> names_expected = names_before;
  if (inside && !c.bulletin.empty() && Exists(bulletin)) {
    names_expected.insert(std::filesystem::path(c.bulletin).lexically_normal().string());
  }
  EXPECT_EQ(NamesIn(bbs.dir.path), names_expected);

  bbs.ExpectHostFilesUntouched(c.name);
  if (c.extra_check) c.extra_check(bbs);
}

INSTANTIATE_TEST_SUITE_P(Table, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- What a run never does, whatever others do ------------------------------------------------

// The bulletin a sysop set up stays set up: a symlink is followed and stays a symlink, the target
// keeps its permission bits, and a hard link to the old file keeps the old text.
TEST(Bulletin, ASymlinkedBulletinIsReplacedAtItsTargetWithItsMode) {
  const std::string good = GoodBulletin("10");
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0755), 0);
  WriteFile(bbs.dir / "text/bulletin.txt", kOldBulletin);
  ASSERT_EQ(::chmod((bbs.dir / "text/bulletin.txt").c_str(), 0640), 0);
  ASSERT_EQ(::link((bbs.dir / "text/bulletin.txt").c_str(), (bbs.dir / "kept.txt").c_str()), 0);
  ASSERT_EQ(::symlink("text/bulletin.txt", (bbs.dir / "out.txt").c_str()), 0);

  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  struct stat link {};
  ASSERT_EQ(::lstat((bbs.dir / "out.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(bbs.dir / "text/bulletin.txt"), good);
  struct stat target {};
  ASSERT_EQ(::stat((bbs.dir / "text/bulletin.txt").c_str(), &target), 0);
  // Windows files have attributes rather than permission bits.
  if (!testing::ProgramIsWindowsBuild()) {
    EXPECT_EQ(target.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(NamesIn(bbs.dir / "text"), std::set<std::string>{"bulletin.txt"});
  EXPECT_EQ(ReadFile(bbs.dir / "kept.txt"), kOldBulletin);
  bbs.ExpectHostFilesUntouched("symlinked bulletin");
}

// A caller's "@" never reaches the host as a display code: the bulletin is the one a caller with
// blanks in their place would get, so no row changes its width.
TEST(Bulletin, CallersCannotSendDisplayCodes) {
  const auto bulletin_for = [](const std::string& name, const std::string& location) {
    ScratchBbs bbs({{name, location, "01/02/96", "10:00:00", "11:00:00", 60}});
    EXPECT_EQ(bbs.Run({"1", "out.txt", "10"}).status, 0) << name;
    bbs.ExpectHostFilesUntouched(name);
    return ReadFile(bbs.dir / "out.txt").value_or("<missing>");
  };
  const std::string sent = bulletin_for("@CLS@@X0F Ann", "@X07Town");
  EXPECT_EQ(sent, bulletin_for(" CLS  X0F Ann", " X07Town"));
  EXPECT_EQ(sent.find("@X0F"), std::string::npos);
  EXPECT_EQ(sent.find("@CLS@"), sent.rfind("@CLS@")) << "only the bulletin's own clear screen";
}

// Another node appends calls, one write of a whole record each, as fast as it can, while runs
// scan: none of them may take a call caught half written for damage. The writer starts a new
// file now and then (renamed into place) so that the test stays small.
TEST(Concurrency, CallsAppendedDuringTheScanAreNeitherReadNorAFailure) {
  ScratchBbs bbs(NumberedCalls(100));
  const std::string calls = bbs.last_callers_path();
  const std::string next = bbs.dir / "lastcall.new";
  const std::string base = ReadFile(calls).value_or("");
  const std::string record =
      tools::CallRecordBytes({"Late Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 30});
  constexpr off_t kRotateAt = off_t{4} << 20;

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (;;) {
      const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      if (fd < 0 || ::write(fd, base.data(), base.size()) < 0) ::_exit(1);
      ::rename(next.c_str(), calls.c_str());
      for (auto size = static_cast<off_t>(base.size()); size < kRotateAt;
           size += static_cast<off_t>(record.size())) {
        if (::write(fd, record.data(), record.size()) < 0) ::_exit(1);
      }
      ::close(fd);
    }
  }
  for (int run = 0; run < 50; ++run) {
    const RunResult result = bbs.Run({"1", "out.txt", "10"});
    EXPECT_EQ(result.status, 0) << "run " << run << ": " << result.out;
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + kOk) << "run " << run;
  }
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer stopped early";
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
  // lastcall.dat is the writer's; the configuration is the run's to leave alone.
  bbs.host_files.pop_back();
  bbs.host_files_before.pop_back();
  bbs.ExpectHostFilesUntouched("appends during the scan");
}

// Two nodes' nightly events writing one bulletin at the same moment leave one run's bulletin,
// whole, never a mixture, and no file of the other.
TEST(Concurrency, TwoRunsAtOnceLeaveOneWholeBulletin) {
  const auto calls_of = [](const std::string& who) {
    std::vector<tools::Call> calls;
    for (int i = 0; i < 3000; ++i) {
      calls.push_back(
          {who + " " + std::to_string(i), who + " Town", "01/02/96", "10:00:00", "11:00:00", i});
    }
    return calls;
  };
  const ScratchBbs nodes[2] = {ScratchBbs(calls_of("Ann")), ScratchBbs(calls_of("Bob"))};
  std::string alone[2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(nodes[n].Run({"1", "alone.txt", "3000"}).status, 0);
    alone[n] = ReadFile(nodes[n].dir / "alone.txt").value_or("");
  }
  ASSERT_NE(alone[0], alone[1]);

  const testing::ScratchDir shared;
  const std::string bulletin = shared / "bulletin.txt";
  for (int round = 0; round < 20; ++round) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    start.tv_nsec += 50'000'000;
    if (start.tv_nsec >= 1'000'000'000) {
      start.tv_sec += 1;
      start.tv_nsec -= 1'000'000'000;
    }
    RunResult results[2];
    std::thread runs[2];
    for (int n = 0; n < 2; ++n) {
      RunOptions options = nodes[n].Options({"1", bulletin, "3000"});
      // Both start at the same instant.
      options.in_child = [start] {
        return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &start, nullptr) == 0;
      };
      runs[n] = std::thread([&results, n, options] { results[n] = RunLongstays(options); });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(results[0].status, 0) << "round " << round << ": " << results[0].out;
    EXPECT_EQ(results[1].status, 0) << "round " << round << ": " << results[1].out;
    const std::string left = ReadFile(bulletin).value_or("<missing>");
    EXPECT_TRUE(left == alone[0] || left == alone[1])
        << "round " << round << ": a bulletin of neither run, " << left.size() << " bytes";
    EXPECT_EQ(NamesIn(shared.path), std::set<std::string>{"bulletin.txt"}) << "round " << round;
  }
  for (const ScratchBbs& node : nodes) node.ExpectHostFilesUntouched("two runs at once");
}

// ---- Where the bulletin's folder lives
// ------------------------------------------------------------

// The identity of what `path` names now, to tell an old bulletin from its replacement.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A folder link on the way to the bulletin, re-pointed at a host file's folder while the run
// writes, changes nothing: the run stops once it shows it is writing, the link is swapped as a
// sysop's `ln -s ...; mv -T` swaps it, and the run goes on. The bulletin lands in the folder that
// was checked; the host file under the same name in the other folder is never written.
TEST(Bulletin, AFolderLinkRePointedDuringTheRunChangesNothing) {
  if (testing::ProgramIsWindowsBuild()) GTEST_SKIP() << testing::LinuxOnly("a stopped process");
  struct RePointCase {
    const char* what;
    std::string name;                                        // in the folder and the host's
    std::function<std::string(const ScratchBbs&)> host_dir;  // where the link is re-pointed
  };
  const RePointCase cases[] = {
      {"at the BBS folder", "lastcall.dat", [](const ScratchBbs& bbs) { return bbs.dir.path; }},
      {"at the system folder", "Config.1", [](const ScratchBbs& bbs) { return bbs.system_dir(); }},
  };
  for (const RePointCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs;
    // Enough rows that the run is caught while it writes them; a run caught only after its
    // commit shows nothing and is made again.
    bbs.MakeSparseLastCallers(100'000);
    ASSERT_EQ(::mkdir((bbs.dir / "other").c_str(), 0777), 0);
    const std::string bulletin = bbs.dir / ("other/" + c.name);
    const std::string link = bbs.dir / "d";
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      WriteFile(bulletin, kOldBulletin);
      ::unlink(link.c_str());
      ASSERT_EQ(::symlink("other", link.c_str()), 0);
      bbs.RememberHostFiles();
      const ino_t old_bulletin = InodeOf(bulletin);
      RunOptions options = bbs.Options({"1", "d/" + c.name, "100000"});
      bool stopped = false;
      options.on_stderr = [&](pid_t pid, const std::string& err) {
        if (stopped || !err.starts_with(BannerText() + kGetting + kOk + kCreating)) return;
        stopped = true;
        int status = 0;
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        caught = InodeOf(bulletin) == old_bulletin;
        const std::string swap = bbs.dir / "d2";
        EXPECT_EQ(::symlink(c.host_dir(bbs).c_str(), swap.c_str()), 0);
        EXPECT_EQ(::rename(swap.c_str(), link.c_str()), 0);
        ::kill(pid, SIGCONT);
      };
      const RunResult result = RunLongstays(options);
      ASSERT_TRUE(result.started);
      EXPECT_TRUE(stopped) << "the console never showed the bulletin being written";
      EXPECT_EQ(result.status, 0) << result.out;
      bbs.ExpectHostFilesUntouched(c.what);
      const std::optional<std::string> left = ReadFile(bulletin);
      ASSERT_TRUE(left.has_value());
      EXPECT_NE(*left, kOldBulletin);
      // Nothing beside it, in either folder.
      const std::set<std::string> names = {"d",      "lastcall.dat",   "other", "other/" + c.name,
                                           "system", "system/Config.1"};
      EXPECT_EQ(NamesIn(bbs.dir.path), names);
    }
    EXPECT_TRUE(caught) << "every run had its bulletin in place before it could be stopped";
  }
}

// Where /proc is not there (a chroot, a small container) a new file cannot be named through
// the process's own descriptors: the bulletin is still made, new or replacing an old one, and
// nothing is left beside it. The run gets a mount namespace of its own with an empty /proc.
TEST(Bulletin, IsWrittenWhereThereIsNoProc) {
  if (testing::ProgramIsWindowsBuild()) GTEST_SKIP() << testing::LinuxOnly("/proc");
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start without /proc";
  const std::string good = GoodBulletin("10");
  for (const bool replaces : {false, true}) {
    SCOPED_TRACE(replaces ? "replacing a bulletin" : "a new bulletin");
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    if (replaces) {
      WriteFile(bbs.dir / "out.txt", kOldBulletin);
      ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0604), 0);
    }
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.in_child = [] {
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
    };
    const RunResult result = RunLongstays(options);
    if (!result.unavailable.empty()) {
      GTEST_SKIP() << "no mount namespace of its own here: " << result.unavailable;
    }
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), good);
    if (replaces) {
      struct stat info {};
      ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0604u);
    }
    const std::set<std::string> names = {"lastcall.dat", "out.txt", "system", "system/Config.1"};
    EXPECT_EQ(NamesIn(bbs.dir.path), names);
    bbs.ExpectHostFilesUntouched("no /proc");
  }
}

// The new bulletin takes the old one's owner and group where the run may set them, as it takes
// its mode: as root all of them, so that the BBS's own user can still show it; as anyone else
// the new file is the runner's, which is no failure.
TEST(Bulletin, OwnerGroupAndModeAreKeptWhereTheRunMaySetThem) {
  if (testing::ProgramIsWindowsBuild()) GTEST_SKIP() << testing::LinuxOnly("owners and groups");
  if (::geteuid() != 0) GTEST_SKIP() << "setting a file's owner needs a run as root";
  struct OwnerCase {
    const char* what;
    bool as_ordinary_user;
    uid_t old_owner;
    gid_t old_group;
    mode_t mode;
    uid_t new_owner;
    gid_t new_group;
  };
  const OwnerCase cases[] = {
      {"root keeps another user's bulletin his", false, 65534, 65534, 0640, 65534, 65534},
      {"an ordinary user makes root's bulletin his own", true, 0, 0, 0666, 65534, 65534},
  };
  const std::string good = GoodBulletin("10");
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    const std::string bulletin = bbs.dir / "out.txt";
    WriteFile(bulletin, kOldBulletin);
    ASSERT_EQ(::chown(bulletin.c_str(), c.old_owner, c.old_group), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), c.mode), 0);
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.as_ordinary_user = c.as_ordinary_user;
    const RunResult result = RunLongstays(options);
    if (!result.unavailable.empty()) GTEST_SKIP() << result.unavailable;
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bulletin), good);
    struct stat info {};
    ASSERT_EQ(::stat(bulletin.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.new_owner);
    EXPECT_EQ(info.st_gid, c.new_group);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
}

// ---- The file systems a BBS folder may live on -------------------------------------------------

// A file system of one kind made in an image file and mounted for one test, unmounted (and its
// loop device let go) when it goes out of scope, whatever the test found.
struct FileSystemCase {
  const char* name;
  const char* make;   // the command that makes it in {image}
  const char* mount;  // the command that mounts {image}, or the loop device {device}, on {dir}
  int megabytes;      // the least its tools accept, or a little more
  bool loop_device;   // the mount wants a block device: {device} is the image's loop device
};

// Runs `command` with its output dropped; true when it ends with 0.
bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct MountedFileSystem {
  explicit MountedFileSystem(const FileSystemCase& c) {
    const std::string image = scratch / "image";
    dir = scratch / "mounted";
    const std::string tool = std::string(c.make).substr(0, std::string(c.make).find(' '));
    const std::string mounter = std::string(c.mount).substr(0, std::string(c.mount).find(' '));
    if (::geteuid() != 0) {
      unavailable = "mounting a file system needs root";
      return;
    }
    if (!RunQuietly("command -v " + tool) || !RunQuietly("command -v " + mounter)) {
      unavailable = tool + " or " + mounter + " is not installed (tools/install-deps.sh tests)";
      return;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 ||
        ::truncate((WriteFile(image, ""), image).c_str(), off_t{c.megabytes} << 20) != 0 ||
        !RunQuietly(Filled(c.make, "{image}", image))) {
      unavailable = std::string("cannot make ") + c.name + " here";
      return;
    }
    if (c.loop_device) {
      std::FILE* losetup =
          ::popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r");
      char line[256] = {};
      if (losetup != nullptr && std::fgets(line, sizeof line, losetup) != nullptr) {
        device = std::string(line).substr(0, std::string(line).find('\n'));
      }
      if (losetup != nullptr) ::pclose(losetup);
      if (device.empty()) {
        unavailable = "no loop device for " + std::string(c.name) + " here";
        return;
      }
    }
    mounted = RunQuietly(
        Filled(Filled(Filled(c.mount, "{image}", image), "{device}", device), "{dir}", dir));
    if (!mounted) unavailable = std::string("cannot mount ") + c.name + " here";
  }
  ~MountedFileSystem() {
    if (mounted && ::umount2(dir.c_str(), 0) != 0) ::umount2(dir.c_str(), MNT_DETACH);
    if (!device.empty()) RunQuietly("losetup --detach " + device);
  }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  testing::ScratchDir scratch;
  std::string dir;
  std::string device;
  bool mounted = false;
  std::string unavailable;  // why it could not be mounted here
};

const FileSystemCase kFileSystems[] = {
    // Modes and owners are not kept at all: their calls answer ENOSYS.
    {"Fat", "mkfs.fat {image}", "fusefat -o rw+ {image} {dir}", 32, false},
    {"Ntfs", "mkntfs -q -F -Q {image}", "ntfs-3g {image} {dir}", 16, false},
    {"Exfat", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}", 16, true},
    {"Ext4", "mkfs.ext4 -q -F {image}", "mount -o loop {image} {dir}", 32, false},
    {"Xfs", "mkfs.xfs -q -f {image}", "mount -o loop {image} {dir}", 300, false},
    {"Btrfs", "mkfs.btrfs -q -f {image}", "mount -o loop {image} {dir}", 128, false},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const FileSystemCase& c, std::ostream* out) { *out << c.name; }

class FileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// A new bulletin, then the same name replaced twice, each time with other rows: every run ends
// well, the name holds exactly that run's bulletin, and nothing is left beside it.
TEST_P(FileSystem, TakesANewBulletinAndItsReplacements) {
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("file systems mounted for the test");
  }
  const MountedFileSystem mounted(GetParam());
  if (!mounted.mounted) GTEST_SKIP() << mounted.unavailable;
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const std::string bulletin = mounted.dir + "/out.txt";
  std::set<std::string> names = NamesIn(mounted.dir);
  names.insert("out.txt");
  for (const char* count : {"3", "5", "10"}) {
    SCOPED_TRACE(std::string("count ") + count);
    const RunResult result = bbs.Run({"1", bulletin, count});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bulletin), GoodBulletin(count));
    EXPECT_EQ(NamesIn(mounted.dir), names);
  }
  bbs.ExpectHostFilesUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Table, FileSystem, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- What only the Windows build does ----------------------------------------------------------
// Run through Wine from Linux (testing::ProgramIsWindowsBuild): the system finds names ignoring
// case, paths take backslashes and drive letters, the command line is one line split at blanks,
// a break ends a write that waits forever, and a full disk on a drive of its own. The cases
// shared with Linux (the fault table, the break, a read-only bulletin, /dev/full) run against the
// Windows build too.

// The Windows name of a Linux path, through the drive Z: that Wine gives the root.
std::string WindowsPath(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

TEST(WindowsRun, CaseTableOfWhatOnlyWindowsDoes) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct WindowsCase {
    const char* what;
    const char* config_name;        // Config.1 takes this name
    const char* last_callers_name;  // lastcall.dat takes this name
    std::vector<std::string> args;  // "$DIR" stands for the BBS folder's Windows name
    const char* system_suffix;      // added to the system folder's Windows name
    int status;
    std::string console;   // after the banner
    const char* bulletin;  // where the bulletin must be, relative to the BBS folder; null: nowhere
  };
  const std::string all_shown = kGetting + kOk + kCreating + OnlyToppers(3) + kOk;
  const WindowsCase cases[] = {
      {"LASTCALL.DAT is found as lastcall.dat by the system itself",
       "Config.1",
       "LASTCALL.DAT",
       {"1", "out.txt", "10"},
       "",
       0,
       all_shown,
       "out.txt"},
      {"CONFIG.1 is found as Config.1",
       "CONFIG.1",
       "lastcall.dat",
       {"1", "out.txt", "10"},
       "",
       0,
       all_shown,
       "out.txt"},
      {"SYSTEM ending in a backslash: the doubled backslash is used as it is",
       "Config.1",
       "lastcall.dat",
       {"1", "out.txt", "2"},
       "\\",
       0,
       kGetting + kOk + kCreating + kOk,
       "out.txt"},
      {"a bulletin named with its drive letter and backslashes",
       "Config.1",
       "lastcall.dat",
       {"1", "$DIR\\text\\out.txt", "10"},
       "",
       0,
       all_shown,
       "text/out.txt"},
      {"CON is the console wherever it stands; with no console to write to (the run's output is "
       "a pipe) its open fails, and nothing is made for it",
       "Config.1",
       "lastcall.dat",
       {"1", "CON", "3"},
       "",
       162,
       "",
       nullptr},
      {"nul.txt in a folder is the device NUL, written to where it stands",
       "Config.1",
       "lastcall.dat",
       {"1", "$DIR\\text\\nul.txt", "3"},
       "",
       0,
       all_shown,
       nullptr},
      {"quotes do not quote: a name with a blank is two words",
       "Config.1",
       "lastcall.dat",
       {"1", "two words.txt", "10"},
       "",
       100,
       kUsage,
       nullptr},
  };
  for (const WindowsCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(3));
    std::filesystem::create_directory(bbs.dir / "text");
    std::filesystem::rename(bbs.config_path(), bbs.system_dir() + "/" + c.config_name);
    std::filesystem::rename(bbs.last_callers_path(), bbs.dir / c.last_callers_name);
    RunOptions options = bbs.Options({});
    for (std::string arg : c.args) {
      if (arg.starts_with("$DIR")) arg = WindowsPath(bbs.dir.path) + arg.substr(4);
      options.args.push_back(arg);
    }
    options.system = WindowsPath(bbs.system_dir()) + c.system_suffix;
    const std::set<std::string> names_before = NamesIn(bbs.dir.path);
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.out;
    EXPECT_EQ(result.err, BannerText() + c.console) << c.what;
    if (c.bulletin != nullptr) {
      EXPECT_NE(ReadFile(bbs.dir / c.bulletin).value_or("").find("Caller 2"), std::string::npos)
          << c.what;
    } else {
      EXPECT_EQ(NamesIn(bbs.dir.path), names_before) << c.what;
      EXPECT_EQ(NamesIn(bbs.dir / "text"), std::set<std::string>{}) << c.what;
    }
  }
}

// A "\\.\" name can name a file on a drive, whose old text must not outlast the new bulletin.
TEST(WindowsRun, ADiskFileNamedAsADeviceIsWrittenWhole) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(3));
  ASSERT_EQ(RunLongstays(bbs.Options({"1", "plain.txt", "3"})).status, 0);
  WriteFile(bbs.dir / "device.txt", std::string(100'000, 'x'));
  const RunResult result =
      RunLongstays(bbs.Options({"1", "\\\\.\\" + WindowsPath(bbs.dir / "device.txt"), "3"}));
  EXPECT_EQ(result.status, 0) << result.out;
  const std::optional<std::string> written = ReadFile(bbs.dir / "device.txt");
  const std::optional<std::string> plain = ReadFile(bbs.dir / "plain.txt");
  ASSERT_TRUE(written && plain);
  EXPECT_EQ(written->size(), plain->size()) << "the old text outlasts the new bulletin";
  EXPECT_TRUE(*written == *plain) << "not the bulletin the same run writes to a plain name";
  bbs.ExpectHostFilesUntouched("a disk file named as a device");
}

// The system's own names reach files as well as devices: lastcall.dat and Config.1 by any of them
// are refused before anything is opened for writing, and a bulletin named so is replaced as any
// file is. Wine follows the drive's spellings; one it cannot follow to any file (the share, the
// volume and the object names, in Wine 8) is said and left out.
TEST(WindowsRun, TheHostsFilesByTheSystemsOwnNamesAreRefused) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct Spelling {
    const char* what;
    std::string (*name)(const std::string& path);  // the Windows name of a Linux path
  };
  const Spelling spellings[] = {
      {"\\\\.\\ and the drive", [](const std::string& p) { return "\\\\.\\" + WindowsPath(p); }},
      {"\\\\?\\ and the drive", [](const std::string& p) { return "\\\\?\\" + WindowsPath(p); }},
      {"\\\\.\\, a lower-case drive and a \".\" folder",
       [](const std::string& p) {
         const std::string name = WindowsPath(p);
         const std::size_t last = name.rfind('\\');
         return "\\\\.\\z" + name.substr(1, last) + ".\\" + name.substr(last + 1);
       }},
      {"\\\\?\\GLOBALROOT and the drive's link",
       [](const std::string& p) { return "\\\\?\\GLOBALROOT\\??\\" + WindowsPath(p); }},
      {"\\\\.\\GLOBALROOT and the drive's link",
       [](const std::string& p) { return "\\\\.\\GLOBALROOT\\??\\" + WindowsPath(p); }},
      // Wine names each drive's volume after its letter.
      {"the volume's name",
       [](const std::string& p) {
         return "\\\\?\\Volume{00000000-0000-0000-0000-00000000005a}" + WindowsPath(p).substr(2);
       }},
      {"a share's name",
       [](const std::string& p) { return "\\\\?\\UNC\\localhost\\Z$" + WindowsPath(p).substr(2); }},
  };
  for (const Spelling& spelling : spellings) {
    ScratchBbs bbs(NumberedCalls(3));
    // Whether Wine reaches a file by this spelling at all: an old bulletin named so is replaced.
    WriteFile(bbs.dir / "old.txt", std::string(100'000, 'x'));
    if (bbs.Run({"1", spelling.name(bbs.dir / "old.txt"), "3"}).status != 0) {
      std::cout << "[ SKIPPED  ] Wine reaches no file by " << spelling.what << "\n";
      continue;
    }
    EXPECT_NE(ReadFile(bbs.dir / "old.txt").value_or("").find("Caller 2"), std::string::npos)
        << spelling.what;
    for (const std::string& host_file : {bbs.last_callers_path(), bbs.config_path()}) {
      bbs.RememberHostFiles();
      const std::set<std::string> names_before = NamesIn(bbs.dir.path);
      const std::string bulletin = spelling.name(host_file);
      const RunResult result = bbs.Run({"1", bulletin, "3"});
      EXPECT_EQ(result.status, 5) << bulletin;
      EXPECT_EQ(result.out, FatalLine("005", "0007:0001")) << bulletin;
      EXPECT_EQ(result.err, BannerText()) << bulletin;
      EXPECT_EQ(NamesIn(bbs.dir.path), names_before) << bulletin;
      EXPECT_EQ(NamesIn(bbs.system_dir()), std::set<std::string>{"Config.1"}) << bulletin;
      bbs.ExpectHostFilesUntouched(bulletin);
    }
  }
}

// Leaves a socket at `path`, as a server that has gone leaves it.
void BindSocket(const std::string& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
}

// What opens as no file under Wine, or does not open at all (a socket, a terminal the run does
// not have), is no lastcall.dat: it is refused at its open like a FIFO or a device.
TEST(WindowsRun, LastCallersThatIsNoFileIsRefused) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct NoFileCase {
    const char* what;
    void (*make)(const std::string& path);
  };
  const NoFileCase cases[] = {
      {"a socket", BindSocket},
      {"a link to a socket",
       [](const std::string& path) {
         ASSERT_EQ(::symlink("calls.socket", path.c_str()), 0);
         BindSocket(std::filesystem::path(path).parent_path() / "calls.socket");
       }},
      {"a link to the terminal",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/tty", path.c_str()), 0); }},
      {"a link to /dev/null",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
      {"a link to a folder",
       [](const std::string& path) { ASSERT_EQ(::symlink("system", path.c_str()), 0); }},
  };
  for (const NoFileCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(3));
    WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
    ::unlink(bbs.last_callers_path().c_str());
    c.make(bbs.last_callers_path());
    const RunResult result = bbs.Run({"1", "out.txt", "3"});
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(result.out, FatalLine("005", "0006:0001")) << c.what;
    EXPECT_EQ(result.err, BannerText()) << c.what;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin") << c.what;
  }
}

// The bulletin's folder is held from its check to the commit: a folder link re-pointed at the
// BBS folder while the run is stopped cannot send the new bulletin over the host's lastcall.dat.
TEST(WindowsRun, AFolderLinkRePointedDuringTheRunChangesNothing) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(3));
  ASSERT_EQ(::mkdir((bbs.dir / "other").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("other", (bbs.dir / "d").c_str()), 0);
  bbs.RememberHostFiles();
  RunOptions options = bbs.Options({"1", "d\\lastcall.dat", "3"});
  bool swapped = false;
  options.on_stderr = [&bbs, &swapped](pid_t pid, const std::string& err) {
    if (swapped || !err.ends_with(kCreating)) return;
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // Re-pointed only once the run has stopped, so that the swap falls between its check of
    // the folder and its commit.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WNOWAIT), 0);
    ASSERT_EQ(::symlink(".", (bbs.dir / "d2").c_str()), 0);
    ASSERT_EQ(::rename((bbs.dir / "d2").c_str(), (bbs.dir / "d").c_str()), 0);
    swapped = true;
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
  };
  const RunResult result = RunLongstays(options);
  EXPECT_TRUE(swapped);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(ReadFile(bbs.dir / "other/lastcall.dat").value_or("").find("Caller 2"),
            std::string::npos);
  EXPECT_EQ(NamesIn(bbs.dir / "other"), std::set<std::string>{"lastcall.dat"});
  bbs.ExpectHostFilesUntouched("a folder link re-pointed during the run");
}

// Windows opens a pipe without waiting for its reader; the writes wait, and nothing can cut them
// short, so the break's own thread ends a run that stays stuck.
TEST(WindowsRun, ABreakEndsARunStuckOnABulletinNobodyReads) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(2000));  // more rows than a pipe holds
  const std::string fifo = bbs.dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Open only to see the pipe fill; nothing is ever read from it.
  const int watcher = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(watcher, 0);
  RunOptions options = bbs.Options({"1", "out.fifo", "2000"});
  options.timeout_seconds = 10;
  bool sent = false;
  options.on_stderr = [&sent, &fifo, watcher](pid_t pid, const std::string& err) {
    if (sent || !err.ends_with(kCreating)) return;
    AwaitAFullFifo(fifo, watcher);
    ::kill(pid, SIGINT);
    sent = true;
  };
  const RunResult result = RunLongstays(options);
  ::close(watcher);
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + "^C\n");
  bbs.ExpectHostFilesUntouched("a break on a bulletin nobody reads");
}

// A reader that takes a little now and then never leaves one write stuck for long, so nothing
// but the break itself, looked at before each write, ends such a run: within a moment, not when
// the whole bulletin has crept through.
TEST(WindowsRun, ABreakEndsARunOnABulletinReadSlowly) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(10000));  // at the reader's pace, many seconds of rows
  const std::string fifo = bbs.dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader_end, 0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> taken{0};
  std::thread reader([reader_end, &stop, &taken] {
    // A page at a time, since a pipe makes room for a waiting write a page at a time; the pause
    // is the reader's pace, not a wait for the run.
    char piece[4096];
    while (!stop) {
      const ssize_t got = ::read(reader_end, piece, sizeof piece);
      if (got < 0 && errno != EAGAIN) break;
      if (got > 0) taken += static_cast<std::size_t>(got);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  RunOptions options = bbs.Options({"1", "out.fifo", "10000"});
  bool sent = false;
  options.on_stderr = [&sent, &bbs](pid_t pid, const std::string& err) {
    if (sent || !err.ends_with(kCreating)) return;
    AwaitARead(bbs);  // the rows are under way
    ::kill(pid, SIGINT);
    sent = true;
  };
  const RunResult result = RunLongstays(options);
  stop = true;
  reader.join();
  // What the run had written and the reader had not taken yet.
  char piece[4096];
  for (ssize_t got; (got = ::read(reader_end, piece, sizeof piece)) > 0;) {
    taken += static_cast<std::size_t>(got);
  }
  ::close(reader_end);
  ASSERT_TRUE(sent);
  // Less than the rows alone: the run ended at the break, not once the whole bulletin had crept
  // through.
  EXPECT_LT(taken, 853u + 141u * 10000u);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + "^C\n");
  bbs.ExpectHostFilesUntouched("a break on a bulletin read slowly");
}

// The Wine prefix that the program under test runs in, where its drive letters are links.
std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX")) return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.wine";
}

TEST(WindowsRun, FullDiskOnADriveOfItsOwnIsCode101) {
  if (!testing::ProgramIsWindowsBuild())
    GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(200));
  const std::string disk = bbs.dir / "disk";
  std::filesystem::create_directory(disk);
  // A disk of two pages, far less than 200 rows take.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs root outside a locked container)";
  }
  // The first drive letter the prefix does not use yet.
  const std::string devices = WinePrefix() + "/dosdevices/";
  std::string letter;
  for (char c = 'l'; c <= 'y' && letter.empty(); ++c) {
    if (!Exists(devices + c + ":")) letter = std::string(1, c);
  }
  if (letter.empty() || ::symlink(disk.c_str(), (devices + letter + ":").c_str()) != 0) {
    ::umount(disk.c_str());
    FAIL() << "set-up: no drive letter to map in " << devices;
  }
  WriteFile(disk + "/out.txt", "yesterday's bulletin");
  const RunResult result = bbs.Run({"1", letter + ":\\out.txt", "200"});
  ::unlink((devices + letter + ":").c_str());
  const std::optional<std::string> left = ReadFile(disk + "/out.txt");
  const std::set<std::string> names = NamesIn(disk);
  ::umount(disk.c_str());

  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, FatalLine("101", "0012:0005"));
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating);
  // The new bulletin never took the name, and nothing of it is left on the disk.
  EXPECT_EQ(left, "yesterday's bulletin");
  EXPECT_EQ(names, std::set<std::string>{"out.txt"});
  bbs.ExpectHostFilesUntouched("a full disk on a drive of its own");
}

// ---- The viewer on crafted bulletins --------------------------------------------------------

// The viewer holds a screen's row at a time, whatever the bulletin's length: far below this.
constexpr long kViewerMemoryKib = long{64} << 10;
// A machine short of memory: room for the program and its libraries, not for a whole bulletin.
constexpr rlim_t kViewerAddressSpace = rlim_t{128} << 20;

// Crafted bulletins of every shape that once made the viewer hold a bulletin whole (or a picture
// far past the tallest it may draw), through each form: measured, and again under an address-space
// limit, where memory running out must be a message and status 1, never an abort.
TEST(ViewerRun, MemoryIsBoundedByAScreenNotByTheBulletin) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer keeps freed memory and a shadow of its own, and cannot start "
                    "under an address-space limit: the viewer's memory is not measured there";
  }
  const testing::ScratchDir dir;
  // Made in a scope of their own: a run's peak counts the test's pages its child held before the
  // viewer started, so the test holds no bulletin while it runs.
  {
    const std::string row =
        "@X01\xB3@X03 Night Owl  \xC4\xC4  Harbor City @X05\x82t\x82 @X01\xB3\r\n";
    std::string rows;
    while (rows.size() < std::size_t{32} << 20) rows += row;
    WriteFile(dir / "long.txt", rows);
    std::string lines;
    for (int i = 0; i < 1'000'000; ++i) lines += "x\r\n";
    WriteFile(dir / "lines.txt", lines);
    std::string screens;
    for (int i = 0; i < 300'000; ++i) screens += "x@CLS@";
    WriteFile(dir / "screens.txt", screens);
    // Within the tallest picture, but more than the limited address space draws.
    std::string tall;
    for (std::size_t i = 0; i < preview::kMaxPictureRows; ++i) tall += "x\r\n";
    WriteFile(dir / "tall.txt", tall);
  }
  const std::string too_tall =
      "longstays-view: cannot draw screens.txt: the bulletin is too long for one picture: " +
      std::to_string(300'000 * 25 - 24) + " rows, at most " +
      std::to_string(preview::kMaxPictureRows) + "\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string shown_ends;  // how the output ends when it is shown
    bool measured = true;    // false: only under the limit, where it may fail for memory
  };
  const Case kCases[] = {
      {"the terminal form of 32 MB", {"long.txt"}, 0, "", "\xE2\x94\x82\r\n\x1b[0m"},
      {"--text of 32 MB", {"--text", "long.txt"}, 0, "", "t\xC3\xA9 \xE2\x94\x82\n"},
      {"--html of 32 MB", {"--html", "long.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--html of a million rows", {"--html", "lines.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--html of 300,000 screens", {"--html", "screens.txt"}, 0, "", "</pre>\n</body>\n</html>\n"},
      {"--png of 300,000 screens", {"--png", "s.png", "screens.txt"}, 1, too_tall, ""},
      {"--png of the tallest picture", {"--png", "t.png", "tall.txt"}, 1, "", "", false},
  };
  for (const Case& c : kCases) {
    if (c.args[0] == "--png" && !preview::CanDrawPictures()) {
      std::cout << "[ SKIPPED  ] " << c.what << ": this build has no pictures (no libansilove)\n";
      continue;
    }
    for (const bool limited : {false, true}) {
      if (!limited && !c.measured) continue;
      const std::string what = std::string(c.what) + (limited ? " in 128 MiB" : "");
      ::unlink((dir / "out").c_str());
      RunOptions options;
      // The output goes to a file: the test need not hold what the viewer must not.
      options.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > out", LONGSTAYS_VIEW_EXE};
      options.args = c.args;
      options.cwd = dir.path;
      if (limited) options.in_child = [] { return LimitResource(RLIMIT_AS, kViewerAddressSpace); };
      const RunResult result = RunLongstays(options);
      ASSERT_TRUE(result.started) << what << ": " << result.unavailable;
      EXPECT_EQ(result.signal, 0) << what << ": " << result.err;
      if (!c.measured) {
        EXPECT_TRUE(result.status == 0 ||
                    (result.status == 1 && result.err.starts_with("longstays-view: ") &&
                     result.err.ends_with("\n")))
            << what << ": status " << result.status << ", " << result.err;
        continue;
      }
      EXPECT_EQ(result.status, c.status) << what;
      EXPECT_EQ(result.err, c.err) << what;
      if (!limited) {
        EXPECT_LT(result.peak_memory_kib, kViewerMemoryKib) << what;
      }
      if (c.status == 0) {
        // Shown to its end: the last bytes are the form's.
        std::ifstream shown(dir / "out", std::ios::binary | std::ios::ate);
        const auto size = static_cast<std::streamoff>(c.shown_ends.size());
        std::string last(c.shown_ends.size(), '\0');
        if (shown.tellg() >= size) {
          shown.seekg(-size, std::ios::end);
          shown.read(last.data(), size);
        }
        EXPECT_EQ(last, c.shown_ends) << what;
      }
    }
  }
}

}  // namespace
}  // namespace longstays
