// Whole runs of the built program on a scratch BBS, as a sysop sees them: the status, the console
// (standard error), standard output and the files a run leaves. The command line, the bulletin a
// run writes, the node check, and the runs that go wrong.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::CallsImage;
using testing::Exists;
using testing::FatalLine;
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

// ---- The command line and the report -------------------------------------------------------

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

TEST(Run, InvalidCountIsReportedWithStatusZeroAndNoBulletin) {
  for (const std::string word : {"5x", "-", "+", "$", "", "1e3", "2147483648", "$100000000"}) {
    ScratchBbs bbs(NumberedCalls(3));
    const RunResult result = bbs.Run({"1", "out.txt", word});
    EXPECT_EQ(result.status, 0) << "count \"" << word << "\"";
    EXPECT_EQ(result.err, BannerText() + kInvalidCount + kUsage) << "count \"" << word << "\"";
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  }
}

// The "Only N Toppers available" report tells the sysop that every call made it into the table.
TEST(Run, ReportsWhenEveryCallWasShown) {
  struct ReportCase {
    int calls;
    std::string count;
    std::string creating_line;
  };
  const ReportCase cases[] = {
      {5, "10", OnlyToppers(5) + kOk},
      {5, "5", OnlyToppers(5) + kOk},
      {5, "4", kOk},
      {5, "0", kOk},
      {5, "-3", kOk},
      {0, "10", OnlyToppers(0) + kOk},
      {0, "0", OnlyToppers(0) + kOk},
      {3, "$0A", OnlyToppers(3) + kOk},
      {3, "70000", OnlyToppers(3) + kOk},
      {3, "$FFFFFFFF", kOk},
  };
  for (const ReportCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(c.calls));
    const RunResult result = bbs.Run({"1", "out.txt", c.count});
    EXPECT_EQ(result.status, 0) << c.calls << " calls, count " << c.count;
    EXPECT_EQ(result.err, BannerText() + kGetting + kOk + kCreating + c.creating_line)
        << c.calls << " calls, count " << c.count;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Exists(bbs.dir / "out.txt"));
  }
}

TEST(Run, MissingLastCallersLeavesTheOldBulletinAlone) {
  ScratchBbs bbs;
  ASSERT_EQ(::unlink((bbs.dir / "lastcall.dat").c_str()), 0);
  WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "Runtime error 002 at 0006:0001.\r\n");
  EXPECT_EQ(result.err, BannerText());
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin");
}

TEST(Run, PartialLastRecordStopsBeforeAnyRowIsWritten) {
  ScratchBbs bbs;
  WriteFile(bbs.dir / "lastcall.dat", CallsImage(NumberedCalls(2)) + std::string(10, '\0'));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 100);
  EXPECT_EQ(result.out, "Runtime error 100 at 0009:0002.\r\n");
  EXPECT_EQ(result.err, BannerText() + kGetting);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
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

TEST(Run, BulletinNeverReplacesTheCallsItIsMadeFrom) {
  for (const std::string name : {"lastcall.dat", "./lastcall.dat", "link-to-calls"}) {
    ScratchBbs bbs(NumberedCalls(3));
    ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "link-to-calls").c_str()), 0);
    const std::optional<std::string> calls = ReadFile(bbs.dir / "lastcall.dat");
    const RunResult result = bbs.Run({"1", name, "10"});
    EXPECT_EQ(result.status, 5) << name;
    EXPECT_EQ(result.out, "Runtime error 005 at 0007:0001.\r\n") << name;
    EXPECT_EQ(result.err, BannerText()) << name;
    EXPECT_EQ(ReadFile(bbs.dir / "lastcall.dat"), calls) << name;
  }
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
  };
  const ConsoleCase cases[] = {
      {"standard output and error closed",
       [] {
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       }},
      {"all three standard descriptors closed",
       [] {
         ::close(STDIN_FILENO);
         ::close(STDOUT_FILENO);
         ::close(STDERR_FILENO);
         return true;
       }},
      {"console a pipe nobody reads",
       [] {
         int ends[2];
         if (::pipe(ends) != 0) return false;
         ::close(ends[0]);
         ::dup2(ends[1], STDERR_FILENO);
         ::close(ends[1]);
         return true;
       }},
  };
  for (const ConsoleCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(12));
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.in_child = c.in_child;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), reference) << c.what;
  }
}

// ---- The bulletin a run writes ------------------------------------------------------------

const std::string kProgress = kGetting + kOk + kCreating;

// Three calls; the second is the longest, the first and third tie.
const std::vector<tools::Call> kCalls = {
    {"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400},
    {"Insomniac Ivy", "Port Amble", "03/15/96", "00:45:00", "11:02:30", 37050},
    {"Archie Vault", "Old Quarry", "03/15/96", "09:10:00", "10:40:00", 5400},
};

// The rows for kCalls in ranked order, as the table's rules lay them out.
const std::string kRows[] = {
    "@X01|@X0301@X01|@X03 Insomniac Ivy  @X01|@X03 Port Amble        @X01|@X03 10:17:30 "
    "@X01|@X03 00:45 @X01|@X03 11:02 @X01|@X03 03/15/96 @X01|\r\n",
    "@X01|@X0302@X01|@X03 Archie Vault   @X01|@X03 Old Quarry        @X01|@X03 01:30:00 "
    "@X01|@X03 09:10 @X01|@X03 10:40 @X01|@X03 03/15/96 @X01|\r\n",
    "@X01|@X0303@X01|@X03 Night Owl      @X01|@X03 Harbor City       @X01|@X03 01:30:00 "
    "@X01|@X03 21:03 @X01|@X03 22:33 @X01|@X03 03/14/96 @X01|\r\n",
};

constexpr std::size_t kHeaderSize = 668;  // H1 to H7 with their line ends
constexpr std::size_t kFooterSize = 185;  // F1, F2 and the end byte

TEST(BulletinRun, WritesTheRankedRowsBetweenHeaderAndFooter) {
  struct RunCase {
    std::string count;
    std::size_t rows;
    std::string creating_line;
  };
  const RunCase cases[] = {
      {"2", 2, kOk},
      {"3", 3, OnlyToppers(3) + kOk},
      {"10", 3, OnlyToppers(3) + kOk},
      {"0", 0, kOk},
  };
  for (const RunCase& c : cases) {
    const ScratchBbs bbs(kCalls);
    const RunResult result = RunLongstays(bbs.Options({"1", "out.txt", c.count}));
    EXPECT_EQ(result.status, 0) << "count " << c.count << ": " << result.out;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, BannerText() + kProgress + c.creating_line) << "count " << c.count;

    const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("");
    ASSERT_EQ(bulletin.size(), kHeaderSize + 141 * c.rows + kFooterSize) << "count " << c.count;
    EXPECT_EQ(bulletin.substr(0, 9), "@X07@CLS@");
    std::string rows;
    for (std::size_t i = 0; i < c.rows; ++i) rows += kRows[i];
    EXPECT_EQ(bulletin.substr(kHeaderSize, rows.size()), rows) << "count " << c.count;
    EXPECT_EQ(bulletin.substr(kHeaderSize + rows.size(), 4), "@X01");  // F1 follows at once
    EXPECT_EQ(bulletin.substr(bulletin.size() - 7), "@X07\r\n\x01");
  }
}

TEST(BulletinRun, FullDiskEndsTheRunWithCode101) {
  const ScratchBbs bbs(kCalls);
  const RunResult result = RunLongstays(bbs.Options({"1", "/dev/full", "10"}));
  EXPECT_EQ(result.status, 101);
  // The first block fills while the header is written.
  EXPECT_EQ(result.out, "Runtime error 101 at 0012:0005.\r\n");
  EXPECT_EQ(result.err, BannerText() + kProgress);
}

TEST(BulletinRun, FatalWriteLeavesOnlyTheBlocksWrittenOut) {
  // A limit on the file's size that three blocks reach exactly: the fourth block fails.
  const ScratchBbs bbs(kCalls);
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  options.in_child = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{3 * kBulletinBlockSize, 3 * kBulletinBlockSize};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return true;
  };
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "Runtime error 101 at 0012:0005.\r\n");
  const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("");
  EXPECT_EQ(bulletin.size(), 3 * kBulletinBlockSize);
  EXPECT_EQ(bulletin.substr(0, 9), "@X07@CLS@");
}

TEST(BulletinRun, LastPartialBlockIsWrittenAtClose) {
  // A limit that lets every whole block out but not the rest: the failure comes at close.
  constexpr std::size_t kSize = kHeaderSize + std::size_t{141} * 3 + kFooterSize;
  constexpr std::size_t kWholeBlocks = kSize / kBulletinBlockSize * kBulletinBlockSize;
  static_assert(kSize != kWholeBlocks);
  const ScratchBbs bbs(kCalls);
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  options.in_child = [] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{kWholeBlocks, kWholeBlocks};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return true;
  };
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, "Runtime error 101 at 0014:0002.\r\n");
  EXPECT_EQ(result.err, BannerText() + kProgress + OnlyToppers(3));
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt").value_or("").size(), kWholeBlocks);
}

// ---- The node check ----------------------------------------------------------------------

const std::vector<tools::Call> kOneCall = {{"A", "B", "C", "D", "E", 60}};

const std::string kRanOn = kGetting + kOk + kCreating;

TEST(NodeCheck, TableOfConfigurationFiles) {
  struct ConfigCase {
    const char* what;
    std::string node;
    std::string file;  // name made in the system folder; empty: none
    int size;          // bytes in it; -1: make a folder of that name
    int status;
    std::string out;  // standard output
    bool went_on;     // the run went past the check (ranked the calls)
  };
  const ConfigCase cases[] = {
      {"absent", "3", "", 0, 100, "", false},
      {"empty", "3", "Config.3", 0, 100, "Runtime error 100 at 0004:0002.\r\n", false},
      {"one byte short", "3", "Config.3", 9999, 100, "Runtime error 100 at 0004:0002.\r\n", false},
      {"one record", "3", "Config.3", 10000, 0, "", true},
      {"two and a half records", "3", "Config.3", 25000, 0, "", true},
      {"a folder", "3", "Config.3", -1, 100, "", false},
      {"letter node", "A", "Config.A", 10000, 0, "", true},
      {"node not a number", "12x", "Config.12x", 10000, 0, "", true},
      {"upper-case file", "3", "CONFIG.3", 10000, 0, "", true},
      {"other node's file only", "3", "Config.4", 10000, 100, "", false},
  };
  for (const ConfigCase& c : cases) {
    ScratchBbs bbs(kOneCall);
    if (c.size < 0) {
      ASSERT_EQ(::mkdir((bbs.system_dir() + "/" + c.file).c_str(), 0777), 0);
    } else if (!c.file.empty()) {
      WriteFile(bbs.system_dir() + "/" + c.file,
                std::string(static_cast<std::size_t>(c.size), 'k'));
    }
    const RunResult result = bbs.Run({c.node, "out.txt", "10"});
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(Exists(bbs.dir / "out.txt"), c.went_on) << c.what;
    if (c.went_on) {
      EXPECT_EQ(result.err.substr(0, BannerText().size() + kRanOn.size()), BannerText() + kRanOn)
          << c.what;
    } else if (c.out.empty()) {
      EXPECT_EQ(result.err, BannerText() + NotFoundLine(bbs.system_dir() + "/Config." + c.node))
          << c.what;
    } else {
      EXPECT_EQ(result.err, BannerText()) << c.what;
    }
  }
}

TEST(NodeCheck, MessageShowsThePathAsBuilt) {
  struct PathCase {
    const char* what;
    std::optional<std::string> system;
    std::string expected_path;
  };
  ScratchBbs bbs(kOneCall);
  const std::string node = "no-such-node-here";
  const PathCase cases[] = {
      {"unset", std::nullopt, "/Config." + node},
      {"empty", std::string(), "/Config." + node},
      {"ending in a slash", bbs.system_dir() + "/", bbs.system_dir() + "//Config." + node},
      {"missing folder", bbs.dir / "nowhere", bbs.dir / "nowhere/Config." + node},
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

TEST(NodeCheck, SystemEndingInASlashIsUsedAsItIs) {
  ScratchBbs bbs(kOneCall);
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  *options.system += "/";
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(Exists(bbs.dir / "out.txt"));
}

TEST(NodeCheck, ComesBeforeTheCountIsRead) {
  ScratchBbs bbs(kOneCall);
  const RunResult missing = bbs.Run({"3", "out.txt", "5x"});
  EXPECT_EQ(missing.status, 100);
  EXPECT_EQ(missing.err, BannerText() + NotFoundLine(bbs.system_dir() + "/Config.3"));

  WriteFile(bbs.system_dir() + "/Config.3", std::string(9999, 'k'));
  const RunResult short_record = bbs.Run({"3", "out.txt", "5x"});
  EXPECT_EQ(short_record.status, 100);
  EXPECT_EQ(short_record.out, "Runtime error 100 at 0004:0002.\r\n");
}

// ---- Runs that go wrong -------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

RunResult RunFault(const ScratchBbs& bbs, const std::string& bulletin,
                   std::function<bool()> in_child = {},
                   std::function<void(pid_t, const std::string&)> on_stderr = {}) {
  RunOptions options = bbs.Options({"1", bulletin, "10"});
  options.in_child = std::move(in_child);
  options.on_stderr = std::move(on_stderr);
  options.timeout_seconds = 30;
  return RunLongstays(options);
}

bool LimitResource(int resource, rlim_t limit) {
  const rlimit value{limit, limit};
  ::setrlimit(resource, &value);
  return true;
}

// Failures met before, at or after the bulletin is created, whose shape is the same: a run, a
// fatal line, a console that stops where the failure struck, and a bulletin in a known state.
struct FaultCase {
  const char* what;
  std::function<void(ScratchBbs&)> prepare;
  std::string bulletin;            // the bulletin argument, relative to the BBS folder
  std::function<bool()> in_child;  // limits for the run
  int status;
  std::string fatal_line;
  std::string console_after_banner;
  // Checks the bulletin afterwards, given the BBS and the content of a bulletin of the same calls
  // from a run that went well.
  std::function<void(const ScratchBbs&, const std::string&)> check_bulletin;
};

TEST(Fault, FailuresLeaveTheBulletinAsTheBlockRuleSaysAndTheHostFilesAlone) {
  const auto no_bulletin = [](const ScratchBbs& bbs, const std::string&) {
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  };
  const FaultCase cases[] = {
      {"disk full",
       {},
       "/dev/full",
       {},
       101,
       FatalLine("101", "0012:0005"),
       kGetting + kOk + kCreating,
       {}},
      {"file size limit of 1 KiB: only whole blocks reach the file",
       {},
       "out.txt",
       [] { return LimitResource(RLIMIT_FSIZE, 1024); },
       101,
       FatalLine("101", "0012:0005"),
       kGetting + kOk + kCreating,
       [](const ScratchBbs& bbs, const std::string& good) {
         const std::string written = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
         ASSERT_GT(good.size(), 1024u);
         EXPECT_EQ(written.size(), 1024u);
         EXPECT_TRUE(written == good.substr(0, 1024)) << "the blocks written are not the start";
       }},
      {"bulletin folder missing",
       {},
       "no-such-folder/out.txt",
       {},
       3,
       FatalLine("003", "0007:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         EXPECT_FALSE(Exists(bbs.dir / "no-such-folder"));
       }},
      {"bulletin name is a folder",
       [](ScratchBbs& bbs) { ::mkdir((bbs.dir / "out.txt").c_str(), 0777); },
       "out.txt",
       {},
       5,
       FatalLine("005", "0007:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         struct stat info {};
         ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
         EXPECT_TRUE(S_ISDIR(info.st_mode));
       }},
      {"four file handles: the create of the bulletin fails",
       {},
       "out.txt",
       [] { return LimitResource(RLIMIT_NOFILE, 4); },
       4,
       FatalLine("004", "0007:0001"),
       "",
       no_bulletin},
      {"lastcall.dat missing: yesterday's bulletin stays",
       [](ScratchBbs& bbs) {
         ::unlink(bbs.last_callers_path().c_str());
         WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
       },
       "out.txt",
       {},
       2,
       FatalLine("002", "0006:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin");
         EXPECT_FALSE(Exists(bbs.last_callers_path()));
       }},
  };
  for (const FaultCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(20));
    const RunResult good_run = RunFault(bbs, "good.txt");
    ASSERT_EQ(good_run.status, 0) << good_run.out;
    const std::string good = ReadFile(bbs.dir / "good.txt").value_or("");
    if (c.prepare) c.prepare(bbs);
    bbs.RememberHostFiles();

    const RunResult result = RunFault(bbs, c.bulletin, c.in_child);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(result.out, c.fatal_line) << c.what;
    EXPECT_EQ(result.err, BannerText() + c.console_after_banner) << c.what;
    if (c.check_bulletin) c.check_bulletin(bbs, good);
    bbs.ExpectHostFilesUntouched(c.what);
  }
}

TEST(Fault, ReadOnlyBulletinIsRefusedAndKept) {
  ScratchBbs bbs(NumberedCalls(5));
  WriteFile(bbs.dir / "out.txt", "a bulletin the sysop locked");
  ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0444), 0);
  // Root writes to any file: the run is made as an ordinary user, from a copy of the program that
  // user can reach wherever the build lives.
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  options.as_ordinary_user = true;
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) GTEST_SKIP() << result.unavailable;
  ASSERT_TRUE(result.started);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
  EXPECT_EQ(result.err, BannerText());
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "a bulletin the sysop locked");
  bbs.ExpectHostFilesUntouched("read-only bulletin");
}

TEST(Fault, OutOfMemoryEndsWithCode203) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  }
  // Ten million calls need 80 MB of ranked items; the run gets 64 MiB of address space in all.
  ScratchBbs bbs;
  bbs.MakeSparseLastCallers(10'000'000);
  bbs.RememberHostFiles();
  const RunResult result =
      RunFault(bbs, "out.txt", [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 203);
  EXPECT_EQ(result.out, FatalLine("203", "0009:0007"));
  EXPECT_EQ(result.err, BannerText() + kGetting);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("out of memory");
}

TEST(Fault, BreakDuringTheScanEndsAfterItsOkWithAnEmptyBulletin) {
  // Long enough to scan that the break arrives while the scan runs.
  ScratchBbs bbs;
  bbs.MakeSparseLastCallers(10'000'000);
  bbs.RememberHostFiles();
  bool sent = false;
  const RunResult result = RunFault(bbs, "out.txt", {}, [&sent](pid_t pid, const std::string& err) {
    if (!sent && err.ends_with(kGetting)) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + "^C\n");
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("break");
}

}  // namespace
}  // namespace longstays
