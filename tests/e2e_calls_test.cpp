// Whole runs of the built longstays-calls, as a sysop makes them: on the sample BBS in each form
// and order, and on files that are damaged or not a file of calls at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/bulletin_text.h"
#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;

const std::string kCallsUsage =
    "usage: longstays-calls [--csv | --json | --xlsx WORKBOOK] [--ranked] [--] [FILE]\n";
constexpr int kSampleCalls = 40;

RunOptions CallsOptions(const std::string& cwd, std::vector<std::string> args) {
  RunOptions options;
  options.command = {LONGSTAYS_CALLS_EXE};
  options.args = std::move(args);
  options.cwd = cwd;
  return options;
}

RunResult RunCalls(const std::string& cwd, std::vector<std::string> args) {
  return RunLongstays(CallsOptions(cwd, std::move(args)));
}

// longstays-calls with its standard output on `path` (a device), through the shell.
RunOptions CallsWritingTo(const std::string& cwd, const std::string& path,
                          std::vector<std::string> args) {
  RunOptions options = CallsOptions(cwd, std::move(args));
  options.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >" + path, LONGSTAYS_CALLS_EXE};
  return options;
}

// The sample BBS, as make-sample-bbs makes it, in a scratch folder.
struct SampleBbs {
  SampleBbs() {
    RunOptions options;
    options.command = {MAKE_SAMPLE_BBS_EXE};
    options.args = {path};
    const RunResult made = RunLongstays(options);
    EXPECT_EQ(made.status, 0) << made.err;
  }
  std::string last_callers() const { return path + "/lastcall.dat"; }

  ScratchDir dir;
  std::string path = dir / "bbs";
};

std::vector<std::string> SplitLines(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(end, at)) != std::string::npos;
       at = found + end.size()) {
    lines.push_back(text.substr(at, found - at));
  }
  EXPECT_EQ(at, text.size()) << "text after the last line end";
  return lines;
}

// The record numbers of a listing, in the order it lists them.
std::vector<int> RecordNumbers(const std::string& listing) {
  static const std::regex kNumber(R"((?:^|\n) *(\d+)[ ,]|"record_number": (\d+))");
  std::vector<int> numbers;
  for (auto it = std::sregex_iterator(listing.begin(), listing.end(), kNumber);
       it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoi((*it)[1].matched ? (*it)[1].str() : (*it)[2].str()));
  }
  return numbers;
}

std::vector<int> FileOrder(int count) {
  std::vector<int> numbers;
  for (int i = 0; i < count; ++i) numbers.push_back(i);
  return numbers;
}

TEST(E2eCalls, ListsTheSampleBbsInEachForm) {
  const SampleBbs bbs;
  const testing::FileState before = testing::StateOf(bbs.last_callers());

  const RunResult table = RunCalls(bbs.path, {});
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.err, "");
  const std::vector<std::string> rows = SplitLines(table.out, "\n");
  ASSERT_EQ(rows.size(), kSampleCalls + 1u);
  EXPECT_EQ(rows[0],
            "Record  Name                            Location                        Date      "
            "Logon     Logoff    Seconds     Online");
  EXPECT_EQ(rows[1],
            "     0  Night Owl                       Harbor City                     03/14/96  "
            "21:03:10  22:33:10     5400    1:30:00");
  EXPECT_EQ(rows[23],
            "    22  Insomniac Ivy                   Port Amble                      03/15/96  "
            "00:45:00  11:02:30    37050   10:17:30");
  EXPECT_EQ(RecordNumbers(table.out), FileOrder(kSampleCalls));

  const RunResult csv = RunCalls(bbs.path, {"--csv", "lastcall.dat"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  const std::vector<std::string> records = SplitLines(csv.out, "\r\n");
  ASSERT_EQ(records.size(), kSampleCalls + 1u);
  EXPECT_EQ(records[0], "record_number,name,location,date,logon,logoff,seconds_online,time_online");
  EXPECT_EQ(records[14],
            "13,Hexadecimal Harriet,Upper Kettlewick-on-Sea,03/14/96,16:30:27,18:02:03,5496,"
            "1:31:36");
  EXPECT_EQ(records[38], "37,Dot Matrix,Ridgewater,03/15/96,16:10:10,16:11:09,59,0:00:59");
  EXPECT_EQ(RecordNumbers(csv.out), FileOrder(kSampleCalls));

  const RunResult json = RunCalls(bbs.path, {"--json", bbs.last_callers()});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  EXPECT_TRUE(
      json.out.starts_with("[\n  {\"record_number\": 0, \"name\": \"Night Owl\", "
                           "\"location\": \"Harbor City\", \"date\": \"03/14/96\", "
                           "\"logon\": \"21:03:10\", \"logoff\": \"22:33:10\", "
                           "\"seconds_online\": 5400, \"time_online\": \"1:30:00\"},\n"))
      << json.out;
  EXPECT_TRUE(json.out.ends_with("\"time_online\": \"0:30:00\"}\n]\n")) << json.out;
  EXPECT_EQ(RecordNumbers(json.out), FileOrder(kSampleCalls));

  // Only read: the file and its modification time are as they were.
  const testing::FileState after = testing::StateOf(bbs.last_callers());
  EXPECT_EQ(after.digest, before.digest);
  EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
  EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
}

// --ranked lists the calls in the order of the bulletin that longstays writes of them all.
TEST(E2eCalls, RankedListsTheCallsInTheBulletinsOrder) {
  const SampleBbs bbs;
  RunOptions run;
  run.command = {LONGSTAYS_EXE};
  run.args = {"1", "bulletin.txt", std::to_string(kSampleCalls)};
  run.system = bbs.path + "/system";
  run.cwd = bbs.path;
  ASSERT_EQ(RunLongstays(run).status, 0);
  const std::optional<std::string> bulletin = ReadFile(bbs.path + "/bulletin.txt");
  ASSERT_TRUE(bulletin);
  const std::string shown = testing::Visible(*bulletin);

  const RunResult csv = RunCalls(bbs.path, {"--ranked", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  std::vector<std::string> records = SplitLines(csv.out, "\r\n");
  ASSERT_EQ(records.size(), kSampleCalls + 1u);
  records.erase(records.begin());
  std::size_t previous = 0;
  for (const std::string& record : records) {
    // The sample's names hold no comma: the second field is the name, which the bulletin cuts
    // to its first 15 characters.
    const std::size_t comma = record.find(',');
    const std::string name = record.substr(comma + 1, record.find(',', comma + 1) - comma - 1);
    const std::size_t at = shown.find("| " + name.substr(0, 15));
    ASSERT_NE(at, std::string::npos) << name << " is not on the bulletin";
    EXPECT_GT(at, previous) << name << " comes earlier on the bulletin";
    previous = at;
  }
  // The longest first; of the three calls of 5400 seconds the latest first.
  const std::vector<int> ranked = RecordNumbers(csv.out);
  ASSERT_EQ(ranked.size(), static_cast<std::size_t>(kSampleCalls));
  EXPECT_EQ(std::vector<int>(ranked.begin(), ranked.begin() + 3), (std::vector<int>{22, 20, 36}));
  EXPECT_EQ(std::vector<int>(ranked.begin() + 4, ranked.begin() + 7), (std::vector<int>{30, 4, 0}));

  // Every form lists them in that order.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--ranked"}, {"--json", "--ranked"}}) {
    const RunResult result = RunCalls(bbs.path, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(RecordNumbers(result.out), ranked) << args[0];
  }
}

TEST(E2eCalls, TheDefaultFileIsFoundIgnoringCase) {
  const SampleBbs bbs;
  std::filesystem::rename(bbs.last_callers(), bbs.path + "/LastCall.DAT");
  const RunResult result = RunCalls(bbs.path, {"--csv"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(RecordNumbers(result.out), FileOrder(kSampleCalls));
}

TEST(E2eCalls, CommandLine) {
  const ScratchDir dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  const Case kCases[] = {
      {{"--version"}, 0, "longstays-calls (longstays) " LONGSTAYS_VERSION "\n", ""},
      {{"--csv", "--json"},
       2,
       "",
       "longstays-calls: option '--json' conflicts with '--csv'\n" + kCallsUsage},
      {{"--bogus"}, 2, "", "longstays-calls: unknown option '--bogus'\n" + kCallsUsage},
      {{"a", "b"}, 2, "", "longstays-calls: unexpected argument 'b'\n" + kCallsUsage},
  };
  for (const Case& c : kCases) {
    const RunResult result = RunCalls(dir.path, c.args);
    EXPECT_EQ(result.status, c.status) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
  }
  for (const char* help : {"-h", "--help"}) {
    const RunResult result = RunCalls(dir.path, {help});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.out.starts_with(kCallsUsage + "\n")) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

// Files that are not whole calls: what is whole is listed, the rest said on standard error with
// status 1; what is not a regular file is refused at once, never waited on or read.
TEST(E2eCalls, DamagedAndWrongFiles) {
  const std::string kPartial =
      "longstays-calls: lastcall.dat is damaged: it ends in a partial record, 70 of 170 bytes "
      "after 40 whole calls\n";
  struct Case {
    const char* what;
    std::function<void(const SampleBbs&)> prepare;
    std::vector<std::string> args;
    int status;
    std::function<void(const std::string& out)> check_out;
    std::string err;
  };
  const auto whole_json = [](const std::string& out) {
    EXPECT_EQ(RecordNumbers(out), FileOrder(kSampleCalls));
    EXPECT_TRUE(out.ends_with("}\n]\n")) << out;
  };
  const auto nothing = [](const std::string& out) { EXPECT_EQ(out, ""); };
  const auto append = [](const SampleBbs& bbs, std::string_view bytes) {
    std::string image = *ReadFile(bbs.last_callers());
    testing::WriteFile(bbs.last_callers(), image + std::string(bytes));
  };
  const Case kCases[] = {
      {"a partial last record, as JSON",
       [&](const SampleBbs& bbs) { append(bbs, std::string(70, 'x')); },
       {"--json"},
       1,
       whole_json,
       kPartial},
      {"a partial last record, ranked",
       [&](const SampleBbs& bbs) { append(bbs, std::string(70, 'x')); },
       {"--ranked", "--csv"},
       1,
       [](const std::string& out) { EXPECT_EQ(RecordNumbers(out).size(), 40u) << out; },
       kPartial},
      {"a file of one byte",
       [](const SampleBbs& bbs) { testing::WriteFile(bbs.last_callers(), "x"); },
       {"--json"},
       1,
       [](const std::string& out) { EXPECT_EQ(out, "[]\n"); },
       "longstays-calls: lastcall.dat is damaged: it ends in a partial record, 1 of 170 bytes "
       "after 0 whole calls\n"},
      {"an empty file",
       [](const SampleBbs& bbs) { testing::WriteFile(bbs.last_callers(), ""); },
       {"--csv"},
       0,
       [](const std::string& out) {
         EXPECT_EQ(out,
                   "record_number,name,location,date,logon,logoff,seconds_online,"
                   "time_online\r\n");
       },
       ""},
      {"a symlink to the calls",
       [](const SampleBbs& bbs) {
         std::filesystem::create_symlink(bbs.last_callers(), bbs.path + "/link.dat");
       },
       {"--json", "link.dat"},
       0,
       whole_json,
       ""},
      {"a FIFO",
       [](const SampleBbs& bbs) {
         ASSERT_EQ(::mkfifo((bbs.path + "/calls.fifo").c_str(), 0600), 0);
       },
       {"calls.fifo"},
       1,
       nothing,
       "longstays-calls: cannot read calls.fifo: not a regular file (a FIFO, device or socket is "
       "never read)\n"},
      {"a device",
       nullptr,
       {"/dev/zero"},
       1,
       nothing,
       "longstays-calls: cannot read /dev/zero: not a regular file (a FIFO, device or socket is "
       "never read)\n"},
      {"a folder",
       nullptr,
       {"system"},
       1,
       nothing,
       "longstays-calls: cannot read system: it is a folder\n"},
      {"no file",
       nullptr,
       {"none.dat"},
       1,
       nothing,
       "longstays-calls: cannot read none.dat: no such file\n"},
      {"no folder",
       nullptr,
       {"none/lastcall.dat"},
       1,
       nothing,
       "longstays-calls: cannot read none/lastcall.dat: no such folder, or the name is too long\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const SampleBbs bbs;
    if (c.prepare) c.prepare(bbs);
    const RunResult result = RunCalls(bbs.path, c.args);
    EXPECT_EQ(result.status, c.status);
    c.check_out(result.out);
    EXPECT_EQ(result.err, c.err);
  }
}

TEST(E2eCalls, AFolderWithoutCallsSaysSo) {
  const ScratchDir dir;
  const RunResult result = RunCalls(dir.path, {});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "longstays-calls: cannot read lastcall.dat: no such file\n");
}

// The last write may land in a buffer and fail only when it is flushed: every way out says so.
TEST(E2eCalls, AnOutputThatTakesNothingIsAFailure) {
  const SampleBbs bbs;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--ranked", "--json"}}) {
    const RunResult result = RunLongstays(CallsWritingTo(bbs.path, "/dev/full", args));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "longstays-calls: cannot write the listing: No space left on device\n");
  }
  const RunResult help = RunLongstays(CallsWritingTo(bbs.path, "/dev/full", {"--help"}));
  EXPECT_EQ(help.status, 1);
}

// In the file's order a listing holds one block of records at a time: a file of 170 MB lists in
// an address space of 64 MiB. Ranked, it keeps 8 bytes a call, which fits too.
TEST(E2eCalls, MemoryStaysBoundedWhateverTheFileSize) {
  if (testing::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start under this limit";
  constexpr std::int64_t kRecords = 1'000'000;
  testing::ScratchBbs bbs;
  bbs.MakeSparseLastCallers(kRecords);
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"--ranked"}}) {
    RunOptions options = CallsWritingTo(bbs.dir.path, "/dev/null", args);
    options.in_child = [] {
      const rlimit limit{rlim_t{64} << 20, rlim_t{64} << 20};
      return ::setrlimit(RLIMIT_AS, &limit) == 0;
    };
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
}

// A host that keeps its last N calls moves them up a record in place on a new call. A ranked
// listing reads every record again after the ranking, as a run does, and refuses one that no
// longer holds the call ranked there. The listing goes to a FIFO that the test stops reading once
// the ranked lines have begun, so that the move comes while the listing is held by its output;
// record 1 (ranked last, at -1 seconds) moves to record 0, read again last but one.
TEST(E2eCalls, ARankedListingRefusesCallsMovedUpWhileItIsListed) {
  constexpr std::int64_t kRecords = 100'000;
  testing::ScratchBbs bbs;
  bbs.MakeSparseLastCallers(kRecords);
  const std::string damaged = tools::CallRecordBytes({"Damaged", "", "", "", "", -1});
  const int file = ::open(bbs.last_callers_path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::pwrite(file, damaged.data(), damaged.size(), tools::kCallRecordSize),
            static_cast<ssize_t>(damaged.size()));
  const std::string fifo = bbs.dir / "listing";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  bool moved = false;
  std::thread reader([&] {
    const int listing = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (listing < 0) return;
    std::string got;
    char piece[4096];
    for (ssize_t done; (done = ::read(listing, piece, sizeof piece)) > 0;) {
      got.append(piece, static_cast<std::size_t>(done));
      // The CSV header line comes before the ranking; what follows it is ranked lines.
      const std::size_t header_end = got.find('\n');
      if (moved || header_end == std::string::npos || got.size() == header_end + 1) continue;
      const std::optional<std::string> calls = ReadFile(bbs.last_callers_path());
      if (!calls) break;
      const std::string moved_up =
          calls->substr(tools::kCallRecordSize) +
          tools::CallRecordBytes({"New Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 42});
      moved = ::pwrite(file, moved_up.data(), moved_up.size(), 0) ==
              static_cast<ssize_t>(moved_up.size());
    }
    ::close(listing);
  });
  const RunResult result = RunLongstays(CallsWritingTo(bbs.dir.path, fifo, {"--ranked", "--csv"}));
  // A listing that never opened its output leaves the reader waiting for a writer.
  if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); unblock >= 0) {
    ::close(unblock);
  }
  reader.join();
  ::close(file);
  ASSERT_TRUE(moved) << "the ranked lines never came: " << result.err;
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "longstays-calls: cannot read lastcall.dat: it was rewritten while it was read (record "
            "0 no longer holds the call ranked)\n");
}

}  // namespace
}  // namespace longstays
