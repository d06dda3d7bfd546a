/*
 * Ends a POSIX run at once, first unlinking the one file named beforehand, with no stdio flush or
 * atexit handlers.
 */
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstring>

#include "platform/descriptor_posix.h"
#include "platform/fatal.h"

namespace longstays {

namespace {

// Set before the exit can need it; read by ExitNow, which must not allocate.
char name_to_remove[PATH_MAX] = {};
int folder_of_name_to_remove = AT_FDCWD;

}  // namespace

void WriteToStandardOutput(const char* text, std::size_t size) {
  WriteAllToDescriptor(STDOUT_FILENO, text, size);
}

bool RemoveAtEarlyExitIn(int folder, std::string_view name) {
  name_to_remove[0] = '\0';
  // The NUL needs a byte too: with PATH_MAX 4096, 4095 characters fit.
  if (name.size() >= sizeof name_to_remove) return false;
  std::memcpy(name_to_remove, name.data(), name.size());
  name_to_remove[name.size()] = '\0';
  // Only the number is kept, so the descriptor must stay open until the exit.
  folder_of_name_to_remove = folder;
  return true;
}

bool RemoveAtEarlyExit(std::string_view path) { return RemoveAtEarlyExitIn(AT_FDCWD, path); }

void ExitNow(int status) {
  // A failed unlink is ignored, leaving `status` unchanged.
  if (name_to_remove[0] != '\0') ::unlinkat(folder_of_name_to_remove, name_to_remove, 0);
  ::_exit(status);
}

}  // namespace longstays
