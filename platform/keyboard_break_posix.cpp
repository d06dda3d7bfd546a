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
  // Restart interrupted reads and writes: the break is acted on between messages, not mid-call.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool BreakRequested() { return break_requested != 0; }

}  // namespace longstays
