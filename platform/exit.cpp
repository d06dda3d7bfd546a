// The run's end: the claim that only one thread ends it, and the fatal line, made without
// allocating. The exit itself and its clean-up are each system's (exit_posix.cpp, exit_win32.cpp).

#include "platform/exit.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/handle_win32.h"
#else
#include <unistd.h>

#include "platform/descriptor_posix.h"
#endif

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

std::atomic<bool> end_claimed{false};
thread_local bool this_thread_holds_the_end = false;

// Standard output is one of the host's files: the fatal line goes to the console.
bool fatal_line_to_console = false;

void WriteToStandardOutput(const char* text, std::size_t size) {
#ifdef _WIN32
  WriteAllToHandle(::GetStdHandle(STD_OUTPUT_HANDLE), text, size, false);
#else
  WriteAllToDescriptor(STDOUT_FILENO, text, size);
#endif
}

}  // namespace

void ClaimTheEnd() {
  if (this_thread_holds_the_end) return;
  bool none = false;
  if (end_claimed.compare_exchange_strong(none, true)) {
    this_thread_holds_the_end = true;
    return;
  }
  for (;;) {
#ifdef _WIN32
    ::Sleep(INFINITE);
#else
    ::pause();
#endif
  }
}

void SendFatalLineToConsole() { fatal_line_to_console = true; }

void FormatFatalLine(int code, FailSite site, char (&line)[40]) {
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code & 0xFF,
                static_cast<unsigned>(site.group), static_cast<unsigned>(site.operation));
}

void Fatal(int code, FailSite site) {
  ClaimTheEnd();
  // A call that the break cut short did not fail: the run ends as the break says.
  if (code == kCodeBreak && BreakRequested()) {
    ConsoleWriteIgnoringBreak("^C\n");
    ExitNow(kCodeBreak);
  }
  char line[40];
  FormatFatalLine(code, site, line);
  // The host's programs end every console line with CR LF, whatever system they run on.
  const std::size_t size = std::strlen(line);
  line[size] = '\r';
  line[size + 1] = '\n';
  if (fatal_line_to_console) {
    ConsoleWriteIgnoringBreak(std::string_view(line, size + 2));
  } else {
    WriteToStandardOutput(line, size + 2);
  }
  ExitNow(code);
}

void Fatal(Failure failure) { Fatal(failure.code, failure.site); }

void EndRunOnBreak() {
  // Once the bulletin's commit has begun, the run ends as it would: the break has come too late.
  if (BreakRequested() && !this_thread_holds_the_end) Fatal(kCodeBreak, {});
}

}  // namespace longstays
