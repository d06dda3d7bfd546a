/*
 * Runs a program as a child process and gathers what it printed and how it ended. The child sets
 * up its descriptors, folder and SYSTEM before the exec, while the parent drains both output pipes
 * until they close or the deadline passes, then reaps the child. The folder and file helpers
 * prepare a run's surroundings and read back what it left. A pipe or fork that fails is recorded
 * as a failure of the current test, not thrown.
 */
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/banner.h"

namespace longstays::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "longstays-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  path = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable so they can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The walk enters a folder only at the next increment, so one without its owner bits is opened
    // up in time.
    if (it->is_directory(ignored)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    }
  }
  std::filesystem::remove_all(path, ignored);
}

std::string ScratchDir::operator/(std::string_view name) const {
  return path + "/" + std::string(name);
}

RunResult RunLongstays(const RunOptions& options) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps a program started from another thread from holding these write ends, which
  // would delay the end of file here. The dup2 copies in the child do not carry the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return result;
  }
  if (pid == 0) {
    ::dup2(out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // Opened before the chdir below, so a relative input path counts from the test runner's
    // folder.
    const char* input = options.input.empty() ? "/dev/null" : options.input.c_str();
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    // Only the three standard descriptors go to the program, whatever the test runner inherited,
    // so that the file-handle limits of the fault tests mean the same everywhere.
    ::close_range(3, ~0u, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    if (options.system) {
      ::setenv("SYSTEM", options.system->c_str(), 1);
    } else {
      ::unsetenv("SYSTEM");
    }
    // The test runner may ignore SIGINT; the program must start with the default.
    ::signal(SIGINT, SIG_DFL);
    // Comes after the set-up above, so that a limit it sets, such as four file handles, cannot
    // make that set-up fail.
    if (options.in_child) options.in_child();
    const char* program = options.program.empty() ? LONGSTAYS_EXE : options.program.c_str();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program, argv.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // Both pipes are polled together: a child that filled one while the parent waited on the other
  // would block.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_pipes = 2;
  bool timed_out = false;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got <= 0) {
        ::close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe goes on alone.
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
      // Called again for each new piece with all of standard error so far, so a callback that
      // should act once must remember that it has.
      if (i == 1 && options.on_stderr) options.on_stderr(pid, result.err);
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (timed_out)
    ADD_FAILURE() << (options.program.empty() ? "longstays" : options.program)
                  << " ran longer than " << options.timeout_seconds << " s";
  // A run ended by a signal keeps status -1 and sets signal alone.
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  // An empty file gives an empty string, not nullopt.
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails only then is still caught by the check.
  out.close();
  ASSERT_TRUE(out) << "cannot write " << path;
}

bool Exists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::string BannerText() {
  std::string text;
  for (const std::string_view line : BannerLines()) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace longstays::testing
