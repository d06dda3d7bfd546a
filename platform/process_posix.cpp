#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/process.h"

namespace longstays {

namespace {

void IgnoreSignal(int number) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

}  // namespace

void PrepareProcess() {
  // Each open takes the lowest free descriptor, so this fills the closed ones among 0, 1 and 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened > STDERR_FILENO) ::close(opened);  // cannot happen while fd is free
  }
  IgnoreSignal(SIGPIPE);
  IgnoreSignal(SIGXFSZ);
}

}  // namespace longstays
