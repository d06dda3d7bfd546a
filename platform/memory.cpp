// Memory that the run asks the system for, and the run's end when it cannot be had.

#include "platform/memory.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstdlib>
#include <new>

#include "platform/exit.h"

namespace longstays {

namespace {

constexpr FailSite kAnyAllocationSite{0x0000, 0x0007};

void OnOutOfMemory() { Fatal(kCodeOutOfMemory, kAnyAllocationSite); }

}  // namespace

void InstallOutOfMemoryHandler() { std::set_new_handler(OnOutOfMemory); }

#ifdef _WIN32
// Large pages on Windows need a privilege that a BBS's account does not hold, and the C runtime
// has no aligned block that std::free releases: ordinary pages it is.
void* AllocateLargeBlock(std::size_t bytes) { return std::malloc(bytes); }
#else
void* AllocateLargeBlock(std::size_t bytes) {
  constexpr std::size_t kLargePage = std::size_t{2} << 20;
  if (bytes < 2 * kLargePage) return std::malloc(bytes);
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  if (rounded < bytes) return nullptr;
  void* block = std::aligned_alloc(kLargePage, rounded);
  // Only advice: a system without large pages gives ordinary ones.
  if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}
#endif

}  // namespace longstays
