// What only POSIX systems give the tests: files of the kinds the run refuses (a socket and a
// terminal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/test_util.h"

namespace longstays::test {

void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict comparison keeps one byte for the ending null, which the zeroed address supplies
  // because copy() writes none.
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  path.copy(address.sun_path, path.size());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // Binding makes the name in the file system, and closing the descriptor leaves it there. EXPECT
  // rather than ASSERT lets the close below run even when bind fails.
  EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << path << ": " << std::strerror(errno);
  ::close(listener);
}

int OpenLockedTerminal(std::string& name) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  // unlockpt is deliberately not called: that is what keeps the terminal side locked.
  const char* terminal = master < 0 || ::grantpt(master) != 0 ? nullptr : ::ptsname(master);
  if (terminal == nullptr) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) ::close(master);
    return -1;
  }
  // Copied because ptsname returns storage that a later call may overwrite.
  name = terminal;
  return master;
}

}  // namespace longstays::test
