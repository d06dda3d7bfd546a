#include <windows.h>

#include "platform/fatal.h"
#include "platform/handle_win32.h"

namespace longstays {

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToHandle(::GetStdHandle(STD_OUTPUT_HANDLE), text, size);
}

void ExitNow(int status) {
  // Ends the process without the C runtime's exit work or the libraries' detach notices, so that
  // nothing is flushed or closed.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));
}

}  // namespace longstays
