#include "platform/keyboard_break.h"

#include "platform/console.h"
#include "platform/fatal.h"

namespace longstays {

void EndRunOnBreak() {
  if (!BreakRequested()) return;
  WriteToConsole("^C\n");
  ExitNow(kCodeBreak);
}

}  // namespace longstays
