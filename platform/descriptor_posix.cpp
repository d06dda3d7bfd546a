#include "platform/descriptor_posix.h"

#include <unistd.h>

#include <cerrno>

namespace longstays {

int WriteAllToDescriptor(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) return errno;
    // A write that takes nothing and reports no error is a device with no room left.
    if (done == 0) return ENOSPC;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

}  // namespace longstays
