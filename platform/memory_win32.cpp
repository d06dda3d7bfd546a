#include <cstdlib>

#include "platform/memory.h"

namespace longstays {

// Large pages on Windows need a privilege that a BBS's account does not hold, and the C runtime
// has no aligned block that std::free releases: ordinary pages it is.
void* AllocateLargeBlock(std::size_t bytes) { return std::malloc(bytes); }

}  // namespace longstays
