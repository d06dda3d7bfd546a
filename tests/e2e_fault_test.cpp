// Whole runs of the built program that go wrong, as a sysop sees them: the status, the console
// (standard error), standard output and the files a run leaves.
//
// A run that goes wrong (a host file missing, short or odd, a bulletin name that cannot or must
// not be written, a system limit, a signal) is a row of kFaultCases.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <linux/fs.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "bulletin/bulletin_file.h"
#include "tests/support/e2e_support.h"
#include "tools/call_image.h"

namespace longstays::test {
namespace {

// A bulletin of all twenty rows ends in a partial block, written only when the file is closed.
constexpr std::size_t kAllRowsSize =
    kHeaderSize + kRowSize * static_cast<std::size_t>(kFaultCallCount) + kFooterSize;
constexpr std::size_t kAllRowsWholeBlocks = kAllRowsSize / kBulletinBlockSize * kBulletinBlockSize;
static_assert(kAllRowsWholeBlocks < kAllRowsSize);

// What the bulletin's name holds after the run.
enum class Left {
  kAbsent,     // nothing: the run never created it
  kOld,        // kOldBulletin, byte for byte
  kUnchecked,  // not a bulletin of this BBS (a device, a folder, a host file): see extra_check
};

// One run that goes wrong. Every row is checked for its exit status (or the signal that ended
// it), the fatal line on standard output, the console on standard error, what the bulletin's
// name holds afterwards, that no other name appeared in the BBS folder, and that every host file
// (ScratchBbs::host_files) kept its content and modification time. Fields left out keep the
// defaults below: add a row with designated initializers, naming only what it needs.
struct FaultCase {
  const char* name;       // the row's name in the test list: letters and digits
  std::string skip = {};  // not empty: why this row cannot run in this build

  // The command line: the bulletin (relative to the BBS folder, or absolute) and the count.
  std::string bulletin = "out.txt";
  std::string count = "10";

  // Set-up, in this order.
  bool old_bulletin = false;  // kOldBulletin is written under the bulletin's name first
  /// Files, links, FIFOs, damaged host files; the host files are remembered after it. May skip
  /// the row (LONGSTAYS_SKIP_FOR_WANT_OF) where this machine refuses the set-up.
  std::function<void(ScratchBbs&)> before_run = {};
  /// However the row ends, before the scratch folder goes: takes back what before_run set that
  /// keeps the folder from being removed (a folder's append-only flag).
  std::function<void(const ScratchBbs&)> undo = {};
  /// In the child before the program starts: limits, closed descriptors. Returns false when
  /// this machine does not allow it (the row is skipped).
  std::function<bool()> in_child = {};
  /// As root, run as uid 65534, for whom a file's mode counts; `alone`: as a uid of its own,
  /// that no other process has.
  bool as_ordinary_user = false;
  bool alone = false;
  /// During the run, once the console has shown the banner and then `signal_after`: first
  /// `during_run` (waits for the point of the run the row is about, which the console alone does
  /// not tell, since the program may still be finishing the message; may stop the program, or
  /// change its files), then `send_signal` goes to the program, then SIGCONT.
  int send_signal = 0;
  std::string signal_after = {};
  std::function<void(pid_t, ScratchBbs&)> during_run = {};
  /// The names (relative to the BBS folder) that during_run takes away, which must stay away.
  std::vector<std::string> removed = {};

  // What the run must show and leave.
  int status = 0;
  int ended_by_signal = 0;      // the signal that ends the run instead of an exit status
  std::string fatal_line = {};  // standard output
  std::string console = {};     // standard error after the banner; $SYSTEM: the system folder
  Left left = Left::kAbsent;
  std::function<void(const ScratchBbs&)> extra_check = {};
};

std::string WithSystemFolder(const std::string& text, const std::string& system_dir) {
  return Filled(text, "$SYSTEM", system_dir);
}

void WriteConfig(const ScratchBbs& bbs, std::size_t size) {
  WriteFile(bbs.config_path(), std::string(size, 'k'));
}

// The host spells lastcall.dat in capitals, as a BBS folder shared with DOS does.
void SpellLastCallersInCapitals(ScratchBbs& bbs) {
  const std::string capitals = bbs.dir / "LASTCALL.DAT";
  ASSERT_EQ(::rename(bbs.last_callers_path().c_str(), capitals.c_str()), 0);
  for (std::string& host_file : bbs.host_files) {
    if (host_file == bbs.last_callers_path()) host_file = capitals;
  }
}

// Node 2's configuration beside node 1's, one more host file.
void AddAnotherNodesConfig(ScratchBbs& bbs) {
  const std::string other = bbs.system_dir() + "/Config.2";
  WriteFile(other, std::string(10000, '2'));
  bbs.host_files.push_back(other);
}

// Enough calls that their bulletin is larger than a pipe holds, and takes a while to write.
void MakeManyCalls(ScratchBbs& bbs) {
  WriteFile(bbs.last_callers_path(), CallsImage(NumberedCalls(2000)));
}

// The reader of a bulletin FIFO that opens it and never reads, for the time of one row.
int fifo_reader = -1;

// The master of the terminal that lastcall.dat leads to, for the time of one row.
int terminal_master = -1;

// The bulletin FIFO out.fifo, which anyone may write, as a run as uid 65534 must.
void MakeABulletinFifo(const ScratchBbs& bbs) {
  const std::string fifo = bbs.dir / "out.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
}

// Many calls, and the bulletin FIFO out.fifo with fifo_reader open on it.
void MakeManyCallsAndABulletinFifo(ScratchBbs& bbs) {
  MakeManyCalls(bbs);
  MakeABulletinFifo(bbs);
  fifo_reader = ::open((bbs.dir / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo_reader, 0);
}

void CloseFifoReader(const ScratchBbs&) {
  ::close(fifo_reader);
  fifo_reader = -1;
}

// A run where no thread can start: as a user of its own (ordinary_user: UidOfNoProcess), who
// may have one process, this one.
bool WithoutThreads() { return LimitResource(RLIMIT_NPROC, 1); }

// A bulletin FIFO with no reader, whose open waits, and one whose reader never reads, whose
// write waits once it is full: a break ends either wait.
const FaultCase kFifoWithNoReader{
    .name = "BulletinIsAFifoWithNoReader",
    .skip = LinuxOnly("an open that waits for a FIFO's reader (Windows opens a pipe at "
                      "once and waits at the first write: BulletinIsAFifoThatNobodyReads)"),
    .bulletin = "out.fifo",
    .before_run = MakeABulletinFifo,
    .send_signal = SIGINT,
    .status = 255,
    .console = "^C\n",
    .left = Left::kUnchecked};
const FaultCase kFifoThatNobodyReads{
    .name = "BulletinIsAFifoThatNobodyReads",
    .bulletin = "out.fifo",
    .count = "2000",
    .before_run = MakeManyCallsAndABulletinFifo,
    .send_signal = SIGINT,
    .signal_after = kGetting + kOk + kCreating,
    .during_run = [](pid_t, ScratchBbs& bbs) { AwaitAFullFifo(bbs.dir / "out.fifo", fifo_reader); },
    .status = 255,
    .console = kGetting + kOk + kCreating + "^C\n",
    .left = Left::kUnchecked,
    .extra_check = CloseFifoReader};

// Why a run where no thread can start cannot be tried in this build; empty where it can. At most
// one reason applies: the Windows build never runs under qemu.
std::string WithoutThreadsSkip() {
  return LinuxOnly("a limit on processes") +
         NotUnderQemu(
             "a limit on processes, past which qemu-user starts no thread of its "
             "own and so no program");
}

// `row` again as `name`, run where no thread can start.
FaultCase WithoutThreadsToo(FaultCase row, const char* name) {
  row.name = name;
  if (row.skip.empty()) row.skip = WithoutThreadsSkip();
  row.in_child = WithoutThreads;
  row.as_ordinary_user = true;
  row.alone = true;
  return row;
}

// A lastcall.dat that takes long to scan: a hundred million calls, 17 GB that take no disk space.
constexpr std::int64_t kLongScanCalls = 100'000'000;
// Far more than a scan reads in the moment a break takes to come in, far less than that file.
constexpr std::int64_t kFarAheadOfTheScan = std::int64_t{1} << 30;

// Stops the run as it scans and cuts lastcall.dat short kFarAheadOfTheScan past where the scan
// stands.
void StopTheScanAndCutTheFileFarAhead(pid_t pid, ScratchBbs& bbs) {
  AwaitARead(bbs);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(StopChild(pid)) << "the run ended before it could be stopped";
  const std::optional<std::int64_t> at = PositionInFile(pid, bbs.last_callers_path());
  ASSERT_TRUE(at) << "the run has lastcall.dat open nowhere";
  const std::int64_t cut = *at + kFarAheadOfTheScan;
  ASSERT_LT(cut, kLongScanCalls * static_cast<std::int64_t>(tools::kCallRecordSize))
      << "the scan had nearly read the file when it was stopped";
  ASSERT_EQ(::truncate(bbs.last_callers_path().c_str(), cut), 0);
}

// Takes what the run writes to the FIFO at `reader` until the run closes it.
void ReadFifoToTheEnd(int reader) {
  char piece[4096];
  for (;;) {
    pollfd ready{reader, POLLIN, 0};
    if (::poll(&ready, 1, 20'000) <= 0) {
      ADD_FAILURE() << "the run never closed the bulletin FIFO";
      return;
    }
    const ssize_t got = ::read(reader, piece, sizeof piece);
    if (got == 0) return;
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "cannot read the bulletin FIFO";
      return;
    }
  }
}

// Writes `bytes` into lastcall.dat from byte `offset` on, in place.
void WriteIntoLastCallers(const ScratchBbs& bbs, std::int64_t offset, std::string_view bytes) {
  const int fd = ::open(bbs.last_callers_path().c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t done = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
  ::close(fd);
  ASSERT_EQ(done, static_cast<ssize_t>(bytes.size()));
}

// What a host that keeps its last N calls does on a new one, in place: it drops the oldest call,
// moves the rest up a record and writes the new call last. Every number then holds another call.
void MoveCallsUp(const ScratchBbs& bbs) {
  const std::optional<std::string> calls = ReadFile(bbs.last_callers_path());
  ASSERT_TRUE(calls && calls->size() >= tools::kCallRecordSize);
  WriteIntoLastCallers(
      bbs, 0,
      calls->substr(tools::kCallRecordSize) +
          tools::CallRecordBytes({"New Caller", "Town", "01/02/96", "10:00:00", "11:00:00", 42}));
}

// Where the file system gives unnamed files, not even a kill leaves a new bulletin's file behind.
bool OffersUnnamedFiles() {
  const std::string folder = std::filesystem::temp_directory_path().string();
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool HoldOffTheBreak() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  return ::sigprocmask(SIG_BLOCK, &interrupt, nullptr) == 0;
}

// Why a run under an address-space limit cannot be tried in this build; empty where it can. At
// most one reason applies: the Windows build never runs under qemu.
std::string AddressSpaceLimitSkip() {
  if (kAddressSanitizer) return "AddressSanitizer cannot start under an address-space limit";
  return LinuxOnly("an address-space limit") +
         NotUnderQemu(
             "an address-space limit, which qemu-user itself needs more than "
             "for its code translator");
}

// The bulletin's folder text/, holding yesterday's bulletin when `with_old`, with the folder
// flags `flags` (FS_APPEND_FL, FS_IMMUTABLE_FL) set; the row is skipped where they cannot be.
void MakeFlaggedFolder(const ScratchBbs& bbs, int flags, bool with_old) {
  const std::string folder = bbs.dir / "text";
  ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
  if (with_old) WriteFile(bbs.dir / "text/out.txt", kOldBulletin);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int now = 0;
  const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 &&
                   (now |= flags, ::ioctl(fd, FS_IOC_SETFLAGS, &now) == 0);
  ::close(fd);
  if (!set)
    LONGSTAYS_SKIP_FOR_WANT_OF(
        "the scratch folder's file system, or this machine, sets no such flag");
}

void ClearFolderFlags(const ScratchBbs& bbs) {
  const int fd = ::open((bbs.dir / "text").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int now = 0;
  if (::ioctl(fd, FS_IOC_GETFLAGS, &now) == 0 && (now & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
    now &= ~(FS_APPEND_FL | FS_IMMUTABLE_FL);
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &now), 0) << "text/ keeps its flags";
  }
  ::close(fd);
}

// The row of a bulletin in text/ with the folder flags `flags`: refused before anything is made.
FaultCase FlaggedFolderRow(const char* name, int flags, bool with_old) {
  return {
      .name = name,
      .skip = LinuxOnly("a folder's append-only and immutable flags"),
      .bulletin = "text/out.txt",
      .before_run = [flags, with_old](ScratchBbs& bbs) { MakeFlaggedFolder(bbs, flags, with_old); },
      .undo = ClearFolderFlags,
      .status = 5,
      .fatal_line = FatalLine("005", "0007:0001"),
      .left = with_old ? Left::kOld : Left::kAbsent};
}

const FaultCase kFaultCases[] = {
    // ---- The node's configuration file
    {.name = "ConfigMissing",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.config_path().c_str()); },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "ConfigIsAFolder",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.config_path().c_str());
           ::mkdir(bbs.config_path().c_str(), 0777);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "OnlyAnotherNodesConfig",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           const std::string other = bbs.system_dir() + "/Config.4";
           ::rename(bbs.config_path().c_str(), other.c_str());
           bbs.host_files.push_back(other);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    // A FIFO would make a waiting open wait for a writer for ever.
    {.name = "ConfigIsAFifo",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.config_path().c_str());
           ASSERT_EQ(::mkfifo(bbs.config_path().c_str(), 0644), 0);
         },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1"),
     .left = Left::kOld},
    {.name = "ConfigEmpty",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 0); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002"),
     .left = Left::kOld},
    {.name = "ConfigOneByteShort",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 9999); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002"),
     .left = Left::kOld},
    // The node check comes before the count is read: its message or fatal line wins.
    {.name = "ConfigMissingAndCountInvalid",
     .count = "5x",
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.config_path().c_str()); },
     .status = 100,
     .console = NotFoundLine("$SYSTEM" + kConfigName + "1")},
    {.name = "ConfigShortAndCountInvalid",
     .count = "5x",
     .before_run = [](ScratchBbs& bbs) { WriteConfig(bbs, 9999); },
     .status = 100,
     .fatal_line = FatalLine("100", "0004:0002")},

    // ---- lastcall.dat
    // The bulletin is created only once the calls are open: yesterday's stays.
    {.name = "LastCallersMissing",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::unlink(bbs.last_callers_path().c_str()); },
     .status = 2,
     .fatal_line = FatalLine("002", "0006:0001"),
     .left = Left::kOld},
    // Host files are regular files: a FIFO would make the run wait for a writer, /dev/zero would
    // feed it calls until memory runs out.
    {.name = "LastCallersIsAFifo",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::mkfifo(bbs.last_callers_path().c_str(), 0644), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToDevZero",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink("/dev/zero", bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    // Refused as what it is, whatever its open would answer: a socket cannot be opened at all, a
    // terminal nobody may use yet answers an I/O error.
    {.name = "LastCallersIsASocket",
     .skip = LinuxOnly("a local socket in the file system"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           ::unlink(bbs.last_callers_path().c_str());
           MakeSocket(bbs.last_callers_path());
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToASocket",
     .skip = LinuxOnly("a local socket in the file system"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           MakeSocket(bbs.dir / "calls.socket");
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink("calls.socket", bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld},
    {.name = "LastCallersIsALinkToATerminal",
     .skip = LinuxOnly("a pseudo-terminal"),
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           std::string terminal;
           terminal_master = OpenLockedTerminal(terminal);
           ::unlink(bbs.last_callers_path().c_str());
           ASSERT_EQ(::symlink(terminal.c_str(), bbs.last_callers_path().c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0006:0001"),
     .left = Left::kOld,
     .extra_check =
         [](const ScratchBbs&) {
           ::close(terminal_master);
           terminal_master = -1;
         }},
    // Every whole record before it is ranked, then the run stops; yesterday's bulletin stays.
    {.name = "PartialLastRecord",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           WriteFile(bbs.last_callers_path(),
                     CallsImage(NumberedCalls(kFaultCallCount)) + std::string(10, '\0'));
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0009:0002"),
     .console = kGetting,
     .left = Left::kOld},

    // ---- The bulletin's name
    {.name = "BulletinFolderMissing",
     .bulletin = "no-such-folder/out.txt",
     .status = 3,
     .fatal_line = FatalLine("003", "0007:0001")},
    {.name = "BulletinNameIsEmpty",
     .bulletin = "",
     .status = 3,
     .fatal_line = FatalLine("003", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinNameIsAFolder",
     .before_run = [](ScratchBbs& bbs) { ::mkdir((bbs.dir / "out.txt").c_str(), 0777); },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked,
     .extra_check =
         [](const ScratchBbs& bbs) {
           struct stat info {};
           ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
           EXPECT_TRUE(S_ISDIR(info.st_mode));
         }},
    // Root may write any file, so the row runs as an ordinary user.
    {.name = "ReadOnlyBulletin",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { ::chmod((bbs.dir / "out.txt").c_str(), 0444); },
     .as_ordinary_user = true,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kOld},
    // The bulletin never replaces the calls it is made from, under any name.
    {.name = "BulletinIsLastCallers",
     .bulletin = "lastcall.dat",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsLastCallersByAnotherPath",
     .bulletin = "./lastcall.dat",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsALinkToLastCallers",
     .bulletin = "link-to-calls",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "link-to-calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAChainOfLinksToLastCallers",
     .bulletin = "a",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "b").c_str()), 0);
           ASSERT_EQ(::symlink("b", (bbs.dir / "a").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAHardLinkToLastCallers",
     .bulletin = "calls",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::link(bbs.last_callers_path().c_str(), (bbs.dir / "calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // The host looks names up ignoring case: lastcall.dat is LASTCALL.DAT to it.
    {.name = "BulletinIsLastCallersInAnotherCase",
     .bulletin = "lastcall.dat",
     .before_run = SpellLastCallersInCapitals,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001")},
    {.name = "BulletinIsALinkToLastCallersInAnotherCase",
     .skip = LinuxOnly(
         "a file system that tells case apart (on Windows' own a link reaches LASTCALL.DAT)"),
     .bulletin = "calls",
     .before_run =
         [](ScratchBbs& bbs) {
           SpellLastCallersInCapitals(bbs);
           ASSERT_EQ(::symlink("lastcall.dat", (bbs.dir / "calls").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // Nor does the bulletin ever replace the node's configuration, which would end the node.
    {.name = "BulletinIsConfig",
     .bulletin = "system/Config.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsConfigByAnotherPath",
     .bulletin = "./system/Config.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsConfigInAnotherCase",
     .bulletin = "system/CONFIG.1",
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001")},
    // Every node's configuration is the host's, not only that of the node the run is for.
    {.name = "BulletinIsAnotherNodesConfig",
     .bulletin = "system/Config.2",
     .before_run = AddAnotherNodesConfig,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAnotherNodesConfigInAnotherCase",
     .bulletin = "system/CONFIG.2",
     .before_run = AddAnotherNodesConfig,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001")},
    {.name = "BulletinIsALinkToConfig",
     .bulletin = "cfg",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::symlink("system/Config.1", (bbs.dir / "cfg").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    {.name = "BulletinIsAHardLinkToConfig",
     .bulletin = "cfg",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::link(bbs.config_path().c_str(), (bbs.dir / "cfg").c_str()), 0);
         },
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kUnchecked},
    // The new bulletin is made beside the old one: where the folder takes no new file, the run
    // refuses rather than write over the old bulletin in place.
    {.name = "BulletinInAFolderThatTakesNoNewFile",
     .bulletin = "text/out.txt",
     .before_run =
         [](ScratchBbs& bbs) {
           ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0777), 0);
           WriteFile(bbs.dir / "text/out.txt", kOldBulletin);
           ASSERT_EQ(::chmod((bbs.dir / "text/out.txt").c_str(), 0666), 0);
           ASSERT_EQ(::chmod((bbs.dir / "text").c_str(), 0555), 0);
         },
     .as_ordinary_user = true,
     .status = 5,
     .fatal_line = FatalLine("005", "0007:0001"),
     .left = Left::kOld},
    // A folder kept append-only takes a new file but no rename over the old bulletin, nor the
    // removal of a file left beside it; an immutable one takes nothing. Either is refused before
    // anything is made in it, whether or not it holds a bulletin yet.
    FlaggedFolderRow("BulletinInAnAppendOnlyFolder", FS_APPEND_FL, true),
    FlaggedFolderRow("NewBulletinInAnAppendOnlyFolder", FS_APPEND_FL, false),
    FlaggedFolderRow("BulletinInAnImmutableFolder", FS_IMMUTABLE_FL, true),
    // The bulletin's folder removed, old bulletin and all, while the run writes the new one: the
    // commit finds no folder to name it in, which is a missing path.
    {.name = "BulletinFolderRemovedDuringTheRun",
     .skip = LinuxOnly("removing a folder the run holds open"),
     .bulletin = "text/out.txt",
     .count = "200000",
     .before_run =
         [](ScratchBbs& bbs) {
           bbs.MakeSparseLastCallers(300'000);
           ASSERT_EQ(::mkdir((bbs.dir / "text").c_str(), 0777), 0);
           WriteFile(bbs.dir / "text/out.txt", kOldBulletin);
         },
     .signal_after = kGetting + kOk + kCreating,
     .during_run =
         [](pid_t pid, ScratchBbs& bbs) {
           AwaitARead(bbs);
           ASSERT_TRUE(StopChild(pid)) << "the run ended before it could be stopped";
           std::error_code error;
           std::filesystem::remove_all(bbs.dir / "text", error);
           ASSERT_FALSE(error) << "cannot remove text/: " << error.message();
         },
     .removed = {"text", "text/out.txt"},
     .status = 3,
     .fatal_line = FatalLine("003", "0014:0003"),
     .console = kGetting + kOk + kCreating},

    // ---- The system's limits
    {.name = "FourFileHandles",
     .skip = LinuxOnly("a file-handle limit"),
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_NOFILE, 4); },
     .status = 4,
     .fatal_line = FatalLine("004", "0007:0001"),
     .left = Left::kOld},
    // The first block fills while the header is written.
    {.name = "DiskFull",
     .bulletin = "/dev/full",
     .status = 101,
     .fatal_line = FatalLine("101", "0012:0005"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kUnchecked},
    // A file-size limit of whole blocks: the block that crosses it fails, and the new bulletin
    // goes with it.
    {.name = "FileSizeLimit",
     .skip = LinuxOnly("a file-size limit"),
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_FSIZE, 8 * kBulletinBlockSize); },
     .status = 101,
     .fatal_line = FatalLine("101", "0012:0005"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
    // A limit that lets every whole block out but not the rest: the last block fails at close,
    // after the report that every call was shown.
    {.name = "LastBlockFailsAtClose",
     .skip = LinuxOnly("a file-size limit"),
     .count = "30",
     .old_bulletin = true,
     .in_child = [] { return LimitResource(RLIMIT_FSIZE, kAllRowsWholeBlocks); },
     .status = 101,
     .fatal_line = FatalLine("101", "0014:0002"),
     .console = kGetting + kOk + kCreating + OnlyToppers(kFaultCallCount),
     .left = Left::kOld},
    // Ten million calls, all of which the count may show, need 80 MB of ranked items; the run
    // gets 64 MiB of address space in all.
    {.name = "OutOfMemory",
     .skip = AddressSpaceLimitSkip(),
     .count = "10000000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(10'000'000); },
     .in_child = [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); },
     .status = 203,
     .fatal_line = FatalLine("203", "0009:0007"),
     .console = kGetting,
     .left = Left::kOld},
    // Beside it: the same calls with a count of ten keep only the calls that can still be shown,
    // and the run fits.
    {.name = "ManyCallsInLittleMemory",
     .skip = AddressSpaceLimitSkip(),
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(10'000'000); },
     .in_child = [] { return LimitResource(RLIMIT_AS, rlim_t{64} << 20); },
     .console = kGetting + kOk + kCreating + kOk,
     .left = Left::kUnchecked},

    // ---- A break from the keyboard
    // The break ends a long scan within a moment, and the run after the scan's "Ok": stopped as
    // it scans, the file is cut short far past where the scan stands. A scan that went on would
    // find the file cut (100); one that ends at the break never reads that far.
    {.name = "BreakDuringTheScan",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           bbs.MakeSparseLastCallers(kLongScanCalls);
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to cut
         },
     .send_signal = SIGINT,
     .signal_after = kGetting,
     .during_run = StopTheScanAndCutTheFileFarAhead,
     .status = 255,
     .console = kGetting + kOk + "^C\n",
     .left = Left::kOld},
    // A break or a kill while the bulletin is written leaves yesterday's, and no file beside it.
    {.name = "BreakWhileTheBulletinIsWritten",
     .count = "200000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(300'000); },
     .send_signal = SIGINT,
     .signal_after = kGetting + kOk + kCreating,
     .during_run = [](pid_t, ScratchBbs& bbs) { AwaitARead(bbs); },
     .status = 255,
     .console = kGetting + kOk + kCreating + "^C\n",
     .left = Left::kOld},
    {.name = "KillWhileALargeBulletinIsWritten",
     .skip = OffersUnnamedFiles() ? "" : "the file system here has no unnamed files",
     .count = "300000",
     .old_bulletin = true,
     .before_run = [](ScratchBbs& bbs) { bbs.MakeSparseLastCallers(300'000); },
     .send_signal = SIGKILL,
     .signal_after = kGetting + kOk + kCreating,
     .during_run = [](pid_t, ScratchBbs& bbs) { AwaitARead(bbs); },
     .ended_by_signal = SIGKILL,
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
    // A bulletin FIFO is written where it stands; a break ends the wait for a reader, or for a
    // reader that takes nothing, even when the run's caller held the break off. Before the FIFO
    // is open nothing shows on the console after the banner, so a break anywhere from the
    // banner's end on shows the same.
    kFifoWithNoReader,
    {.name = "BulletinIsAFifoWithNoReaderAndTheBreakHeldOff",
     .skip = LinuxOnly("an open that waits for a FIFO's reader (Windows opens a pipe at "
                       "once and waits at the first write: BulletinIsAFifoThatNobodyReads)"),
     .bulletin = "out.fifo",
     .before_run =
         [](ScratchBbs& bbs) { ASSERT_EQ(::mkfifo((bbs.dir / "out.fifo").c_str(), 0644), 0); },
     .in_child = HoldOffTheBreak,
     .send_signal = SIGINT,
     .status = 255,
     .console = "^C\n",
     .left = Left::kUnchecked},
    kFifoThatNobodyReads,
    // Where no thread can start, the run's own thread hears the break, and the waits end.
    WithoutThreadsToo(kFifoWithNoReader, "BulletinIsAFifoWithNoReaderWithoutThreads"),
    WithoutThreadsToo(kFifoThatNobodyReads, "BulletinIsAFifoThatNobodyReadsWithoutThreads"),

    // ---- lastcall.dat rewritten during the run
    // A host that keeps its last N calls moves them up in place while the rows are written: the
    // record under a ranked call's number is another call by then, and the run ends as damage
    // does rather than show it. The run is held mid-table by a bulletin FIFO that fills.
    {.name = "LastCallersMovedUpWhileAFifoBulletinFills",
     .bulletin = "out.fifo",
     .count = "2000",
     .before_run =
         [](ScratchBbs& bbs) {
           MakeManyCallsAndABulletinFifo(bbs);
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to rewrite
         },
     .signal_after = kGetting + kOk + kCreating,
     .during_run =
         [](pid_t, ScratchBbs& bbs) {
           AwaitAFullFifo(bbs.dir / "out.fifo", fifo_reader);
           MoveCallsUp(bbs);
           ReadFifoToTheEnd(fifo_reader);
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0012:0004"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kUnchecked,
     .extra_check = CloseFifoReader},
    // A bulletin that is a file keeps yesterday's text. The run is held by a stop once it reads
    // the rows back; the last call ranks below all others (seconds -1), so that its row, the
    // last one read, is another call's after the move whenever the stop came.
    {.name = "LastCallersMovedUpWhileTheBulletinIsWritten",
     .count = "300000",
     .old_bulletin = true,
     .before_run =
         [](ScratchBbs& bbs) {
           bbs.MakeSparseLastCallers(300'000);
           WriteIntoLastCallers(bbs, static_cast<std::int64_t>(tools::kCallRecordSize),
                                tools::CallRecordBytes({"Damaged", "", "", "", "", -1}));
           bbs.host_files = {bbs.config_path()};  // lastcall.dat is the test's to rewrite
         },
     .signal_after = kGetting + kOk + kCreating,
     .during_run =
         [](pid_t pid, ScratchBbs& bbs) {
           AwaitARead(bbs);
           ASSERT_TRUE(StopChild(pid)) << "the run ended before it could be stopped";
           MoveCallsUp(bbs);
         },
     .status = 100,
     .fatal_line = FatalLine("100", "0012:0004"),
     .console = kGetting + kOk + kCreating,
     .left = Left::kOld},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class Fault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Fault, Run) {
  const FaultCase& c = GetParam();
  if (!c.skip.empty()) GTEST_SKIP() << c.skip;
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  struct Undo {
    const FaultCase& c;
    const ScratchBbs& bbs;
    ~Undo() {
      if (c.undo) c.undo(bbs);
    }
  } undo{c, bbs};
  const bool inside = !c.bulletin.starts_with('/');
  const std::string bulletin = inside ? bbs.dir / c.bulletin : c.bulletin;
  if (c.old_bulletin) WriteFile(bulletin, kOldBulletin);
  if (c.before_run) c.before_run(bbs);
  if (HasFatalFailure() || IsSkipped()) return;
  bbs.RememberHostFiles();
  const std::set<std::string> names_before = NamesIn(bbs.dir.path);

  RunOptions options = bbs.Options({"1", c.bulletin, c.count});
  options.in_child = c.in_child;
  options.as_ordinary_user = c.as_ordinary_user;
  if (c.alone) options.ordinary_user = UidOfNoProcess();
  options.timeout_seconds = 30;
  bool reached = false;
  if (c.send_signal != 0 || c.during_run) {
    options.on_stderr = [&c, &bbs, &reached, shown = kBannerText + c.signal_after](
                            pid_t pid, const std::string& err) {
      if (reached || !err.starts_with(shown)) return;
      reached = true;
      if (c.during_run) c.during_run(pid, bbs);
      if (c.send_signal != 0) ::kill(pid, c.send_signal);
      ::kill(pid, SIGCONT);
    };
  }
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(result.unavailable);
  ASSERT_TRUE(result.started);

  if (c.send_signal != 0 || c.during_run) {
    EXPECT_TRUE(reached) << "the console never showed the point to act at";
  }
  if (c.ended_by_signal != 0) {
    EXPECT_EQ(result.signal, c.ended_by_signal);
  } else {
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
  }
  EXPECT_EQ(result.out, c.fatal_line);
  EXPECT_EQ(result.err, kBannerText + WithSystemFolder(c.console, bbs.system_dir()));

  // Read only what is a bulletin of this BBS: /dev/full, say, never ends.
  const std::optional<std::string> left =
      c.left == Left::kAbsent || c.left == Left::kUnchecked ? std::nullopt : ReadFile(bulletin);
  switch (c.left) {
    case Left::kAbsent:
      EXPECT_FALSE(Exists(bulletin));
      break;
    case Left::kOld:
      EXPECT_EQ(left, kOldBulletin);
      break;
    case Left::kUnchecked:
      break;
  }

  // No name appears in the BBS folder but the bulletin's.
  std::set<std::string> names_expected = names_before;
  if (inside && !c.bulletin.empty() && Exists(bulletin)) {
    names_expected.insert(std::filesystem::path(c.bulletin).lexically_normal().string());
  }
  for (const std::string& name : c.removed) names_expected.erase(name);
  EXPECT_EQ(NamesIn(bbs.dir.path), names_expected);

  bbs.ExpectHostFilesUntouched(c.name);
  if (c.extra_check) c.extra_check(bbs);
}

INSTANTIATE_TEST_SUITE_P(E2e, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& row) {
                           return std::string(row.param.name);
                         });

// The rows' loop looks at the break between two rows: a break while millions of rows are written
// ends the run at once, not once they are all written (seconds later), even where no thread can
// start and only the run's own thread hears it.
TEST(E2eBreakWithoutThreads, EndsABigBulletinAtOnce) {
  if (const std::string skip = WithoutThreadsSkip(); !skip.empty()) GTEST_SKIP() << skip;
  ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  bbs.MakeSparseLastCallers(3'000'000);
  WriteFile(bbs.dir / "out.txt", kOldBulletin);
  ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0666), 0);  // the run's user may replace it
  bbs.RememberHostFiles();
  const std::set<std::string> names_before = NamesIn(bbs.dir.path);
  RunOptions options = bbs.Options({"1", "out.txt", "3000000"});
  options.in_child = WithoutThreads;
  options.as_ordinary_user = true;
  options.ordinary_user = UidOfNoProcess();
  std::chrono::steady_clock::time_point broken_at;
  options.on_stderr = [&broken_at](pid_t pid, const std::string& err) {
    if (broken_at != std::chrono::steady_clock::time_point{} ||
        !err.starts_with(kBannerText + kGetting + kOk + kCreating)) {
      return;
    }
    broken_at = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
  };
  const RunResult result = RunLongstays(options);
  const auto ended_after = std::chrono::steady_clock::now() - broken_at;
  if (!result.unavailable.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(result.unavailable);
  ASSERT_NE(broken_at, std::chrono::steady_clock::time_point{})
      << "the console never showed the bulletin being created: " << result.err << result.out;
  // Writing all the rows takes seconds; a generous margin for a busy machine besides.
  EXPECT_LT(ended_after, std::chrono::milliseconds(1500)) << "the break took that long";
  EXPECT_EQ(result.status, 255);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, kBannerText + kGetting + kOk + kCreating + "^C\n");
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), kOldBulletin);
  EXPECT_EQ(NamesIn(bbs.dir.path), names_before);
  bbs.ExpectHostFilesUntouched("a break while millions of rows are written");
}

}  // namespace
}  // namespace longstays::test
