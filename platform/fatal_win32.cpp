#include <windows.h>

#include "platform/fatal.h"
#include "platform/handle_win32.h"

namespace longstays {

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

}  // namespace longstays
