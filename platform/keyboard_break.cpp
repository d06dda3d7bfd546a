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
