// The fatal line, made without allocating, and the run's end by it.

#include "platform/fatal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "platform/handle_win32.h"
#else
#include "platform/descriptor_posix.h"
#endif
#include "platform/console.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// The status of the end that has begun, -1 while none has.
std::atomic<int> end_status{-1};

// Standard output is one of the host's files: the fatal line goes to the console.
bool fatal_line_to_console = false;

}  // namespace

bool BeginTheEnd(int status) {
  int none = -1;
  return end_status.compare_exchange_strong(none, status);
}

int StatusOfTheEnd() { return end_status.load(); }

void ExitNow(int status) {
  if (!BeginTheEnd(status)) AwaitTheEnd();
  ExitBegun(status);
}

void SendFatalLineToConsole() { fatal_line_to_console = true; }

void FormatFatalLine(int code, FailSite site, char (&line)[40]) {
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code & 0xFF,
                static_cast<unsigned>(site.group), static_cast<unsigned>(site.operation));
}

void Fatal(int code, FailSite site) {
  // A call that the break cut short did not fail: the run ends as the break says.
  if (code == kCodeBreak) EndRunOnBreak();
  if (!BeginTheEnd(code)) AwaitTheEnd();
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
  ExitBegun(code);
}

void Fatal(Failure failure) { Fatal(failure.code, failure.site); }

#ifdef _WIN32

namespace {

// Set before the exit can need them; read by ExitNow, which must not allocate.
wchar_t name_to_remove[MAX_PATH] = {};
HANDLE handle_to_close = nullptr;

}  // namespace

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToHandle(::GetStdHandle(STD_OUTPUT_HANDLE), text, size, false);
}

bool RemoveAtEarlyExit(std::string_view path) {
  name_to_remove[0] = L'\0';
  if (path.empty()) return true;
  const std::wstring name = WideName(std::string(path));
  if (name.empty() || name.size() >= MAX_PATH) return false;
  name.copy(name_to_remove, name.size());
  name_to_remove[name.size()] = L'\0';
  return true;
}

void CloseAtEarlyExit(HANDLE handle) { handle_to_close = handle; }

void AwaitTheEnd() {
  for (;;) ::Sleep(INFINITE);
}

void ExitBegun(int status) {
  // Closed here rather than by the end of the process, which the system finishes a moment after
  // the process is gone.
  if (handle_to_close != nullptr) ::CloseHandle(handle_to_close);
  // A virus scanner looking at the new file has it for a moment: asked again for a tenth of a
  // second.
  for (int tries = 1; name_to_remove[0] != L'\0' && !::DeleteFileW(name_to_remove); ++tries) {
    const DWORD error = ::GetLastError();
    if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || tries == 5) break;
    ::Sleep(20);
  }
  // Ends the process without the C runtime's exit work or the libraries' detach notices, so that
  // nothing is flushed or closed.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));
}

#else

namespace {

// Set before the exit can need it; read by ExitNow, which must not allocate.
char name_to_remove[PATH_MAX] = {};
int folder_of_name_to_remove = AT_FDCWD;

}  // namespace

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToDescriptor(STDOUT_FILENO, text, size);
}

bool RemoveAtEarlyExitIn(int folder, std::string_view name) {
  name_to_remove[0] = '\0';
  if (name.size() >= sizeof name_to_remove) return false;
  std::memcpy(name_to_remove, name.data(), name.size());
  name_to_remove[name.size()] = '\0';
  folder_of_name_to_remove = folder;
  return true;
}

void AwaitTheEnd() {
  for (;;) ::pause();
}

void ExitBegun(int status) {
  if (name_to_remove[0] != '\0') ::unlinkat(folder_of_name_to_remove, name_to_remove, 0);
  ::_exit(status);
}

namespace {

// The stack of the process that removes the new bulletin after a held run; it shares the run's
// memory, so that it reads the name only once the run can no longer change it.
alignas(64) unsigned char remover_stack[16384];
// A descriptor that becomes readable once the run is gone (-1: none, and no wait).
int run_gone = -1;

// Runs on remover_stack, with every signal held off (as the watchdog that starts it has them),
// and makes only system calls: the thread's own state is the watchdog's.
[[gnu::no_sanitize_address]] int RemoveOnceTheRunIsGone(void*) {
  if (run_gone >= 0) {
    pollfd gone{run_gone, POLLIN, 0};
    ::syscall(SYS_ppoll, &gone, 1, nullptr, nullptr, 0);
  }
  // A file that is open when it is removed, a FUSE file system only hides: every descriptor but
  // the folder's and the standard ones is closed first. The run's output ends only with this
  // process, so that whoever reads it to its end finds the folder as it stays.
  const int folder = folder_of_name_to_remove;
#ifdef SYS_close_range
  if (folder > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(folder) - 1, 0U);
  ::syscall(SYS_close_range, folder < 3 ? 3U : static_cast<unsigned>(folder) + 1, ~0U, 0U);
#endif
  if (name_to_remove[0] != '\0') {
    ::syscall(SYS_unlinkat, folder_of_name_to_remove, name_to_remove, 0);
  }
  return 0;
}

}  // namespace

void ExitWithoutWaiting(int status) {
#ifdef SYS_pidfd_open
  run_gone = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
#endif
  // Sharing the run's descriptors, it keeps them from closing with the run: a file on a file
  // system that does not answer would hold the run's end until it did.
  if (::clone(RemoveOnceTheRunIsGone, remover_stack + sizeof remover_stack,
              CLONE_VM | CLONE_FILES | SIGCHLD, nullptr) < 0 &&
      name_to_remove[0] != '\0') {
    ::unlinkat(folder_of_name_to_remove, name_to_remove, 0);
  }
  ::_exit(status);
}

#endif

}  // namespace longstays
