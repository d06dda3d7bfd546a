// Whole runs of the built program: what a run never does, whatever callers and other nodes do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

// The bulletin a sysop set up stays set up: a symlink is followed and stays a symlink, the target
// keeps its permission bits, and a hard link to the old file keeps the old text.
TEST(E2eBulletin, ASymlinkedBulletinIsReplacedAtItsTargetWithItsMode) {
  const std::string good = GoodBulletin("10");
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0755), 0);
  WriteFile(bbs.dir / "text/bulletin.txt", kOldBulletin);
  ASSERT_EQ(::chmod((bbs.dir / "text/bulletin.txt").c_str(), 0640), 0);
  ASSERT_EQ(::link((bbs.dir / "text/bulletin.txt").c_str(), (bbs.dir / "kept.txt").c_str()), 0);
  ASSERT_EQ(::symlink("text/bulletin.txt", (bbs.dir / "out.txt").c_str()), 0);

  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  struct stat link {};
  ASSERT_EQ(::lstat((bbs.dir / "out.txt").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile(bbs.dir / "text/bulletin.txt"), good);
  struct stat target {};
  ASSERT_EQ(::stat((bbs.dir / "text/bulletin.txt").c_str(), &target), 0);
  // Windows files have attributes rather than permission bits.
  if (!ProgramIsWindowsBuild()) {
    EXPECT_EQ(target.st_mode & 07777, 0640u);
  }
  EXPECT_EQ(NamesIn(bbs.dir / "text"), std::set<std::string>{"bulletin.txt"});
  EXPECT_EQ(ReadFile(bbs.dir / "kept.txt"), kOldBulletin);
  bbs.ExpectHostFilesUntouched("symlinked bulletin");
}

// A caller's "@" never reaches the host as a display code: the bulletin is the one a caller with
// blanks in their place would get, so no row changes its width.
TEST(E2eBulletin, CallersCannotSendDisplayCodes) {
  const auto bulletin_for = [](const std::string& name, const std::string& location) {
    ScratchBbs bbs({{name, location, "01/02/96", "10:00:00", "11:00:00", 60}});
    EXPECT_EQ(bbs.Run({"1", "out.txt", "10"}).status, 0) << name;
    bbs.ExpectHostFilesUntouched(name);
    return ReadFile(bbs.dir / "out.txt").value_or("<missing>");
  };
  const std::string sent = bulletin_for("@CLS@@X0F Ann", "@X07Town");
  EXPECT_EQ(sent, bulletin_for(" CLS  X0F Ann", " X07Town"));
  EXPECT_EQ(sent.find("@X0F"), std::string::npos);
  EXPECT_EQ(sent.find("@CLS@"), sent.rfind("@CLS@")) << "only the bulletin's own clear screen";
}

// Another node appends calls, one write of a whole record each, as fast as it can, while runs
// scan: none of them may take a call caught half written for damage. The writer starts a new
// file now and then (renamed into place) so that the test stays small.
TEST(E2eConcurrency, CallsAppendedDuringTheScanAreNeitherReadNorAFailure) {
  ScratchBbs bbs(NumberedCalls(100));
  const std::string calls = bbs.last_callers_path();
  const std::string next = bbs.dir / "lastcall.new";
  const std::string base = ReadFile(calls).value_or("");
  const std::string record =
      tools::CallRecordBytes({"Late Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 30});
  constexpr off_t kRotateAt = off_t{4} << 20;

  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    for (;;) {
      const int fd = ::open(next.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
      if (fd < 0 || ::write(fd, base.data(), base.size()) < 0) ::_exit(1);
      ::rename(next.c_str(), calls.c_str());
      for (auto size = static_cast<off_t>(base.size()); size < kRotateAt;
           size += static_cast<off_t>(record.size())) {
        if (::write(fd, record.data(), record.size()) < 0) ::_exit(1);
      }
      ::close(fd);
    }
  }
  for (int run = 0; run < 50; ++run) {
    const RunResult result = bbs.Run({"1", "out.txt", "10"});
    EXPECT_EQ(result.status, 0) << "run " << run << ": " << result.out;
    EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + kOk) << "run " << run;
  }
  int status = 0;
  EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer stopped early";
  ::kill(writer, SIGKILL);
  ::waitpid(writer, &status, 0);
  // lastcall.dat is the writer's; the configuration is the run's to leave alone.
  bbs.host_files.pop_back();
  bbs.host_files_before.pop_back();
  bbs.ExpectHostFilesUntouched("appends during the scan");
}

// Two nodes' nightly events writing one bulletin at the same moment leave one run's bulletin,
// whole, never a mixture, and no file of the other.
TEST(E2eConcurrency, TwoRunsAtOnceLeaveOneWholeBulletin) {
  const auto calls_of = [](const std::string& who) {
    std::vector<tools::Call> calls;
    for (int i = 0; i < 3000; ++i) {
      calls.push_back(
          {who + " " + std::to_string(i), who + " Town", "01/02/96", "10:00:00", "11:00:00", i});
    }
    return calls;
  };
  const ScratchBbs nodes[2] = {ScratchBbs(calls_of("Ann")), ScratchBbs(calls_of("Bob"))};
  std::string alone[2];
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(nodes[n].Run({"1", "alone.txt", "3000"}).status, 0);
    alone[n] = ReadFile(nodes[n].dir / "alone.txt").value_or("");
  }
  ASSERT_NE(alone[0], alone[1]);

  const ScratchDir shared;
  const std::string bulletin = shared / "bulletin.txt";
  for (int round = 0; round < 20; ++round) {
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    start.tv_nsec += 50'000'000;
    if (start.tv_nsec >= 1'000'000'000) {
      start.tv_sec += 1;
      start.tv_nsec -= 1'000'000'000;
    }
    RunResult results[2];
    std::thread runs[2];
    for (int n = 0; n < 2; ++n) {
      RunOptions options = nodes[n].Options({"1", bulletin, "3000"});
      // Both start at the same instant.
      options.in_child = [start] {
        return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &start, nullptr) == 0;
      };
      runs[n] = std::thread([&results, n, options] { results[n] = RunLongstays(options); });
    }
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(results[0].status, 0) << "round " << round << ": " << results[0].out;
    EXPECT_EQ(results[1].status, 0) << "round " << round << ": " << results[1].out;
    const std::string left = ReadFile(bulletin).value_or("<missing>");
    EXPECT_TRUE(left == alone[0] || left == alone[1])
        << "round " << round << ": a bulletin of neither run, " << left.size() << " bytes";
    EXPECT_EQ(NamesIn(shared.path), std::set<std::string>{"bulletin.txt"}) << "round " << round;
  }
  for (const ScratchBbs& node : nodes) node.ExpectHostFilesUntouched("two runs at once");
}

}  // namespace
}  // namespace longstays::test
