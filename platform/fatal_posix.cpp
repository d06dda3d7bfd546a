#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fatal.h"

namespace longstays {

namespace {

void WriteAllTo(int fd, const char* text, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, text, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;  // Nowhere left to report to; the exit status still tells.
    text += done;
    size -= static_cast<std::size_t>(done);
  }
}

}  // namespace

void Fatal(int code, FailSite site) {
  char line[40];
  FormatFatalLine(code, site, line);
  const std::size_t size = std::strlen(line);
  line[size] = '\r';
  line[size + 1] = '\n';
  // Written straight to the descriptor, so nothing buffered can hold it back.
  WriteAllTo(STDOUT_FILENO, line, size + 2);
  ExitNow(code);
}

void ExitNow(int status) { ::_exit(status); }

}  // namespace longstays
