#include "ranking/rank_list.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/fatal.h"
#include "platform/memory.h"

namespace longstays {

namespace {

constexpr FailSite kListAllocation{0x0009, 0x0007};

// How the first pops are served without a heap.
//
// A bulletin usually shows a few rows of many calls, and making a heap of n items costs more than
// reading them: its sift-downs jump about the block (over 10 ns an item at 10,000,000 calls). So
// the first pop finds the greatest key of each run of L = kRankRunLength items, in one pass, and a
// pop by the runs looks at every run's key to find the run that holds the best item, looks for the
// item in that run, moves the list's last item into its place and finds the greatest key again of
// the two runs that changed: at most n / L + 3 L steps, each well under a nanosecond.
//
// That cost grows with n: k such pops would cost k n / L. So the pops share a budget of
// kPickingPasses passes over the items, each charged what it may cost at most, and the pop that
// would overspend it makes the items a heap and is served by it. Picking then costs at most
// kPickingPasses + 1 passes over the items whatever n and the count, and showing k of n calls
// O(n + k log n). A few passes cost far less than the heap they may spare, so a bulletin that needs
// the heap after all pays little for having tried without.
constexpr std::size_t kPickingPasses = 4;

// Fewer runs than this are not worth their keys: a heap is built at once.
constexpr std::size_t kLeastRuns = 4;

// The rank order as one unsigned number: seconds, then record number, each with its sign bit
// flipped so that unsigned order is signed order. Greater key ranks first; keys never repeat.
std::uint64_t RankKey(RankItem item) {
  const std::uint32_t seconds = static_cast<std::uint32_t>(item.seconds_online) ^ 0x80000000u;
  const std::uint32_t number = static_cast<std::uint32_t>(item.record_number) ^ 0x80000000u;
  return static_cast<std::uint64_t>(seconds) << 32 | number;
}

// The heap keeps the greatest key, the item that ranks first, at the front. A function object
// rather than a function pointer, so that the heap's inner loops compare inline.
constexpr auto kKeyBelow = [](RankItem a, RankItem b) { return RankKey(a) < RankKey(b); };

// Moves the items to a block for `capacity` items; false when the memory cannot be had.
bool Regrow(RankList& list, std::size_t capacity) {
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(RankItem)) return false;
  // The first block is usually the whole list, reserved from the file's size: large pages then
  // save a page fault per 512 calls.
  void* grown = list.items == nullptr ? AllocateLargeBlock(capacity * sizeof(RankItem))
                                      : std::realloc(list.items, capacity * sizeof(RankItem));
  if (grown == nullptr) return false;
  list.items = static_cast<RankItem*>(grown);
  list.capacity = capacity;
  return true;
}

// Makes room for `more` items, doubling as a vector does; the run ends when that cannot be had.
void MakeRoom(RankList& list, std::size_t more) {
  if (list.capacity - list.count >= more) return;
  if (more > std::numeric_limits<std::size_t>::max() - list.count) {
    Fatal(kCodeOutOfMemory, kListAllocation);
  }
  const std::size_t needed = list.count + more;
  std::size_t wanted = list.capacity < 64 ? 64 : list.capacity;
  while (wanted < needed && wanted <= std::numeric_limits<std::size_t>::max() / 2) wanted *= 2;
  if (wanted < needed) wanted = needed;
  if (!Regrow(list, wanted) && !Regrow(list, needed)) Fatal(kCodeOutOfMemory, kListAllocation);
}

void StopPickingFromRuns(RankList& list) {
  std::free(list.run_best);
  list.run_best = nullptr;
  list.run_count = 0;
  list.picking_steps_left = 0;
}

void BuildHeap(RankList& list) {
  StopPickingFromRuns(list);
  std::make_heap(list.items, list.items + list.count, kKeyBelow);
  list.mode = RankList::Mode::kHeap;
}

std::size_t RunsOf(std::size_t count) { return (count + kRankRunLength - 1) / kRankRunLength; }

// The most steps a pop by the runs may take.
std::size_t PickingCost(const RankList& list) { return list.run_count + 3 * kRankRunLength; }

std::size_t RunEnd(const RankList& list, std::size_t run) {
  return std::min(list.count, (run + 1) * kRankRunLength);
}

void FindRunBest(RankList& list, std::size_t run) {
  std::uint64_t best = 0;
  for (std::size_t i = run * kRankRunLength; i < RunEnd(list, run); ++i) {
    best = std::max(best, RankKey(list.items[i]));
  }
  list.run_best[run] = best;
}

// Starts picking from runs when that pays: for more than a few runs, and when the memory for
// their keys can be had (a heap needs none).
void StartRanking(RankList& list) {
  list.run_count = RunsOf(list.count);
  if (list.run_count < kLeastRuns) return BuildHeap(list);
  list.run_best = static_cast<std::uint64_t*>(std::malloc(list.run_count * sizeof(std::uint64_t)));
  if (list.run_best == nullptr) return BuildHeap(list);
  for (std::size_t run = 0; run < list.run_count; ++run) FindRunBest(list, run);
  list.picking_steps_left = kPickingPasses * list.count;
  list.mode = RankList::Mode::kPickingFromRuns;
}

// Takes the best item off by the runs: the run with the greatest key holds it; the list's last
// item fills its place, and the runs it touched are looked at again.
RankItem PopFromRuns(RankList& list) {
  list.picking_steps_left -= PickingCost(list);
  std::size_t best_run = 0;
  for (std::size_t run = 1; run < list.run_count; ++run) {
    if (list.run_best[run] > list.run_best[best_run]) best_run = run;
  }
  std::size_t at = best_run * kRankRunLength;
  while (RankKey(list.items[at]) != list.run_best[best_run]) ++at;
  const RankItem taken = list.items[at];
  list.items[at] = list.items[--list.count];
  list.run_count = RunsOf(list.count);
  if (best_run < list.run_count) FindRunBest(list, best_run);
  if (list.run_count > 0 && list.run_count - 1 != best_run) FindRunBest(list, list.run_count - 1);
  return taken;
}

}  // namespace

bool RanksBefore(RankItem a, RankItem b) { return RankKey(a) > RankKey(b); }

void ListInit(RankList& list) {
  list.items = nullptr;
  list.count = 0;
  list.capacity = 0;
  list.mode = RankList::Mode::kAppending;
  list.run_best = nullptr;
  list.run_count = 0;
  list.picking_steps_left = 0;
}

void ListReserve(RankList& list, std::size_t count) {
  if (count > list.capacity) Regrow(list, count);
}

void ListInsert(RankList& list, RankItem item) { ListInsertMany(list, &item, 1); }

void ListInsertMany(RankList& list, const RankItem* items, std::size_t count) {
  if (count == 0) return;
  // An insert among runs would need its run looked at again; a heap takes it in log n.
  if (list.mode == RankList::Mode::kPickingFromRuns) BuildHeap(list);
  MakeRoom(list, count);
  std::memcpy(list.items + list.count, items, count * sizeof(RankItem));
  const std::size_t first = list.count;
  list.count += count;
  if (list.mode != RankList::Mode::kHeap) return;
  for (std::size_t end = first + 1; end <= list.count; ++end) {
    std::push_heap(list.items, list.items + end, kKeyBelow);
  }
}

void ListPop(RankList& list, RankItem& item) {
  if (list.count == 0) return;
  if (list.mode == RankList::Mode::kAppending) StartRanking(list);
  if (list.mode == RankList::Mode::kPickingFromRuns &&
      list.picking_steps_left < PickingCost(list)) {
    BuildHeap(list);
  }
  if (list.mode == RankList::Mode::kPickingFromRuns) {
    item = PopFromRuns(list);
    return;
  }
  std::pop_heap(list.items, list.items + list.count, kKeyBelow);
  item = list.items[--list.count];
}

bool ListEmpty(const RankList& list) { return list.count == 0; }

void ListFree(RankList& list) {
  std::free(list.items);
  std::free(list.run_best);
  ListInit(list);
}

}  // namespace longstays
