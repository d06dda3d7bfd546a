#include "ranking/rank_list.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/fatal.h"

namespace longstays {

namespace {

constexpr FailSite kListAllocation{0x0009, 0x0007};

// std::make_heap keeps the greatest element first; "greatest" must mean "ranks first".
bool RanksAfter(RankItem a, RankItem b) { return RanksBefore(b, a); }

}  // namespace

bool RanksBefore(RankItem a, RankItem b) {
  if (a.seconds_online != b.seconds_online) return a.seconds_online > b.seconds_online;
  return a.record_number > b.record_number;
}

void ListInit(RankList& list) {
  // Forgets the items without giving back their memory, as an init must not release.
  list.items.clear();
  list.ranked = false;
}

void ListReserve(RankList& list, std::size_t count) {
  try {
    list.items.reserve(count);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

void ListInsert(RankList& list, RankItem item) {
  try {
    list.items.push_back(item);
  } catch (const std::bad_alloc&) {
    Fatal(kCodeOutOfMemory, kListAllocation);
  } catch (const std::length_error&) {
    Fatal(kCodeOutOfMemory, kListAllocation);
  }
  if (list.ranked) std::push_heap(list.items.begin(), list.items.end(), RanksAfter);
}

void ListPop(RankList& list, RankItem& item) {
  if (list.items.empty()) return;
  if (!list.ranked) {
    std::make_heap(list.items.begin(), list.items.end(), RanksAfter);
    list.ranked = true;
  }
  std::pop_heap(list.items.begin(), list.items.end(), RanksAfter);
  item = list.items.back();
  list.items.pop_back();
}

bool ListEmpty(const RankList& list) { return list.items.empty(); }

void ListFree(RankList& list) {
  std::vector<RankItem>().swap(list.items);
  list.ranked = false;
}

}  // namespace longstays
