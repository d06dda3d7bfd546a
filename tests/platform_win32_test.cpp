// The Windows half of the operating-system layer: the system's error codes as the run's codes,
// and the codes of opens and creates that go wrong on real files.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "tests/e2e_support.h"

namespace longstays {
namespace {

using testing::ScratchDir;
using testing::WriteFile;

TEST(ErrorCodeFromSystem, MapsEachWindowsErrorToTheHostCode) {
  struct ErrorCase {
    DWORD error;
    int code;
  };
  const ErrorCase cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},
      {ERROR_PATH_NOT_FOUND, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},
      {ERROR_NOT_ENOUGH_MEMORY, 203},
      {ERROR_OUTOFMEMORY, 203},
      {ERROR_WRITE_PROTECT, 150},
      {ERROR_BAD_UNIT, 151},
      {ERROR_NOT_READY, 152},
      {ERROR_SECTOR_NOT_FOUND, 158},
      {ERROR_GEN_FAILURE, 162},
      {ERROR_SHARING_VIOLATION, 5},
      {ERROR_LOCK_VIOLATION, 5},
      {ERROR_HANDLE_DISK_FULL, 101},
      {ERROR_DISK_FULL, 101},
      {ERROR_NOT_ENOUGH_QUOTA, 101},
      {ERROR_INVALID_NAME, 3},
      {ERROR_BAD_PATHNAME, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3},
      {ERROR_INVALID_HANDLE, 162},
      {ERROR_WRONG_DISK, 162},
      {ERROR_INVALID_PARAMETER, 162},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(ErrorCodeFromSystem(static_cast<int>(c.error)), c.code) << "error " << c.error;
  }
}

TEST(OpenAndCreate, ReportTheSystemsCodesForMissingFilesFoldersAndBadNames) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  struct OpenCase {
    std::string path;
    int open_code;
    int create_code;
  };
  const OpenCase cases[] = {
      {dir / "file", 0, 0},   {dir / "absent", 2, 0},    {dir / "absent-folder\\file", 3, 3},
      {dir / "folder", 5, 5}, {dir / "bad<name>", 3, 3},
  };
  for (const OpenCase& c : cases) {
    File file;
    EXPECT_EQ(OpenRead(c.path, file), c.open_code) << c.path;
    if (c.open_code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
    std::filesystem::remove(dir / "absent");
    if (c.path == dir / "file") continue;  // a create would empty the file the other rows read
    EXPECT_EQ(CreateTruncate(c.path, file), c.create_code) << c.path;
    if (c.create_code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
  }
}

TEST(OpenRead, NamesAreFoundIgnoringCaseByTheSystemItself) {
  ScratchDir dir;
  WriteFile(dir / "LASTCALL.DAT", "upper");
  EXPECT_EQ(FindNameIgnoringCase(dir / "lastcall.dat"), dir / "lastcall.dat");
  File file;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  EXPECT_TRUE(NamesSameFile(file, dir / "LastCall.Dat"));
  EXPECT_FALSE(NamesSameFile(file, dir.path));
  EXPECT_FALSE(NamesSameFile(file, dir / "absent"));
  EXPECT_EQ(CloseFile(file), 0);
}

TEST(ReadAt, ReadsFromTheOffsetGivenAndStopsAtTheEnd) {
  ScratchDir dir;
  WriteFile(dir / "data", "0123456789");
  File file;
  ASSERT_EQ(OpenRead(dir / "data", file), 0);
  char buffer[8] = {};
  std::size_t got = 0;
  EXPECT_EQ(ReadAt(file, 6, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "6789");
  EXPECT_EQ(ReadAt(file, 1, buffer, 3, got), 0);
  EXPECT_EQ(std::string(buffer, got), "123");
  EXPECT_EQ(ReadAt(file, 20, buffer, sizeof buffer, got), 0);
  EXPECT_EQ(got, 0u);
  std::int64_t size = 0;
  EXPECT_EQ(FileSize(file, size), 0);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(CloseFile(file), 0);
}

}  // namespace
}  // namespace longstays
