// Whole runs of the built program on what the bulletin's name leads to: links and files another
// user planted in a shared folder, a FIFO that something else takes the name of while the run
// waits for its reader, and a block device.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

constexpr uid_t kOtherUser = 65534;

// Runs `plant` as another user, as someone sharing the machine would. False when it failed.
bool AsOtherUser(const std::function<bool()>& plant) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool done = ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 &&
                      ::setuid(kOtherUser) == 0 && plant();
    ::_exit(done ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Symlink(const std::string& text, const std::string& name) {
  return ::symlink(text.c_str(), name.c_str()) == 0;
}

bool WriteAs(const std::string& name, const std::string& text) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && written;
}

// A folder in the BBS that anyone may write to, with the sticky bit, as /tmp is; `share/` in it
// is where the rows plant their names, `root/` holds files of the runner's own.
struct SharedFolderCase {
  const char* what;
  bool folder_is_the_other_users = false;
  /// Made in the shared folder: by the other user when `planted`, else by the runner.
  bool planted = true;
  std::function<bool(const std::string& share, const std::string& root)> make;
  std::string bulletin = "share/board.txt";
  int status = 5;
  /// What the runner's file root/victim.txt holds afterwards: kept, or the bulletin.
  bool victim_gets_the_bulletin = false;
};

// A run by root follows a link in a shared folder, or takes a file there, only when root or the
// folder's owner made it: anyone else may have planted it to have root write where they cannot.
TEST(E2eName, PlantedLinksAndFilesInASharedFolderAreRefused) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("sticky folders");
  if (::geteuid() != 0) LONGSTAYS_SKIP_FOR_WANT_OF("planting as another user needs root");
  const std::string victim_text = "the runner's own file";
  const SharedFolderCase cases[] = {
      {.what = "a link to a file of the runner's",
       .make =
           [](const std::string& share, const std::string& root) {
             return Symlink(root + "/victim.txt", share + "/board.txt");
           }},
      {.what = "a link that leads nowhere yet",
       .make =
           [](const std::string& share, const std::string& root) {
             return Symlink(root + "/new.txt", share + "/board.txt");
           }},
      {.what = "a link on the way to the name",
       .make = [](const std::string& share,
                  const std::string& root) { return Symlink(root, share + "/text"); },
       .bulletin = "share/text/victim.txt"},
      {.what = "a file of the other user's",
       .make = [](const std::string& share,
                  const std::string&) { return WriteAs(share + "/board.txt", "planted"); }},
      {.what = "a link of the runner's own",
       .planted = false,
       .make =
           [](const std::string& share, const std::string& root) {
             return Symlink(root + "/victim.txt", share + "/board.txt");
           },
       .status = 0,
       .victim_gets_the_bulletin = true},
      {.what = "a link of the folder's owner",
       .folder_is_the_other_users = true,
       .make =
           [](const std::string& share, const std::string& root) {
             return Symlink(root + "/victim.txt", share + "/board.txt");
           },
       .status = 0,
       .victim_gets_the_bulletin = true},
      {.what = "a new name",
       .planted = false,
       .make = [](const std::string&, const std::string&) { return true; },
       .status = 0},
  };
  for (const SharedFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    const std::string share = bbs.dir / "share";
    const std::string root = bbs.dir / "root";
    ASSERT_EQ(::mkdir(share.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(share.c_str(), 01777), 0);
    if (c.folder_is_the_other_users) {
      ASSERT_EQ(::chown(share.c_str(), kOtherUser, kOtherUser), 0);
    }
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
    WriteFile(root + "/victim.txt", victim_text);
    const auto make = [&] { return c.make(share, root); };
    ASSERT_TRUE(c.planted ? AsOtherUser(make) : make());
    const std::set<std::string> share_before = NamesIn(share);
    const std::optional<std::string> board_before = ReadFile(share + "/board.txt");
    bbs.RememberHostFiles();

    const RunResult result = bbs.Run({"1", c.bulletin, "10"});
    EXPECT_EQ(result.status, c.status) << result.out;
    if (c.status != 0) {
      EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
      EXPECT_EQ(ReadFile(share + "/board.txt"), board_before);
      EXPECT_FALSE(Exists(root + "/new.txt")) << "made where a planted link led";
    }
    EXPECT_EQ(ReadFile(root + "/victim.txt"),
              c.victim_gets_the_bulletin ? GoodBulletin("10") : victim_text);
    std::set<std::string> share_after = share_before;
    if (c.status == 0) share_after.insert("board.txt");
    EXPECT_EQ(NamesIn(share), share_after);
    bbs.ExpectHostFilesUntouched(c.what);
  }
}

// True once the run `pid` holds the folder `folder` open: it has found what the bulletin's name
// is, and any change from then on happens while it is at work.
bool HoldsFolder(pid_t pid, const std::string& folder) {
  struct stat wanted {};
  if (::stat(folder.c_str(), &wanted) != 0) return false;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    struct stat info {};
    if (::stat(entry.path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino) {
      return true;
    }
  }
  return false;
}

// True when the program of the process `pid` is a 32-bit one (its ELF class).
bool Runs32BitProgram(pid_t pid) {
  std::ifstream exe("/proc/" + std::to_string(pid) + "/exe", std::ios::binary);
  char ident[5] = {};
  return exe.read(ident, sizeof ident) && ident[4] == 1;
}

// True while the process `pid` waits in a pause or a poll (the run's wait for a FIFO's reader,
// once it holds the FIFO's folder). Under qemu-user the emulator's own call shows, which is the
// same wait. A 32-bit PC's program run on a 64-bit PC (the i386 build) is numbered by that PC's
// table: pselect6 and ppoll, or their 64-bit time forms.
bool Waits(pid_t pid) {
  std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(syscall >> number)) return false;
  if (number == SYS_pselect6 || number == SYS_ppoll) return true;
#if defined(__x86_64__)
  constexpr long kI386Waits[] = {308, 309, 413, 414};
  return std::ranges::find(kI386Waits, number) != std::end(kI386Waits) && Runs32BitProgram(pid);
#else
  return false;
#endif
}

// The process `pid` has ended (and waits to be reaped) or is gone.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string field;
  for (int i = 0; i < 3 && stat >> field; ++i) {
  }
  return !stat || field == "Z";
}

// Waits, a look every millisecond, until the run holds `folder` and waits there for the reader
// of the FIFO in it; false when it ended first or did not within half a minute.
bool AwaitTheWaitForAReader(pid_t pid, const std::string& folder) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!HoldsFolder(pid, folder) || !Waits(pid)) {
    if (Ended(pid) || std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Everything written to the FIFO `path` until its writer closes it; what came, marked, when no
// writer came or wrote for half a minute.
std::string ReadFifoToTheEnd(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "<cannot open the FIFO>";
  std::string text;
  char buffer[4096];
  for (;;) {
    // Until a writer has come, the FIFO reports no hang-up.
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 30'000) <= 0) {
      text += "<no writer>";
      break;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got > 0) text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

// A FIFO is written where it stands only while it is still the FIFO that was found: something
// that takes its name while the run waits for a reader is never written in place.
TEST(E2eName, AFifoThatChangesWhileTheRunWaitsForItsReaderIsNeverWrittenInPlace) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("FIFOs");
  const std::string good = GoodBulletin("10");
  // Longer than any bulletin, so that one written over it in place would leave its tail.
  const std::string other_text(8000, 'o');

  {
    SCOPED_TRACE("a regular file moved over the FIFO");
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((bbs.dir / "text/out.fifo").c_str(), 0644), 0);
    bool moved = false;
    RunOptions options = bbs.Options({"1", "text/out.fifo", "10"});
    options.on_stderr = [&](pid_t pid, const std::string&) {
      if (moved || !AwaitTheWaitForAReader(pid, bbs.dir / "text")) return;
      WriteFile(bbs.dir / "text/other", other_text);
      moved = ::rename((bbs.dir / "text/other").c_str(), (bbs.dir / "text/out.fifo").c_str()) == 0;
    };
    const RunResult result = RunLongstays(options);
    ASSERT_TRUE(moved);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bbs.dir / "text/out.fifo"), good);
    EXPECT_EQ(NamesIn(bbs.dir / "text"), std::set<std::string>{"out.fifo"});
    bbs.ExpectHostFilesUntouched("a file moved over the FIFO");
  }
  {
    SCOPED_TRACE("the link to the FIFO re-pointed at a regular file");
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((bbs.dir / "text/out.fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("text/out.fifo", (bbs.dir / "out.txt").c_str()), 0);
    WriteFile(bbs.dir / "other.txt", other_text);
    bool repointed = false;
    std::string read;
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.on_stderr = [&](pid_t pid, const std::string&) {
      if (repointed || !AwaitTheWaitForAReader(pid, bbs.dir / "text")) return;
      repointed = ::unlink((bbs.dir / "out.txt").c_str()) == 0 &&
                  ::symlink("other.txt", (bbs.dir / "out.txt").c_str()) == 0;
      read = ReadFifoToTheEnd(bbs.dir / "text/out.fifo");
    };
    const RunResult result = RunLongstays(options);
    ASSERT_TRUE(repointed);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(read, good);
    EXPECT_EQ(ReadFile(bbs.dir / "other.txt"), other_text);
    bbs.ExpectHostFilesUntouched("a re-pointed link to the FIFO");
  }
}

// A disk is never written where it stands, by its name or through a link.
TEST(E2eName, ABlockDeviceIsRefused) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("block devices");
  if (::geteuid() != 0) LONGSTAYS_SKIP_FOR_WANT_OF("a loop device needs root");
  ScratchDir scratch;
  const std::string image = scratch / "disk.img";
  const std::string content(1 << 16, 'd');
  WriteFile(image, content);
  std::FILE* losetup = ::popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r");
  char line[256] = {};
  std::string device;
  if (losetup != nullptr && std::fgets(line, sizeof line, losetup) != nullptr) {
    device = std::string(line).substr(0, std::string(line).find('\n'));
  }
  if (losetup != nullptr) ::pclose(losetup);
  if (device.empty()) LONGSTAYS_SKIP_FOR_WANT_OF("no loop device here");

  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  ASSERT_EQ(::symlink(device.c_str(), (bbs.dir / "out.txt").c_str()), 0);
  bbs.RememberHostFiles();
  for (const std::string& bulletin : {device, std::string("out.txt")}) {
    SCOPED_TRACE(bulletin);
    const RunResult result = bbs.Run({"1", bulletin, "10"});
    EXPECT_EQ(result.status, 5) << result.out;
    EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
  }
  EXPECT_EQ(std::system(("losetup --detach " + device).c_str()), 0);
  EXPECT_EQ(ReadFile(image), content);
  bbs.ExpectHostFilesUntouched("a block device");
}

}  // namespace
}  // namespace longstays::test
