// Files and their error codes: what open, create and write report on real failures, and host
// names found ignoring case.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>

#include "platform/name.h"
#include "platform/replacement.h"
#include "tests/support/test_util.h"

namespace longstays::test {
namespace {

// What the bulletin's name is opened as for writing: a stream where it stands, else a new file
// that will replace it, begun in the folder the name was resolved in (`replacement`).
int OpenToWrite(const std::string& path, File& file, Replacement& replacement) {
  ResolvedName resolved;
  int code = ResolveName(path, resolved);
  bool changed = false;
  if (code == 0 && resolved.kind == NameKind::kStream) code = OpenStream(resolved, file, changed);
  if (code == 0 && resolved.kind == NameKind::kFile) {
    std::swap(replacement, resolved.replacement);
    code = BeginReplacement(replacement.target, file, replacement);
  }
  ReleaseName(resolved);
  EXPECT_FALSE(changed);
  return code;
}

int OpenToWrite(const std::string& path, File& file) {
  Replacement replacement;
  const int code = OpenToWrite(path, file, replacement);
  ReleaseFolder(replacement);
  return code;
}

// Opening and creating for real, each failure as the system reports it; the full disk, the
// file-size limit, too few handles and a read-only file are runs of the fault table.
TEST(OpenAndCreate, ReportTheHostCodeOfEachFailure) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  ASSERT_EQ(::symlink("loop", (dir / "loop").c_str()), 0);
  const std::string socket_path = dir / "socket";
  MakeSocket(socket_path);
  std::string terminal;
  const int terminal_master = OpenLockedTerminal(terminal);
  ASSERT_GE(terminal_master, 0);

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);  // with no writer: must not wait
  ASSERT_EQ(::symlink("file", (dir / "link").c_str()), 0);

  // A bulletin is written where it stands (a device, a FIFO) or as the replacement of a regular
  // file or a new name; both report a name's folder problems as a create would.
  enum class Open { kRead, kCreate };
  struct OpenCase {
    const char* what;
    Open open;
    std::string path;
    int code;
  };
  const OpenCase cases[] = {
      {"a file", Open::kRead, dir / "file", 0},
      {"an absent file", Open::kRead, dir / "absent", 2},
      {"an absent folder", Open::kRead, dir / "absent-folder/file", 3},
      {"a file as a folder", Open::kRead, dir / "file/below-a-file", 3},
      {"a folder", Open::kRead, dir / "folder", 5},
      {"a link to itself", Open::kRead, dir / "loop", 3},
      // Whatever opening it would answer (a socket: no such device; a locked terminal: an I/O
      // error), what is not a regular file is refused as such.
      {"a socket", Open::kRead, socket_path, 5},
      {"a terminal that cannot be opened", Open::kRead, terminal, 5},
      {"a FIFO", Open::kRead, dir / "fifo", 5},
      {"a device", Open::kRead, "/dev/zero", 5},
      {"a link to a file", Open::kRead, dir / "link", 0},
      {"a new file", Open::kCreate, dir / "new.txt", 0},
      {"in an absent folder", Open::kCreate, dir / "absent-folder/new.txt", 3},
      {"a folder", Open::kCreate, dir / "folder", 5},
      {"a name too long", Open::kCreate, dir / std::string(300, 'n'), 3},
      {"a link to itself", Open::kCreate, dir / "loop", 3},
      {"a socket", Open::kCreate, socket_path, 152},
      {"below a file", Open::kCreate, dir / "file/new.txt", 3},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(std::string(c.open == Open::kRead ? "read " : "create ") + c.what);
    File file;
    const int code = c.open == Open::kRead ? OpenRead(c.path, file) : OpenToWrite(c.path, file);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
  }
  ::close(terminal_master);
}

// The codes no test can cause for real here: a read-only or absent medium, quotas, the system's
// own table of open files, a running program's file, and what the system reports only on
// hardware trouble.
TEST(ErrorCodeFromSystem, CodesOfFailuresNoTestCanCause) {
  struct ErrorCase {
    int error;
    int code;
  };
  const ErrorCase cases[] = {
      {ENFILE, 4},   {EPERM, 5},    {ETXTBSY, 5}, {EROFS, 150},  {ENODEV, 152}, {ENOMEDIUM, 152},
      {EDQUOT, 101}, {ENOMEM, 203}, {EIO, 162},   {EINVAL, 162}, {EBADF, 162},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(ErrorCodeFromSystem(c.error), c.code) << std::strerror(c.error);
  }
}

// The old file stays whole until the commit, and then the new one is all there is.
TEST(CommitReplacement, TheNameHoldsTheOldFileOrTheWholeNewOne) {
  ScratchDir dir;
  WriteFile(dir / "bulletin.txt", "old text");
  ASSERT_EQ(::chmod((dir / "bulletin.txt").c_str(), 0604), 0);
  File file;
  Replacement replacement;
  ASSERT_EQ(OpenToWrite(dir / "bulletin.txt", file, replacement), 0);
  ASSERT_EQ(WriteAll(file, "new text", 8), 0);
  EXPECT_EQ(ReadFile(dir / "bulletin.txt"), "old text");
  ASSERT_EQ(CommitReplacement(file, replacement), 0);
  EXPECT_EQ(ReadFile(dir / "bulletin.txt"), "new text");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "bulletin.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(std::filesystem::directory_iterator(dir.path)->path().filename(), "bulletin.txt");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteAll, FullDiskIsCode101) {
  File file;
  ASSERT_EQ(OpenToWrite("/dev/full", file), 0);
  EXPECT_EQ(WriteAll(file, "abc", 3), 101);
  CloseFile(file);
}

// A 32-bit system's build opens a file past 2 GiB, and past 4 GiB, sizes it whole and reads each
// byte from its own place: neither offset is cut to 31 or 32 bits.
TEST(LargeFile, IsOpenedSizedAndReadWhereItsBytesLie) {
  ScratchDir dir;
  const std::string path = dir / "large";
  constexpr std::int64_t kPastTwoGiB = (std::int64_t{1} << 31) + 100;
  constexpr std::int64_t kPastFourGiB = (std::int64_t{1} << 32) + 200;
  const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0) << std::strerror(errno);
  // Sparse: only the two marks take room on the disk.
  ASSERT_EQ(::pwrite(out, "two", 3, kPastTwoGiB), 3) << std::strerror(errno);
  ASSERT_EQ(::pwrite(out, "four", 4, kPastFourGiB), 4) << std::strerror(errno);
  ASSERT_EQ(::close(out), 0);

  File file;
  ASSERT_EQ(OpenRead(path, file), 0);
  std::int64_t size = 0;
  EXPECT_EQ(FileSize(file, size), 0);
  EXPECT_EQ(size, kPastFourGiB + 4);
  struct Mark {
    std::int64_t offset;
    std::string bytes;
  };
  for (const Mark& mark : {Mark{kPastTwoGiB, "two"}, Mark{kPastFourGiB, "four"},
                           Mark{kPastTwoGiB - 1, std::string(1, '\0') + "two"}}) {
    std::string got(mark.bytes.size(), '?');
    std::size_t count = 0;
    EXPECT_EQ(ReadAt(file, mark.offset, got.data(), got.size(), count), 0) << mark.offset;
    EXPECT_EQ(got.substr(0, count), mark.bytes) << mark.offset;
  }
  CloseFile(file);
}

TEST(FindNameIgnoringCase, ExactNameFirstThenAnyCase) {
  ScratchDir dir;
  WriteFile(dir / "LASTCALL.DAT", "upper");
  EXPECT_EQ(FindNameIgnoringCase(dir / "lastcall.dat"), dir / "LASTCALL.DAT");
  EXPECT_EQ(FindNameIgnoringCase(dir / "LastCall.Dat"), dir / "LASTCALL.DAT");
  WriteFile(dir / "LastCall.dat", "mixed");
  // Two candidates: the first in byte order, so the choice never depends on the folder's order.
  EXPECT_EQ(FindNameIgnoringCase(dir / "lastcall.dat"), dir / "LASTCALL.DAT");
  WriteFile(dir / "lastcall.dat", "exact");
  EXPECT_EQ(FindNameIgnoringCase(dir / "lastcall.dat"), dir / "lastcall.dat");
  EXPECT_EQ(FindNameIgnoringCase(dir / "nothing.dat"), dir / "nothing.dat");
  EXPECT_EQ(FindNameIgnoringCase(dir / "no-folder/x"), dir / "no-folder/x");
}

}  // namespace
}  // namespace longstays::test
