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
