// What a keyboard break does to a run on either system: "^C" on the console, status 255.

#include "platform/keyboard_break.h"

#include "platform/console.h"
#include "platform/fatal.h"

namespace longstays {

namespace {

constexpr int kBreakStatus = 255;

}  // namespace

void EndRunOnBreak() {
  if (!BreakRequested()) return;
  WriteToConsole("^C\n");
  ExitNow(kBreakStatus);
}

}  // namespace longstays
