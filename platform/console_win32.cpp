#include <windows.h>

#include "platform/console.h"
#include "platform/handle_win32.h"

namespace longstays {

// Standard error through WriteFile, not the C runtime: its text mode would turn a CR LF into
// CR CR LF, and nothing waits in a buffer when the run ends early.
void WriteToConsole(std::string_view text) {
  WriteAllToHandle(::GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size(), false);
}

}  // namespace longstays
