#include <unistd.h>

#include "platform/descriptor_posix.h"
#include "platform/fatal.h"

namespace longstays {

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToDescriptor(STDOUT_FILENO, text, size);
}

void ExitNow(int status) { ::_exit(status); }

}  // namespace longstays
