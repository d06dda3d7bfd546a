// The POSIX halves' loops round a descriptor: whole writes, and waits that a break ends.

#include "platform/descriptor_posix.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// Sleeps in ppoll (on `fd`, or for `pause` when fd < 0) unless a break is pending. The break's
// signal is held off while the flag is looked at and let in only inside ppoll, so a break that
// comes in between the look and the wait still ends the wait.
bool WaitUnlessBroken(int fd, const timespec* pause) {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &before);
  bool broken = BreakRequested();
  if (!broken) {
    pollfd wanted{fd, POLLOUT, 0};
    if (::ppoll(fd >= 0 ? &wanted : nullptr, fd >= 0 ? 1 : 0, pause, &before) < 0 &&
        errno == EINTR) {
      broken = BreakRequested();
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !broken;
}

// Once a break is pending nothing may wait any more: a descriptor that would make a write wait
// is given up on. The files the run opens itself never wait in a write (they do not block, and
// WaitUntilWritable lets the break in); only the inherited console could, if a break came in
// between this look and its write, and then a second break ends that write.
bool TakesBytesNow(int fd) {
  pollfd wanted{fd, POLLOUT, 0};
  return ::poll(&wanted, 1, 0) > 0 && (wanted.revents & POLLOUT) != 0;
}

}  // namespace

bool WaitUntilWritable(int fd) { return WaitUnlessBroken(fd, nullptr); }

bool PauseUnlessBroken(long milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000};
  return WaitUnlessBroken(-1, &pause);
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
