// Files and their error codes: what open, create and write report on real failures, and host
// names found ignoring case.
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/e2e_support.h"

namespace longstays {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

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
  EXPECT_EQ(FindNameIgnoringCase(dir / "nothing.dat"), dir / "nothing.dat");
  EXPECT_EQ(FindNameIgnoringCase(dir / "no-folder/x"), dir / "no-folder/x");
}

}  // namespace
}  // namespace longstays
