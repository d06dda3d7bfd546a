#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "platform/descriptor_posix.h"
#include "platform/fatal.h"

namespace longstays {

namespace {

// Set before the exit can need it; read by ExitNow, which must not allocate.
char name_to_remove[PATH_MAX] = {};

}  // namespace

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToDescriptor(STDOUT_FILENO, text, size);
}

bool RemoveAtEarlyExit(std::string_view path) {
  name_to_remove[0] = '\0';
  if (path.size() >= sizeof name_to_remove) return false;
  std::memcpy(name_to_remove, path.data(), path.size());
  name_to_remove[path.size()] = '\0';
  return true;
}

void ExitNow(int status) {
  if (name_to_remove[0] != '\0') ::unlink(name_to_remove);
  ::_exit(status);
}

}  // namespace longstays
