// The keyboard break on POSIX: a SIGINT handler that only sets a flag, and the waits that a
// break cuts short.

#include <poll.h>
#include <signal.h>
#include <sys/select.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/descriptor_posix.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

volatile std::sig_atomic_t break_requested = 0;

extern "C" void OnInterrupt(int) { break_requested = 1; }

// Waits until `fd` can take more bytes (fd >= 0, ppoll with no time limit) or for `pause`
// (fd < 0, pselect), unless a break is pending. The break's signal is held off while the flag is
// looked at and let in only inside the wait, so a break that comes in between the look and the
// wait still ends it. The pause is not ppoll's: a 32-bit system's C library whose fortified
// ppoll hands the kernel a 64-bit time as the old 32-bit one (Debian 12's, for armhf) makes
// every such pause none at all.
bool WaitUnlessBroken(int fd, const timespec* pause) {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &before);
  bool broken = BreakRequested();
  if (!broken) {
    pollfd wanted{fd, POLLOUT, 0};
    const int waited = fd >= 0 ? ::ppoll(&wanted, 1, nullptr, &before)
                               : ::pselect(0, nullptr, nullptr, nullptr, pause, &before);
    if (waited < 0 && errno == EINTR) broken = BreakRequested();
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !broken;
}

}  // namespace

void InstallBreakHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No restart: a call that is waiting (a FIFO with no reader, a slow device) returns when the
  // break comes in, and the loop round it goes on only when no break is pending.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  // A run started with the break held off (a mask inherited from its caller) still hears it.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

bool BreakRequested() { return break_requested != 0; }

bool PauseUnlessBroken(long milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000};
  return WaitUnlessBroken(-1, &pause);
}

bool WaitUntilWritable(int fd) { return WaitUnlessBroken(fd, nullptr); }

}  // namespace longstays
