// The operating-system layer: error codes, the fatal line, host names found ignoring case, and
// the banner's fixed geometry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "driver/banner.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "tests/e2e_support.h"

namespace longstays {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

// Several system errors share one code: full disk, quota and file size limit all give 101, and
// EIO, EINVAL and EBADF all give 162. On a mismatch strerror names the row at fault.
TEST(ErrorCodeFromSystem, MapsEachSystemErrorToTheHostCode) {
  struct ErrorCase {
    int error;
    int code;
  };
  const ErrorCase cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3},       {EMFILE, 4},
      {ENFILE, 4},   {EACCES, 5},  {EPERM, 5},        {EISDIR, 5},      {ETXTBSY, 5},
      {EROFS, 150},  {ENXIO, 152}, {ENODEV, 152},     {ENOMEDIUM, 152}, {ENOSPC, 101},
      {EDQUOT, 101}, {EFBIG, 101}, {ENOMEM, 203},     {EIO, 162},       {EINVAL, 162},
      {EBADF, 162},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(ErrorCodeFromSystem(c.error), c.code) << std::strerror(c.error);
  }
}

TEST(OpenRead, TellsAMissingFileFromAMissingFolder) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  struct OpenCase {
    std::string path;
    int code;
  };
  // A plain read-only open() accepts a folder, so 5 for "folder" cannot come from such an open
  // alone. A path that goes through a file counts as a missing folder (ENOTDIR, 3), not as a
  // missing file (2).
  const OpenCase cases[] = {
      {dir / "file", 0},
      {dir / "absent", 2},
      {dir / "absent-folder/file", 3},
      {dir / "file/below-a-file", 3},
      {dir / "folder", 5},
  };
  for (const OpenCase& c : cases) {
    File file;
    EXPECT_EQ(OpenRead(c.path, file), c.code) << c.path;
    if (c.code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
  }
}

TEST(CreateTruncate, ReportsTheFolderProblemsOfABulletinName) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0777), 0);
  struct CreateCase {
    std::string path;
    int code;
  };
  // Three hundred characters exceed the usual limit of 255 for one name, so the system answers
  // ENAMETOOLONG, which maps to 3 like a missing folder.
  const CreateCase cases[] = {
      {dir / "new.txt", 0},
      {dir / "absent-folder/new.txt", 3},
      {dir / "folder", 5},
      {dir / std::string(300, 'n'), 3},
  };
  for (const CreateCase& c : cases) {
    File file;
    EXPECT_EQ(CreateTruncate(c.path, file), c.code) << c.path;
    if (c.code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
  }
}

TEST(WriteAll, FullDiskIsCode101) {
  File file;
  // Linux lets /dev/full be opened and fails each write to it with ENOSPC, so the error has to
  // come from WriteAll and not from the open.
  ASSERT_EQ(CreateTruncate("/dev/full", file), 0);
  EXPECT_EQ(WriteAll(file, "abc", 3), 101);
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
  // With no match, or no folder to search, the name comes back as it was given.
  EXPECT_EQ(FindNameIgnoringCase(dir / "nothing.dat"), dir / "nothing.dat");
  EXPECT_EQ(FindNameIgnoringCase(dir / "no-folder/x"), dir / "no-folder/x");
}

TEST(FormatFatalLine, ThreeDigitCodeAndUpperCaseHexLocation) {
  struct LineCase {
    int code;
    FailSite site;
    const char* line;
  };
  // The rows need zero padding (2 gives 002, 0x00EF gives 00EF) and upper-case digits (ABCD).
  const LineCase cases[] = {
      {2, {0x0006, 0x0001}, "Runtime error 002 at 0006:0001."},
      {101, {0x0012, 0x0005}, "Runtime error 101 at 0012:0005."},
      {203, {0xABCD, 0x00EF}, "Runtime error 203 at ABCD:00EF."},
  };
  for (const LineCase& c : cases) {
    // The line takes 31 characters and its terminating zero, 32 bytes in all, so 40 leaves room.
    char line[40];
    FormatFatalLine(c.code, c.site, line);
    EXPECT_STREQ(line, c.line);
  }
}

TEST(Banner, FiveLinesInTheirFixedFrame) {
  const auto& lines = BannerLines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), 49u);
  EXPECT_EQ(lines[1].size(), 49u);
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(lines[row].substr(0, 7), "       ");
    EXPECT_EQ(lines[row].find_first_not_of(" .:"), std::string_view::npos);
  }
  // The row is 7 characters of frame, 42 of picture, 29 dashes and the corner: 79. The picture
  // part ends at column 49, the width of the two rows above.
  ASSERT_EQ(lines[2].size(), 79u);
  EXPECT_EQ(lines[2].substr(0, 7), "+------");
  EXPECT_EQ(lines[2].substr(7, 42).find_first_not_of(":.-"), std::string_view::npos);
  EXPECT_EQ(lines[2].substr(49), std::string(29, '-') + "+");
  ASSERT_EQ(lines[3].size(), 79u);
  EXPECT_EQ(lines[3].substr(0, 21), "|      longstays v1.0");
  EXPECT_EQ(lines[3].back(), '|');
  // Two corners and 77 dashes make 79, the width of the rows above.
  EXPECT_EQ(lines[4], "+" + std::string(77, '-') + "+");
}

}  // namespace
}  // namespace longstays
