// The bulletin as a run leaves it: the built program on a small BBS, its console, and the file
// on a disk that fills up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::kCreating;
using testing::kGetting;
using testing::kOk;
using testing::OnlyToppers;
using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchBbs;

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

}  // namespace
}  // namespace longstays
