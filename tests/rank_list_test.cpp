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

using Mode = RankList::Mode;

// The modes a list passes through while every item is popped, each once, in order.
std::vector<Mode> ModesWhilePopping(RankList& list, std::vector<RankItem>& popped) {
  std::vector<Mode> modes;
  while (!ListEmpty(list)) {
    RankItem item{};
    ListPop(list, item);
    popped.push_back(item);
    if (modes.empty() || modes.back() != list.mode) modes.push_back(list.mode);
  }
  return modes;
}

struct LongListCase {
  const char* what;
  std::size_t calls;
  std::vector<Mode> modes;  // the modes the pops go through
};

TEST(RankList, LongListsComeOutInRankOrderInEveryMode) {
  // Sizes from the run length, so that the cases keep reaching the ways of ranking they name.
  const LongListCase cases[] = {
      {"too few runs to pick from", 3 * kRankRunLength, {Mode::kHeap}},
      {"picked from runs, then heaped",
       8 * kRankRunLength + 5,
       {Mode::kPickingFromRuns, Mode::kHeap}},
  };
  for (const LongListCase& c : cases) {
    // A pseudo-random mix with many ties, inserted one by one so that the list grows many times.
    RankList list;
    ListInit(list);
    std::vector<std::int32_t> seconds;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < c.calls; ++i) {
      state = state * 1103515245u + 12345u;
      seconds.push_back(static_cast<std::int32_t>(state >> 16) % 97 - 10);
      ListInsert(list, {static_cast<std::int32_t>(i), seconds.back()});
    }
    std::vector<RankItem> popped;
    EXPECT_EQ(ModesWhilePopping(list, popped), c.modes) << c.what;
    ListFree(list);
    ASSERT_EQ(popped.size(), c.calls) << c.what;
    for (std::size_t i = 1; i < popped.size(); ++i) {
      const RankItem before = popped[i - 1];
      const RankItem after = popped[i];
      ASSERT_TRUE(before.seconds_online > after.seconds_online ||
                  (before.seconds_online == after.seconds_online &&
                   before.record_number > after.record_number))
          << c.what << ", position " << i;
      ASSERT_EQ(after.seconds_online, seconds[static_cast<std::size_t>(after.record_number)])
          << c.what << ", position " << i;
    }
  }
}

TEST(RankList, InsertsBetweenPopsOfALongListKeepTheOrder) {
  // Long enough that the first pops pick from runs of items; the inserts come in between.
  const auto calls = static_cast<std::int32_t>(8 * kRankRunLength);
  RankList list;
  ListInit(list);
  std::vector<RankItem> all;
  for (std::int32_t i = 0; i < calls; ++i) all.push_back({i, (i * 7919) % 1000});
  ListInsertMany(list, all.data(), all.size());
  std::vector<RankItem> popped;
  RankItem item{};
  for (int i = 0; i < 3; ++i) {
    ListPop(list, item);
    popped.push_back(item);
  }
  ASSERT_EQ(list.mode, Mode::kPickingFromRuns);
  ListInsert(list, {calls, 999});
  ListInsert(list, {calls + 1, -5});
  EXPECT_EQ(list.mode, Mode::kHeap);
  ModesWhilePopping(list, popped);
  ListFree(list);
  ASSERT_EQ(popped.size(), static_cast<std::size_t>(calls) + 2);
  // The first three come from the first calls alone; the best of them is 999 seconds.
  EXPECT_EQ(popped[0].seconds_online, 999);
  for (std::size_t i = 4; i < popped.size(); ++i) {
    ASSERT_TRUE(RanksBefore(popped[i - 1], popped[i])) << "position " << i;
  }
  EXPECT_EQ(popped.back().record_number, calls + 1);
}

TEST(RankList, PickingFromRunsStopsWithinAFewPassesOverTheItems) {
  // A pop by the runs reads up to three runs of items, so a budget of a few passes over the items
  // allows a few pops for every run; past that the heap must take over, and the calls keep their
  // order across the change.
  const std::size_t calls = 64 * kRankRunLength;
  const std::size_t runs = calls / kRankRunLength;
  std::vector<RankItem> all(calls);
  for (std::size_t i = 0; i < calls; ++i) {
    all[i] = {static_cast<std::int32_t>(i), static_cast<std::int32_t>((i * 7919) % 100000)};
  }
  RankList list;
  ListInit(list);
  ListInsertMany(list, all.data(), all.size());
  RankItem item{};
  ListPop(list, item);
  ASSERT_EQ(list.mode, Mode::kPickingFromRuns);
  std::size_t picked = 1;
  RankItem previous = item;
  while (list.mode == Mode::kPickingFromRuns) {
    ListPop(list, item);
    if (list.mode == Mode::kPickingFromRuns) ++picked;
    ASSERT_TRUE(RanksBefore(previous, item)) << "pop " << picked;
    previous = item;
  }
  for (std::size_t i = 0; i < 100; ++i) {
    ListPop(list, item);
    ASSERT_TRUE(RanksBefore(previous, item)) << "pop " << picked + 1 + i << " off the heap";
    previous = item;
  }
  ListFree(list);
  EXPECT_LE(picked, 4 * runs) << picked << " pops picked from " << runs << " runs";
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
