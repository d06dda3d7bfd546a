// Whole runs of the built program on the file systems a BBS folder may live on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

namespace longstays {
namespace {

using testing::Filled;
using testing::GoodBulletin;
using testing::kBannerText;
using testing::kCreating;
using testing::kFaultCallCount;
using testing::kGetting;
using testing::kOk;
using testing::kOldBulletin;
using testing::NamesIn;
using testing::NumberedCalls;
using testing::ReadFile;
using testing::RunOptions;
using testing::RunQuietly;
using testing::RunResult;
using testing::ScratchBbs;
using testing::WriteFile;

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

  testing::ScratchDir scratch;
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
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("file systems mounted for the test");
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
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("file systems mounted for the test");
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
  const bool windows = testing::ProgramIsWindowsBuild();
  if (windows && std::string_view(GetParam().name) == "Fat") {
    GTEST_SKIP() << testing::LinuxOnly(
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
                                    testing::WindowsPath(bbs_in_capitals));
    bbs.RememberHostFiles();
    const std::set<std::string> names = NamesIn(mounted.dir);
    const RunResult result = bbs.Run({"1", name, "10"});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, testing::FatalLine("005", "0007:0001"));
    EXPECT_EQ(result.err, testing::kBannerText);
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

// A break ends a run that a call on a file system which has stopped answering holds in the
// kernel, where the break's signal cannot reach it: within a moment, "^C" and 255, as any break.
// The bulletin's folder is on a FUSE FAT file system whose server is stopped while the run
// writes the new bulletin; the run ends while the server is still stopped, and once the server
// goes on the hidden new file goes, and yesterday's bulletin is all that is left.
TEST(E2eBreak, EndsARunThatAStoppedFileSystemHolds) {
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("file systems mounted for the test");
  }
  const std::string qemu = testing::NotUnderQemu("a FUSE server stopped under the run");
  if (!qemu.empty()) GTEST_SKIP() << qemu;
  // FAT through fusefat, which here removes a file that is open at once rather than hiding it
  // under another name until it is closed: the removal is then an event to wait for.
  const MountedFileSystem mounted(
      {"Fat", "mkfs.fat {image}", "fusefat -o rw+,hard_remove {image} {dir}", 32, false});
  if (!mounted.mounted) LONGSTAYS_SKIP_FOR_WANT_OF(mounted.unavailable);
  const pid_t server = ServerOf(mounted.scratch / "image");
  ASSERT_NE(server, 0) << "no fusefat process serves the mounted image";

  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  bbs.MakeSparseLastCallers(300'000);
  bbs.RememberHostFiles();
  const std::string bulletin = mounted.dir + "/out.txt";
  WriteFile(bulletin, kOldBulletin);
  const std::set<std::string> names_before = NamesIn(mounted.dir);
  const auto hidden_file_made = [&mounted] {
    for (const std::string& name : NamesIn(mounted.dir)) {
      if (name.starts_with(".longstays-")) return true;
    }
    return false;
  };

  ServerContinuer continuer(server);
  bool interrupted = false;
  bool ended = false;
  std::chrono::steady_clock::time_point interrupted_at;
  std::chrono::steady_clock::duration ended_after{};
  siginfo_t end{};
  bool server_still_stopped = false;
  RunOptions options = bbs.Options({"1", bulletin, "200000"});
  options.timeout_seconds = 20;
  options.on_stderr = [&](pid_t pid, const std::string& err) {
    if (!interrupted && err.starts_with(kBannerText + kGetting + kOk + kCreating)) {
      interrupted = true;
      // The run writes its new bulletin under a hidden name; it is stopped between two calls on
      // the file system, the server then, and the run goes on into a call that nobody answers.
      ASSERT_TRUE(testing::WaitForFileEvent(mounted.dir, IN_CREATE, hidden_file_made, 20))
          << "the run made no hidden new file in the bulletin's folder";
      ASSERT_TRUE(testing::StopChild(pid)) << "the run ended before it could be stopped";
      ASSERT_EQ(::kill(server, SIGSTOP), 0);
      ASSERT_TRUE(AwaitInProc([server] { return AllThreadsStopped(server); }, 20))
          << "the file server did not stop";
      ::kill(pid, SIGCONT);
      ASSERT_TRUE(
          AwaitInProc([pid] { return ProcText(pid, "wchan") == "request_wait_answer"; }, 20))
          << "the run never waited for the stopped file server";
      interrupted_at = std::chrono::steady_clock::now();
      ::kill(pid, SIGINT);
    } else if (interrupted && !ended && err.ends_with("^C\n")) {
      // The run has ended once it can be waited for (left waitable for RunLongstays), while the
      // server is still stopped; its output ends only once the hidden file is gone, for which
      // the server must go on.
      ended = true;
      while (::waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOWAIT) != 0 &&
             errno == EINTR) {
      }
      ended_after = std::chrono::steady_clock::now() - interrupted_at;
      server_still_stopped = AllThreadsStopped(server);
      continuer.Continue();
    }
  };
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(result.unavailable);
  ASSERT_TRUE(interrupted) << "the console never showed the bulletin being created";
  EXPECT_TRUE(ended) << "the console never showed the break";
  EXPECT_EQ(end.si_code, CLD_EXITED);
  EXPECT_EQ(end.si_status, 255);
  EXPECT_TRUE(server_still_stopped) << "the run's end waited for the file server";
  // A second for the run to act on the break itself, and a generous margin for a busy machine.
  EXPECT_LT(ended_after, std::chrono::seconds(10)) << "the break took that long to end the run";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + "^C\n");
  EXPECT_EQ(NamesIn(mounted.dir), names_before) << "the hidden new file stayed";
  EXPECT_EQ(ReadFile(bulletin), kOldBulletin);
  bbs.ExpectHostFilesUntouched("a break on a stopped file system");
}

}  // namespace
}  // namespace longstays
