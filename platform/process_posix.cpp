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

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void FillMissingStandardFiles() {
  // Each open takes the lowest free descriptor, so this fills the closed ones among 0, 1 and 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    // A lower descriptor was free after all (another thread cannot exist yet, but a failed open
    // of a lower one can leave it so): this one is not a standard file, so it goes.
    if (opened > STDERR_FILENO) ::close(opened);
  }
}

void IgnoreBrokenPipeAndFileSizeSignals() {
  IgnoreSignal(SIGPIPE);
  IgnoreSignal(SIGXFSZ);
}

// POSIX systems report a failing device as an error of the call and never ask.
void FailDriveErrorsWithoutPrompt() {}

}  // namespace longstays
