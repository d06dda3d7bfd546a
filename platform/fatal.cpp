// The fatal line, made without allocating, and the run's end by it.

#include "platform/fatal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include "platform/handle_win32.h"
#else
#include "platform/descriptor_posix.h"
#endif
#include "platform/keyboard_break.h"

namespace longstays {

void FormatFatalLine(int code, FailSite site, char (&line)[40]) {
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code & 0xFF,
                static_cast<unsigned>(site.group), static_cast<unsigned>(site.operation));
}

void Fatal(int code, FailSite site) {
  // A call that the break cut short did not fail: the run ends as the break says.
  if (code == kCodeBreak) EndRunOnBreak();
  char line[40];
  FormatFatalLine(code, site, line);
  // The host's programs end every console line with CR LF, whatever system they run on.
  const std::size_t size = std::strlen(line);
  line[size] = '\r';
  line[size + 1] = '\n';
  WriteToStandardOutput(line, size + 2);
  ExitNow(code);
}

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

void ExitNow(int status) {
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

bool RemoveAtEarlyExit(std::string_view path) { return RemoveAtEarlyExitIn(AT_FDCWD, path); }

void ExitNow(int status) {
  if (name_to_remove[0] != '\0') ::unlinkat(folder_of_name_to_remove, name_to_remove, 0);
  ::_exit(status);
}

#endif

}  // namespace longstays
