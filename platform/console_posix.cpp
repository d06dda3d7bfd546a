#include <unistd.h>

#include "platform/console.h"
#include "platform/descriptor_posix.h"

namespace longstays {

// Standard error, unbuffered, so the messages reach the screen even when standard output is
// redirected and so that nothing is left in a buffer when the run ends early.
void WriteToConsole(std::string_view text) {
  WriteAllToDescriptor(STDERR_FILENO, text.data(), text.size());
}

}  // namespace longstays
