// What a keyboard break does to a run on either system: "^C" on the console, status 255.

#include "platform/keyboard_break.h"

#include "platform/console.h"
#include "platform/fatal.h"

namespace longstays {

void EndRunOnBreak() {
  if (!BreakRequested()) return;
  if (!BeginTheEnd(kCodeBreak)) AwaitTheEnd();
  ConsoleWriteIgnoringBreak("^C\n");
  ExitBegun(kCodeBreak);
}

}  // namespace longstays
