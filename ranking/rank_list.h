// The calls ranked by time online, longest first; the bulletin takes them off the front.
#pragma once

#include <cstddef>
#include <cstdint>

namespace longstays {

/// One call as the ranking sees it: where to find it again and its key.
struct RankItem {
  std::int32_t record_number;   // zero-based position in the last-callers file
  std::int32_t seconds_online;  // the ranking key, compared as a signed value
};

/// Calls in ranked order: seconds online descending; among equal seconds the later call (the
/// higher record number) first. Items go in as the scan meets them, in rising record order, so
/// "later call" and "later inserted" are the same thing.
///
/// Inserting only appends; the order is found when the first item is taken off. A bulletin shows
/// few of many calls, so the first pops pick from the best item of each run of kRankRunLength
/// items, found in one pass; once that has cost a few passes over the items, the rest come off a
/// binary heap. Ranking n calls and showing k of them costs O(n + k log n) for any n and k (a few
/// passes over the calls when k is small) and 8 bytes per call.
///
/// The items live in one block from the C allocator, so that running out of memory is an answer
/// this module turns into code 203 rather than an exception.
struct RankList {
  enum class Mode {
    kAppending,        // items in the order they came; the first pop chooses how to rank them
    kPickingFromRuns,  // `run_best` is a tournament of each run's greatest rank key
    kHeap,             // `items` is a max-heap on the rank order
  };
  RankItem* items = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  Mode mode = Mode::kAppending;
  // While picking from runs: a tree of 2 x `run_leaves` keys, node i the greater of nodes 2i and
  // 2i + 1, run r's greatest key at leaf `run_leaves` + r (0 for a run the pops have emptied).
  std::uint64_t* run_best = nullptr;
  std::size_t run_leaves = 0;
  // While picking from runs: how many more steps the pops may take before the items become a heap.
  std::size_t picking_steps_left = 0;
};

/// Items per run while pops pick from the runs' best items.
inline constexpr std::size_t kRankRunLength = 1024;

/// Makes the list empty. Nothing is released: that is ListFree's job.
void ListInit(RankList& list);

/// Expects about `count` calls, so the list grows once instead of doubling. Only a hint: when
/// the memory cannot be had now, nothing happens.
void ListReserve(RankList& list, std::size_t count);

/// Adds `item`. Ends the run with code 203 when no memory is left.
void ListInsert(RankList& list, RankItem item);

/// Adds copies of the `count` items at `items`, as that many ListInsert calls would, growing the
/// list at most once. Ends the run with code 203 when no memory is left.
void ListInsertMany(RankList& list, const RankItem* items, std::size_t count);

/// Takes the best call off the front into `item`. An empty list leaves `item` unchanged.
void ListPop(RankList& list, RankItem& item);

bool ListEmpty(const RankList& list);

/// Releases the list's memory and leaves it as ListInit does.
void ListFree(RankList& list);

bool RanksBefore(RankItem a, RankItem b);

}  // namespace longstays
