// The early exit on Windows: the new bulletin's handle closed and its hidden name removed, then
// the process ended at once.

#include <windows.h>

#include <string>

#include "platform/exit.h"
#include "platform/handle_win32.h"

namespace longstays {

namespace {

// Set before the exit can need them; read by ExitNow, which must not allocate.
wchar_t name_to_remove[MAX_PATH] = {};
HANDLE handle_to_close = nullptr;

}  // namespace

bool RemoveAtEarlyExit(int, std::string_view name, int open) {
  handle_to_close = open == -1 ? nullptr : LongToHandle(open);
  name_to_remove[0] = L'\0';
  if (name.empty()) return true;
  const std::wstring wide = WideName(std::string(name));
  if (wide.empty() || wide.size() >= MAX_PATH) return false;
  wide.copy(name_to_remove, wide.size());
  name_to_remove[wide.size()] = L'\0';
  return true;
}

void ExitNow(int status) {
  ClaimTheEnd();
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

}  // namespace longstays
