#include "ranking/rank_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/fatal.h"

namespace longstays {

namespace {

constexpr FailSite kListAllocation{0x0009, 0x0007};

// std::make_heap keeps the greatest element first; "greatest" must mean "ranks first".
bool RanksAfter(RankItem a, RankItem b) { return RanksBefore(b, a); }

// Moves the items to a block for `capacity` items; false when the memory cannot be had.
bool Regrow(RankList& list, std::size_t capacity) {
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(RankItem)) return false;
  void* grown = std::realloc(list.items, capacity * sizeof(RankItem));
  if (grown == nullptr) return false;
  list.items = static_cast<RankItem*>(grown);
  list.capacity = capacity;
  return true;
}

}  // namespace

bool RanksBefore(RankItem a, RankItem b) {
  if (a.seconds_online != b.seconds_online) return a.seconds_online > b.seconds_online;
  return a.record_number > b.record_number;
}

void ListInit(RankList& list) {
  list.items = nullptr;
  list.count = 0;
  list.capacity = 0;
  list.ranked = false;
}

void ListReserve(RankList& list, std::size_t count) {
  if (count > list.capacity) Regrow(list, count);
}

void ListInsert(RankList& list, RankItem item) {
  if (list.count == list.capacity) {
    const std::size_t wanted = list.capacity < 64 ? 64 : list.capacity * 2;
    if (!Regrow(list, wanted) && !Regrow(list, list.capacity + 1)) {
      Fatal(kCodeOutOfMemory, kListAllocation);
    }
  }
  list.items[list.count++] = item;
  if (list.ranked) std::push_heap(list.items, list.items + list.count, RanksAfter);
}

void ListPop(RankList& list, RankItem& item) {
  if (list.count == 0) return;
  if (!list.ranked) {
    std::make_heap(list.items, list.items + list.count, RanksAfter);
    list.ranked = true;
  }
  std::pop_heap(list.items, list.items + list.count, RanksAfter);
  item = list.items[--list.count];
}

bool ListEmpty(const RankList& list) { return list.count == 0; }

void ListFree(RankList& list) {
  std::free(list.items);
  ListInit(list);
}

}  // namespace longstays
