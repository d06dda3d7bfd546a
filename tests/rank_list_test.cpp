#include "ranking/rank_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace longstays {
namespace {

// Inserts `seconds` in order as records 0, 1, 2, ... and pops everything, giving the record
// numbers in ranked order.
std::vector<std::int32_t> RankedRecords(const std::vector<std::int32_t>& seconds) {
  RankList list;
  ListInit(list);
  for (std::size_t i = 0; i < seconds.size(); ++i) {
    ListInsert(list, RankItem{static_cast<std::int32_t>(i), seconds[i]});
  }
  std::vector<std::int32_t> order;
  while (!ListEmpty(list)) {
    RankItem item{-1, -1};
    ListPop(list, item);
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

TEST(RankList, ManyCallsComeOutInRankOrder) {
  // Enough calls to make the list grow several times; a pseudo-random mix with many ties.
  std::vector<std::int32_t> seconds;
  std::uint32_t state = 12345;
  for (int i = 0; i < 5000; ++i) {
    state = state * 1103515245u + 12345u;
    seconds.push_back(static_cast<std::int32_t>(state >> 16) % 97 - 10);
  }
  const std::vector<std::int32_t> order = RankedRecords(seconds);
  ASSERT_EQ(order.size(), seconds.size());
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::int32_t before = seconds[static_cast<std::size_t>(order[i - 1])];
    const std::int32_t after = seconds[static_cast<std::size_t>(order[i])];
    ASSERT_TRUE(before > after || (before == after && order[i - 1] > order[i])) << "position " << i;
  }
}

TEST(RankList, InsertsBetweenPopsOfALongListKeepTheOrder) {
  // Long enough that the first pops pick from runs of items; the inserts come in between.
  RankList list;
  ListInit(list);
  std::vector<RankItem> all;
  for (std::int32_t i = 0; i < 6000; ++i) all.push_back({i, (i * 7919) % 1000});
  ListInsertMany(list, all.data(), all.size());
  std::vector<RankItem> popped;
  RankItem item{};
  for (int i = 0; i < 3; ++i) {
    ListPop(list, item);
    popped.push_back(item);
  }
  ListInsert(list, {6000, 999});
  ListInsert(list, {6001, -5});
  while (!ListEmpty(list)) {
    ListPop(list, item);
    popped.push_back(item);
  }
  ListFree(list);
  ASSERT_EQ(popped.size(), 6002u);
  // The first three come from the first 6000 calls alone; the best of them is 999 seconds.
  EXPECT_EQ(popped[0].seconds_online, 999);
  for (std::size_t i = 4; i < popped.size(); ++i) {
    ASSERT_TRUE(RanksBefore(popped[i - 1], popped[i])) << "position " << i;
  }
  EXPECT_EQ(popped.back().record_number, 6001);
}

TEST(RankList, InsertAfterPopKeepsTheOrder) {
  RankList list;
  ListInit(list);
  ListInsert(list, {0, 10});
  ListInsert(list, {1, 30});
  RankItem item{};
  ListPop(list, item);
  EXPECT_EQ(item.record_number, 1);
  ListInsert(list, {2, 20});
  ListInsert(list, {3, 5});
  std::vector<std::int32_t> rest;
  while (!ListEmpty(list)) {
    ListPop(list, item);
    rest.push_back(item.record_number);
  }
  EXPECT_EQ(rest, (std::vector<std::int32_t>{2, 0, 3}));
  ListFree(list);
}

TEST(RankList, PopOnEmptyListLeavesItemAndListAlone) {
  RankList list;
  ListInit(list);
  RankItem item{77, 88};
  ListPop(list, item);
  EXPECT_EQ(item.record_number, 77);
  EXPECT_EQ(item.seconds_online, 88);
  EXPECT_TRUE(ListEmpty(list));

  ListInsert(list, {3, 4});
  ListPop(list, item);
  ListPop(list, item);  // empty again
  EXPECT_EQ(item.record_number, 3);
  EXPECT_TRUE(ListEmpty(list));
  ListFree(list);
}

TEST(RankList, FreeEmptiesAndTheListCanBeUsedAgain) {
  RankList list;
  ListInit(list);
  ListFree(list);  // nothing to release
  EXPECT_TRUE(ListEmpty(list));

  ListReserve(list, 10);
  for (std::int32_t i = 0; i < 100; ++i) ListInsert(list, {i, i});
  ListFree(list);
  EXPECT_TRUE(ListEmpty(list));
  ListInsert(list, {5, 1});
  RankItem item{};
  ListPop(list, item);
  EXPECT_EQ(item.record_number, 5);
  ListFree(list);
}

}  // namespace
}  // namespace longstays
