// The one loop that writes a whole buffer to a POSIX descriptor, for the console, the fatal line
// and the bulletin alike.
#pragma once

#include <cstddef>

namespace longstays {

/// Writes all `size` bytes to `fd`, going on after interruptions and partial writes. Returns 0,
/// or the errno of the write that failed (ENOSPC when the system takes no byte at all).
int WriteAllToDescriptor(int fd, const void* data, std::size_t size);

}  // namespace longstays
