// Whole runs of the built program on the file systems a BBS folder may live on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// A file system of one kind made in an image file and mounted for one test, unmounted (and its
// loop device let go) when it goes out of scope, whatever the test found.
struct FileSystemCase {
  const char* name;
  const char* make;   // the command that makes it in {image}
  const char* mount;  // the command that mounts {image}, or the loop device {device}, on {dir}
  int megabytes;      // the least its tools accept, or a little more
  bool loop_device;   // the mount wants a block device: {device} is the image's loop device
};

struct MountedFileSystem {
  explicit MountedFileSystem(const FileSystemCase& c) {
    const std::string image = scratch / "image";
    dir = scratch / "mounted";
    const std::string tool = std::string(c.make).substr(0, std::string(c.make).find(' '));
    const std::string mounter = std::string(c.mount).substr(0, std::string(c.mount).find(' '));
    if (::geteuid() != 0) {
      unavailable = "mounting a file system needs root";
      return;
    }
    if (!RunQuietly("command -v " + tool) || !RunQuietly("command -v " + mounter)) {
      unavailable = tool + " or " + mounter + " is not installed (tools/install-deps.sh tests)";
      return;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 ||
        ::truncate((WriteFile(image, ""), image).c_str(), off_t{c.megabytes} << 20) != 0 ||
        !RunQuietly(Filled(c.make, "{image}", image))) {
      unavailable = std::string("cannot make ") + c.name + " here";
      return;
    }
    if (c.loop_device) {
      std::FILE* losetup =
          ::popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r");
      char line[256] = {};
      if (losetup != nullptr && std::fgets(line, sizeof line, losetup) != nullptr) {
        device = std::string(line).substr(0, std::string(line).find('\n'));
      }
      if (losetup != nullptr) ::pclose(losetup);
      if (device.empty()) {
        unavailable = "no loop device for " + std::string(c.name) + " here";
        return;
      }
    }
    mounted = RunQuietly(
        Filled(Filled(Filled(c.mount, "{image}", image), "{device}", device), "{dir}", dir));
    if (!mounted) unavailable = std::string("cannot mount ") + c.name + " here";
  }
  ~MountedFileSystem() {
    if (mounted && ::umount2(dir.c_str(), 0) != 0) ::umount2(dir.c_str(), MNT_DETACH);
    if (!device.empty()) RunQuietly("losetup --detach " + device);
  }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  ScratchDir scratch;
  std::string dir;
  std::string device;
  bool mounted = false;
  std::string unavailable;  // why it could not be mounted here
};

const FileSystemCase kFileSystems[] = {
    // Modes and owners are not kept at all: their calls answer ENOSYS.
    {"Fat", "mkfs.fat {image}", "fusefat -o rw+ {image} {dir}", 32, false},
    {"Ntfs", "mkntfs -q -F -Q {image}", "ntfs-3g {image} {dir}", 16, false},
    {"Exfat", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}", 16, true},
    {"Ext4", "mkfs.ext4 -q -F {image}", "mount -o loop {image} {dir}", 32, false},
    {"Xfs", "mkfs.xfs -q -f {image}", "mount -o loop {image} {dir}", 300, false},
    {"Btrfs", "mkfs.btrfs -q -f {image}", "mount -o loop {image} {dir}", 128, false},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const FileSystemCase& c, std::ostream* out) { *out << c.name; }

class FileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// A new bulletin, then the same name replaced twice, each time with other rows: every run ends
// well, the name holds exactly that run's bulletin, and nothing is left beside it.
TEST_P(FileSystem, TakesANewBulletinAndItsReplacements) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("file systems mounted for the test");
  }
  const MountedFileSystem mounted(GetParam());
  if (!mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(mounted.unavailable);
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const std::string bulletin = mounted.dir + "/out.txt";
  std::set<std::string> names = NamesIn(mounted.dir);
  names.insert("out.txt");
  for (const char* count : {"3", "5", "10"}) {
    SCOPED_TRACE(std::string("count ") + count);
    const RunResult result = bbs.Run({"1", bulletin, count});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bulletin), GoodBulletin(count));
    EXPECT_EQ(NamesIn(mounted.dir), names);
  }
  bbs.ExpectHostFilesUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(E2e, FileSystem, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemCase>& row) {
                           return std::string(row.param.name);
                         });

// A pid that no process has now: a child's, once it has ended and been waited for.
pid_t GonePid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// On a file system without unnamed files (FAT) a run killed before its commit leaves its hidden
// new file behind. A later run there removes such a file of its runner's once the process that
// made it is gone and nothing has written to it for a while, and only then: a file of a live
// process, one written to a moment ago and a name of another form all stay.
TEST(E2eFileSystem, AHiddenFileThatAKilledRunLeftIsRemovedByALaterRun) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("file systems mounted for the test");
  }
  const MountedFileSystem mounted(kFileSystems[0]);
  if (!mounted.mounted) GTEST_SKIP() << mounted.unavailable;
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const std::string gone = std::to_string(GonePid());
  const std::string alive = std::to_string(::getpid());
  struct LeftCase {
    std::string name;
    bool old;      // not written to for an hour
    bool removed;  // what the run does with it
  };
  const LeftCase cases[] = {
      {".longstays-" + gone + "-123456", true, true},
      {".longstays-" + alive + "-123456", true, false},
      {".longstays-" + gone + "-654321", false, false},
      {".longstays-" + gone + "-x", true, false},
      {".longstays-" + gone, true, false},
  };
  std::set<std::string> names = NamesIn(mounted.dir);
  for (const LeftCase& c : cases) {
    const std::string path = mounted.dir + "/" + c.name;
    WriteFile(path, "a partial bulletin");
    if (c.old) {
      const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), hour_ago, 0), 0) << c.name;
    }
    if (!c.removed) names.insert(c.name);
  }
  names.insert("out.txt");
  const RunResult result = bbs.Run({"1", mounted.dir + "/out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadFile(mounted.dir + "/out.txt"), GoodBulletin("10"));
  EXPECT_EQ(NamesIn(mounted.dir), names);
}

// The file systems that find a name whatever its case: FAT and exFAT through FUSE give each
// spelling a file's inode number of its own, NTFS ignoring case gives them one.
const FileSystemCase kCaseBlindFileSystems[] = {
    {"Fat", "mkfs.fat {image}", "fusefat -o rw+ {image} {dir}", 32, false},
    {"Exfat", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}", 16, true},
    // ntfs-3g itself takes no ignore_case; its low-level twin does.
    {"NtfsIgnoringCase", "mkntfs -q -F -Q {image}", "lowntfs-3g -o ignore_case {image} {dir}", 16,
     false},
};

std::string InCapitals(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class CaseBlindFileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// On a BBS folder where every spelling of a name is the same file, a bulletin named by another
// spelling of a host file, or of its folder, is refused as the host file itself is: 5 at
// 0007:0001, the host files as they were, no name added. The bulletin out.txt beside them is
// written, so the refusal is the name's alone.
TEST_P(CaseBlindFileSystem, RefusesEverySpellingOfAHostFile) {
  const bool windows = ProgramIsWindowsBuild();
  if (windows && std::string_view(GetParam().name) == "Fat") {
    GTEST_SKIP() << LinuxOnly(
        "FUSE FAT, where Wine cannot set a named bulletin's attributes (the file system has none) "
        "and every run, out.txt's too, ends with 162 at 0014:0003");
  }
  const MountedFileSystem mounted(GetParam());
  if (!mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(mounted.unavailable);
  const std::string good = GoodBulletin("10");
  // "{BBS}" stands for the BBS folder's absolute name, with the folder's own name in capitals
  // (the path above it lies outside the mount, where case counts).
  std::vector<std::string> refused = {
      "LASTCALL.DAT",       "./LastCall.Dat",        "SYSTEM/CONFIG.1",       "System/Config.1",
      "{BBS}/LastCall.DAT", "{BBS}/system/config.1", "{BBS}/SYSTEM/CONFIG.1",
  };
  if (windows) {
    refused.insert(refused.end(),
                   {"SYSTEM\\CONFIG.1", "{WINDOWS}\\LASTCALL.DAT", "{WINDOWS}\\System\\Config.1"});
  }
  for (const std::string& spelling : refused) {
    SCOPED_TRACE(spelling);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount), mounted.dir);
    const std::string folder = std::filesystem::path(bbs.dir.path).filename().string();
    const std::string bbs_in_capitals = mounted.dir + "/" + InCapitals(folder);
    const std::string name = Filled(Filled(spelling, "{BBS}", bbs_in_capitals), "{WINDOWS}",
                                    WindowsPath(bbs_in_capitals));
    bbs.RememberHostFiles();
    const std::set<std::string> names = NamesIn(mounted.dir);
    const RunResult result = bbs.Run({"1", name, "10"});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
    EXPECT_EQ(result.err, kBannerText);
    EXPECT_EQ(NamesIn(mounted.dir), names);
    bbs.ExpectHostFilesUntouched(GetParam().name);
  }

  SCOPED_TRACE("out.txt beside the host files");
  ScratchBbs bbs(NumberedCalls(kFaultCallCount), mounted.dir);
  std::set<std::string> names = NamesIn(bbs.dir.path);
  names.insert("out.txt");
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), good);
  EXPECT_EQ(NamesIn(bbs.dir.path), names);
  bbs.ExpectHostFilesUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(E2e, CaseBlindFileSystem, ::testing::ValuesIn(kCaseBlindFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemCase>& row) {
                           return std::string(row.param.name);
                         });

// ---- A break while the file system does not answer

// The text of /proc/`pid`/`entry`; empty when the process is gone. Read with read(2): a process
// that ends while it is read makes the read fail (ESRCH), which a stream's iterator throws for.
std::string ProcText(pid_t pid, const std::string& entry) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + entry;
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(file, buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(file);
  return text;
}

// The state letter of /proc/`pid`/stat (after the command's closing parenthesis); 0 when gone.
char StateOf(pid_t pid, const std::string& stat_entry = "stat") {
  const std::string stat = ProcText(pid, stat_entry);
  const std::size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '\0' : stat[end + 2];
}

// The process that serves the FUSE file system made from `image`; 0 when there is none.
pid_t ServerOf(const std::string& image) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    const std::string command = ProcText(pid, "cmdline");
    if (command.starts_with("fusefat") && command.find(image) != std::string::npos) return pid;
  }
  return 0;
}

// Waits until `seen` is true of what /proc shows, looking again every millisecond, for at most
// `seconds`: what a process does in the kernel sends no event to wait for.
bool AwaitInProc(const std::function<bool()>& seen, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!seen()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    const timespec look_again{0, 1'000'000};
    ::nanosleep(&look_again, nullptr);
  }
  return true;
}

// Every thread of `pid` is stopped.
bool AllThreadsStopped(pid_t pid) {
  std::error_code error;
  bool any = false;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    any = true;
    const char state = StateOf(pid, "task/" + task.path().filename().string() + "/stat");
    if (state != 'T' && state != 't') return false;
  }
  return any;
}

// Sends SIGCONT to the stopped file server when told to, or 25 s after it stopped at most: a run
// that the break left held must still end (its end waits for the server), or the test never would.
struct ServerContinuer {
  explicit ServerContinuer(pid_t stopped)
      : server(stopped), deadline([this] {
          std::unique_lock<std::mutex> lock(mutex);
          told.wait_for(lock, std::chrono::seconds(25), [this] { return now; });
          ::kill(server, SIGCONT);
        }) {}
  ~ServerContinuer() { Continue(); }
  ServerContinuer(const ServerContinuer&) = delete;
  ServerContinuer& operator=(const ServerContinuer&) = delete;

  void Continue() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      now = true;
    }
    told.notify_one();
    if (deadline.joinable()) deadline.join();
  }

  pid_t server;
  std::mutex mutex;
  std::condition_variable told;
  bool now = false;
  std::thread deadline;
};

// How a run that a stopped file system holds was started: as it stands, under a container's
// seccomp profile (no unshare, no clone3), or by unshare as the first process of a process
// namespace of its own (a container without an init). The system ends every process of such a
// namespace with its first, and the end of a process that holds a file of a stopped file system
// waits for that file system: there no process can remove the hidden file after the run, so the
// run removes it itself before it ends, and its end waits for the server.
struct HeldRunCase {
  const char* name;
  std::function<bool()> in_child;
  bool first_process = false;
};

const HeldRunCase kHeldRunCases[] = {
    {"AsItStands", nullptr},
    {"UnderAContainersSeccompProfile", RefuseWhatAContainerRefuses},
    {"AsTheFirstProcessOfANamespace", nullptr, true},
};

// A failing row is named by its name.
void PrintTo(const HeldRunCase& c, std::ostream* out) { *out << c.name; }

// The run that `started` is: itself, or unshare's child when unshare started it.
pid_t RunOf(pid_t started, bool by_unshare) {
  if (!by_unshare) return started;
  const std::string children = ProcText(started, "task/" + std::to_string(started) + "/children");
  return static_cast<pid_t>(std::atol(children.c_str()));
}

// A stopped file system's run: the BBS's own folder, and the bulletin's (yesterday's bulletin in
// it) on a FUSE FAT file system through fusefat, which here removes a file that is open at once
// rather than hiding it under another name until it is closed: the removal is then an event to
// wait for.
struct StoppableFileSystem {
  StoppableFileSystem()
      : mounted({"Fat", "mkfs.fat {image}", "fusefat -o rw+,hard_remove {image} {dir}", 32, false}),
        bulletin(mounted.dir + "/out.txt") {
    if (!mounted.mounted) return;
    server = ServerOf(mounted.scratch / "image");
    WriteFile(bulletin, kOldBulletin);
    names_before = NamesIn(mounted.dir);
  }
  bool HiddenFileMade() const {
    for (const std::string& name : NamesIn(mounted.dir)) {
      if (name.starts_with(".longstays-")) return true;
    }
    return false;
  }
  // Stops the file server and waits until each of its threads is stopped.
  void StopServer() const {
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    ASSERT_TRUE(AwaitInProc([this] { return AllThreadsStopped(server); }, 20))
        << "the file server did not stop";
  }

  // The run ended as a break ends one while the new bulletin is written: "^C" and 255, no
  // hidden file left once the server answers, yesterday's bulletin kept.
  void ExpectBrokenOff(const RunResult& result) const {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + "^C\n");
    EXPECT_EQ(NamesIn(mounted.dir), names_before) << "the hidden new file stayed";
    EXPECT_EQ(ReadFile(bulletin), kOldBulletin);
  }

  MountedFileSystem mounted;
  std::string bulletin;
  pid_t server = 0;
  std::set<std::string> names_before;
};

// Why a test of a FUSE file system that stops under a run cannot run here; empty where it can.
std::string StoppableFileSystemSkip() {
  if (ProgramIsWindowsBuild()) return LinuxOnly("file systems mounted for the test");
  return NotUnderQemu("a FUSE server stopped under the run");
}

class BreakOnAStoppedFileSystem : public ::testing::TestWithParam<HeldRunCase> {};

// A break ends a run that a call on a file system which has stopped answering holds in the
// kernel, where the break's signal cannot reach it: within a moment, "^C" and 255, as any break.
// The bulletin's folder is on a FUSE FAT file system whose server is stopped while the run
// writes the new bulletin; the run ends while the server is still stopped, and once the server
// goes on the hidden new file goes, and yesterday's bulletin is all that is left.
TEST_P(BreakOnAStoppedFileSystem, EndsTheRunItHolds) {
  const HeldRunCase& c = GetParam();
  if (const std::string skip = StoppableFileSystemSkip(); !skip.empty()) GTEST_SKIP() << skip;
  if (c.first_process && !RunQuietly("unshare --pid --fork --mount-proc true")) {
    LONGSTAYS_SKIP_FOR_WANT_OF("no process namespace of its own may be made here (unshare --pid)");
  }
  const StoppableFileSystem fs;
  if (!fs.mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(fs.mounted.unavailable);
  ASSERT_NE(fs.server, 0) << "no fusefat process serves the mounted image";

  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  bbs.MakeSparseLastCallers(300'000);
  bbs.RememberHostFiles();

  ServerContinuer continuer(fs.server);
  bool interrupted = false;
  bool ended = false;
  std::chrono::steady_clock::time_point interrupted_at;
  std::chrono::steady_clock::duration ended_after{};
  siginfo_t end{};
  bool server_still_stopped = false;
  RunOptions options = bbs.Options({"1", fs.bulletin, "200000"});
  if (c.first_process) {
    options.command = {"unshare", "--pid", "--fork", "--mount-proc"};
    for (const std::string& word : ProgramCommand()) options.command.push_back(word);
  }
  options.in_child = c.in_child;
  options.timeout_seconds = 40;
  options.on_stderr = [&](pid_t started, const std::string& err) {
    const pid_t pid = RunOf(started, c.first_process);
    if (!interrupted && err.starts_with(kBannerText + kGetting + kOk + kCreating)) {
      interrupted = true;
      ASSERT_NE(pid, 0) << "unshare started no run";
      // The run writes its new bulletin under a hidden name; it is stopped between two calls on
      // the file system, the server then, and the run goes on into a call that nobody answers.
      ASSERT_TRUE(WaitForFileEvent(
          fs.mounted.dir, IN_CREATE, [&fs] { return fs.HiddenFileMade(); }, 20))
          << "the run made no hidden new file in the bulletin's folder";
      ASSERT_EQ(::kill(pid, SIGSTOP), 0);
      ASSERT_TRUE(AwaitInProc([pid] { return AllThreadsStopped(pid); }, 20))
          << "the run did not stop";
      fs.StopServer();
      ::kill(pid, SIGCONT);
      ASSERT_TRUE(
          AwaitInProc([pid] { return ProcText(pid, "wchan") == "request_wait_answer"; }, 20))
          << "the run never waited for the stopped file server";
      interrupted_at = std::chrono::steady_clock::now();
      ::kill(pid, SIGINT);
    } else if (interrupted && !ended && err.ends_with("^C\n")) {
      // The run has ended once it can be waited for (left waitable for RunLongstays), while the
      // server is still stopped; its output ends only once the hidden file is gone, for which
      // the server must go on. As the first process of its namespace it shows the break first,
      // and ends once it has removed the file.
      ended = true;
      while (!c.first_process &&
             ::waitid(P_PID, static_cast<id_t>(started), &end, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      ended_after = std::chrono::steady_clock::now() - interrupted_at;
      server_still_stopped = AllThreadsStopped(fs.server);
      continuer.Continue();
    }
  };
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(result.unavailable);
  ASSERT_TRUE(interrupted) << "the console never showed the bulletin being created";
  EXPECT_TRUE(ended) << "the console never showed the break";
  if (!c.first_process) {
    EXPECT_EQ(end.si_code, CLD_EXITED);
    EXPECT_EQ(end.si_status, 255);
  }
  EXPECT_TRUE(server_still_stopped) << "the break waited for the file server";
  // A second for the run to act on the break itself, and a generous margin for a busy machine.
  EXPECT_LT(ended_after, std::chrono::seconds(10)) << "the break took that long to end the run";
  fs.ExpectBrokenOff(result);
  bbs.ExpectHostFilesUntouched("a break on a stopped file system");
}

INSTANTIATE_TEST_SUITE_P(E2e, BreakOnAStoppedFileSystem, ::testing::ValuesIn(kHeldRunCases),
                         [](const ::testing::TestParamInfo<HeldRunCase>& row) {
                           return std::string(row.param.name);
                         });

// The calls the tests below look for, by the numbers of the machine the run's calls are made
// for (`arch`, as ptrace names it): this machine's, or the 32-bit PC's when its build runs on this
// processor. The commit's rename, and the C library's pause (ppoll where the system has no pause
// call).
struct RunsCalls {
  long renameat = -1;
  long renameat2 = -1;
  long pause = -1;
};

RunsCalls CallsOf([[maybe_unused]] std::uint32_t arch) {
#if defined(__x86_64__)
  // The i386 table's numbers, which ptrace and /proc give for a 32-bit program.
  if (arch == AUDIT_ARCH_I386) return {302, 353, 29};
#endif
  RunsCalls calls;
#ifdef SYS_renameat
  calls.renameat = SYS_renameat;
#endif
  calls.renameat2 = SYS_renameat2;
#ifdef SYS_pause
  calls.pause = SYS_pause;
#else
  calls.pause = SYS_ppoll;
#endif
  return calls;
}

// Follows the run's own thread `pid` (a child of this thread) from call to call until it enters
// a rename, and leaves it stopped there, still traced; false when the run ends first. Only the
// run's thread is traced: the break's goes on as it would.
bool StopAtARename(pid_t pid, RunsCalls& calls) {
  if (::ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0 ||
      ::ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0) {
    return false;
  }
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
    int passed_on = 0;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) > 0 &&
          call.op == PTRACE_SYSCALL_INFO_ENTRY) {
        calls = CallsOf(call.arch);
        const auto number = static_cast<long>(call.entry.nr);
        if (number == calls.renameat || number == calls.renameat2) return true;
      }
    } else if (status >> 16 != PTRACE_EVENT_STOP) {
      passed_on = WSTOPSIG(status);  // a signal for the run
    }
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, passed_on) != 0) return false;
  }
}

// The run's thread other than its own, the break's, waits for an end that another thread has
// claimed: a pause, where before the break it waits for a signal and during its grace sleeps.
bool BreaksThreadAwaitsTheEnd(pid_t pid, const RunsCalls& calls) {
  std::error_code error;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const std::string tid = task.path().filename().string();
    if (tid == std::to_string(pid)) continue;
    if (ProcText(pid, "task/" + tid + "/syscall").starts_with(std::to_string(calls.pause) + " ")) {
      return true;
    }
  }
  return false;
}

// A break that comes while the file system holds the commit's rename, the step that puts the
// new bulletin in place, lets the run finish it: the run ends as it would have without the
// break, "Ok" and 0 with the new bulletin in place, however long the file system holds it. The
// run's thread is stopped at the rename's entry, the server then, and the rename goes to a
// server that does not answer; the break's second passes before the server goes on.
TEST(E2eBreak, WhileTheFileSystemHoldsTheCommitLetsTheRunFinishIt) {
  if (const std::string skip = StoppableFileSystemSkip(); !skip.empty()) GTEST_SKIP() << skip;
  const StoppableFileSystem fs;
  if (!fs.mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(fs.mounted.unavailable);
  ASSERT_NE(fs.server, 0) << "no fusefat process serves the mounted image";
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  bbs.MakeSparseLastCallers(300'000);
  const std::string count = "20000";
  const RunResult good = bbs.Run({"1", bbs.dir / "good.txt", count});
  ASSERT_EQ(good.status, 0) << good.out;
  bbs.RememberHostFiles();

  ServerContinuer continuer(fs.server);
  bool held = false;
  RunOptions options = bbs.Options({"1", fs.bulletin, count});
  options.timeout_seconds = 40;
  options.on_stderr = [&](pid_t pid, const std::string& err) {
    if (held || !err.starts_with(kBannerText + kGetting)) return;
    held = true;
    RunsCalls calls;
    ASSERT_TRUE(StopAtARename(pid, calls)) << "the run ended before its commit's rename";
    fs.StopServer();
    ASSERT_EQ(::ptrace(PTRACE_DETACH, pid, nullptr, nullptr), 0);
    ASSERT_TRUE(AwaitInProc([pid] { return ProcText(pid, "wchan") == "request_wait_answer"; }, 20))
        << "the rename never waited for the stopped file server";
    ::kill(pid, SIGINT);
    ASSERT_TRUE(AwaitInProc([pid, &calls] { return BreaksThreadAwaitsTheEnd(pid, calls); }, 20))
        << "the break's thread never left the end to the run";
    EXPECT_TRUE(AllThreadsStopped(fs.server));
    continuer.Continue();
  };
  const RunResult result = RunLongstays(options);
  ASSERT_TRUE(held) << "the console never showed the scan";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, good.err);
  // Compared whole but not shown: 20,000 rows.
  EXPECT_TRUE(ReadFile(fs.bulletin) == ReadFile(bbs.dir / "good.txt"))
      << "the bulletin is not the run's new one";
  EXPECT_EQ(NamesIn(fs.mounted.dir), fs.names_before) << "a hidden new file stayed";
  bbs.ExpectHostFilesUntouched("a break while the commit is held");
}

class StopOnAFileSystemWithoutUnnamedFiles : public ::testing::TestWithParam<int> {};

// A stop (systemd's, timeout's) and a hang-up end a run as a break does, on a file system where
// the new bulletin has a hidden name until the commit: "^C" and 255, the hidden file removed and
// yesterday's bulletin kept.
TEST_P(StopOnAFileSystemWithoutUnnamedFiles, EndsTheRunAsABreakDoes) {
  if (const std::string skip = StoppableFileSystemSkip(); !skip.empty()) GTEST_SKIP() << skip;
  const StoppableFileSystem fs;
  if (!fs.mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(fs.mounted.unavailable);
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  bbs.MakeSparseLastCallers(300'000);
  bbs.RememberHostFiles();
  bool signalled = false;
  RunOptions options = bbs.Options({"1", fs.bulletin, "200000"});
  options.on_stderr = [&](pid_t pid, const std::string& err) {
    if (signalled || !err.starts_with(kBannerText + kGetting + kOk + kCreating)) return;
    signalled = true;
    ASSERT_TRUE(WaitForFileEvent(
        fs.mounted.dir, IN_CREATE, [&fs] { return fs.HiddenFileMade(); }, 20))
        << "the run made no hidden new file in the bulletin's folder";
    ::kill(pid, GetParam());
  };
  const RunResult result = RunLongstays(options);
  ASSERT_TRUE(signalled) << "the console never showed the bulletin being created";
  fs.ExpectBrokenOff(result);
  bbs.ExpectHostFilesUntouched(strsignal(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(E2e, StopOnAFileSystemWithoutUnnamedFiles,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& row) {
                           return std::string(sigabbrev_np(row.param));
                         });

}  // namespace
}  // namespace longstays::test
