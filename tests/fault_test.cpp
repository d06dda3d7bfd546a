// Runs that go wrong: a full disk, missing folders, no permission, too few file handles, too little
// memory, a break from the keyboard. Each checks the status, the fatal line or message, what the
// bulletin holds afterwards, and that the host's files are exactly as they were, content and
// modification time.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tools/call_image.h"

namespace longstays {
namespace {

using testing::BannerText;
using testing::Exists;
using testing::FatalLine;
using testing::kCreating;
using testing::kGetting;
using testing::kOk;
using testing::NumberedCalls;
using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchBbs;
using testing::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr int kUnprivileged = 65534;

RunResult RunFault(const ScratchBbs& bbs, const std::string& bulletin,
                   std::function<bool()> in_child = {},
                   std::function<void(pid_t, const std::string&)> on_stderr = {}) {
  RunOptions options = bbs.Options({"1", bulletin, "10"});
  options.in_child = std::move(in_child);
  options.on_stderr = std::move(on_stderr);
  options.timeout_seconds = 30;
  return RunLongstays(options);
}

bool LimitResource(int resource, rlim_t limit) {
  const rlimit value{limit, limit};
  ::setrlimit(resource, &value);
  return true;
}

// Failures met before, at or after the bulletin is created, whose shape is the same: a run, a
// fatal line, a console that stops where the failure struck, and a bulletin in a known state.
struct FaultCase {
  const char* what;
  std::function<void(ScratchBbs&)> prepare;
  std::string bulletin;            // the bulletin argument, relative to the BBS folder
  std::function<bool()> in_child;  // limits for the run
  int status;
  std::string fatal_line;
  std::string console_after_banner;
  // Checks the bulletin afterwards, given the BBS and the content of a bulletin of the same calls
  // from a run that went well.
  std::function<void(const ScratchBbs&, const std::string&)> check_bulletin;
};

TEST(Fault, FailuresLeaveTheBulletinAsTheBlockRuleSaysAndTheHostFilesAlone) {
  const auto no_bulletin = [](const ScratchBbs& bbs, const std::string&) {
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  };
  const FaultCase cases[] = {
      {"disk full",
       {},
       "/dev/full",
       {},
       101,
       FatalLine("101", "0012:0005"),
       kGetting + kOk + kCreating,
       {}},
      {"file size limit of 1 KiB: only whole blocks reach the file",
       {},
       "out.txt",
       [] { return LimitResource(RLIMIT_FSIZE, 1024); },
       101,
       FatalLine("101", "0012:0005"),
       kGetting + kOk + kCreating,
       [](const ScratchBbs& bbs, const std::string& good) {
         const std::string written = ReadFile(bbs.dir / "out.txt").value_or("<missing>");
         ASSERT_GT(good.size(), 1024u);
         EXPECT_EQ(written.size(), 1024u);
         EXPECT_TRUE(written == good.substr(0, 1024)) << "the blocks written are not the start";
       }},
      {"bulletin folder missing",
       {},
       "no-such-folder/out.txt",
       {},
       3,
       FatalLine("003", "0007:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         EXPECT_FALSE(Exists(bbs.dir / "no-such-folder"));
       }},
      {"bulletin name is a folder",
       [](ScratchBbs& bbs) { ::mkdir((bbs.dir / "out.txt").c_str(), 0777); },
       "out.txt",
       {},
       5,
       FatalLine("005", "0007:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         struct stat info {};
         ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
         EXPECT_TRUE(S_ISDIR(info.st_mode));
       }},
      {"four file handles: the create of the bulletin fails",
       {},
       "out.txt",
       [] { return LimitResource(RLIMIT_NOFILE, 4); },
       4,
       FatalLine("004", "0007:0001"),
       "",
       no_bulletin},
      {"lastcall.dat missing: yesterday's bulletin stays",
       [](ScratchBbs& bbs) {
         ::unlink(bbs.last_callers_path().c_str());
         WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
       },
       "out.txt",
       {},
       2,
       FatalLine("002", "0006:0001"),
       "",
       [](const ScratchBbs& bbs, const std::string&) {
         EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin");
         EXPECT_FALSE(Exists(bbs.last_callers_path()));
       }},
  };
  for (const FaultCase& c : cases) {
    ScratchBbs bbs(NumberedCalls(20));
    const RunResult good_run = RunFault(bbs, "good.txt");
    ASSERT_EQ(good_run.status, 0) << good_run.out;
    const std::string good = ReadFile(bbs.dir / "good.txt").value_or("");
    if (c.prepare) c.prepare(bbs);
    bbs.RememberHostFiles();

    const RunResult result = RunFault(bbs, c.bulletin, c.in_child);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(result.out, c.fatal_line) << c.what;
    EXPECT_EQ(result.err, BannerText() + c.console_after_banner) << c.what;
    if (c.check_bulletin) c.check_bulletin(bbs, good);
    bbs.ExpectHostFilesUntouched(c.what);
  }
}

TEST(Fault, ReadOnlyBulletinIsRefusedAndKept) {
  ScratchBbs bbs(NumberedCalls(5));
  WriteFile(bbs.dir / "out.txt", "a bulletin the sysop locked");
  ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  // Root writes to any file, so the run drops to an ordinary user first; 125 says it could not.
  const RunResult result = RunFault(bbs, "out.txt", [root] {
    if (!root) return true;
    return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivileged) == 0 &&
           ::setuid(kUnprivileged) == 0;
  });
  if (!result.unavailable.empty()) GTEST_SKIP() << result.unavailable;
  EXPECT_EQ(result.status, 5);
  EXPECT_EQ(result.out, FatalLine("005", "0007:0001"));
  EXPECT_EQ(result.err, BannerText());
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "a bulletin the sysop locked");
  bbs.ExpectHostFilesUntouched("read-only bulletin");
}

TEST(Fault, OutOfMemoryEndsWithCode203) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer cannot start under an address-space limit";
  }
  // Ten million calls need 80 MB of ranked items; the run gets 64 MiB of address space in all.
  ScratchBbs bbs;
  bbs.MakeSparseLastCallers(10'000'000);
  bbs.RememberHostFiles();
  const RunResult result =
      RunFault(bbs, "out.txt", [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 203);
  EXPECT_EQ(result.out, FatalLine("203", "0009:0007"));
  EXPECT_EQ(result.err, BannerText() + kGetting);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("out of memory");
}

TEST(Fault, BreakDuringTheScanEndsAfterItsOkWithAnEmptyBulletin) {
  // Long enough to scan that the break arrives while the scan runs.
  ScratchBbs bbs;
  bbs.MakeSparseLastCallers(10'000'000);
  bbs.RememberHostFiles();
  bool sent = false;
  const RunResult result = RunFault(bbs, "out.txt", {}, [&sent](pid_t pid, const std::string& err) {
    if (!sent && err.ends_with(kGetting)) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, BannerText() + kGetting + kOk + "^C\n");
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("break");
}

}  // namespace
}  // namespace longstays
