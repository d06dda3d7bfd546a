#include <windows.h>

#include <atomic>

#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// The console calls its handlers on a thread of their own, so the flag is atomic rather than a
// signal's sig_atomic_t.
std::atomic<bool> break_requested{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  break_requested = true;
  return TRUE;  // the run decides when to end, at the end of its next console message
}

}  // namespace

void InstallBreakHandler() {
  // A process started in a new process group has Ctrl-C turned off; the run always listens.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool BreakRequested() { return break_requested; }

}  // namespace longstays
