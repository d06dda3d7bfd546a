// Whole runs of the built longstays-calls, as a sysop makes them: on the sample BBS in each form
// and order, on files that are damaged or not a file of calls at all, and with its outputs on the
// file it lists and the host's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "calls/workbook.h"
#include "tests/support/bulletin_text.h"
#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

const std::string kCallsUsage =
    "usage: longstays-calls [--csv | --json] [--ranked | --by-caller] [SELECTION] [--] [FILE]\n"
    "       longstays-calls --xlsx WORKBOOK [--ranked] [SELECTION] [--] [FILE]\n"
    "       longstays-calls --records [SELECTION] [--] [FILE] > lastcall.dat\n"
    "       longstays-calls --add-to HISTORY [--] [FILE]\n"
    "SELECTION: [--exclude NAME]... [--since DATE] [--until DATE] [--days N]\n";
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
  const FileState before = StateOf(bbs.last_callers());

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
  const FileState after = StateOf(bbs.last_callers());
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
  const std::string shown = Visible(*bulletin);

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
    WriteFile(bbs.last_callers(), image + std::string(bytes));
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
       [](const SampleBbs& bbs) { WriteFile(bbs.last_callers(), "x"); },
       {"--json"},
       1,
       [](const std::string& out) { EXPECT_EQ(out, "[]\n"); },
       "longstays-calls: lastcall.dat is damaged: it ends in a partial record, 1 of 170 bytes "
       "after 0 whole calls\n"},
      {"an empty file",
       [](const SampleBbs& bbs) { WriteFile(bbs.last_callers(), ""); },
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

// Every write that fails is status 1 and a message, the help and the version too, and so is a
// standard output the run was started without: the last write may land in a buffer and fail only
// when it is flushed or closed.
TEST(E2eCalls, AnOutputThatTakesNothingIsAFailure) {
  const SampleBbs bbs;
  const std::string kFull = "No space left on device\n";
  const std::string kClosed = "longstays-calls: cannot write: standard output is closed\n";
  struct Case {
    std::vector<std::string> args;
    std::string full_err;  // to /dev/full
  };
  const Case kCases[] = {
      {{}, "longstays-calls: cannot write the listing: " + kFull},
      {{"--json"}, "longstays-calls: cannot write the listing: " + kFull},
      {{"--ranked", "--csv"}, "longstays-calls: cannot write the listing: " + kFull},
      {{"--by-caller", "--json"}, "longstays-calls: cannot write the listing: " + kFull},
      {{"--records"}, "longstays-calls: cannot write the listing: " + kFull},
      {{"--help"}, "longstays-calls: cannot write the help: " + kFull},
      {{"--version"}, "longstays-calls: cannot write the version: " + kFull},
  };
  for (const Case& c : kCases) {
    const std::string what = c.args.empty() ? "(no option)" : c.args[0];
    const RunResult full = RunLongstays(CallsWritingTo(bbs.path, "/dev/full", c.args));
    EXPECT_EQ(full.status, 1) << what;
    EXPECT_EQ(full.err, c.full_err) << what;
    RunOptions closed = CallsOptions(bbs.path, c.args);
    closed.command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >&-", LONGSTAYS_CALLS_EXE};
    const RunResult none = RunLongstays(closed);
    EXPECT_EQ(none.status, 1) << what;
    EXPECT_EQ(none.err, kClosed) << what;
  }
}

// In the file's order a listing holds one block of records at a time: a file of 170 MB lists in
// an address space of 64 MiB. Ranked, it keeps 8 bytes a call, which fits too.
TEST(E2eCalls, MemoryStaysBoundedWhateverTheFileSize) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start under this limit";
  constexpr std::int64_t kRecords = 1'000'000;
  ScratchBbs bbs;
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
  ScratchBbs bbs;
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
}  // namespace longstays::test

namespace longstays::test {
namespace {

// A file of `calls` generated calls, each of its own name, made by make-lastcall.
void MakeCalls(const std::string& path, int calls) {
  RunOptions options;
  options.command = {MAKE_LASTCALL_EXE};
  options.args = {"--force", path, std::to_string(calls), "random"};
  const RunResult made = RunLongstays(options);
  ASSERT_EQ(made.status, 0) << made.err;
}

// Runs longstays-calls with its output on a FIFO, as a pager holds it: the reader takes one piece
// of the listing and then stops reading, so that the listing waits in the write of its first
// block, while `meanwhile` changes the file; then it reads the rest.
RunResult RunHeldByAPager(const std::string& cwd, std::vector<std::string> args,
                          const std::function<void()>& meanwhile, std::string& listing) {
  const std::string fifo = cwd + "/pager";
  ::unlink(fifo.c_str());
  EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  bool held = false;
  std::thread reader([&] {
    const int from = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return;
    char piece[4096];
    for (ssize_t done; (done = ::read(from, piece, sizeof piece)) > 0;) {
      listing.append(piece, static_cast<std::size_t>(done));
      if (!held) {
        held = true;
        meanwhile();
      }
    }
    ::close(from);
  });
  RunResult result = RunLongstays(CallsWritingTo(cwd, fifo, std::move(args)));
  // A listing that never opened its output leaves the reader waiting for a writer.
  if (const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); unblock >= 0) {
    ::close(unblock);
  }
  reader.join();
  EXPECT_TRUE(held) << "the listing never came: " << result.err;
  return result;
}

// A listing in the file's order that waits on its reader while the host changes the file: calls
// moved up a record in place end it with status 1 (call 2048 would be listed nowhere); calls
// appended are left for the next look; a file cut short is listed up to its end, and a JSON
// listing is then still one whole array. Each block of 2048 lines is more than the FIFO holds.
TEST(E2eCalls, AListingInFileOrderIsFaithfulToAFileChangedWhileItWaits) {
  constexpr int kCalls = 5000;
  const std::size_t record = tools::kCallRecordSize;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::function<std::string(const std::string& calls)> change;
    int status;
    std::size_t listed;
    std::string err;
  };
  const tools::Call added{"New Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 42};
  const auto move_up = [&](const std::string& calls) {
    return calls.substr(record) + tools::CallRecordBytes(added);
  };
  const std::string kMoved =
      "longstays-calls: cannot read lastcall.dat: it was rewritten while it was read (record 0 no "
      "longer holds the call listed)\n";
  const Case kCases[] = {
      {"moved up in place", {"--csv"}, move_up, 1, 2048, kMoved},
      {"moved up, as JSON", {"--json"}, move_up, 1, 2048, kMoved},
      {"calls appended",
       {},
       [&](const std::string& calls) { return calls + tools::CallRecordBytes(added); },
       0,
       kCalls,
       ""},
      {"cut short, as JSON",
       {"--json"},
       [&](const std::string& calls) { return calls.substr(0, 3000 * record); },
       1,
       3000,
       "longstays-calls: cannot read lastcall.dat: it was cut short while it was read\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    const std::string path = dir / "lastcall.dat";
    MakeCalls(path, kCalls);
    const std::string calls = *ReadFile(path);
    std::string listing;
    const RunResult result = RunHeldByAPager(
        dir.path, c.args,
        [&] {
          // In place, as the host writes it: the same file, not a new one under its name.
          const std::string changed = c.change(calls);
          const int file = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
          ASSERT_GE(file, 0);
          ASSERT_EQ(::pwrite(file, changed.data(), changed.size(), 0),
                    static_cast<ssize_t>(changed.size()));
          ASSERT_EQ(::ftruncate(file, static_cast<off_t>(changed.size())), 0);
          ::close(file);
        },
        listing);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(RecordNumbers(listing), FileOrder(static_cast<int>(c.listed)));
    if (c.args == std::vector<std::string>{"--json"}) {
      EXPECT_TRUE(listing.starts_with("[\n") && listing.ends_with("}\n]\n"))
          << listing.substr(0, 80);
    }
  }
}

// A JSON listing that runs out of memory is still one whole array: closed before the message.
TEST(E2eCalls, AJsonListingOutOfMemoryIsStillOneWholeArray) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start under this limit";
  ScratchBbs bbs;
  bbs.MakeSparseLastCallers(10'000'000);  // 80 MB of ranking keys, in 64 MiB
  RunOptions options = CallsOptions(bbs.dir.path, {"--ranked", "--json"});
  options.in_child = [] {
    const rlimit limit{rlim_t{64} << 20, rlim_t{64} << 20};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
  };
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "[]\n");
  EXPECT_EQ(result.err, "longstays-calls: cannot read lastcall.dat: out of memory\n");
}

// A file of calls where the sysop's own local calls (hours long) come first, between callers'
// whose names come in more than one case.
std::string SysopAndCallers() {
  const std::vector<tools::Call> calls = {
      {"Sysop", "Local", "03/14/96", "00:00:00", "08:00:00", 28800},
      {"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400},
      {"SYSOP", "Local", "03/14/96", "08:00:00", "12:00:00", 14400},
      {"night owl", "Harbor City", "03/15/96", "01:00:00", "01:10:00", 600},
      {"Dot Matrix", "Ridgewater", "03/15/96", "16:10:10", "16:11:09", 6000},
      {"sysop", "Local", "03/15/96", "12:00:00", "13:00:00", 3600},
      {"Wren", "Port Amble", "03/15/96", "14:00:00", "14:30:00", 1800},
      {"Sysops", "Elsewhere", "03/15/96", "15:00:00", "15:01:00", 60},
  };
  std::string image;
  for (const tools::Call& call : calls) image += tools::CallRecordBytes(call);
  return image;
}

TEST(E2eCalls, ExcludeLeavesOutACallersCallsInEveryForm) {
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", SysopAndCallers());
  struct Case {
    std::vector<std::string> args;
    std::vector<int> numbers;
  };
  const Case kCases[] = {
      {{"--csv", "--exclude", "Sysop"}, {1, 3, 4, 6, 7}},
      {{"--exclude=sYsOp", "--exclude", "Wren"}, {1, 3, 4, 7}},
      {{"--ranked", "--json", "--exclude", "SYSOP"}, {4, 1, 6, 3, 7}},
      {{"--ranked", "--csv"}, {0, 2, 4, 1, 5, 6, 3, 7}},
  };
  for (const Case& c : kCases) {
    const RunResult result = RunCalls(dir.path, c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(RecordNumbers(result.out), c.numbers) << c.args[0];
  }
}

// A line a caller, names the same but for case taken together: calls, total, longest, ranked by
// total; of equal totals (Dot Matrix and Night Owl, 6000 each), the caller with the later latest
// call first.
TEST(E2eCalls, ByCallerTotalsEachCallersCalls) {
  const ScratchDir dir;
  WriteFile(dir / "lastcall.dat", SysopAndCallers());
  const RunResult csv = RunCalls(dir.path, {"--by-caller", "--csv", "--exclude", "sysop"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "name,calls,total_seconds,total_time,longest_seconds,longest_time,latest_record\r\n"
            "Dot Matrix,1,6000,1:40:00,6000,1:40:00,4\r\n"
            "night owl,2,6000,1:40:00,5400,1:30:00,3\r\n"
            "Wren,1,1800,0:30:00,1800,0:30:00,6\r\n"
            "Sysops,1,60,0:01:00,60,0:01:00,7\r\n");
  const RunResult table = RunCalls(dir.path, {"--by-caller"});
  EXPECT_EQ(table.status, 0) << table.err;
  const std::vector<std::string> rows = SplitLines(table.out, "\n");
  ASSERT_EQ(rows.size(), 6u);
  // The latest record, the manual's last field of a line, is the table's last column too.
  EXPECT_EQ(
      rows[0],
      "Name                              Calls   Total secs   Total time  Longest  Long time  "
      "  Latest");
  EXPECT_EQ(
      rows[1],
      "sysop                                 3        46800     13:00:00    28800    8:00:00  "
      "       5");
  EXPECT_EQ(
      rows[5],
      "Sysops                                1           60      0:01:00       60    0:01:00  "
      "       7");
  const RunResult json = RunCalls(dir.path, {"--json", "--by-caller", "--exclude", "Sysop"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_TRUE(
      json.out.starts_with("[\n  {\"name\": \"Dot Matrix\", \"calls\": 1, "
                           "\"total_seconds\": 6000, \"total_time\": \"1:40:00\", "
                           "\"longest_seconds\": 6000, \"longest_time\": \"1:40:00\", "
                           "\"latest_record\": 4},\n"))
      << json.out;
  EXPECT_TRUE(json.out.ends_with("\"latest_record\": 7}\n]\n")) << json.out;
}

// ---- Windows of days ---------------------------------------------------------------------------

// Calls dated from today back, written when the test runs: a window of days is the machine's
// local date's, which a test cannot set.
std::string RecentCalls() {
  const std::vector<tools::Call> calls = {
      {"Sysop", "Local", LocalDate(0), "00:00:00", "08:00:00", 28800},
      {"Wren", "Port Amble", LocalDate(0), "09:00:00", "09:30:00", 1800},
      {"Night Owl", "Harbor City", LocalDate(6), "21:03:10", "22:33:10", 5400},
      {"Dot Matrix", "Ridgewater", LocalDate(7, "%m-%d-%y"), "16:10:10", "17:50:10", 6000},
      {"M\x81ller", "Kettlewick", LocalDate(3, "%m-%d-%y"), "10:00:00", "10:10:00", 600},
      {"Odd Host", "Nowhere", "yestrday", "10:00:00", "10:01:00", 60},
      {"Insomniac Ivy", "Port Amble", LocalDate(29), "00:45:00", "11:02:30", 37050},
      {"Old Timer", "Ridgewater", LocalDate(400), "12:00:00", "13:00:00", 3600},
      {"Sysop", "Local", LocalDate(20), "00:00:00", "09:00:00", 32400},
  };
  std::string image;
  for (const tools::Call& call : calls) image += tools::CallRecordBytes(call);
  return image;
}

// --days, --since and --until keep the calls of their days in every form, with --exclude; a call
// whose date cannot be read is left out of a window and counted on standard error, status 0.
TEST(E2eCalls, WindowsOfDaysKeepTheirCallsInEveryForm) {
  const std::string kUnread =
      "longstays-calls: 1 call left out: the date cannot be read (the first, record 5)\n";
  struct Case {
    std::vector<std::string> args;
    std::vector<int> numbers;
    std::string err;
  };
  const Case kCases[] = {
      {{"--days", "7", "--csv"}, {0, 1, 2, 4}, kUnread},
      {{"--days=1"}, {0, 1}, kUnread},
      {{"--days", "8", "--exclude", "sysop", "--ranked", "--json"}, {3, 2, 1, 4}, kUnread},
      {{"--days", "30", "--exclude", "Sysop", "--ranked"}, {6, 3, 2, 1, 4}, kUnread},
      {{"--since", LocalDate(29, "%Y-%m-%d"), "--until", LocalDate(6, "%Y-%m-%d"), "--csv"},
       {2, 3, 6, 8},
       kUnread},
      {{"--until", LocalDate(100, "%Y-%m-%d"), "--json"}, {7}, kUnread},
      // Without a window no date is read.
      {{"--exclude", "Sysop", "--csv"}, {1, 2, 3, 4, 5, 6, 7}, ""},
  };
  for (const Case& c : kCases) {
    std::string words;
    for (const std::string& arg : c.args) words += " " + arg;
    SCOPED_TRACE(words);
    // A day that ends between the file's making and the run moves the window: made again then.
    for (int tries = 0; tries < 2; ++tries) {
      const std::string today = LocalDate(0);
      const ScratchDir dir;
      WriteFile(dir / "lastcall.dat", RecentCalls());
      const RunResult result = RunCalls(dir.path, c.args);
      if (LocalDate(0) != today) continue;
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(RecordNumbers(result.out), c.numbers);
      EXPECT_EQ(result.err, c.err);
      break;
    }
  }
  // By caller, and the records as a lastcall.dat of the window's calls.
  for (int tries = 0; tries < 2; ++tries) {
    const std::string today = LocalDate(0);
    const ScratchDir dir;
    const std::string image = RecentCalls();
    WriteFile(dir / "lastcall.dat", image);
    const RunResult callers = RunCalls(dir.path, {"--by-caller", "--csv", "--days", "30"});
    const RunResult records =
        RunCalls(dir.path, {"--days", "7", "--exclude", "Sysop", "--records"});
    if (LocalDate(0) != today) continue;
    EXPECT_EQ(callers.status, 0) << callers.err;
    EXPECT_EQ(callers.err, kUnread);
    EXPECT_EQ(callers.out,
              "name,calls,total_seconds,total_time,longest_seconds,longest_time,latest_record\r\n"
              "Sysop,2,61200,17:00:00,32400,9:00:00,8\r\n"
              "Insomniac Ivy,1,37050,10:17:30,37050,10:17:30,6\r\n"
              "Dot Matrix,1,6000,1:40:00,6000,1:40:00,3\r\n"
              "Night Owl,1,5400,1:30:00,5400,1:30:00,2\r\n"
              "Wren,1,1800,0:30:00,1800,0:30:00,1\r\n"
              "M\xC3\xBCller,1,600,0:10:00,600,0:10:00,4\r\n");
    EXPECT_EQ(records.status, 0) << records.err;
    const std::size_t size = tools::kCallRecordSize;
    EXPECT_TRUE(records.out == image.substr(size, 2 * size) + image.substr(4 * size, size))
        << "the records of calls 1, 2 and 4";
    break;
  }
}

// --exclude takes a name as the listing shows it (UTF-8) as well as the host's own bytes (code
// page 437), ASCII case ignored either way; the PC's other letters keep their case.
TEST(E2eCalls, ExcludeTakesTheNameAsTheListingShowsIt) {
  const ScratchDir dir;
  std::string image;
  for (const tools::Call& call : std::vector<tools::Call>{
           {"M\x81ller", "Kettlewick", "03/14/96", "10:00:00", "10:10:00", 600},
           {"Wren", "Port Amble", "03/14/96", "11:00:00", "11:30:00", 1800},
           {"m\x81LLER", "Kettlewick", "03/15/96", "10:00:00", "10:10:00", 600},
       }) {
    image += tools::CallRecordBytes(call);
  }
  WriteFile(dir / "lastcall.dat", image);
  struct Case {
    std::string name;
    std::vector<int> numbers;
  };
  const Case kCases[] = {
      {"M\xC3\xBCller", {1}},  // Müller, typed as the listing shows it
      {"MÜLLER", {0, 1, 2}},   // Ü is another letter of the PC's, not ü's capital
      {"m\x81ller", {1}},      // the host's own bytes
      {"M\xC3\xBCller2", {0, 1, 2}},
  };
  for (const Case& c : kCases) {
    const RunResult result = RunCalls(dir.path, {"--csv", "--exclude", c.name});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(RecordNumbers(result.out), c.numbers) << c.name;
  }
}

// A listing whose reader went away (head, a pager quit) ends quietly with status 0, in every form
// and for the help: no signal, no message. Its standard output here is a pipe whose reader is
// closed before the run, so every write finds it gone.
TEST(E2eCalls, AReaderThatGoesAwayEndsTheListingQuietly) {
  const SampleBbs bbs;
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"--records"},
                                               {"--by-caller", "--csv"},
                                               {"--ranked", "--json"},
                                               {"--days", "7"},
                                               {"--help"},
                                               {"--version"}}) {
    const std::string what = args.empty() ? "(no option)" : args[0];
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    RunOptions options = CallsOptions(bbs.path, args);
    options.standard_output = ends[1];
    const RunResult result = RunLongstays(options);
    ::close(ends[1]);
    EXPECT_EQ(result.signal, 0) << what;
    EXPECT_EQ(result.status, 0) << what;
    EXPECT_EQ(result.err, "") << what;
  }
  // As a shell runs it: head takes a byte of a listing longer than the pipe holds and goes.
  ScratchBbs big;
  big.MakeSparseLastCallers(100'000);
  RunOptions head = CallsOptions(big.dir.path, {});
  const std::string pipes =
      "\"$0\" --records | head -c 1 >/dev/null && \"$0\" --by-caller --csv | true && "
      "\"$0\" | head -n 1";
  head.command = {"/bin/bash", "-o", "pipefail", "-c", pipes, LONGSTAYS_CALLS_EXE};
  const RunResult result = RunLongstays(head);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.starts_with("Record  Name")) << result.out;
}

// ---- The history ------------------------------------------------------------------------------

// Calls as a host writes them, a record each, numbered for the test: call `n` is its own bytes.
std::string CallImage(std::initializer_list<int> numbers) {
  std::string image;
  for (const int n : numbers) {
    image += tools::CallRecordBytes(
        {"Caller " + std::to_string(n), "Town", "03/14/96", "10:00:00", "11:00:00", 60 * n});
  }
  return image;
}

// A host keeps its last calls, dropping its oldest, or starts a file anew: run after each change,
// and after none, --add-to holds every call once, in the order the host wrote them.
TEST(E2eCalls, AddToHoldsEveryCallOnceWhateverTheHostDrops) {
  const ScratchDir dir;
  struct Step {
    const char* what;
    std::string host;     // lastcall.dat before the run
    std::string history;  // the history after it
  };
  const Step kSteps[] = {
      {"a new history", CallImage({1, 2, 3, 4, 5}), CallImage({1, 2, 3, 4, 5})},
      {"the same calls again (a restart)", CallImage({1, 2, 3, 4, 5}), CallImage({1, 2, 3, 4, 5})},
      {"the oldest dropped, new ones appended", CallImage({3, 4, 5, 6, 7}),
       CallImage({1, 2, 3, 4, 5, 6, 7})},
      {"a file begun anew", CallImage({8}), CallImage({1, 2, 3, 4, 5, 6, 7, 8})},
      {"an empty file", "", CallImage({1, 2, 3, 4, 5, 6, 7, 8})},
      {"an old call among new ones", CallImage({2, 9, 10}),
       CallImage({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})},
      // A call is its 170 bytes: the same call twice in the host's file is two calls of it.
      {"one call twice", CallImage({11, 11}), CallImage({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11})},
  };
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    WriteFile(dir / "lastcall.dat", step.host);
    const RunResult result = RunCalls(dir.path, {"--add-to", "history.dat"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(ReadFile(dir / "history.dat") == step.history);
    EXPECT_TRUE(ReadFile(dir / "lastcall.dat") == step.host) << "the host's file changed";
  }
  // The history is a lastcall.dat: longstays-calls lists it, as longstays ranks it.
  const RunResult listed = RunCalls(dir.path, {"--csv", "history.dat"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(RecordNumbers(listed.out).size(), 12u);
}

// A history that would be the host's file, is damaged or is no file is refused with status 1 and
// left as it was; so is every history when the host's file is damaged.
TEST(E2eCalls, AddToRefusesWhatIsNoHistoryAndChangesNothing) {
  struct Case {
    const char* what;
    std::string host;
    std::string history_name;
    std::optional<std::string> history;  // its bytes before, when it is a file
    std::string err;
  };
  const std::string kHost = CallImage({1, 2});
  const Case kCases[] = {
      {"the host's file", kHost, "lastcall.dat", kHost,
       "longstays-calls: cannot add to lastcall.dat: it is the file being listed\n"},
      {"the host's file by another spelling", kHost, "./LASTCALL.DAT", std::nullopt,
       "longstays-calls: cannot add to ./LASTCALL.DAT: it is the file being listed\n"},
      {"a history cut inside a call", kHost, "history.dat", CallImage({1}) + "xyz",
       "longstays-calls: cannot add to history.dat: it is damaged: it ends in a partial "
       "record\n"},
      {"a host's file cut inside a call", kHost + "xy", "history.dat", CallImage({7}),
       "longstays-calls: cannot add to history.dat: lastcall.dat: it is damaged: it ends in a "
       "partial record\n"},
      {"a folder", kHost, "system", std::nullopt,
       "longstays-calls: cannot add to system: it is a folder\n"},
      {"no folder", kHost, "none/history.dat", std::nullopt,
       "longstays-calls: cannot add to none/history.dat: no such folder, or the name is too "
       "long\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const ScratchDir dir;
    std::filesystem::create_directory(dir / "system");
    WriteFile(dir / "lastcall.dat", c.host);
    if (c.history && c.history_name != "lastcall.dat") {
      WriteFile(dir / c.history_name, *c.history);
    }
    const std::set<std::string> names = NamesIn(dir.path);
    const RunResult result = RunCalls(dir.path, {"--add-to", c.history_name});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(ReadFile(dir / "lastcall.dat") == c.host);
    if (c.history) {
      EXPECT_TRUE(ReadFile(dir / c.history_name) == c.history);
    }
    std::set<std::string> after = NamesIn(dir.path);
    after.erase(c.history_name + ".lock");
    EXPECT_EQ(after, names) << "a file was left";
  }
}

// Runs that add to one history at once take turns, and neither loses the other's calls: the test
// holds the history's lock, starts two runs with different calls, sees both wait for the lock
// (/proc/locks), and lets go.
TEST(E2eCalls, TwoRunsAddingAtOnceLoseNoCall) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("reads /proc/locks");
  const ScratchDir dir;
  for (const char* host : {"a", "b"}) std::filesystem::create_directory(dir / host);
  WriteFile(dir / "a/lastcall.dat", CallImage({1, 2, 3}));
  WriteFile(dir / "b/lastcall.dat", CallImage({4, 5}));
  WriteFile(dir / "history.dat", CallImage({0}));
  const int lock = ::open((dir / "history.dat.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  struct stat status {};
  ASSERT_EQ(::fstat(lock, &status), 0);
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  RunResult results[2];
  std::thread runs[2];
  for (int i = 0; i < 2; ++i) {
    runs[i] = std::thread([&, i] {
      results[i] = RunCalls(
          dir.path, {"--add-to", "history.dat", i == 0 ? "a/lastcall.dat" : "b/lastcall.dat"});
    });
  }
  const auto waiting = [&] {
    const std::optional<std::string> locks = ReadFile("/proc/locks");
    int count = 0;
    if (!locks) return count;
    std::size_t at = 0;
    for (std::size_t end; (end = locks->find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = locks->substr(at, end - at);
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) ++count;
    }
    return count;
  };
  bool both = false;
  for (int polls = 0; polls < 30'000 && !(both = waiting() == 2); ++polls) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(lock);
  for (std::thread& run : runs) run.join();
  ASSERT_TRUE(both) << "the runs did not both wait for the history's lock";
  for (const RunResult& result : results) {
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  const std::optional<std::string> history = ReadFile(dir / "history.dat");
  ASSERT_TRUE(history);
  EXPECT_TRUE(*history == CallImage({0, 1, 2, 3, 4, 5}) ||
              *history == CallImage({0, 4, 5, 1, 2, 3}))
      << RecordNumbers(*history).size();
}

// The manual's recipe, as written: the kept records as a lastcall.dat in another folder, and
// longstays there makes the bulletin of a lastcall.dat that never held the sysop's calls.
TEST(E2eCalls, RecordsMakeABulletinWithoutTheExcludedCalls) {
  const SampleBbs bbs;
  const std::string sample = *ReadFile(bbs.last_callers());
  const std::string sysop =
      tools::CallRecordBytes({"Sysop", "Local", "03/14/96", "00:00:00", "09:00:00", 32400});
  const std::size_t record = tools::kCallRecordSize;
  // The sysop's calls first and between the callers'.
  std::string with_sysop = sysop;
  for (std::size_t at = 0; at < sample.size(); at += record) {
    with_sysop += sample.substr(at, record);
    if (at == 10 * record) with_sysop += sysop;
  }
  const ScratchDir work;
  WriteFile(work / "lastcall.dat", with_sysop);
  std::filesystem::create_directory(work / "DIR");
  RunOptions recipe;
  recipe.command = {"/bin/sh", "-c",
                    "PATH=\"$0:$PATH\" && longstays-calls --exclude Sysop --records > "
                    "DIR/lastcall.dat",
                    std::filesystem::path(LONGSTAYS_CALLS_EXE).parent_path().string()};
  recipe.cwd = work.path;
  const RunResult made = RunLongstays(recipe);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  EXPECT_EQ(ReadFile(work / "DIR/lastcall.dat"), sample);

  const auto bulletin_in = [&](const std::string& folder) {
    RunOptions run;
    run.command = {LONGSTAYS_EXE};
    run.args = {"1", "bulletin.txt", "10"};
    run.system = bbs.path + "/system";
    run.cwd = folder;
    EXPECT_EQ(RunLongstays(run).status, 0) << folder;
    return ReadFile(folder + "/bulletin.txt");
  };
  const std::optional<std::string> made_bulletin = bulletin_in(work / "DIR");
  ASSERT_TRUE(made_bulletin);
  EXPECT_EQ(made_bulletin, bulletin_in(bbs.path));
  EXPECT_NE(made_bulletin, bulletin_in(work.path)) << "the sysop's calls change nothing";
}

// The records are bytes for a file: a terminal is refused, with nothing written to it.
TEST(E2eCalls, RecordsAreNeverWrittenToATerminal) {
  const SampleBbs bbs;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  const RunResult result = RunLongstays(CallsWritingTo(bbs.path, terminal, {"--records"}));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "longstays-calls: --records writes a lastcall.dat: redirect standard output to a "
            "file\n" +
                kCallsUsage);
  int waiting = -1;
  EXPECT_EQ(::ioctl(master, FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0);
  ::close(master);
}

// The manual's examples as a shell runs them: the blocks between .nf and .fi, roff's escapes
// undone.
std::vector<std::string> ManualExamples() {
  const std::optional<std::string> manual =
      ReadFile(LONGSTAYS_SOURCE_DIR "/man/longstays-calls.1.in");
  EXPECT_TRUE(manual) << "man/longstays-calls.1.in";
  std::vector<std::string> examples;
  if (!manual) return examples;
  std::string text = *manual;
  for (const auto& [escape, plain] :
       {std::pair<std::string, std::string>{"\\-", "-"}, {"\\&", ""}, {"\\(dq", "\""}}) {
    for (std::size_t at; (at = text.find(escape)) != std::string::npos;) {
      text.replace(at, escape.size(), plain);
    }
  }
  for (std::size_t at = 0; (at = text.find("\n.nf\n", at)) != std::string::npos;) {
    const std::size_t end = text.find("\n.fi\n", at);
    examples.push_back(text.substr(at + 5, end - at - 4));
    at = end;
  }
  return examples;
}

// The examples that sort with sqlite3 and with jq give the bulletin's order, ties included (the
// sample has three calls of 5400 seconds among its ten longest), where those tools are installed.
TEST(E2eCalls, TheManualsSortingExamplesGiveTheBulletinsOrder) {
  const SampleBbs bbs;
  const RunResult ranked = RunCalls(bbs.path, {"--ranked", "--csv"});
  ASSERT_EQ(ranked.status, 0) << ranked.err;
  std::vector<std::string> top = SplitLines(ranked.out, "\r\n");
  top = std::vector<std::string>(top.begin() + 1, top.begin() + 11);
  std::string expected_sqlite;
  std::vector<int> expected_numbers;
  for (const std::string& line : top) {
    // record_number,name,...,time_online: the sample's names hold no comma.
    const std::size_t first = line.find(',');
    expected_numbers.push_back(std::stoi(line.substr(0, first)));
    expected_sqlite += line.substr(0, first) + "|" +
                       line.substr(first + 1, line.find(',', first + 1) - first - 1) + "|" +
                       line.substr(line.rfind(',') + 1) + "\n";
  }
  const std::string bin = std::filesystem::path(LONGSTAYS_CALLS_EXE).parent_path().string();
  int ran = 0;
  for (const std::string& example : ManualExamples()) {
    const bool sqlite = example.find("sqlite3 ") != std::string::npos;
    const bool jq = example.find("jq 'sort_by") != std::string::npos;
    if (!sqlite && !jq) continue;
    const char* tool = sqlite ? "sqlite3" : "jq";
    if (std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) != 0) {
      std::printf("skipped the manual's %s example: %s is not installed\n", tool, tool);
      continue;
    }
    RunOptions options;
    options.command = {"/bin/sh", "-c", "PATH=\"$0:$PATH\"\n" + example, bin};
    options.cwd = bbs.path;
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << example << result.err;
    EXPECT_EQ(result.err, "") << example;
    if (sqlite) {
      EXPECT_EQ(result.out, expected_sqlite) << example;
    } else {
      EXPECT_EQ(RecordNumbers(result.out), expected_numbers) << example;
    }
    ++ran;
  }
  if (ran == 0) LONGSTAYS_SKIP_FOR_WANT_OF("neither sqlite3 nor jq is installed");
}

// Each row: an output of longstays-calls is the listed file or a host file, and the listing
// says so with status 1, writing nothing. `--records > lastcall.dat` finds the file the shell
// has emptied, and says so rather than listing no calls.
TEST(E2eCalls, AListingNeverWritesOntoWhatItReads) {
  struct Case {
    const char* what;
    std::string program;
    std::string redirections;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string listed =
      "longstays-calls: cannot write standard output: it is the file "
      "being listed\n";
  const std::string host =
      "longstays-calls: cannot write standard output: it is one of the "
      "host's files\n";
  const Case kCases[] = {
      {"records appended to lastcall.dat",
       LONGSTAYS_CALLS_EXE,
       ">>lastcall.dat",
       {"--records"},
       listed},
      {"CSV appended to lastcall.dat", LONGSTAYS_CALLS_EXE, ">>lastcall.dat", {"--csv"}, listed},
      {"records appended to another listed file",
       LONGSTAYS_CALLS_EXE,
       ">>other.dat",
       {"--records", "other.dat"},
       listed},
      {"CSV appended to the node's configuration",
       LONGSTAYS_CALLS_EXE,
       ">>system/Config.1",
       {"--csv"},
       host},
      {"the table appended to lastcall.dat listing another",
       LONGSTAYS_CALLS_EXE,
       ">>LASTCALL.DAT",
       {"other.dat"},
       host},
      {"the help appended to lastcall.dat",
       LONGSTAYS_CALLS_EXE,
       ">>lastcall.dat",
       {"--help"},
       host},
      {"the messages appended to lastcall.dat",
       LONGSTAYS_CALLS_EXE,
       "2>>lastcall.dat",
       {"--no-such-option"},
       ""},
      {"a workbook named lastcall.dat in another case",
       LONGSTAYS_WORKBOOK_CALLS_EXE,
       "",
       {"--xlsx", "LASTCALL.DAT"},
       "longstays-calls: cannot write LASTCALL.DAT: it is the file being listed\n"},
      {"a workbook on another node's configuration",
       LONGSTAYS_WORKBOOK_CALLS_EXE,
       "",
       {"--xlsx", "system/config.2", "other.dat"},
       "longstays-calls: cannot write system/config.2: it is one of the host's files\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(5));
    WriteFile(bbs.dir / "other.dat", *ReadFile(bbs.last_callers_path()));
    bbs.host_files.push_back(bbs.dir / "other.dat");
    bbs.AddSecondNode();
    const RunResult result = RunLongstays(bbs.ThroughTheShell({c.program}, c.redirections, c.args));
    ASSERT_TRUE(result.started) << result.unavailable;
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
    bbs.ExpectHostFilesUntouched(c.what);
  }
  ScratchBbs bbs(NumberedCalls(5));
  const RunResult emptied =
      RunLongstays(bbs.ThroughTheShell({LONGSTAYS_CALLS_EXE}, ">lastcall.dat", {"--records"}));
  EXPECT_EQ(emptied.status, 1);
  EXPECT_EQ(emptied.err, listed);
}

// A workbook's name is judged once, at its start: its link re-pointed at lastcall.dat while the
// rows are written still leads the workbook to the file it named then. The link is re-pointed
// once the library's scratch file is made in TMPDIR, which comes after the name is judged.
TEST(E2eCalls, AWorkbookLinkRePointedWhileItIsWrittenChangesNoHostFile) {
  if (!calls::CanWriteWorkbooks()) GTEST_SKIP() << "built without libxlsxwriter";
  ScratchBbs bbs;
  // Enough calls that the rows take a while after the scratch file is made.
  bbs.MakeSparseLastCallers(300'000);
  bbs.RememberHostFiles();
  const std::string scratch = bbs.dir / "tmp";
  ASSERT_EQ(::mkdir(scratch.c_str(), 0777), 0);
  WriteFile(bbs.dir / "decoy.xlsx", "a decoy");
  const std::string link = bbs.dir / "calls.xlsx";
  ASSERT_EQ(::symlink("decoy.xlsx", link.c_str()), 0);

  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0) << std::strerror(errno);
  ASSERT_GE(::inotify_add_watch(watch, scratch.c_str(), IN_CREATE), 0) << std::strerror(errno);
  bool re_pointed = false;
  std::thread re_point([&] {
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, 60'000) != 1) return;
    const std::string moved = bbs.dir / "moved.xlsx";
    re_pointed =
        ::symlink("lastcall.dat", moved.c_str()) == 0 && ::rename(moved.c_str(), link.c_str()) == 0;
  });
  RunOptions options = bbs.Options({"--xlsx", "calls.xlsx"});
  options.command = {"/usr/bin/env", "TMPDIR=" + scratch, LONGSTAYS_WORKBOOK_CALLS_EXE};
  const RunResult result = RunLongstays(options);
  re_point.join();
  ::close(watch);
  ASSERT_TRUE(re_pointed) << "the scratch file was never made";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(ReadFile(bbs.dir / "decoy.xlsx")->substr(0, 2), "PK");
  bbs.ExpectHostFilesUntouched("a workbook link re-pointed at lastcall.dat");
}

// A workbook that does not fit on its disk leaves the old one and says the disk is full, in the
// words a full disk deserves. The disk is a tmpfs of 16 KiB, mounted for the test.
TEST(E2eCalls, AWorkbookOnAFullDiskSaysSo) {
  if (!calls::CanWriteWorkbooks()) GTEST_SKIP() << "built without libxlsxwriter";
  if (::geteuid() != 0) LONGSTAYS_SKIP_FOR_WANT_OF("mounting a small disk needs root");
  ScratchBbs bbs(NumberedCalls(5000));
  const std::string disk = bbs.dir / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=16k") != 0) {
    LONGSTAYS_SKIP_FOR_WANT_OF(std::string("cannot mount a tmpfs here: ") + std::strerror(errno));
  }
  WriteFile(disk + "/calls.xlsx", "yesterday's workbook");
  RunOptions options = bbs.Options({"--xlsx", disk + "/calls.xlsx"});
  options.command = {LONGSTAYS_WORKBOOK_CALLS_EXE};
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "longstays-calls: cannot write " + disk + "/calls.xlsx: no space left on the disk\n");
  EXPECT_EQ(ReadFile(disk + "/calls.xlsx"), "yesterday's workbook");
  EXPECT_EQ(NamesIn(disk), std::set<std::string>{"calls.xlsx"});
  ::umount2(disk.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace longstays::test
