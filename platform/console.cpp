// The sysop's console: writing its text, and acting on a keyboard break once a message is done.

#include "platform/console.h"

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/handle_win32.h"
#else
#include <unistd.h>

#include "platform/descriptor_posix.h"
#endif

#include "platform/keyboard_break.h"

namespace longstays {

void ShowThenActOnBreak(std::string_view text) {
  ConsoleWriteIgnoringBreak(text);
  EndRunOnBreak();
}

void ShowLineThenActOnBreak(std::string_view text) {
  std::string line(text);
  line += '\n';
  ShowThenActOnBreak(line);
}

// Standard error, unbuffered, so the messages reach the screen even when standard output is
// redirected and so that nothing is left in a buffer when the run ends early. On Windows through
// WriteFile, not the C runtime: its text mode would turn a CR LF into CR CR LF.
void ConsoleWriteIgnoringBreak(std::string_view text) {
#ifdef _WIN32
  WriteAllToHandle(::GetStdHandle(STD_ERROR_HANDLE), text.data(), text.size(), false);
#else
  WriteAllToDescriptor(STDERR_FILENO, text.data(), text.size());
#endif
}

}  // namespace longstays
