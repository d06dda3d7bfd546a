// The calls ranked by time online, longest first; the bulletin takes them off the front.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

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
/// The bulletin shows at most its count of calls, so the list keeps only the calls that can still
/// be among the best `keep`: they gather in a block of twice `keep` items, or 1024 for a smaller
/// count (never much more than the calls inserted), and when it is full the best `keep` are
/// picked out and the rest let go. A call that ranks below the worst one kept since then is let
/// go at once. The first pop sorts what is kept. Ranking n calls costs O(n + keep log keep) and 8
/// bytes for each call the block holds; a call let go is still counted, so that the list tells
/// whether every call was taken.
///
/// The block comes from the C allocator, so that running out of memory is an answer this module
/// returns as code 203 rather than an exception.
struct RankList {
  std::uint64_t* keys = nullptr;  // the calls held, each as its rank key (greater ranks first)
  std::size_t count = 0;          // calls held, taken ones included
  std::size_t capacity = 0;
  std::size_t keep = 0;       // the most calls the list gives: the count, 0 if not positive
  std::uint64_t cut_off = 0;  // a call whose key is below this is among the best no more
  std::size_t taken = 0;      // once sorted: the calls popped off the front
  bool sorted = false;        // `keys` is in rank order, greatest key first
  bool let_go = false;        // some call was inserted and not kept
};

/// Makes the list empty, to give at most `keep` calls; a `keep` of zero or below keeps none but
/// still counts the calls inserted. Nothing is released: that is ListFree's job.
void ListInit(RankList& list, std::int32_t keep);

/// Expects about `count` calls, so the block is had at once instead of by doubling. Only a hint:
/// when the memory cannot be had now, nothing happens.
void ListReserve(RankList& list, std::size_t count);

/// Adds `item`. Fails with code 203 when no memory is left.
[[nodiscard]] Failure ListInsert(RankList& list, RankItem item);

/// Adds the `count` items at `items`, as that many ListInsert calls would. Fails with code 203
/// when no memory is left, the items before the one that found no room added.
[[nodiscard]] Failure ListInsertMany(RankList& list, const RankItem* items, std::size_t count);

/// Takes the best call not yet taken off the front into `item`, and says whether there was one.
/// Only the best `keep` calls are there to take: past them, as on an empty list, it returns false
/// and `item` is left unchanged.
[[nodiscard]] bool ListPop(RankList& list, RankItem& item);

/// Whether every call inserted has been taken off and none was let go: the bulletin then shows
/// them all.
bool EveryCallTaken(const RankList& list);

/// Releases the list's memory and leaves it empty, keeping its `keep`.
void ListFree(RankList& list);

bool RanksBefore(RankItem a, RankItem b);

/// The rank order as one unsigned number: seconds, then record number, each with its sign bit
/// flipped so that unsigned order is signed order. A greater key ranks first; keys never repeat.
inline std::uint64_t RankKey(RankItem item) {
  const std::uint32_t seconds = static_cast<std::uint32_t>(item.seconds_online) ^ 0x80000000u;
  const std::uint32_t number = static_cast<std::uint32_t>(item.record_number) ^ 0x80000000u;
  return static_cast<std::uint64_t>(seconds) << 32 | number;
}

}  // namespace longstays
