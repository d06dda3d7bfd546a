// What a keyboard break does to a run on either system: "^C" on the console, status 255.

#include "platform/keyboard_break.h"

#include "platform/console.h"
#include "platform/fatal.h"

namespace longstays {

void EndRunOnBreak() {
  if (!BreakRequested()) return;
  ConsoleWriteIgnoringBreak("^C\n");
  ExitNow(kCodeBreak);
}

}  // namespace longstays
