#include "ranking/rank_list.h"

#include <algorithm>
#include <bit>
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
// reading them: its sift-downs jump about the block (about 20 ns an item at 10,000,000 calls). So
// the first pop finds the greatest key of each run of L = kRankRunLength items, in one pass, and
// puts these keys in a tournament tree. A pop by the runs takes the tree's winner, looks for it in
// its run, moves the list's last item into its place and plays again the matches of the run that
// lost its best and, when the moved item was the best of its own run, of that run too: at most
// 3 L + 3 log(n / L) steps, each well under a nanosecond, whatever the number of pops.
//
// k such pops would still cost k times 3 L, more than a heap for many rows. So the pops share a
// budget of kPickingPasses passes over the items, each charged what it may cost at most, and the
// pop that would overspend it makes the items a heap and is served by it. Picking then costs at
// most kPickingPasses + 1 passes over the items whatever n and the count, and showing k of n calls
// O(n + k log n). Eight passes of these steps cost about a fifth of the heap they may spare (at
// 10,000,000 calls, some 26,000 pops), so a bulletin that needs the heap after all pays little
// for having tried without.
constexpr std::size_t kPickingPasses = 8;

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
  list.run_leaves = 0;
  list.picking_steps_left = 0;
}

void BuildHeap(RankList& list) {
  StopPickingFromRuns(list);
  std::make_heap(list.items, list.items + list.count, kKeyBelow);
  list.mode = RankList::Mode::kHeap;
}

std::size_t RunsOf(std::size_t count) { return (count + kRankRunLength - 1) / kRankRunLength; }

// The most steps a pop by the runs may take: three runs' items and three paths of the tree.
std::size_t PickingCost(const RankList& list) {
  return 3 * (kRankRunLength + static_cast<std::size_t>(std::bit_width(list.run_leaves)));
}

// The greatest key among the items of run `run`; 0 for a run that has none left.
std::uint64_t RunBest(const RankList& list, std::size_t run) {
  const std::size_t end = std::min(list.count, (run + 1) * kRankRunLength);
  std::uint64_t best = 0;
  for (std::size_t i = run * kRankRunLength; i < end; ++i) {
    best = std::max(best, RankKey(list.items[i]));
  }
  return best;
}

// Plays the match of tree node `node`: its key becomes the greater of its two children's.
void PlayMatch(RankList& list, std::size_t node) {
  list.run_best[node] = std::max(list.run_best[2 * node], list.run_best[2 * node + 1]);
}

// Makes `key` run `run`'s greatest and plays the matches above it again.
void SetRunBest(RankList& list, std::size_t run, std::uint64_t key) {
  std::size_t node = list.run_leaves + run;
  list.run_best[node] = key;
  for (node /= 2; node > 0; node /= 2) PlayMatch(list, node);
}

// Starts picking from runs when that pays: for more than a few runs, and when the memory for
// their tree can be had (a heap needs none).
void StartRanking(RankList& list) {
  const std::size_t runs = RunsOf(list.count);
  if (runs < kLeastRuns) return BuildHeap(list);
  list.run_leaves = std::bit_ceil(runs);
  list.run_best =
      static_cast<std::uint64_t*>(std::calloc(2 * list.run_leaves, sizeof(std::uint64_t)));
  if (list.run_best == nullptr) return BuildHeap(list);
  for (std::size_t run = 0; run < runs; ++run) {
    list.run_best[list.run_leaves + run] = RunBest(list, run);
  }
  for (std::size_t node = list.run_leaves - 1; node > 0; --node) PlayMatch(list, node);
  list.picking_steps_left = kPickingPasses * list.count;
  list.mode = RankList::Mode::kPickingFromRuns;
}

// Takes the best item off by the runs: the tree's winner is the best key, and the leftmost leaf
// that holds it is its run. The list's last item fills its place; the run it came from is looked
// at again only if that item was its best.
RankItem PopFromRuns(RankList& list) {
  list.picking_steps_left -= PickingCost(list);
  const std::uint64_t best = list.run_best[1];
  std::size_t node = 1;
  while (node < list.run_leaves) {
    node = list.run_best[2 * node] == best ? 2 * node : 2 * node + 1;
  }
  const std::size_t best_run = node - list.run_leaves;
  std::size_t at = best_run * kRankRunLength;
  while (RankKey(list.items[at]) != best) ++at;
  const RankItem taken = list.items[at];
  const std::size_t last_run = RunsOf(list.count) - 1;
  const RankItem moved = list.items[--list.count];
  list.items[at] = moved;
  SetRunBest(list, best_run, RunBest(list, best_run));
  if (last_run != best_run && RankKey(moved) == list.run_best[list.run_leaves + last_run]) {
    SetRunBest(list, last_run, RunBest(list, last_run));
  }
  return taken;
}

}  // namespace

bool RanksBefore(RankItem a, RankItem b) { return RankKey(a) > RankKey(b); }

void ListInit(RankList& list) { list = RankList{}; }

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
