// Whole runs of the built program: the bulletin a run writes, row by row, and where it goes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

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

std::vector<tools::Call> FirstCalls(std::size_t count) {
  return {kCalls.begin(), kCalls.begin() + static_cast<std::ptrdiff_t>(count)};
}

// The count bounds the rows, the calls bound the count, and the "Only N Toppers available" report
// tells the sysop that every call made it into the table.
TEST(E2eRun, ShowsTheLongestCallsAndReportsWhenEveryCallWasShown) {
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
    EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + c.creating_line);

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

// Four calls cut at each record's end and a byte either side: the whole records before the cut
// rank and show, and a partial last record stops the scan with code 100 before any bulletin is
// made. The scan's own test cuts lastcall.dat at every length.
TEST(E2eRun, LastCallersCutAtAndBesideEachRecordsEnd) {
  const std::string image = CallsImage(FirstCalls(4));
  ASSERT_EQ(image.size(), 4 * tools::kCallRecordSize);
  // The rows of the first none, one, two and three calls, ranked.
  const std::string rows_of[] = {
      "",
      AtRank(kRows[2], "01"),
      kRows[0] + AtRank(kRows[2], "02"),
      kRows[0] + kRows[1] + kRows[2],
  };
  const std::size_t lengths[] = {0, 1, 169, 170, 171, 339, 340, 341, 509, 510, 511};
  ScratchBbs bbs;
  std::string empty_bulletin;
  for (const std::size_t length : lengths) {
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(length) + " bytes");
    WriteFile(bbs.last_callers_path(), image.substr(0, length));
    ::unlink((bbs.dir / "out.txt").c_str());
    const RunResult result = bbs.Run({"1", "out.txt", "10"});
    const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
    if (length % tools::kCallRecordSize == 0) {
      const std::size_t calls = length / tools::kCallRecordSize;
      EXPECT_EQ(result.status, 0);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating +
                                OnlyToppers(static_cast<int>(calls)) + kOk);
      if (length == 0) empty_bulletin = bulletin;
      ASSERT_EQ(empty_bulletin.size(), kHeaderSize + kFooterSize);
      EXPECT_TRUE(bulletin == empty_bulletin.substr(0, kHeaderSize) + rows_of[calls] +
                                  empty_bulletin.substr(kHeaderSize))
          << "the bulletin of " << calls << " calls";
    } else {
      EXPECT_EQ(result.status, 100);
      EXPECT_EQ(result.out, FatalLine("100", "0009:0002"));
      EXPECT_EQ(result.err, kBannerText + kGetting);
      EXPECT_EQ(bulletin, "<missing>") << "a bulletin was made of a damaged file";
    }
  }
}

// A lastcall.dat past 2 GiB is read whole on a 32-bit system too: the longest call, in a record
// that starts past the 2 GiB mark, heads the bulletin, above the longest of the calls before it.
// The file is sparse: the records between are zeros, calls of no time.
TEST(E2eRun, CallsPastTwoGibibytesAreRanked) {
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
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + kOk);
  const std::string bulletin = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
  ASSERT_EQ(bulletin.size(), kHeaderSize + 2 * kRowSize + kFooterSize);
  EXPECT_EQ(bulletin.substr(kHeaderSize, 2 * kRowSize), kRows[0] + kRows[1]);
}

TEST(E2eRun, FindsLastCallersWhateverItsCase) {
  ScratchBbs bbs;
  ASSERT_EQ(::unlink((bbs.dir / "lastcall.dat").c_str()), 0);
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage(NumberedCalls(2)));
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

TEST(E2eRun, TheExactNameWinsOverOneInAnotherCase) {
  ScratchBbs bbs(NumberedCalls(2));
  WriteFile(bbs.dir / "LASTCALL.DAT", CallsImage({}));  // empty: would give "Only 0"
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + OnlyToppers(2) + kOk);
}

TEST(E2eRun, BulletinIsCreatedUnderItsWholeName) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("a path longer than Windows' 260 characters");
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

TEST(E2eRun, ExistingBulletinIsReplaced) {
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
struct ConsoleCase {
  const char* name;
  bool (*in_child)();
  bool closes_descriptors;  // Linux-only: Windows has handles, not numbered descriptors
};

void PrintTo(const ConsoleCase& c, std::ostream* out) { *out << c.name; }

const ConsoleCase kConsoleCases[] = {
    {"OutputAndErrorClosed",
     [] {
       ::close(STDOUT_FILENO);
       ::close(STDERR_FILENO);
       return true;
     },
     true},
    {"AllThreeStandardDescriptorsClosed",
     [] {
       ::close(STDIN_FILENO);
       ::close(STDOUT_FILENO);
       ::close(STDERR_FILENO);
       return true;
     },
     true},
    {"ConsoleAPipeNobodyReads",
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

class ConsoleGone : public ::testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleGone, BulletinIsWhole) {
  const ConsoleCase& c = GetParam();
  if (c.closes_descriptors && ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("closed descriptors");
  }
  ScratchBbs reference_bbs(NumberedCalls(12));
  ASSERT_EQ(reference_bbs.Run({"1", "out.txt", "10"}).status, 0);
  const std::optional<std::string> reference = ReadFile(reference_bbs.dir / "out.txt");
  ASSERT_TRUE(reference);
  ScratchBbs bbs(NumberedCalls(12));
  RunOptions options = bbs.Options({"1", "out.txt", "10"});
  options.in_child = c.in_child;
  const RunResult result = RunLongstays(options);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), reference);
}

INSTANTIATE_TEST_SUITE_P(E2e, ConsoleGone, ::testing::ValuesIn(kConsoleCases),
                         [](const ::testing::TestParamInfo<ConsoleCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace longstays::test
