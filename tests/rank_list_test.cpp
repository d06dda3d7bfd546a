// Tests of the ranked list through its interface: the order, what it keeps and its memory.

#include "ranking/rank_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace longstays::test {
namespace {

// Inserts `seconds` in order as records 0, 1, 2, ... into a list that keeps them all and pops
// everything, giving the record numbers in ranked order.
std::vector<std::int32_t> RankedRecords(const std::vector<std::int32_t>& seconds) {
  RankList list;
  ListInit(list, INT32_MAX);
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    EXPECT_FALSE(ListInsert(list, RankItem{static_cast<std::int32_t>(i), seconds[i]}));
  }
  std::vector<std::int32_t> order;
  while (!EveryCallTaken(list)) {
    RankItem item{-1, -1};
    EXPECT_TRUE(ListPop(list, item));
    order.push_back(item.record_number);
  }
  ListFree(list);
  return order;
}

struct OrderCase {
  const char* what;
  std::vector<std::int32_t> seconds;         // by record number
  std::vector<std::int32_t> ranked_records;  // expected order of record numbers
};

TEST(RankList, OrdersBySecondsDescendingLaterCallFirstOnTies) {
  const OrderCase cases[] = {
      {"empty", {}, {}},
      {"one", {42}, {0}},
      {"mixed", {100, 300, 200}, {1, 2, 0}},
      {"three equal", {7, 7, 7}, {2, 1, 0}},
      {"negative below zero", {0, -1, 5}, {2, 0, 1}},
      {"extremes", {INT32_MIN, INT32_MAX, -1, 0}, {1, 3, 2, 0}},
      {"ties among others", {5400, 120, 5400}, {2, 0, 1}},
      {"already descending", {50, 40, 30, 20, 10}, {0, 1, 2, 3, 4}},
      {"ascending", {10, 20, 30, 40, 50}, {4, 3, 2, 1, 0}},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(RankedRecords(c.seconds), c.ranked_records) << c.what;
  }
}

// Seconds for `calls` records in one of the orders that stress a ranking: many ties, all equal
// (every call beats the ones before it), rising, falling, and the two 32-bit extremes mixed in.
std::vector<std::int32_t> SecondsIn(const std::string& order, std::size_t calls) {
  std::vector<std::int32_t> seconds;
  std::uint32_t state = 12345;
  for (std::size_t i = 0; i < calls; ++i) {
    state = state * 1103515245u + 12345u;
    const auto n = static_cast<std::int32_t>(i);
    if (order == "ties") {
      seconds.push_back(static_cast<std::int32_t>(state >> 16) % 97 - 10);
    } else if (order == "equal") {
      seconds.push_back(1800);
    } else if (order == "rising") {
      seconds.push_back(n);
    } else if (order == "falling") {
      seconds.push_back(-n);
    } else {
      const std::int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, -1};
      seconds.push_back(extremes[(state >> 16) % 4]);
    }
  }
  return seconds;
}

struct KeptCase {
  std::int32_t keep;
  std::size_t calls;
};

// The best `keep` calls, in rank order, whatever the order they come in and however many more
// there are: sizes about the count, twice the count and the 1024 calls a block holds at least.
TEST(RankList, GivesTheBestKeepCallsInOrderAndTellsWhetherAnyWasLeft) {
  std::vector<KeptCase> cases;
  for (const std::int32_t keep : {1, 2, 10, 600, 1000}) {
    const auto k = static_cast<std::size_t>(keep);
    for (const std::size_t calls :
         {std::size_t{0}, std::size_t{1}, k - 1, k, k + 1, 2 * k - 1, 2 * k, 2 * k + 1,
          std::size_t{1023}, std::size_t{1024}, std::size_t{1025}, std::size_t{2049}, 5 * k + 3}) {
      cases.push_back({keep, calls});
    }
  }
  for (const std::int32_t keep : {0, -1, INT32_MIN}) {
    for (const std::size_t calls : {0u, 1u, 5u, 3000u}) cases.push_back({keep, calls});
  }
  cases.push_back({INT32_MAX, 3000});

  std::size_t case_number = 0;
  for (const KeptCase& c : cases) {
    for (const char* order : {"ties", "equal", "rising", "falling", "extremes"}) {
      const std::vector<std::int32_t> seconds = SecondsIn(order, c.calls);
      std::vector<RankItem> all;
      for (std::size_t i = 0; i < c.calls; ++i) {
        all.push_back({static_cast<std::int32_t>(i), seconds[i]});
      }
      RankList list;
      ListInit(list, c.keep);
      // One by one, and in pieces of 7 as the scan hands its blocks over.
      if (++case_number % 2 == 0) {
        for (const RankItem& item : all) EXPECT_FALSE(ListInsert(list, item));
      } else {
        for (std::size_t at = 0; at < all.size(); at += 7) {
          EXPECT_FALSE(
              ListInsertMany(list, all.data() + at, std::min<std::size_t>(7, all.size() - at)));
        }
      }
      std::vector<RankItem> expected = all;
      std::sort(expected.begin(), expected.end(), RanksBefore);
      const std::size_t shown =
          c.keep <= 0 ? 0 : std::min(c.calls, static_cast<std::size_t>(c.keep));
      expected.resize(shown);

      const std::string what = std::string(order) + ", count " + std::to_string(c.keep) + ", " +
                               std::to_string(c.calls) + " calls";
      std::vector<RankItem> popped;
      for (std::size_t i = 0; i < shown; ++i) {
        RankItem item{-7, -7};
        EXPECT_TRUE(ListPop(list, item)) << what << ", row " << i;
        popped.push_back(item);
      }
      ASSERT_EQ(popped.size(), expected.size()) << what;
      for (std::size_t i = 0; i < shown; ++i) {
        ASSERT_EQ(popped[i].record_number, expected[i].record_number) << what << ", row " << i;
        ASSERT_EQ(popped[i].seconds_online, expected[i].seconds_online) << what << ", row " << i;
      }
      // Empty exactly when every call was shown; past the calls kept nothing more comes off.
      EXPECT_EQ(EveryCallTaken(list), shown == c.calls) << what;
      RankItem past{-7, -7};
      EXPECT_FALSE(ListPop(list, past)) << what;
      EXPECT_EQ(past.record_number, -7) << what;
      ListFree(list);
    }
  }
}

// The list's memory follows the count, not the calls: a block of twice the count (at least 1024
// calls), and for a count of all the calls, reserved for them, one item per call.
TEST(RankList, MemoryIsBoundedByTheCount) {
  struct MemoryCase {
    std::int32_t keep;
    std::size_t calls;
    bool reserve;
    std::size_t most_capacity;
  };
  const MemoryCase cases[] = {
      {10, 200'000, false, 1024},
      {10, 200'000, true, 1024},
      {10'000, 200'000, true, 20'000},
      {10'000, 200'000, false, 20'000},
      {0, 200'000, true, 0},
      {-5, 200'000, false, 0},
      {INT32_MAX, 50'000, true, 50'000},
      {50'000, 50'000, true, 50'000},
      {10, 5, true, 5},
  };
  for (const MemoryCase& c : cases) {
    RankList list;
    ListInit(list, c.keep);
    if (c.reserve) ListReserve(list, c.calls);
    for (std::size_t i = 0; i < c.calls; ++i) {
      EXPECT_FALSE(
          ListInsert(list, {static_cast<std::int32_t>(i), static_cast<std::int32_t>(i % 1000)}));
    }
    EXPECT_LE(list.capacity, c.most_capacity) << "count " << c.keep << ", " << c.calls << " calls";
    ListFree(list);
  }
}

TEST(RankList, InsertAfterPopKeepsTheOrder) {
  RankList list;
  ListInit(list, INT32_MAX);
  EXPECT_FALSE(ListInsert(list, {0, 10}));
  EXPECT_FALSE(ListInsert(list, {1, 30}));
  RankItem item{};
  EXPECT_TRUE(ListPop(list, item));
  EXPECT_EQ(item.record_number, 1);
  EXPECT_FALSE(ListInsert(list, {2, 20}));
  EXPECT_FALSE(ListInsert(list, {3, 5}));
  std::vector<std::int32_t> rest;
  while (!EveryCallTaken(list)) {
    EXPECT_TRUE(ListPop(list, item));
    rest.push_back(item.record_number);
  }
  EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 0, 3}));
  ListFree(list);
}

TEST(RankList, InsertAfterPopGivesNoMoreThanTheCountInAll) {
  RankList list;
  ListInit(list, 3);
  EXPECT_FALSE(ListInsert(list, {0, 10}));
  EXPECT_FALSE(ListInsert(list, {1, 30}));
  RankItem item{};
  EXPECT_TRUE(ListPop(list, item));
  EXPECT_EQ(item.record_number, 1);
  EXPECT_FALSE(ListInsert(list, {2, 20}));
  EXPECT_FALSE(ListInsert(list, {3, 5}));
  EXPECT_FALSE(ListInsert(list, {4, 40}));
  std::vector<std::int32_t> rest;
  for (int i = 0; i < 3; ++i) {
    item = {-1, -1};
    EXPECT_EQ(ListPop(list, item), i < 2);
    rest.push_back(item.record_number);
  }
  EXPECT_EQ(rest, (std::vector<std::int32_t>{4, 2, -1}));
  EXPECT_FALSE(EveryCallTaken(list));
  ListFree(list);
}

TEST(RankList, PopOnEmptyListLeavesItemAndListAlone) {
  RankList list;
  ListInit(list, 10);
  RankItem item{77, 88};
  EXPECT_FALSE(ListPop(list, item));
  EXPECT_EQ(item.record_number, 77);
  EXPECT_EQ(item.seconds_online, 88);
  EXPECT_TRUE(EveryCallTaken(list));

  EXPECT_FALSE(ListInsert(list, {3, 4}));
  EXPECT_TRUE(ListPop(list, item));
  EXPECT_FALSE(ListPop(list, item));  // empty again
  EXPECT_EQ(item.record_number, 3);
  EXPECT_TRUE(EveryCallTaken(list));
  ListFree(list);
}

TEST(RankList, FreeEmptiesAndTheListCanBeUsedAgain) {
  RankList list;
  ListInit(list, 5);
  ListFree(list);  // nothing to release
  EXPECT_TRUE(EveryCallTaken(list));

  ListReserve(list, 10);
  for (std::int32_t i = 0; i < 100; ++i) EXPECT_FALSE(ListInsert(list, {i, i}));
  EXPECT_FALSE(EveryCallTaken(list));
  ListFree(list);
  EXPECT_TRUE(EveryCallTaken(list));
  EXPECT_FALSE(ListInsert(list, {5, 1}));
  RankItem item{};
  EXPECT_TRUE(ListPop(list, item));
  EXPECT_EQ(item.record_number, 5);
  EXPECT_TRUE(EveryCallTaken(list));
  ListFree(list);
}

}  // namespace
}  // namespace longstays::test
