// The keyboard break on Windows: the console's Ctrl-C handler, which also ends a stuck write.

#include <windows.h>

#include <atomic>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// The console calls its handlers on a thread of their own, so what they share with the run is
// atomic rather than a signal's sig_atomic_t.
std::atomic<bool> break_requested{false};
// The handle the run waits on (null: none) and a count of the waits begun, so that the break's
// thread tells one long wait from many short ones.
std::atomic<HANDLE> waiting_on{nullptr};
std::atomic<unsigned> waits_begun{0};

// Long enough for any write that does not wait to be done; short enough that a break on a stuck
// run ends it as if at once.
constexpr DWORD kStuckAfterMs = 200;

DWORD WINAPI WriteBreakMark(void*) {
  ConsoleWriteIgnoringBreak("^C\n");
  return 0;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (break_requested.exchange(true)) return TRUE;
  // The run acts on the break itself at the end of its next console message. Only a wait that
  // cannot end by itself (a pipe that nobody reads, a device that takes nothing) would keep it
  // from there: this thread watches for one, and ends the run when one lasts. The end of the
  // process ends this thread too.
  for (;;) {
    const unsigned seen = waits_begun;
    const HANDLE handle = waiting_on;
    ::Sleep(kStuckAfterMs);
    if (handle == nullptr || handle != waiting_on || seen != waits_begun) continue;
    // A console that is itself what the run is stuck on takes no "^C" either. One that is the
    // same full pipe under another handle would hold this thread as well, so the mark goes out
    // from a thread of its own, waited for a moment at most.
    if (handle != ::GetStdHandle(STD_ERROR_HANDLE)) {
      const HANDLE writer = ::CreateThread(nullptr, 0, WriteBreakMark, nullptr, 0, nullptr);
      if (writer != nullptr) ::WaitForSingleObject(writer, kStuckAfterMs);
    }
    ExitNow(kCodeBreak);
  }
}

}  // namespace

void InstallBreakHandler() {
  // A process started in a new process group has Ctrl-C turned off; the run always listens.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool BreakRequested() { return break_requested; }

bool PauseUnlessBroken(long milliseconds) {
  if (break_requested) return false;
  ::Sleep(static_cast<DWORD>(milliseconds));
  return !break_requested;
}

void BeginWait(HANDLE handle) {
  ++waits_begun;
  waiting_on = handle;
}

void EndWait() { waiting_on = nullptr; }

}  // namespace longstays
