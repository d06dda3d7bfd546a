// Tests of lastcall.dat: the record layout, the scan and a row's record read again.

#include "host/last_callers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "ranking/rank_list.h"
#include "tests/support/test_util.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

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
  while (!EveryCallTaken(list)) {
    RankItem item{};
    EXPECT_TRUE(ListPop(list, item));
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
  EXPECT_FALSE(RankRecords(Bytes(image), 3, 100, list));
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
  EXPECT_FALSE(Scan(file, list));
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
    EXPECT_FALSE(Scan(file, list));
    EXPECT_LE(list.capacity, c.most_capacity) << "count " << c.keep;
    RankItem best{};
    EXPECT_EQ(ListPop(list, best), c.keep > 0) << "count " << c.keep;
    if (c.keep > 0) {
      EXPECT_EQ(best.seconds_online, 299) << "count " << c.keep;
    }
    ListFree(list);
    EXPECT_EQ(CloseFile(file), 0);
  }
}

// Three calls cut at every length: the block read gives the whole records before the cut, and
// the partial-record rule refuses a partial last record with code 100 at the scan's read.
TEST(Scan, LastCallersCutAtEveryLength) {
  const std::string image = Calls({60, 900, 60});
  ASSERT_EQ(image.size(), 3 * kCallerRecordSize);
  ScratchDir dir;
  for (std::size_t length = 0; length <= image.size(); ++length) {
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(length) + " bytes");
    WriteFile(dir / "lastcall.dat", image.substr(0, length));
    File file;
    ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
    CallBlocks blocks;
    ASSERT_FALSE(BeginCallBlocks(file, blocks));
    std::string read;
    for (std::size_t count = 1; count > 0;) {
      ASSERT_FALSE(ReadCallBlock(blocks, count));
      read.append(reinterpret_cast<const char*>(blocks.block), count * kCallerRecordSize);
    }
    EXPECT_EQ(read, image.substr(0, length - length % kCallerRecordSize));
    const Failure failure = CheckLastRecord(blocks, false);
    EndCallBlocks(blocks);
    EXPECT_EQ(CloseFile(file), 0);
    EXPECT_EQ(failure.code, length % kCallerRecordSize == 0 ? 0 : kCodeBadInput);
    if (failure) {
      EXPECT_TRUE(failure.site == (FailSite{0x0009, 0x0002}));
    }
    if (HasFailure()) break;  // one length tells; the next hundreds would say the same
  }
}

// The scan ranks the whole records before a cut, and fails on a partial one once it has waited
// for it (so only the lengths next to a record's end are scanned).
TEST(Scan, RanksTheWholeRecordsBeforeACut) {
  const std::string image = Calls({60, 900, 60});
  struct CutCase {
    std::size_t length;
    std::vector<std::int32_t> ranked;
    int code;
  };
  const CutCase cases[] = {
      {0, {}, 0},      {1, {}, 100},     {169, {}, 100},     {170, {0}, 0},       {171, {0}, 100},
      {339, {0}, 100}, {340, {1, 0}, 0}, {509, {1, 0}, 100}, {510, {1, 2, 0}, 0},
  };
  ScratchDir dir;
  for (const CutCase& c : cases) {
    SCOPED_TRACE("lastcall.dat cut at " + std::to_string(c.length) + " bytes");
    WriteFile(dir / "lastcall.dat", image.substr(0, c.length));
    File file;
    ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
    RankList list;
    ListInit(list, INT32_MAX);
    const Failure failure = Scan(file, list);
    std::vector<std::int32_t> ranked;
    for (const RankItem& item : PopAll(list)) ranked.push_back(item.record_number);
    EXPECT_EQ(ranked, c.ranked);
    EXPECT_EQ(failure.code, c.code);
    if (failure) {
      EXPECT_TRUE(failure.site == (FailSite{0x0009, 0x0002}));
    }
    ListFree(list);
    EXPECT_EQ(CloseFile(file), 0);
  }
}

// The record under a ranked call's number is read back while it still holds that call. One that
// is not all there, or holds another call (the host rewrote the file), is damage: the row would
// show another call than the one ranked there.
TEST(ReadRecordAt, ReadsTheRankedCallAndOnlyIt) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", Calls({11, 22, 33}));
  File file;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  CallerRecord call;
  EXPECT_FALSE(ReadRecordAt(file, {2, 33}, call));
  EXPECT_EQ(call.seconds_online, 33);
  EXPECT_FALSE(ReadRecordAt(file, {0, 11}, call));
  EXPECT_EQ(call.name, "Caller 0");
  EXPECT_FALSE(ReadRecordAt(file, {1, 22}, call));
  EXPECT_EQ(call.name, "Caller 1");
  const RankItem not_there[] = {{3, 0}, {1, 33}, {0, -11}, {2, 34}};
  for (const RankItem& item : not_there) {
    const Failure failure = ReadRecordAt(file, item, call);
    EXPECT_EQ(failure.code, kCodeBadInput)
        << "record " << item.record_number << " ranked by " << item.seconds_online;
    EXPECT_TRUE(failure.site == (FailSite{0x0012, 0x0004}));
  }
  EXPECT_EQ(CloseFile(file), 0);
}

}  // namespace
}  // namespace longstays::test
