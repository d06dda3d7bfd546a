// The ranked list: keys in a block that is cut back to the best when full, sorted at the first pop.

#include "ranking/rank_list.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits>

#include "platform/memory.h"
#include "platform/status.h"

namespace longstays {

namespace {

constexpr FailSite kListAllocation{0x0009, 0x0007};

// The first block for a list that was given no hint.
constexpr std::size_t kFirstCapacity = 64;

// The fewest calls a full block holds before a cut. A cut costs a pass over the block, so a block
// of twice a small count would cut every few calls when each one makes the table (as every call
// does where all times are equal, the later call ranking first); 8 KiB of keys make that rare.
constexpr std::size_t kLeastBlock = 1024;

RankItem ItemOf(std::uint64_t key) {
  return RankItem{static_cast<std::int32_t>(static_cast<std::uint32_t>(key) ^ 0x80000000u),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(key >> 32) ^ 0x80000000u)};
}

// The most calls the block holds: twice what is kept, so that a cut back to `keep` is paid for by
// as many inserts, and never fewer than kLeastBlock; none for a list that keeps none.
std::size_t BlockLimit(const RankList& list) {
  if (list.keep == 0 || list.keep > std::numeric_limits<std::size_t>::max() / 2) return list.keep;
  return std::max(kLeastBlock, 2 * list.keep);
}

// Moves the calls to a block for `capacity` of them; false when the memory cannot be had.
bool Regrow(RankList& list, std::size_t capacity) {
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(std::uint64_t)) return false;
  // The first block is usually the whole list, reserved from the file's size: for a count as
  // large as a big file, large pages then save a page fault per 512 calls.
  void* grown = list.keys == nullptr ? AllocateLargeBlock(capacity * sizeof(std::uint64_t))
                                     : std::realloc(list.keys, capacity * sizeof(std::uint64_t));
  if (grown == nullptr) return false;
  list.keys = static_cast<std::uint64_t*>(grown);
  list.capacity = capacity;
  return true;
}

// Keeps the best `keep` of the calls held (the list holds more) and lets the rest go; the worst
// one kept is the new cut-off.
void CutToKeep(RankList& list) {
  const std::size_t worst_kept = list.keep - 1;
  std::nth_element(list.keys, list.keys + worst_kept, list.keys + list.count,
                   std::greater<std::uint64_t>());
  list.cut_off = list.keys[worst_kept];
  list.count = list.keep;
  list.let_go = true;
}

// Makes room for one more call in a full block: a larger block, up to the limit, or else a cut.
// False when neither can be had.
bool MakeRoom(RankList& list) {
  const std::size_t limit = BlockLimit(list);
  if (list.capacity < limit) {
    const std::size_t doubled =
        list.capacity > limit / 2 ? limit : std::max(kFirstCapacity, 2 * list.capacity);
    if (Regrow(list, std::min(doubled, limit)) || Regrow(list, list.count + 1)) return true;
  }
  if (list.count <= list.keep) return false;
  CutToKeep(list);
  return true;
}

// Sorts what is kept; after the first pop the front is taken from there on.
void Sort(RankList& list) {
  if (list.count > list.keep) CutToKeep(list);
  std::sort(list.keys, list.keys + list.count, std::greater<std::uint64_t>());
  list.sorted = true;
  list.taken = 0;
}

// An insert after pops: the calls not yet taken become the held ones again, and the list gives
// no more calls in all than it was asked to.
void Reopen(RankList& list) {
  const std::size_t left = list.count - list.taken;
  std::copy(list.keys + list.taken, list.keys + list.count, list.keys);
  list.count = left;
  list.keep -= list.taken;
  list.taken = 0;
  list.sorted = false;
}

}  // namespace

bool RanksBefore(RankItem a, RankItem b) { return RankKey(a) > RankKey(b); }

void ListInit(RankList& list, std::int32_t keep) {
  list = RankList{};
  list.keep = keep > 0 ? static_cast<std::size_t>(keep) : 0;
}

void ListReserve(RankList& list, std::size_t count) {
  const std::size_t wanted = std::min(count, BlockLimit(list));
  if (wanted > list.capacity) Regrow(list, wanted);
}

Failure ListInsert(RankList& list, RankItem item) { return ListInsertMany(list, &item, 1); }

Failure ListInsertMany(RankList& list, const RankItem* items, std::size_t count) {
  if (count == 0) return {};
  if (list.sorted) Reopen(list);
  if (list.keep == 0) {
    list.let_go = true;
    return {};
  }
  // Most calls of a long file rank below the cut-off: one comparison lets each of them go. The
  // list's fields are copied out for the loop, since a store of a key could otherwise alias them.
  std::uint64_t* keys = list.keys;
  std::size_t held = list.count;
  std::size_t room = list.capacity;
  std::uint64_t cut_off = list.cut_off;
  bool let_go = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t key = RankKey(items[i]);
    if (key < cut_off) {
      let_go = true;
      continue;
    }
    if (held == room) {
      list.count = held;
      if (!MakeRoom(list)) {
        if (let_go) list.let_go = true;
        return {kCodeOutOfMemory, kListAllocation};
      }
      keys = list.keys;
      held = list.count;
      room = list.capacity;
      cut_off = list.cut_off;
    }
    keys[held++] = key;
  }
  list.count = held;
  if (let_go) list.let_go = true;
  return {};
}

bool ListPop(RankList& list, RankItem& item) {
  if (!list.sorted) Sort(list);
  if (list.taken == list.count) return false;
  item = ItemOf(list.keys[list.taken++]);
  return true;
}

bool EveryCallTaken(const RankList& list) {
  return !list.let_go && list.count == (list.sorted ? list.taken : 0);
}

void ListFree(RankList& list) {
  std::free(list.keys);
  const std::size_t keep = list.keep;
  list = RankList{};
  list.keep = keep;
}

}  // namespace longstays
