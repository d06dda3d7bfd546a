// The fatal line, made without allocating, and the run's end by it.

#include "platform/fatal.h"

#include <cstdio>
#include <cstring>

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

}  // namespace longstays
