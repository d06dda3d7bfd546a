#include <sys/mman.h>

#include <cstdlib>

#include "platform/memory.h"

namespace longstays {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
  if (bytes < 2 * kLargePage) return std::malloc(bytes);
  const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  if (rounded < bytes) return nullptr;
  void* block = std::aligned_alloc(kLargePage, rounded);
  // Only advice: a system without large pages gives ordinary ones.
  if (block != nullptr) ::madvise(block, rounded, MADV_HUGEPAGE);
  return block;
}

}  // namespace longstays
