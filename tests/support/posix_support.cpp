// What only POSIX systems give the tests: files of the kinds the run refuses (a socket and a
// terminal), and children forked to end as they will.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace longstays::testing {

void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path) << path;
  path.copy(address.sun_path, path.size());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  EXPECT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << path << ": " << std::strerror(errno);
  ::close(listener);
}

int OpenLockedTerminal(std::string& name) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  const char* terminal = master < 0 || ::grantpt(master) != 0 ? nullptr : ::ptsname(master);
  if (terminal == nullptr) {
    ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) ::close(master);
    return -1;
  }
  name = terminal;
  return master;
}

std::vector<int> ExitStatusesOfChildren(std::size_t count,
                                        const std::function<void(std::size_t)>& work) {
  // A wave at a time, so that a long list never comes near the machine's limit of processes.
  constexpr std::size_t kWave = 64;
  std::vector<int> statuses(count, -1);
  for (std::size_t first = 0; first < count; first += kWave) {
    std::vector<pid_t> children;
    for (std::size_t i = first; i < count && i < first + kWave; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        work(i);
        ::_exit(0);
      }
      EXPECT_GT(pid, 0) << "cannot fork: " << std::strerror(errno);
      children.push_back(pid);
    }
    for (std::size_t k = 0; k < children.size(); ++k) {
      int status = 0;
      if (children[k] > 0 && ::waitpid(children[k], &status, 0) == children[k] &&
          WIFEXITED(status)) {
        statuses[first + k] = WEXITSTATUS(status);
      }
    }
  }
  return statuses;
}

}  // namespace longstays::testing
