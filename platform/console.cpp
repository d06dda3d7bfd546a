// The sysop's console: writing its text, and acting on a keyboard break once a message is done.

#include "platform/console.h"

#include <string>

#include "platform/keyboard_break.h"

namespace longstays {

void ConsoleWrite(std::string_view text) {
  WriteToConsole(text);
  EndRunOnBreak();
}

void ConsoleLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  ConsoleWrite(line);
}

}  // namespace longstays
