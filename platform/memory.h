// Running out of memory. The ranked list and the scan's buffer check their own allocations; every
// other allocation of the run (a row's text, a path) ends up here.
#pragma once

#include <cstddef>

namespace longstays {

/// From now on an allocation that cannot be satisfied ends the run with code 203 at 0000:0007,
/// instead of an exception that nothing would catch.
void InstallOutOfMemoryHandler();

/// A block of `bytes` from the C allocator (release it with std::free, grow it with std::realloc)
/// for one large table that is about to be filled: where the system has large pages it is set on
/// their boundary and asks for them, so that filling it costs a few page faults instead of one
/// per 4 KiB. Null when the memory cannot be had.
void* AllocateLargeBlock(std::size_t bytes);

}  // namespace longstays
