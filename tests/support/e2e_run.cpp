// The end-to-end support (e2e_support.h, console_text.h): the console's texts, running the
// program under test and looking at the host's files: fork and exec, limits, users and modes, so
// POSIX only.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "tests/support/e2e_support.h"

namespace longstays::test {

namespace {

// A modification time long past, so that any write to a host file would show.
constexpr timespec kOldTime{978307200, 0};  // 2001-01-01

// What the child tells the parent through its report pipe when it cannot start the program.
// Nothing arrives when the program starts: the pipe closes at exec.
enum class ChildStage : int { kSetUpNotAllowed = 1, kChangeFolder, kDropPrivileges, kExec };

// Crosses the report pipe as raw bytes, which works because both ends are the same program after a
// fork. It is far smaller than PIPE_BUF, so the parent reads either a whole report or none.
struct ChildReport {
  ChildStage stage;
  int error;
};

// Leaves through _exit, not exit: the child holds copies of the test runner's stdio buffers and
// exit handlers, and exit would flush and run them a second time. A failed write is ignored
// because the child has no other way to tell the parent.
[[noreturn]] void ReportAndExit(int report_fd, ChildStage stage, int error) {
  const ChildReport report{stage, error};
  [[maybe_unused]] const ssize_t ignored = ::write(report_fd, &report, sizeof report);
  ::_exit(127);
}

// Drops every privilege of root for good: the supplementary groups, then the group, then the user.
bool DropToOrdinaryUser(uid_t user) {
  // The user goes last, since after setuid the process has no right left to change its groups. The
  // chain stops at the first failure, so errno still names that step when the caller reports it.
  // The number serves as both gid and uid.
  return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// A copy of the program file in a folder of its own that every user can search, so that a run as
// an ordinary user can start it even when the build lives below a folder closed to others.
struct ReachableProgram {
  // Takes the last word of the command as the program, since a launcher such as Wine or qemu
  // stands before it, and puts the path of the copy in its place. After a failure the command
  // keeps its old path and the test is marked as failed.
  explicit ReachableProgram(std::vector<std::string>& command) {
    const std::filesystem::path original = command.back();
    const std::string copy = folder / original.filename().string();
    std::error_code error;
    std::filesystem::copy_file(original, copy, error);
    if (error) {
      ADD_FAILURE() << "set-up: cannot copy " << original << " to " << copy << ": "
                    << error.message();
      return;
    }
    // Both modes matter: the folder must be searchable and the copy executable for a user who owns
    // neither.
    if (::chmod(folder.path.c_str(), 0755) != 0 || ::chmod(copy.c_str(), 0755) != 0) {
      ADD_FAILURE() << "set-up: cannot open " << copy << " to other users";
    }
    command.back() = copy;
  }
  ScratchDir folder;
};

// Turns the child's report into a sentence for the test log. The first stage leaves out the errno
// text because the child sends 0 there: the set-up hook only says yes or no.
std::string Describe(const ChildReport& report, const std::vector<std::string>& command,
                     const RunOptions& options) {
  const std::string reason = std::strerror(report.error);
  switch (report.stage) {
    case ChildStage::kSetUpNotAllowed:
      return "the set-up in the child is not allowed here";
    case ChildStage::kChangeFolder:
      return "cannot enter the folder " + options.cwd + ": " + reason;
    case ChildStage::kDropPrivileges:
      return "cannot run as uid and gid 65534 here: " + reason;
    case ChildStage::kExec:
      return "cannot start " + command.front() + ": " + reason +
             (options.as_ordinary_user ? " (as uid " + std::to_string(options.ordinary_user) + ")"
                                       : "");
  }
  return "unknown report from the child";
}

}  // namespace

std::string OnlyToppers(int rows) {
  return "Only " + std::to_string(rows) + " Toppers available .. ";
}

std::string NotFoundLine(const std::string& config_path) {
  return "* Error! " + config_path + " not found!\n";
}

// Ends with CR LF, unlike NotFoundLine, which ends with a bare LF.
std::string FatalLine(const std::string& code, const std::string& site) {
  return "Runtime error " + code + " at " + site + ".\r\n";
}

// Splits the variable at white space and knows no quoting, so no word can hold a blank. A launcher
// comes first and the program last: "wine longstays.exe" gives two words, and the callers rely on
// front() and back() to find each. Without the variable, or with an empty one, the built-in path
// is the whole command.
std::vector<std::string> ProgramCommand() {
  const char* words = std::getenv("LONGSTAYS_TEST_PROGRAM");
  if (words == nullptr || *words == '\0') return {LONGSTAYS_EXE};
  std::vector<std::string> command;
  std::istringstream in(words);
  for (std::string word; in >> word;) command.push_back(word);
  return command;
}

bool ProgramIsWindowsBuild() { return ProgramCommand().back().ends_with(".exe"); }

std::string ProgramSeparator() { return ProgramIsWindowsBuild() ? "\\" : "/"; }

// Expects an absolute path, since Wine shows the root folder as drive Z: "/tmp/a.txt" becomes
// "Z:\tmp\a.txt".
std::string WindowsPath(const std::string& path) {
  std::string name = "Z:" + path;
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

// An empty result means the reason does not apply to this build. NotUnderQemu answers in the same
// way.
std::string LinuxOnly(std::string_view why) {
  if (!ProgramIsWindowsBuild()) return std::string();
  return "Linux-only: " + std::string(why);
}

// Looks at the first word, not the last, because qemu is the launcher. Only its file name counts,
// so "/usr/bin/qemu-aarch64" matches as well.
std::string NotUnderQemu(std::string_view why) {
  const std::filesystem::path launcher = ProgramCommand().front();
  if (!launcher.filename().string().starts_with("qemu-")) return std::string();
  return "not under qemu-user: " + std::string(why);
}

namespace {

// Starts the program once, collects both of its outputs and waits for its end. Three outcomes are
// kept apart: `unavailable` says that this machine cannot make such a run, a gtest failure says
// that the set-up broke or time ran out, and `started` with a status or signal is the program's
// own result.
RunResult RunOnce(const RunOptions& options) {
  RunResult result;
  std::vector<std::string> command = options.command.empty() ? ProgramCommand() : options.command;
  // Only root can change its user. Under any other user the run goes ahead with the rights the
  // test runner already has.
  const bool drop_privileges = options.as_ordinary_user && ::geteuid() == 0;
  // Wine runs a user's programs only in a prefix of that user's own.
  const char* wine_prefix = nullptr;
  if (drop_privileges && ProgramIsWindowsBuild()) {
    wine_prefix = std::getenv("LONGSTAYS_WINEPREFIX_65534");
    if (wine_prefix == nullptr) {
      result.unavailable =
          "no Wine prefix of uid 65534 to run the Windows build in "
          "(LONGSTAYS_WINEPREFIX_65534)";
      return result;
    }
  }
  // Must come before argv is built, because it replaces a string that argv will point into.
  // Declared at function scope, the copy's folder object lives until the child has been waited
  // for.
  std::optional<ReachableProgram> reachable;
  if (drop_privileges) reachable.emplace(command);

  // Everything the child needs is made before the fork, so that it only makes system calls.
  std::vector<char*> argv;
  // These pointers borrow from `command` and `options.args`, so neither may change between here
  // and the exec.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  for (const std::string& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const char* input = options.input.empty() ? "/dev/null" : options.input.c_str();

  // O_CLOEXEC on all three pipes is what makes the start visible: a successful exec closes the
  // child's report end and the parent reads end of file. The copies that dup2 puts on descriptors
  // 1 and 2 do not carry the flag, so the program keeps those.
  int out_pipe[2];
  int err_pipe[2];
  int report_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 ||
      ::pipe2(report_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "set-up: pipe failed";
    return result;
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "set-up: fork failed";
    return result;
  }
  if (pid == 0) {
    ::dup2(options.standard_output >= 0 ? options.standard_output : out_pipe[1], STDOUT_FILENO);
    ::dup2(err_pipe[1], STDERR_FILENO);
    // The report pipe moves to descriptor 3; it closes when the program starts.
    int report = report_pipe[1];
    // Descriptor 3 may be one of the pipe ends that the child inherited, so this must follow the
    // two dup2 calls above. dup3 fails when both numbers are equal, hence the test for 3 first.
    if (report != 3 && ::dup3(report, 3, O_CLOEXEC) == 3) report = 3;
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    if (in >= 0) ::dup2(in, STDIN_FILENO);
    // Only the three standard descriptors go to the program, whatever the test runner inherited,
    // so that the file-handle limits of the fault tests mean the same everywhere.
    ::close_range(static_cast<unsigned>(report) + 1, ~0u, 0);
    // Needed only when the move to 3 failed: then the descriptors below the report pipe have to go
    // too, while the pipe itself stays open.
    if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) {
      ReportAndExit(report, ChildStage::kChangeFolder, errno);
    }
    if (options.system) {
      ::setenv("SYSTEM", options.system->c_str(), 1);
    } else {
      ::unsetenv("SYSTEM");
    }
    // The test runner may ignore SIGINT; the program must start with the default.
    ::signal(SIGINT, SIG_DFL);
    // Runs before the privileges are dropped, so the hook still has root's rights if the test
    // runner has them. Returning false ends the child, and the parent reports the run as
    // unavailable, not as failed.
    if (options.in_child && !options.in_child()) {
      ReportAndExit(report, ChildStage::kSetUpNotAllowed, 0);
    }
    if (drop_privileges && !DropToOrdinaryUser(options.ordinary_user)) {
      ReportAndExit(report, ChildStage::kDropPrivileges, errno);
    }
    if (wine_prefix != nullptr) ::setenv("WINEPREFIX", wine_prefix, 1);
    ::execvp(argv[0], argv.data());
    // Reached only when execvp failed, since on success it does not return.
    ReportAndExit(report, ChildStage::kExec, errno);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  ::close(report_pipe[1]);

  ChildReport report{};
  ssize_t got;
  // Blocks until the child reports or its exec closes the pipe. The parent must have closed its
  // own write end by now, or end of file would never come. A signal that interrupts the read does
  // not count as an answer.
  do {
    got = ::read(report_pipe[0], &report, sizeof report);
  } while (got < 0 && errno == EINTR);
  ::close(report_pipe[0]);
  if (got == static_cast<ssize_t>(sizeof report)) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    ::waitpid(pid, nullptr, 0);
    const std::string why = Describe(report, command, options);
    // A refused set-up or a missing right to change the user is a limit of the machine. Other
    // reports, such as a folder that cannot be entered, fail the test.
    if (report.stage == ChildStage::kSetUpNotAllowed ||
        (report.stage == ChildStage::kDropPrivileges && report.error == EPERM)) {
      result.unavailable = why;
    } else {
      ADD_FAILURE() << "set-up, not a result of the program: " << why;
    }
    return result;
  }
  result.started = true;

  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // Both outputs are read side by side: if one were drained to its end first, the program could
  // block on the other once that pipe was full. When the caller supplied its own standard output,
  // nobody holds the write end of the first pipe, so it ends at once and `result.out` stays empty.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_pipes = 2;
  bool timed_out = false;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is cut to whole milliseconds, so less than one counts as none. This also keeps
    // a negative timeout away from poll, which would wait without limit.
    if (left.count() <= 0) {
      timed_out = true;
      ::kill(pid, SIGKILL);
      break;
    }
    // An interrupted poll goes round again with the remaining time worked out afresh, so signals
    // cannot stretch the deadline.
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
    for (std::size_t i = 0; i < 2; ++i) {
      // A hang-up counts as ready, because only the read that follows shows whether bytes are left
      // or the end is reached.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t read_now = ::read(fds[i].fd, buffer, sizeof buffer);
      if (read_now <= 0) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the closed pipe can stay in the array and the index
        // still tells output from errors.
        fds[i].fd = -1;
        --open_pipes;
        continue;
      }
      (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(read_now));
      // The hook gets everything written to standard error so far, not only the new piece, and may
      // be called many times. While it runs, neither pipe is drained and the deadline is not
      // checked.
      if (i == 1 && options.on_stderr) options.on_stderr(pid, result.err);
    }
  }
  // Only a timeout leaves descriptors open here; otherwise the loop has closed both.
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (timed_out) {
    ADD_FAILURE() << command.back() << " ran longer than " << options.timeout_seconds << " s";
  }
  if (WIFEXITED(wait_status)) result.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) result.signal = WTERMSIG(wait_status);
  return result;
}

// Wine, rarely and only on a busy machine, ends with status 1 without having started the program:
// not a byte written, where longstays writes its banner before anything else and never ends
// with 1. Nothing ran, so nothing changed, and the same run is tried again.
bool WineDidNotStartIt(const RunOptions& options, const RunResult& result) {
  // A command given by the test is never retried, since there status 1 without output may be a
  // genuine result.
  return options.command.empty() && ProgramIsWindowsBuild() && result.started &&
         result.signal == 0 && result.status == 1 && result.out.empty() && result.err.empty();
}

}  // namespace

RunResult RunLongstays(const RunOptions& options) {
  RunResult result = RunOnce(options);
  // At most three runs in all. If the third looks the same, its result is returned as it is.
  for (int again = 0; again < 2 && WineDidNotStartIt(options, result); ++again) {
    std::cout << "[ WINE     ] Wine ended with 1 and wrote nothing: the run is tried again\n";
    result = RunOnce(options);
  }
  return result;
}

// Waits until `reached` holds, testing it again after each batch of events; without a condition
// the first event is enough. Returns false when the watch cannot be set or the seconds run out.
bool WaitForFileEvent(const std::string& path, std::uint32_t events,
                      const std::function<bool()>& reached, int seconds) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  if (::inotify_add_watch(watch, path.c_str(), events) < 0) {
    ::close(watch);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Tested once after the watch is in place: a change made before the watch is seen here and a
  // later one raises an event, so none falls between.
  bool done = reached && reached();
  while (!done) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{watch, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    alignas(inotify_event) char seen[4096];
    // Empties the queue of events, or the next poll would return at once. Their content does not
    // matter, as the watch covers one path.
    if (::read(watch, seen, sizeof seen) <= 0) continue;
    done = !reached || reached();
  }
  ::close(watch);
  return done;
}

// Returns true only once the process has really stopped, as kill merely sends the signal. It then
// stays stopped until someone continues or kills it; the SIGKILL at RunOnce's deadline works on a
// stopped process too.
bool StopChild(pid_t pid) {
  if (::kill(pid, SIGSTOP) != 0) return false;
  siginfo_t info{};
  // Left waitable, so that the run's own wait still sees how it ends.
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
    if (errno != EINTR) return false;
  }
  // Waiting for exits as well keeps the loop from hanging when the process ends before it stops;
  // that case gives false.
  return info.si_code == CLD_STOPPED;
}

// Finds how far the process has got in a file through /proc, without disturbing it. Gives nothing
// when the file does not exist or the process does not have it open; with several descriptors on
// the file, the first one found with a position decides.
std::optional<std::int64_t> PositionInFile(pid_t pid, const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", error)) {
    struct stat open_file {};
    // Compares device and inode, not names, so the file is recognised whatever path the process
    // opened it by.
    if (::stat(entry.path().c_str(), &open_file) != 0 || open_file.st_dev != file.st_dev ||
        open_file.st_ino != file.st_ino) {
      continue;
    }
    std::ifstream info(proc + "/fdinfo/" + entry.path().filename().string());
    // The file holds pairs of a key and a number, such as "pos:" and 282; reading stops at the
    // first value that is not a number.
    for (std::string key; info >> key;) {
      std::int64_t value = 0;
      if (!(info >> value)) break;
      if (key == "pos:") return value;
    }
  }
  return std::nullopt;
}

FileState StateOf(const std::string& path) {
  FileState state;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // A file that exists but cannot be opened still counts as existing.
    state.exists = Exists(path);
    return state;
  }
  state.exists = true;
  struct stat info {};
  if (::fstat(fd, &info) == 0) {
    state.mtime = info.st_mtim;
    state.regular = S_ISREG(info.st_mode);
  }
  // Only regular files are read; a device or FIFO could block or never end, so its size and digest
  // keep their starting values.
  std::vector<unsigned char> buffer(state.regular ? 1 << 20 : 0);
  while (state.regular) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    std::size_t i = 0;
    // Eight bytes at a time for speed on large files, then the rest singly: a read of 20 bytes
    // takes words at 0 and 8 and bytes 16 to 19. memcpy avoids reading the buffer through a
    // pointer of another type.
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, buffer.data() + i, sizeof word);
      state.digest = ((state.digest ^ word) * 0x100000001B3u) ^ (state.digest >> 29);
    }
    for (; i < count; ++i) state.digest = (state.digest ^ buffer[i]) * 0x100000001B3u;
    state.size += got;
  }
  ::close(fd);
  return state;
}

ScratchBbs::ScratchBbs(const std::vector<tools::Call>& calls)
    : ScratchBbs(calls, std::filesystem::temp_directory_path().string()) {}

ScratchBbs::ScratchBbs(const std::vector<tools::Call>& calls, const std::string& parent)
    : dir(parent) {
  ::chmod(dir.path.c_str(), 0777);
  ::mkdir(system_dir().c_str(), 0777);
  ::chmod(system_dir().c_str(), 0777);
  // Every byte differs from its neighbours, so a record read from the wrong place would show.
  std::string config(10000, '\0');
  // The pattern repeats every 253 bytes, so offset 252 holds 252, offset 253 holds 0 and offset
  // 256 holds 3. Blocks a power of two apart therefore differ.
  for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<char>(i % 253);
  WriteFile(config_path(), config);
  WriteFile(last_callers_path(), CallsImage(calls));
  host_files = {config_path(), last_callers_path()};
  RememberHostFiles();
}

// Points SYSTEM at the scratch host and starts in its folder, so a relative output name such as
// "good.txt" lands in `dir`.
RunOptions ScratchBbs::Options(std::vector<std::string> args) const {
  RunOptions options;
  options.args = std::move(args);
  options.system = system_dir();
  options.cwd = dir.path;
  return options;
}

// Runs `words` and then `args` through the shell, which adds the redirections. The last "sh" only
// fills $0, so "$@" begins with the first word. With exec the program takes over the shell's
// process, so the pid, signals and exit status seen by RunOnce are its own.
RunOptions ScratchBbs::ThroughTheShell(std::vector<std::string> words,
                                       const std::string& redirections,
                                       std::vector<std::string> args) const {
  RunOptions options = Options(std::move(args));
  options.command = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh"};
  options.command.insert(options.command.end(), words.begin(), words.end());
  return options;
}

// Takes a new snapshot of all host files, so a change made before this call no longer shows. Call
// it before the run that is to be checked.
void ScratchBbs::AddSecondNode() {
  WriteFile(dir / "system/Config.2", std::string(10000, '2'));
  host_files.push_back(dir / "system/Config.2");
  RememberHostFiles();
}

RunResult ScratchBbs::Run(std::vector<std::string> args) const {
  return RunLongstays(Options(std::move(args)));
}

// Sets the length without writing data, so a huge record count costs hardly any disk space; the
// added records read as zeros. The snapshot is not renewed, so call RememberHostFiles before
// checking the files afterwards.
void ScratchBbs::MakeSparseLastCallers(std::int64_t records) const {
  ASSERT_EQ(::truncate(last_callers_path().c_str(),
                       records * static_cast<std::int64_t>(tools::kCallRecordSize)),
            0);
}

// Sets mode and time first and takes the snapshot after, so that the old time is part of what is
// compared. Links and special files are left as they are and only recorded.
void ScratchBbs::RememberHostFiles() {
  host_files_before.clear();
  const timespec times[2] = {kOldTime, kOldTime};
  for (const std::string& path : host_files) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      ::chmod(path.c_str(), 0644);
      ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    host_files_before.push_back(StateOf(path));
  }
}

void ScratchBbs::ExpectHostFilesUntouched(const std::string& what) const {
  ASSERT_EQ(host_files_before.size(), host_files.size()) << "RememberHostFiles was not called";
  for (std::size_t i = 0; i < host_files.size(); ++i) {
    const std::string& path = host_files[i];
    const FileState& before = host_files_before[i];
    const FileState after = StateOf(path);
    EXPECT_EQ(after.exists, before.exists) << what << ": " << path;
    EXPECT_EQ(after.regular, before.regular) << what << ": " << path;
    EXPECT_EQ(after.size, before.size) << what << ": " << path;
    EXPECT_EQ(after.digest, before.digest) << what << ": " << path << " changed";
    // Catches a rewrite with identical bytes, which size and digest cannot show.
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec) << what << ": " << path;
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec) << what << ": " << path;
  }
}

// Lowers the hard limit together with the soft one, so an ordinary user cannot raise it again. It
// binds the calling process and whatever that process executes.
bool LimitResource(int resource, rlim_t limit) {
  const rlimit value{limit, limit};
  return ::setrlimit(resource, &value) == 0;
}

// Entries in /proc belong to the user of their process, so their owners are the users now active.
// With 60000 and 60001 taken the answer is 60002. A process started later may still take that
// user.
uid_t UidOfNoProcess() {
  std::set<uid_t> taken;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    struct stat process {};
    if (::stat(entry.path().c_str(), &process) == 0) taken.insert(process.st_uid);
  }
  uid_t user = 60000;
  while (taken.contains(user)) ++user;
  return user;
}

// Makes unshare fail with EPERM and clone3 with ENOSYS for this process and all it starts, and
// cannot be undone. Elsewhere than on x86-64 it returns false, which as a set-up hook makes the
// run unavailable.
bool RefuseWhatAContainerRefuses() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
  const auto load = [](std::uint32_t offset) {
    return sock_filter BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
  };
  const auto jump_unless = [](std::uint32_t value, std::uint8_t skip) {
    return sock_filter BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, skip);
  };
  const auto answer = [](std::uint32_t action) {
    return sock_filter BPF_STMT(BPF_RET | BPF_K, action);
  };
  // Each jump skips as many entries as it says when the value differs. A foreign architecture
  // skips five, straight to the final allow, because system call numbers mean something else
  // there. A call other than unshare skips its EPERM answer and is tested against clone3; if that
  // differs too, it is allowed.
  sock_filter program[] = {
      load(offsetof(seccomp_data, arch)), jump_unless(kArchitecture, 5),
      load(offsetof(seccomp_data, nr)),   jump_unless(SYS_unshare, 1),
      answer(SECCOMP_RET_ERRNO | EPERM),  jump_unless(SYS_clone3, 1),
      answer(SECCOMP_RET_ERRNO | ENOSYS), answer(SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
  // Without this flag the kernel accepts a filter only from a privileged process, so it has to be
  // set first.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  return false;
#endif
}

bool RunQuietly(const std::string& command) {
  // Grouped, so that every command of a list is silenced, not only its last.
  return std::system(("{ " + command + "\n} >/dev/null 2>&1").c_str()) == 0;
}

// Names are relative to `folder` and include those in subfolders, such as "system/Config.2", so
// listings of different folders can be compared. A folder that cannot be opened gives an empty
// set.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    names.insert(it->path().lexically_relative(folder).string());
  }
  return names;
}

// Searches from the start after each replacement and stops when no mark is left, so `mark` must
// not be empty and `value` must not contain it.
std::string Filled(std::string text, const std::string& mark, const std::string& value) {
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
    text.replace(at, mark.size(), value);
  }
  return text;
}

// Makes the bulletin of an undisturbed run on a fresh host, to compare others with. If the file is
// missing the result is empty.
std::string GoodBulletin(const std::string& count) {
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const RunResult result = bbs.Run({"1", "good.txt", count});
  EXPECT_EQ(result.status, 0) << "the good run: " << result.out;
  return ReadFile(bbs.dir / "good.txt").value_or("");
}

// Only reads made after the watch is set count, so call it while the program still has some of the
// file to read. On failure the assertion leaves this function but not the caller.
void AwaitARead(const ScratchBbs& bbs) {
  ASSERT_TRUE(WaitForFileEvent(bbs.last_callers_path(), IN_ACCESS, nullptr, 20))
      << "the program never read lastcall.dat";
}

void AwaitAFullFifo(const std::string& fifo, int reader) {
  const auto full = [reader] {
    int held = 0;
    const int capacity = ::fcntl(reader, F_GETPIPE_SZ);
    // A write of up to PIPE_BUF bytes goes in whole or waits, so a writer can block before the
    // last byte is used. With a capacity of 65536 and a PIPE_BUF of 4096, 61441 bytes count as
    // full and 61440 do not. Asking for the count takes nothing out, which would make room again.
    return ::ioctl(reader, FIONREAD, &held) == 0 && held > capacity - PIPE_BUF;
  };
  ASSERT_TRUE(WaitForFileEvent(fifo, IN_MODIFY, full, 20)) << fifo << " never filled";
}

}  // namespace longstays::test
