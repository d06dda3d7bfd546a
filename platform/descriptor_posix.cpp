// The POSIX halves' loops round a descriptor: whole writes, and waits that a break ends.

#include "platform/descriptor_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// Once a break is pending nothing may wait any more: a descriptor that would make a write wait
// is given up on. The files the run opens itself never wait in a write (they do not block, and
// WaitUntilWritable lets the break in); only the inherited console could, if a break came in
// between this look and its write, and then a second break ends that write.
bool TakesBytesNow(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  return ::poll(&wanted, 1, 0) > 0 && (wanted.revents & POLLOUT) != 0;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd < 0) return;
  const int error = errno;
  ::close(fd);
  errno = error;
}

int OpenAt(int folder, const char* path, int flags, unsigned mode) {
  for (;;) {
    const int handle = ::openat(folder, path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (handle >= 0 || errno != EINTR || BreakRequested()) return handle;
  }
}

int WriteAllToDescriptor(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (BreakRequested() && !TakesBytesNow(fd)) return EINTR;
    const ssize_t done = ::write(fd, bytes, size);
    if (done < 0 && errno == EINTR && !BreakRequested()) continue;
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitUntilWritable(fd)) return EINTR;
      continue;
    }
    if (done < 0) return errno;
    // A write that takes nothing and reports no error is a device with no room left.
    if (done == 0) return ENOSPC;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

}  // namespace longstays
