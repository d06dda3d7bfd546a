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
using testing::ReadFile;
using testing::RunLongstays;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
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

const std::string kGetting = "* Getting LongStays .. ";
const std::string kCreating = "* Creating Bulletin .. ";
constexpr int kUnprivileged = 65534;

// A modification time long past, so that any write to a host file would show.
constexpr timespec kOldTime{978307200, 0};  // 2001-01-01

// A file's content as its size and a digest of its bytes (the sparse files are too large to hold
// twice), and its modification time.
struct FileState {
  std::int64_t size = -1;
  std::uint64_t digest = 0;
  timespec mtime{};
};

FileState StateOf(const std::string& path) {
  FileState state;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return state;
  state.size = 0;
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, buffer.data() + i, sizeof word);
      state.digest = ((state.digest ^ word) * 0x100000001B3u) ^ (state.digest >> 29);
    }
    for (; i < count; ++i) state.digest = (state.digest ^ buffer[i]) * 0x100000001B3u;
    state.size += got;
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0) state.mtime = info.st_mtim;
  ::close(fd);
  return state;
}

// A BBS folder with node 1's configuration and `calls` calls, every file readable by anyone, so
// that an unprivileged run finds them too.
struct Bbs {
  explicit Bbs(int calls) {
    ::chmod(dir.path.c_str(), 0777);
    ::mkdir((dir / "system").c_str(), 0777);
    ::chmod((dir / "system").c_str(), 0777);
    std::string config(10000, '\0');
    for (std::size_t i = 0; i < config.size(); ++i) config[i] = static_cast<char>(i % 253);
    WriteFile(config_path(), config);
    std::string image;
    for (int i = 0; i < calls; ++i) {
      image += tools::CallRecordBytes({"Caller " + std::to_string(i), "Town", "01/02/96",
                                       "10:00:00", "11:00:00", 100 * (i % 7)});
    }
    WriteFile(last_callers_path(), image);
    AgeHostFiles();
  }

  std::string config_path() const { return dir / "system/Config.1"; }
  std::string last_callers_path() const { return dir / "lastcall.dat"; }

  void AgeHostFiles() {
    const timespec times[2] = {kOldTime, kOldTime};
    for (const std::string& path : {config_path(), last_callers_path()}) {
      ::chmod(path.c_str(), 0644);
      ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    config_before = StateOf(config_path());
    last_callers_before = StateOf(last_callers_path());
  }

  // A lastcall.dat of `records` zero-filled records that takes no disk space.
  void MakeSparseLastCallers(off_t records) {
    ASSERT_EQ(::truncate(last_callers_path().c_str(), records * 170), 0);
    AgeHostFiles();
  }

  RunResult Run(const std::string& bulletin, std::function<void()> in_child = {},
                std::function<void(int, const std::string&)> on_stderr = {}) const {
    RunOptions options;
    options.args = {"1", bulletin, "10"};
    options.system = dir / "system";
    options.cwd = dir.path;
    options.in_child = std::move(in_child);
    options.on_stderr = std::move(on_stderr);
    options.timeout_seconds = 30;
    return RunLongstays(options);
  }

  // Whatever went wrong, the host's files are as they were.
  void ExpectHostFilesUntouched(const std::string& what) const {
    for (const auto& [path, before] : {std::pair{config_path(), config_before},
                                       std::pair{last_callers_path(), last_callers_before}}) {
      const FileState after = StateOf(path);
      EXPECT_EQ(after.size, before.size) << what << ": " << path;
      EXPECT_EQ(after.digest, before.digest) << what << ": " << path << " changed";
      EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec) << what << ": " << path;
      EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec) << what << ": " << path;
    }
  }

  ScratchDir dir;
  FileState config_before;
  FileState last_callers_before;
};

void LimitResource(int resource, rlim_t limit) {
  const rlimit value{limit, limit};
  ::setrlimit(resource, &value);
}

std::string FatalLine(const std::string& code, const std::string& site) {
  return "Runtime error " + code + " at " + site + ".\r\n";
}

// Failures met before, at or after the bulletin is created, whose shape is the same: a run, a
// fatal line, a console that stops where the failure struck, and a bulletin in a known state.
struct FaultCase {
  const char* what;
  std::function<void(Bbs&)> prepare;
  std::string bulletin;            // the bulletin argument, relative to the BBS folder
  std::function<void()> in_child;  // limits for the run
  int status;
  std::string fatal_line;
  std::string console_after_banner;
  // Checks the bulletin afterwards, given the BBS and the content of a bulletin of the same calls
  // from a run that went well.
  std::function<void(const Bbs&, const std::string&)> check_bulletin;
};

TEST(Fault, FailuresLeaveTheBulletinAsTheBlockRuleSaysAndTheHostFilesAlone) {
  const auto no_bulletin = [](const Bbs& bbs, const std::string&) {
    EXPECT_FALSE(Exists(bbs.dir / "out.txt"));
  };
  const FaultCase cases[] = {
      {"disk full",
       {},
       "/dev/full",
       {},
       101,
       FatalLine("101", "0012:0005"),
       kGetting + "Ok\n" + kCreating,
       {}},
      {"file size limit of 1 KiB: only whole blocks reach the file",
       {},
       "out.txt",
       [] { LimitResource(RLIMIT_FSIZE, 1024); },
       101,
       FatalLine("101", "0012:0005"),
       kGetting + "Ok\n" + kCreating,
       [](const Bbs& bbs, const std::string& good) {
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
       [](const Bbs& bbs, const std::string&) {
         EXPECT_FALSE(Exists(bbs.dir / "no-such-folder"));
       }},
      {"bulletin name is a folder",
       [](Bbs& bbs) { ::mkdir((bbs.dir / "out.txt").c_str(), 0777); },
       "out.txt",
       {},
       5,
       FatalLine("005", "0007:0001"),
       "",
       [](const Bbs& bbs, const std::string&) {
         struct stat info {};
         ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
         EXPECT_TRUE(S_ISDIR(info.st_mode));
       }},
      {"four file handles: the create of the bulletin fails",
       {},
       "out.txt",
       [] { LimitResource(RLIMIT_NOFILE, 4); },
       4,
       FatalLine("004", "0007:0001"),
       "",
       no_bulletin},
      {"lastcall.dat missing: yesterday's bulletin stays",
       [](Bbs& bbs) {
         ::unlink(bbs.last_callers_path().c_str());
         bbs.last_callers_before = StateOf(bbs.last_callers_path());
         WriteFile(bbs.dir / "out.txt", "yesterday's bulletin");
       },
       "out.txt",
       {},
       2,
       FatalLine("002", "0006:0001"),
       "",
       [](const Bbs& bbs, const std::string&) {
         EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "yesterday's bulletin");
         EXPECT_FALSE(Exists(bbs.last_callers_path()));
       }},
  };
  for (const FaultCase& c : cases) {
    Bbs bbs(20);
    const RunResult good_run = bbs.Run("good.txt");
    ASSERT_EQ(good_run.status, 0) << good_run.out;
    const std::string good = ReadFile(bbs.dir / "good.txt").value_or("");
    if (c.prepare) c.prepare(bbs);

    const RunResult result = bbs.Run(c.bulletin, c.in_child);
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.signal, 0) << c.what;
    EXPECT_EQ(result.out, c.fatal_line) << c.what;
    EXPECT_EQ(result.err, BannerText() + c.console_after_banner) << c.what;
    if (c.check_bulletin) c.check_bulletin(bbs, good);
    bbs.ExpectHostFilesUntouched(c.what);
  }
}

TEST(Fault, ReadOnlyBulletinIsRefusedAndKept) {
  Bbs bbs(5);
  WriteFile(bbs.dir / "out.txt", "a bulletin the sysop locked");
  ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0444), 0);
  const bool root = ::geteuid() == 0;
  // Root writes to any file, so the run drops to an ordinary user first; 125 says it could not.
  const RunResult result = bbs.Run("out.txt", [root] {
    if (!root) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivileged) != 0 ||
        ::setuid(kUnprivileged) != 0) {
      ::_exit(125);
    }
  });
  if (result.status == 125) GTEST_SKIP() << "cannot run as uid and gid 65534 here";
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
  Bbs bbs(0);
  bbs.MakeSparseLastCallers(10'000'000);
  const RunResult result = bbs.Run("out.txt", [] { LimitResource(RLIMIT_AS, rlim_t{64} << 20); });
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 203);
  EXPECT_EQ(result.out, FatalLine("203", "0009:0007"));
  EXPECT_EQ(result.err, BannerText() + kGetting);
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("out of memory");
}

TEST(Fault, BreakDuringTheScanEndsAfterItsOkWithAnEmptyBulletin) {
  // Long enough to scan that the break arrives while the scan runs.
  Bbs bbs(0);
  bbs.MakeSparseLastCallers(10'000'000);
  bool sent = false;
  const RunResult result = bbs.Run("out.txt", {}, [&sent](int pid, const std::string& err) {
    if (!sent && err.ends_with(kGetting)) {
      ::kill(pid, SIGINT);
      sent = true;
    }
  });
  EXPECT_TRUE(sent);
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, BannerText() + kGetting + "Ok\n^C\n");
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), "");
  bbs.ExpectHostFilesUntouched("break");
}

}  // namespace
}  // namespace longstays
