#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console.h"
#include "platform/fatal.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// Standard error, unbuffered, so the messages reach the screen even when standard output is
// redirected and so that nothing is left in a buffer when the run ends early.
void WriteConsole(std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(STDERR_FILENO, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // A console that is gone must not stop the run.
    text.remove_prefix(static_cast<std::size_t>(done));
  }
}

void EndOnBreak() {
  if (!BreakRequested()) return;
  WriteConsole("^C\n");
  ExitNow(255);
}

}  // namespace

void ConsoleWrite(std::string_view text) {
  WriteConsole(text);
  EndOnBreak();
}

void ConsoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  ConsoleWrite(line);
}

}  // namespace longstays
