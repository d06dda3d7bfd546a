// Writing a whole bulletin over real files: the rows a count and the calls allow, in ranked order.
#include "bulletin/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "bulletin/layout.h"
#include "host/last_callers.h"
#include "platform/file.h"
#include "ranking/rank_list.h"
#include "tests/support/bulletin_text.h"
#include "tests/support/test_util.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

// WriteBulletin over real files: a lastcall.dat of the given calls, ranked by Scan.
struct WrittenBulletin {
  // The file's bytes as read back after it was closed, or empty when it could not be read.
  std::string text;
  std::int32_t row_count = 0;
  bool every_call_shown = false;  // the list is empty after the rows, as the run asks it
};

// The call file stays open from Scan to the end of WriteBulletin, which takes both it and the
// list. The checks are EXPECT and not ASSERT, since a fatal gtest check can only stand in a
// function that returns void.
WrittenBulletin WriteFor(const std::vector<tools::Call>& calls, std::int32_t num_on_top) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", CallsImage(calls));
  File last_callers;
  EXPECT_EQ(OpenRead(dir / "lastcall.dat", last_callers), 0);
  RankList list;
  ListInit(list, num_on_top);
  // Scan, CreateBulletin, WriteBulletin and CloseBulletin give a result that tests false on
  // success, whereas OpenRead and CloseFile give 0.
  EXPECT_FALSE(Scan(last_callers, list));
  BulletinFile bulletin;
  // Only the first of the seven host places is filled, with the call file; the others stay empty.
  EXPECT_FALSE(CreateBulletin(dir / "out.txt",
                              {PlaceOfOpenFile(last_callers), {}, {}, {}, {}, {}, {}}, bulletin));
  WrittenBulletin written;
  EXPECT_FALSE(WriteBulletin(bulletin, last_callers, list, num_on_top, written.row_count));
  EXPECT_FALSE(CloseBulletin(bulletin));
  EXPECT_EQ(CloseFile(last_callers), 0);
  // Asked after the rows are written and before ListFree, because it is about what the rows left
  // in the list.
  written.every_call_shown = EveryCallTaken(list);
  ListFree(list);
  written.text = ReadFile(dir / "out.txt").value_or("");
  return written;
}

// Only the name and the seconds vary. The seconds are not worked out from the two clock times:
// 5400 shows as 01:30:00 beside 10:00 and 11:00.
tools::Call Named(const std::string& name, std::int32_t seconds) {
  return {name, "Town", "01/02/96", "10:00:00", "11:00:00", seconds};
}

TEST(WriteBulletin, EqualTimesShowTheLaterCallFirst) {
  // First and Third tie at 5400 seconds, and Third comes later in the file, so it ranks first.
  // Second, with 120, finds no place in a count of 2, which leaves a call unshown.
  const WrittenBulletin written =
      WriteFor({Named("First", 5400), Named("Second", 120), Named("Third", 5400)}, 2);
  EXPECT_EQ(written.row_count, 2);
  EXPECT_FALSE(written.every_call_shown);
  const std::vector<std::string> lines = Lines(written.text);
  // Seven lines before the rows, 2 rows and 3 lines after them.
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(Visible(lines[7]),
            "|01| Third          | Town              | 01:30:00 | 10:00 | 11:00 | 01/02/96 |");
  EXPECT_EQ(Visible(lines[8]),
            "|02| First          | Town              | 01:30:00 | 10:00 | 11:00 | 01/02/96 |");
  EXPECT_EQ(written.text.size(), kEmptyBulletinSize + 2 * kRowSize);
}

TEST(WriteBulletin, CountBoundsTheRowsAndTheCallsBoundTheCount) {
  struct CountCase {
    std::size_t calls;
    std::int32_t num_on_top;
    std::int32_t rows;
  };
  // Rows are the smaller of calls and count, and none for a count below zero, down to INT32_MIN.
  // No case reaches rank 100, where a row grows wider, so the size check below can multiply by
  // kRowSize.
  const CountCase cases[] = {
      {5, 3, 3},  {5, 4, 4},         {5, 5, 5},      {5, 6, 5},      {5, 10, 5}, {5, 0, 0},
      {5, -1, 0}, {5, INT32_MIN, 0}, {0, 10, 0},     {0, 0, 0},      {0, -1, 0}, {1, 1, 1},
      {1, 0, 0},  {1, 2, 1},         {3000, 10, 10}, {3000, 99, 99},
  };
  for (const CountCase& c : cases) {
    std::vector<tools::Call> calls;
    for (std::size_t i = 0; i < c.calls; ++i) {
      // Each call lasts a different number of seconds, so no ties come into play.
      calls.push_back(Named("Caller " + std::to_string(i), static_cast<std::int32_t>(i)));
    }
    const WrittenBulletin written = WriteFor(calls, c.num_on_top);
    EXPECT_EQ(written.row_count, c.rows) << c.calls << " calls, count " << c.num_on_top;
    // Also true with no calls at all: 0 rows for 0 calls leaves nothing out.
    EXPECT_EQ(written.every_call_shown, static_cast<std::size_t>(c.rows) == c.calls);
    EXPECT_EQ(written.text.size(),
              kEmptyBulletinSize + kRowSize * static_cast<std::size_t>(c.rows));
    // The header and footer must be whole even when there are no rows between them.
    EXPECT_EQ(written.text.substr(0, kHeaderSize), kBulletinHeader);
    EXPECT_EQ(written.text.substr(written.text.size() - kFooterSize), kBulletinFooter);
  }
}

TEST(WriteBulletin, HundredthRowShowsRank100) {
  std::vector<tools::Call> calls;
  // Times fall by a second per call, so call i takes rank i + 1. The hundredth lasts 1000 - 99 =
  // 901 seconds, which is 00:15:01.
  for (int i = 0; i < 100; ++i) calls.push_back(Named("Caller", 1000 - i));
  const WrittenBulletin written = WriteFor(calls, 100);
  const std::vector<std::string> lines = Lines(written.text);
  ASSERT_EQ(lines.size(), 7u + 100 + 3);
  EXPECT_EQ(Visible(lines[7 + 8]).substr(0, 4), "|09|");
  EXPECT_EQ(Visible(lines[7 + 98]).substr(0, 4), "|99|");
  EXPECT_EQ(Visible(lines[7 + 99]),
            "|100| Caller         | Town              | 00:15:01 | 10:00 | 11:00 | 01/02/96 |");
  // The one byte more is the third digit of rank 100; the row's other cells keep their widths.
  EXPECT_EQ(written.text.size(), kEmptyBulletinSize + 100 * kRowSize + 1);
}

#ifdef __linux__
// The descriptors this process has open now.
std::size_t OpenDescriptors() {
  // The iterator's own descriptor for the folder is counted too, but equally in each call, so
  // comparing two counts is sound.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// A name that is refused after it was resolved lets go of all it held: the folder, and the copy
// of a descriptor of the run's own that leads to a host file.
TEST(CreateBulletin, ARefusedNameHoldsNothingOpen) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", CallsImage({Named("Caller", 60)}));
  // The link's target is relative, so it is resolved from the link's own folder and reaches the
  // call file.
  ASSERT_EQ(::symlink("lastcall.dat", (dir / "link.txt").c_str()), 0);
  File last_callers;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", last_callers), 0);
  // Opened without O_TRUNC, so the calls stay in the file for the comparison at the end.
  const int appending = ::open((dir / "lastcall.dat").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const HostFiles host{PlaceOfOpenFile(last_callers), {}, {}, {}, {}, {}, {}};
  for (const std::string& name :
       {dir / "lastcall.dat", dir / "link.txt", "/proc/self/fd/" + std::to_string(appending)}) {
    SCOPED_TRACE(name);
    // Counted with last_callers and appending already open, so a difference can only come from the
    // refused call.
    const std::size_t before = OpenDescriptors();
    BulletinFile bulletin;
    EXPECT_TRUE(CreateBulletin(name, host, bulletin));
    // bulletin is still in scope here, so a descriptor it kept would be counted before any
    // destructor could release it.
    EXPECT_EQ(OpenDescriptors(), before);
  }
  ::close(appending);
  // The refusals must also have left the host's file as it was, neither emptied nor written to.
  EXPECT_EQ(ReadFile(dir / "lastcall.dat"), CallsImage({Named("Caller", 60)}));
  EXPECT_EQ(CloseFile(last_callers), 0);
}
#endif

}  // namespace
}  // namespace longstays::test
