// Tests of lastcall.dat: the record layout, the scan and a row's record read again.

#include "host/last_callers.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "ranking/rank_list.h"
#include "tests/support/test_util.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::ScratchDir;
using testing::WriteFile;
using tools::Call;
using tools::CallRecordBytes;
using tools::PutCountedString;

const unsigned char* Bytes(const std::string& record) {
  return reinterpret_cast<const unsigned char*>(record.data());
}

std::string Calls(const std::vector<std::int32_t>& seconds) {
  std::string image;
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    image += CallRecordBytes(
        {"Caller " + std::to_string(i), "Town", "01/02/96", "10:00:00", "11:00:00", seconds[i]});
  }
  return image;
}

std::vector<RankItem> PopAll(RankList& list) {
  std::vector<RankItem> items;
  while (!ListEmpty(list)) {
    RankItem item{};
    ListPop(list, item);
    items.push_back(item);
  }
  return items;
}

TEST(DecodeCallerRecord, ReadsEveryFieldFromItsPlace) {
  const std::string record =
      CallRecordBytes({"Night Owl", "Harbor City", "03/14/96", "21:03:10", "22:33:10", 5400});
  ASSERT_EQ(record.size(), kCallerRecordSize);
  const CallerRecord call = DecodeCallerRecord(Bytes(record));
  EXPECT_EQ(call.name, "Night Owl");
  EXPECT_EQ(call.location, "Harbor City");
  EXPECT_EQ(call.date, "03/14/96");
  EXPECT_EQ(call.logon_time, "21:03:10");
  EXPECT_EQ(call.logoff_time, "22:33:10");
  EXPECT_EQ(call.seconds_online, 5400);
}

TEST(DecodeCallerRecord, SecondsAreSignedLittleEndian) {
  struct SecondsCase {
    unsigned char bytes[4];
    std::int32_t seconds;
  };
  const SecondsCase cases[] = {
      {{0x18, 0x15, 0x00, 0x00}, 5400},       {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x00, 0x00, 0x80}, INT32_MIN},  {{0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
      {{0x01, 0x02, 0x03, 0x04}, 0x04030201},
  };
  for (const SecondsCase& c : cases) {
    std::string record = CallRecordBytes({});
    for (std::size_t i = 0; i < 4; ++i) record[166 + i] = static_cast<char>(c.bytes[i]);
    EXPECT_EQ(DecodeSecondsOnline(Bytes(record)), c.seconds);
    EXPECT_EQ(DecodeCallerRecord(Bytes(record)).seconds_online, c.seconds);
  }
}

TEST(DecodeCallerRecord, LengthBytesBeyondAFieldAreCutToItsCapacity) {
  std::string record = CallRecordBytes({});
  // Every length byte says 255: each field keeps what its place holds and no more.
  PutCountedString(record, 1, 255, std::string(30, 'N'));
  PutCountedString(record, 32, 255, std::string(30, 'L'));
  PutCountedString(record, 63, 255, "12/31/99");
  PutCountedString(record, 72, 9, "01:02:03");
  PutCountedString(record, 81, 200, "04:05:06");
  const CallerRecord call = DecodeCallerRecord(Bytes(record));
  EXPECT_EQ(call.name, std::string(30, 'N'));
  EXPECT_EQ(call.location, std::string(30, 'L'));
  EXPECT_EQ(call.date, "12/31/99");
  EXPECT_EQ(call.logon_time, "01:02:03");
  EXPECT_EQ(call.logoff_time, "04:05:06");
}

TEST(DecodeCallerRecord, OnlyTheCountedCharactersAreTaken) {
  std::string record = CallRecordBytes({"Smith", "", "", "9:41", "", 0});
  const CallerRecord call = DecodeCallerRecord(Bytes(record));
  EXPECT_EQ(call.name, "Smith");
  EXPECT_EQ(call.location, "");
  EXPECT_EQ(call.logon_time, "9:41");
}

TEST(RankRecords, NumbersRecordsFromTheFirstNumberGiven) {
  const std::string image = Calls({10, 30, 20});
  RankList list;
  ListInit(list, INT32_MAX);
  RankRecords(Bytes(image), 3, 100, list);
  const std::vector<RankItem> items = PopAll(list);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].record_number, 101);
  EXPECT_EQ(items[0].seconds_online, 30);
  EXPECT_EQ(items[1].record_number, 102);
  EXPECT_EQ(items[2].record_number, 100);
  ListFree(list);
}

// Scans a lastcall.dat image through the real file layer.
std::vector<RankItem> ScanImage(const std::string& image) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", image);
  File file;
  EXPECT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  RankList list;
  ListInit(list, INT32_MAX);
  Scan(file, list);
  std::vector<RankItem> items = PopAll(list);
  ListFree(list);
  EXPECT_EQ(CloseFile(file), 0);
  return items;
}

TEST(Scan, EmptyFileGivesNoCalls) { EXPECT_TRUE(ScanImage("").empty()); }

TEST(Scan, TwoRecordsAreNumberedZeroAndOne) {
  const std::vector<RankItem> items = ScanImage(Calls({60, 90}));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].record_number, 1);
  EXPECT_EQ(items[0].seconds_online, 90);
  EXPECT_EQ(items[1].record_number, 0);
  EXPECT_EQ(items[1].seconds_online, 60);
}

TEST(Scan, TiesGoToTheLaterCallAndAllOnesRankBelowZero) {
  std::string image = Calls({5400, 0, 120, 5400});
  image += CallRecordBytes({"Damaged", "", "", "", "", -1});
  const std::vector<RankItem> items = ScanImage(image);
  std::vector<std::int32_t> order;
  for (const RankItem& item : items) order.push_back(item.record_number);
  EXPECT_EQ(order, (std::vector<std::int32_t>{3, 0, 2, 1, 4}));
}

TEST(Scan, RecordsAcrossSeveralReadBlocksAreAllNumbered) {
  // More records than one read takes, so numbering must carry over from block to block.
  constexpr int kCount = 2500;
  std::vector<std::int32_t> seconds;
  for (int i = 0; i < kCount; ++i) seconds.push_back(i);
  const std::vector<RankItem> items = ScanImage(Calls(seconds));
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(items[static_cast<std::size_t>(i)].record_number, kCount - 1 - i);
    EXPECT_EQ(items[static_cast<std::size_t>(i)].seconds_online, kCount - 1 - i);
  }
}

TEST(Scan, TheListTakesMemoryForTheCountNotForEveryCall) {
  // 2500 calls: more than a read block, and more than a small count's block of candidates.
  std::vector<std::int32_t> seconds;
  for (int i = 0; i < 2500; ++i) seconds.push_back(i % 300);
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", Calls(seconds));
  struct MemoryCase {
    std::int32_t keep;
    std::size_t most_capacity;
  };
  // A count of all the calls or more: one item per call, had at once.
  const MemoryCase cases[] = {{10, 1024}, {1500, 2500}, {2500, 2500}, {INT32_MAX, 2500}, {0, 0}};
  for (const MemoryCase& c : cases) {
    File file;
    ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
    RankList list;
    ListInit(list, c.keep);
    Scan(file, list);
    EXPECT_LE(list.capacity, c.most_capacity) << "count " << c.keep;
    RankItem best{};
    ListPop(list, best);
    if (c.keep > 0) {
      EXPECT_EQ(best.seconds_online, 299) << "count " << c.keep;
    }
    ListFree(list);
    EXPECT_EQ(CloseFile(file), 0);
  }
}

// Three calls cut at every length: the whole records before the cut are ranked, and a partial
// last record ends the run with code 100. The partial cuts each end their process, so they run in
// children of their own, all at once; the end-to-end runs take the lengths next to a record's end.
#if !defined(_WIN32)
TEST(Scan, LastCallersCutAtEveryLength) {
  const std::string image = Calls({60, 900, 60});
  ASSERT_EQ(image.size(), 3 * kCallerRecordSize);
  // The record numbers of the first none, one, two and three calls, ranked.
  const std::vector<std::int32_t> ranked_of[] = {{}, {0}, {1, 0}, {1, 2, 0}};
  ScratchDir dir;
  const auto cut_path = [&dir](std::size_t length) {
    return dir / ("cut-" + std::to_string(length) + ".dat");
  };
  std::vector<std::size_t> partial_lengths;
  for (std::size_t length = 0; length <= image.size(); ++length) {
    WriteFile(cut_path(length), image.substr(0, length));
    if (length % kCallerRecordSize != 0) {
      partial_lengths.push_back(length);
      continue;
    }
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(length) + " bytes");
    File file;
    ASSERT_EQ(OpenRead(cut_path(length), file), 0);
    RankList list;
    ListInit(list, INT32_MAX);
    Scan(file, list);
    std::vector<std::int32_t> ranked;
    for (const RankItem& item : PopAll(list)) ranked.push_back(item.record_number);
    EXPECT_EQ(ranked, ranked_of[length / kCallerRecordSize]);
    ListFree(list);
    EXPECT_EQ(CloseFile(file), 0);
  }

  // Each child's standard output, where the fatal line goes, is a file beside its cut.
  const std::vector<int> statuses =
      testing::ExitStatusesOfChildren(partial_lengths.size(), [&](std::size_t i) {
        const std::string out = cut_path(partial_lengths[i]) + ".out";
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(125);
        File file;
        if (OpenRead(cut_path(partial_lengths[i]), file) != 0) ::_exit(126);
        RankList list;
        ListInit(list, INT32_MAX);
        Scan(file, list);
      });
  for (std::size_t i = 0; i < partial_lengths.size(); ++i) {
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(partial_lengths[i]) + " bytes");
    EXPECT_EQ(statuses[i], 100);
    EXPECT_EQ(testing::ReadFile(cut_path(partial_lengths[i]) + ".out"),
              "Runtime error 100 at 0009:0002.\r\n");
    if (HasFailure()) break;  // one length tells; the next hundreds would say the same
  }
}
#endif

TEST(ScanDeathTest, PartialLastRecordEndsTheRunWithCode100) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", Calls({1, 2}) + std::string(10, 'x'));
  File file;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  RankList list;
  ListInit(list, INT32_MAX);
  EXPECT_EXIT(Scan(file, list), ::testing::ExitedWithCode(100), "");
  ListFree(list);
  CloseFile(file);
}

// The record under a ranked call's number is read back while it still holds that call. One that
// is not all there, or holds another call (the host rewrote the file), is damage: the row would
// show another call than the one ranked there.
TEST(ReadRecordAtDeathTest, ReadsTheRankedCallAndOnlyIt) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", Calls({11, 22, 33}));
  File file;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  EXPECT_EQ(ReadRecordAt(file, {2, 33}).seconds_online, 33);
  EXPECT_EQ(ReadRecordAt(file, {0, 11}).name, "Caller 0");
  EXPECT_EQ(ReadRecordAt(file, {1, 22}).name, "Caller 1");
  const RankItem not_there[] = {{3, 0}, {1, 33}, {0, -11}, {2, 34}};
  for (const RankItem& item : not_there) {
    EXPECT_EXIT(ReadRecordAt(file, item), ::testing::ExitedWithCode(100), "")
        << "record " << item.record_number << " ranked by " << item.seconds_online;
  }
  CloseFile(file);
}

}  // namespace
}  // namespace longstays
