// Whole runs of the Windows build under Wine: what only that build does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// Run through Wine from Linux (ProgramIsWindowsBuild): the system finds names ignoring
// case, paths take backslashes and drive letters, the command line is one line split at blanks,
// a break ends a write that waits forever, and a full disk on a drive of its own. The cases
// shared with Linux (the fault table, the break, a read-only bulletin, /dev/full) run against the
// Windows build too.

TEST(E2eWindows, CaseTableOfWhatOnlyWindowsDoes) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct WindowsCase {
    const char* what;
    const char* config_name;        // Config.1 takes this name
    const char* last_callers_name;  // lastcall.dat takes this name
    std::vector<std::string> args;  // "$DIR" stands for the BBS folder's Windows name
    const char* system_suffix;      // added to the system folder's Windows name
    int status;
    std::string console;   // after the banner
    const char* bulletin;  // where the bulletin must be, relative to the BBS folder; null: nowhere
  };
  const std::string all_shown = kGetting + kOk + kCreating + OnlyToppers(3) + kOk;
  const WindowsCase cases[] = {
      {"LASTCALL.DAT is found as lastcall.dat by the system itself",
       "Config.1",
       "LASTCALL.DAT",
       {"1", "out.txt", "10"},
       "",
       0,
       all_shown,
       "out.txt"},
      {"CONFIG.1 is found as Config.1",
       "CONFIG.1",
       "lastcall.dat",
       {"1", "out.txt", "10"},
       "",
       0,
       all_shown,
       "out.txt"},
      {"SYSTEM ending in a backslash: the doubled backslash is used as it is",
       "Config.1",
       "lastcall.dat",
       {"1", "out.txt", "2"},
       "\\",
       0,
       kGetting + kOk + kCreating + kOk,
       "out.txt"},
      {"a bulletin named with its drive letter and backslashes",
       "Config.1",
       "lastcall.dat",
       {"1", "$DIR\\text\\out.txt", "10"},
       "",
       0,
       all_shown,
       "text/out.txt"},
      {"CON is the console wherever it stands; with no console to write to (the run's output is "
       "a pipe) its open fails, and nothing is made for it",
       "Config.1",
       "lastcall.dat",
       {"1", "CON", "3"},
       "",
       162,
       "",
       nullptr},
      {"nul.txt in a folder is the device NUL, written to where it stands",
       "Config.1",
       "lastcall.dat",
       {"1", "$DIR\\text\\nul.txt", "3"},
       "",
       0,
       all_shown,
       nullptr},
      {"quotes do not quote: a name with a blank is two words",
       "Config.1",
       "lastcall.dat",
       {"1", "two words.txt", "10"},
       "",
       100,
       kUsage,
       nullptr},
  };
  for (const WindowsCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(3));
    std::filesystem::create_directory(bbs.dir / "text");
    std::filesystem::rename(bbs.config_path(), bbs.system_dir() + "/" + c.config_name);
    std::filesystem::rename(bbs.last_callers_path(), bbs.dir / c.last_callers_name);
    RunOptions options = bbs.Options({});
    for (std::string arg : c.args) {
      if (arg.starts_with("$DIR")) arg = WindowsPath(bbs.dir.path) + arg.substr(4);
      options.args.push_back(arg);
    }
    options.system = WindowsPath(bbs.system_dir()) + c.system_suffix;
    const std::set<std::string> names_before = NamesIn(bbs.dir.path);
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, c.status) << c.what << "\n" << result.out;
    EXPECT_EQ(result.err, kBannerText + c.console) << c.what;
    if (c.bulletin != nullptr) {
      EXPECT_NE(ReadFile(bbs.dir / c.bulletin).value_or("").find("Caller 2"), std::string::npos)
          << c.what;
    } else {
      EXPECT_EQ(NamesIn(bbs.dir.path), names_before) << c.what;
      EXPECT_EQ(NamesIn(bbs.dir / "text"), std::set<std::string>{}) << c.what;
    }
  }
}

// A "\\.\" name can name a file on a drive, whose old text must not outlast the new bulletin.
TEST(E2eWindows, ADiskFileNamedAsADeviceIsWrittenWhole) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(3));
  ASSERT_EQ(RunLongstays(bbs.Options({"1", "plain.txt", "3"})).status, 0);
  WriteFile(bbs.dir / "device.txt", std::string(100'000, 'x'));
  const RunResult result =
      RunLongstays(bbs.Options({"1", "\\\\.\\" + WindowsPath(bbs.dir / "device.txt"), "3"}));
  EXPECT_EQ(result.status, 0) << result.out;
  const std::optional<std::string> written = ReadFile(bbs.dir / "device.txt");
  const std::optional<std::string> plain = ReadFile(bbs.dir / "plain.txt");
  ASSERT_TRUE(written && plain);
  EXPECT_EQ(written->size(), plain->size()) << "the old text outlasts the new bulletin";
  EXPECT_TRUE(*written == *plain) << "not the bulletin the same run writes to a plain name";
  bbs.ExpectHostFilesUntouched("a disk file named as a device");
}

// The system's own names reach files as well as devices: lastcall.dat and Config.1 by any of them
// are refused before anything is opened for writing, and a bulletin named so is replaced as any
// file is. Wine follows the drive's spellings; the share, the volume and the object names it
// follows to no file (Wine 8), which the table says rather than the run under test: by those the
// host's files are still never touched, and nothing is made.
TEST(E2eWindows, TheHostsFilesByTheSystemsOwnNamesAreRefused) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct Spelling {
    const char* what;
    std::string (*name)(const std::string& path);  // the Windows name of a Linux path
    bool reached_by_wine = true;
  };
  const Spelling spellings[] = {
      {"\\\\.\\ and the drive", [](const std::string& p) { return "\\\\.\\" + WindowsPath(p); }},
      {"\\\\?\\ and the drive", [](const std::string& p) { return "\\\\?\\" + WindowsPath(p); }},
      {"\\\\.\\, a lower-case drive and a \".\" folder",
       [](const std::string& p) {
         const std::string name = WindowsPath(p);
         const std::size_t last = name.rfind('\\');
         return "\\\\.\\z" + name.substr(1, last) + ".\\" + name.substr(last + 1);
       }},
      {"\\\\?\\GLOBALROOT and the drive's link",
       [](const std::string& p) { return "\\\\?\\GLOBALROOT\\??\\" + WindowsPath(p); }, false},
      {"\\\\.\\GLOBALROOT and the drive's link",
       [](const std::string& p) { return "\\\\.\\GLOBALROOT\\??\\" + WindowsPath(p); }, false},
      // Wine names each drive's volume after its letter.
      {"the volume's name",
       [](const std::string& p) {
         return "\\\\?\\Volume{00000000-0000-0000-0000-00000000005a}" + WindowsPath(p).substr(2);
       },
       false},
      {"a share's name",
       [](const std::string& p) { return "\\\\?\\UNC\\localhost\\Z$" + WindowsPath(p).substr(2); },
       false},
  };
  for (const Spelling& spelling : spellings) {
    ScratchBbs bbs(NumberedCalls(3));
    // An old bulletin named so is replaced where Wine reaches it.
    WriteFile(bbs.dir / "old.txt", std::string(100'000, 'x'));
    const RunResult old = bbs.Run({"1", spelling.name(bbs.dir / "old.txt"), "3"});
    if (spelling.reached_by_wine) {
      EXPECT_EQ(old.status, 0) << spelling.what << ": " << old.out;
      EXPECT_NE(ReadFile(bbs.dir / "old.txt").value_or("").find("Caller 2"), std::string::npos)
          << spelling.what;
    }
    for (const std::string& host_file : {bbs.last_callers_path(), bbs.config_path()}) {
      bbs.RememberHostFiles();
      const std::set<std::string> names_before = NamesIn(bbs.dir.path);
      const std::string bulletin = spelling.name(host_file);
      const RunResult result = bbs.Run({"1", bulletin, "3"});
      if (spelling.reached_by_wine) {
        EXPECT_EQ(result.status, 5) << bulletin;
        EXPECT_EQ(result.out, FatalLine("005", "0007:0001")) << bulletin;
        EXPECT_EQ(result.err, kBannerText) << bulletin;
      } else {
        EXPECT_NE(result.status, 0) << bulletin;
      }
      EXPECT_EQ(NamesIn(bbs.dir.path), names_before) << bulletin;
      EXPECT_EQ(NamesIn(bbs.system_dir()), std::set<std::string>{"Config.1"}) << bulletin;
      bbs.ExpectHostFilesUntouched(bulletin);
    }
  }
}

// The console and standard output redirected onto the host's files by Windows' own shell, as a
// sysop's batch file does: nothing reaches them, the Windows build judging its standard handles
// by their identities. (A handle that Wine makes of a Linux shell's descriptor answers no question
// about its file, so the redirection is cmd's.)
TEST(E2eWindows, TheConsoleOnAHostFileIsRefused) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct Case {
    const char* redirections;
    std::string out;
  };
  const Case kCases[] = {
      {">>lastcall.dat 2>&1", ""},
      {"2>>lastcall.dat", FatalLine("005", "0001:0001")},
      {"2>>LASTCALL.DAT", FatalLine("005", "0001:0001")},
      {"2>>system\\Config.1", FatalLine("005", "0001:0001")},
  };
  for (const Case& c : kCases) {
    ScratchBbs bbs(NumberedCalls(3));
    RunOptions options = bbs.Options({});
    options.command = ProgramCommand();
    const std::string program = WindowsPath(options.command.back());
    options.command.back() = "cmd";
    options.command.push_back("/c");
    options.command.push_back(program + " 1 CON 5 " + c.redirections);
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 5) << c.redirections;
    EXPECT_EQ(result.out, c.out) << c.redirections;
    bbs.ExpectHostFilesUntouched(c.redirections);
  }
}

// Leaves a socket at `path`, as a server that has gone leaves it.
void BindSocket(const std::string& path) {
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(socket);
}

// What opens as no file under Wine, or does not open at all (a socket, a terminal the run does
// not have), is no lastcall.dat: it is refused at its open like a FIFO or a device.
TEST(E2eWindows, LastCallersThatIsNoFileIsRefused) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  struct NoFileCase {
    const char* what;
    void (*make)(const std::string& path);
  };
  const NoFileCase cases[] = {
      {"a socket", BindSocket},
      {"a link to a socket",
       [](const std::string& path) {
         ASSERT_EQ(::symlink("calls.socket", path.c_str()), 0);
         BindSocket(std::filesystem::path(path).parent_path() / "calls.socket");
       }},
      {"a link to the terminal",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/tty", path.c_str()), 0); }},
      {"a link to /dev/null",
       [](const std::string& path) { ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0); }},
      {"a link to a folder",
       [](const std::string& path) { ASSERT_EQ(::symlink("system", path.c_str()), 0); }},
  };
  for (const NoFileCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(3));
    WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
    ::unlink(bbs.last_callers_path().c_str());
    c.make(bbs.last_callers_path());
    const RunResult result = bbs.Run({"1", "out.txt", "3"});
    EXPECT_EQ(result.status, 5) << c.what;
    EXPECT_EQ(result.out, FatalLine("005", "0006:0001")) << c.what;
    EXPECT_EQ(result.err, kBannerText) << c.what;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin") << c.what;
  }
}

// The bulletin's folder is held from its check to the commit: a folder link re-pointed at the
// BBS folder while the run is stopped cannot send the new bulletin over the host's lastcall.dat.
TEST(E2eWindows, AFolderLinkRePointedDuringTheRunChangesNothing) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  // Enough rows that the run is caught while it writes them; a run caught only after its commit
  // (or its end) shows nothing and is made again.
  constexpr int kCalls = 20'000;
  ScratchBbs bbs(NumberedCalls(kCalls));
  ASSERT_EQ(::mkdir((bbs.dir / "other").c_str(), 0777), 0);
  const std::string bulletin = bbs.dir / "other/lastcall.dat";
  const std::string link = bbs.dir / "d";
  bool caught = false;
  for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
    ::unlink(bulletin.c_str());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink("other", link.c_str()), 0);
    bbs.RememberHostFiles();
    RunOptions options = bbs.Options({"1", "d\\lastcall.dat", std::to_string(kCalls)});
    bool swapped = false;
    options.on_stderr = [&](pid_t pid, const std::string& err) {
      if (swapped || !err.starts_with(kBannerText + kGetting + kOk + kCreating)) return;
      swapped = true;
      // Re-pointed only once the run has stopped, so that the swap falls between its check of
      // the folder and its commit.
      const bool stopped = StopChild(pid);
      caught = stopped && !Exists(bulletin);
      const std::string swap = bbs.dir / "d2";
      EXPECT_EQ(::symlink(".", swap.c_str()), 0);
      EXPECT_EQ(::rename(swap.c_str(), link.c_str()), 0);
      if (stopped) ::kill(pid, SIGCONT);
    };
    const RunResult result = RunLongstays(options);
    EXPECT_TRUE(swapped) << "the console never showed the bulletin being written";
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(ReadFile(bulletin).value_or("").find("Caller 2"), std::string::npos);
    EXPECT_EQ(NamesIn(bbs.dir / "other"), std::set<std::string>{"lastcall.dat"});
    bbs.ExpectHostFilesUntouched("a folder link re-pointed during the run");
  }
  EXPECT_TRUE(caught) << "every run had its bulletin in place before it could be stopped";
}

// Windows opens a pipe without waiting for its reader; the writes wait, and nothing can cut them
// short, so the break's own thread ends a run that stays stuck.
TEST(E2eWindows, ABreakEndsARunStuckOnABulletinNobodyReads) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(2000));  // more rows than a pipe holds
  const std::string fifo = bbs.dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Open only to see the pipe fill; nothing is ever read from it.
  const int watcher = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(watcher, 0);
  RunOptions options = bbs.Options({"1", "out.fifo", "2000"});
  options.timeout_seconds = 10;
  bool sent = false;
  options.on_stderr = [&sent, &fifo, watcher](pid_t pid, const std::string& err) {
    if (sent || !err.ends_with(kCreating)) return;
    AwaitAFullFifo(fifo, watcher);
    ::kill(pid, SIGINT);
    sent = true;
  };
  const RunResult result = RunLongstays(options);
  ::close(watcher);
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + "^C\n");
  bbs.ExpectHostFilesUntouched("a break on a bulletin nobody reads");
}

// A reader that takes a little now and then never leaves one write stuck for long, so nothing
// but the break itself, looked at before each write, ends such a run: within a moment, not when
// the whole bulletin has crept through.
TEST(E2eWindows, ABreakEndsARunOnABulletinReadSlowly) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(10000));  // at the reader's pace, many seconds of rows
  const std::string fifo = bbs.dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const int reader_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader_end, 0);
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> taken{0};
  std::thread reader([reader_end, &stop, &taken] {
    // A page at a time, since a pipe makes room for a waiting write a page at a time; the pause
    // is the reader's pace, not a wait for the run.
    char piece[4096];
    while (!stop) {
      const ssize_t got = ::read(reader_end, piece, sizeof piece);
      if (got < 0 && errno != EAGAIN) break;
      if (got > 0) taken += static_cast<std::size_t>(got);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  RunOptions options = bbs.Options({"1", "out.fifo", "10000"});
  bool sent = false;
  options.on_stderr = [&sent, &bbs](pid_t pid, const std::string& err) {
    if (sent || !err.ends_with(kCreating)) return;
    AwaitARead(bbs);  // the rows are under way
    ::kill(pid, SIGINT);
    sent = true;
  };
  const RunResult result = RunLongstays(options);
  stop = true;
  reader.join();
  // What the run had written and the reader had not taken yet.
  char piece[4096];
  for (ssize_t got; (got = ::read(reader_end, piece, sizeof piece)) > 0;) {
    taken += static_cast<std::size_t>(got);
  }
  ::close(reader_end);
  ASSERT_TRUE(sent);
  // Less than the rows alone: the run ended at the break, not once the whole bulletin had crept
  // through.
  EXPECT_LT(taken, kEmptyBulletinSize + kRowSize * 10000u);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + "^C\n");
  bbs.ExpectHostFilesUntouched("a break on a bulletin read slowly");
}

// The Wine prefix that the program under test runs in, where its drive letters are links.
std::string WinePrefix() {
  if (const char* prefix = std::getenv("WINEPREFIX")) return prefix;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.wine";
}

TEST(E2eWindows, FullDiskOnADriveOfItsOwnIsCode101) {
  if (!ProgramIsWindowsBuild()) GTEST_SKIP() << "for the Windows build (see e2e_support.h)";
  ScratchBbs bbs(NumberedCalls(200));
  const std::string disk = bbs.dir / "disk";
  std::filesystem::create_directory(disk);
  // A disk of two pages, far less than 200 rows take.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k") != 0) {
    LONGSTAYS_SKIP_FOR_WANT_OF(
        "cannot mount a small tmpfs here (needs root outside a locked container)");
  }
  // The first drive letter the prefix does not use yet.
  const std::string devices = WinePrefix() + "/dosdevices/";
  std::string letter;
  for (char c = 'l'; c <= 'y' && letter.empty(); ++c) {
    if (!Exists(devices + c + ":")) letter = std::string(1, c);
  }
  if (letter.empty() || ::symlink(disk.c_str(), (devices + letter + ":").c_str()) != 0) {
    ::umount2(disk.c_str(), MNT_DETACH);
    FAIL() << "set-up: no drive letter to map in " << devices;
  }
  WriteFile(disk + "/out.txt", "yesterday's bulletin");
  const RunResult result = bbs.Run({"1", letter + ":\\out.txt", "200"});
  ::unlink((devices + letter + ":").c_str());
  const std::optional<std::string> left = ReadFile(disk + "/out.txt");
  const std::set<std::string> names = NamesIn(disk);
  // Detached rather than unmounted: Wine's server may hold the failed file for a moment after
  // the run, and a busy disk would stay mounted.
  ::umount2(disk.c_str(), MNT_DETACH);

  EXPECT_EQ(result.status, 101);
  EXPECT_EQ(result.out, FatalLine("101", "0012:0005"));
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating);
  // The new bulletin never took the name, and nothing of it is left on the disk.
  EXPECT_EQ(left, "yesterday's bulletin");
  EXPECT_EQ(names, std::set<std::string>{"out.txt"});
  bbs.ExpectHostFilesUntouched("a full disk on a drive of its own");
}

}  // namespace
}  // namespace longstays::test
