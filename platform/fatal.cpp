#include "platform/fatal.h"

#include <cstdio>

namespace longstays {

void FormatFatalLine(int code, FailSite site, char (&line)[40]) {
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.", code & 0xFF,
                static_cast<unsigned>(site.group), static_cast<unsigned>(site.operation));
}

}  // namespace longstays
