// The keyboard break on POSIX: a SIGINT handler that only sets a flag.

#include <signal.h>

#include <csignal>

#include "platform/keyboard_break.h"

namespace longstays {

namespace {

volatile std::sig_atomic_t break_requested = 0;

extern "C" void OnInterrupt(int) { break_requested = 1; }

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

}  // namespace longstays
