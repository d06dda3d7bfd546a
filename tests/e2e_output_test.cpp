// Whole runs with the console and standard output redirected by the shell onto the host's files,
// under every name the shell takes for them: no byte may reach any of them. The companions' own
// outputs are in e2e_calls_test.cpp and e2e_view_test.cpp.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// Each row: the console (standard error) or standard output is a host file under some name the
// shell opens, and the run writes nothing to it. A refused console ends the run before the
// banner with 5 at 0001:0001, the fatal line on standard output unless that is refused too.
TEST(E2eOutput, TheConsoleAndStandardOutputNeverReachAHostFile) {
  if (ProgramIsWindowsBuild()) {
    GTEST_SKIP() << LinuxOnly("the shell's redirections (Windows: e2e_windows_test)");
  }
  struct Case {
    const char* what;
    std::string redirections;
    std::string bulletin;
    int status;
    std::string out;  // standard output, when it is not redirected
    std::string err;  // the console, when it is not redirected
    bool bulletin_made;
  };
  const std::string refused_console = FatalLine("005", "0001:0001");
  const std::string whole_console = kBannerText + kGetting + kOk + kCreating + kOk;
  const Case kCases[] = {
      {"the console appended to lastcall.dat", "2>>lastcall.dat", "bull.txt", 5, refused_console,
       "", false},
      {"the console on lastcall.dat by another case", "2>>LASTCALL.DAT", "bull.txt", 5,
       refused_console, "", false},
      {"the console on lastcall.dat by another path", "2>>system/../lastcall.dat", "bull.txt", 5,
       refused_console, "", false},
      {"the console through a link to lastcall.dat", "2>>link", "bull.txt", 5, refused_console, "",
       false},
      {"the console on a hard link to lastcall.dat", "2>>hard", "bull.txt", 5, refused_console, "",
       false},
      {"the console on the node's configuration", "2>>system/Config.1", "bull.txt", 5,
       refused_console, "", false},
      {"the console on another node's configuration", "2>>system/CONFIG.2", "bull.txt", 5,
       refused_console, "", false},
      {"the console on a new Config.* beside the node's", "2>>system/Config.9", "bull.txt", 5,
       refused_console, "", false},
      {"the cron idiom with lastcall.dat as its log", ">>lastcall.dat 2>&1", "/dev/stdout", 5, "",
       "", false},
      {"both on lastcall.dat, the bulletin a file", ">>lastcall.dat 2>&1", "bull.txt", 5, "", "",
       false},
      {"standard output on lastcall.dat, the bulletin on it", ">>lastcall.dat", "/dev/stdout", 5,
       "", kBannerText + FatalLine("005", "0007:0001"), false},
      {"standard output on lastcall.dat, never written", ">>lastcall.dat", "bull.txt", 0, "",
       whole_console, true},
      {"the console on a log of its own", "2>>run.log", "bull.txt", 0, "", "", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(6));
    bbs.AddSecondNode();
    ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "link").c_str()), 0);
    ASSERT_EQ(::link((bbs.dir / "lastcall.dat").c_str(), (bbs.dir / "hard").c_str()), 0);
    const RunResult result =
        RunLongstays(bbs.ThroughTheShell(ProgramCommand(), c.redirections, {"1", c.bulletin, "5"}));
    ASSERT_TRUE(result.started) << result.unavailable;
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(Exists(bbs.dir / "bull.txt"), c.bulletin_made);
    bbs.ExpectHostFilesUntouched(c.what);
  }
  // The console's own log takes the whole console, as before.
  ScratchBbs bbs(NumberedCalls(6));
  const RunResult logged =
      RunLongstays(bbs.ThroughTheShell(ProgramCommand(), "2>>run.log", {"1", "b.txt", "5"}));
  EXPECT_EQ(logged.status, 0);
  EXPECT_EQ(ReadFile(bbs.dir / "run.log"), whole_console);
}

// Another process's file that is deleted but still open reads, through /proc, as a link to
// "NAME (deleted)": followed as it stands, it would make a new file of that name.
TEST(E2eOutput, AnotherProcesssDeletedFileMakesNoFile) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("/proc's links");
  ScratchBbs bbs(NumberedCalls(6));
  const std::string gone = bbs.dir / "gone.txt";
  const int held = ::open(gone.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::unlink(gone.c_str()), 0);
  const std::set<std::string> names = NamesIn(bbs.dir.path);
  const RunResult result =
      bbs.Run({"1", "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held), "5"});
  ::close(held);
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
  EXPECT_EQ(NamesIn(bbs.dir.path), names);
  bbs.ExpectHostFilesUntouched("another process's deleted file");
}

}  // namespace
}  // namespace longstays::test
