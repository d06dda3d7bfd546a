// The Windows half of the operating-system layer: the system's error codes as the run's codes,
// the codes of opens and replacements that go wrong on real files, and what a replacement leaves.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "bulletin/bulletin_file.h"
#include "platform/file.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "tests/support/test_util.h"

namespace longstays::test {
namespace {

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
      {ERROR_OPERATION_ABORTED, 255},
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

// Begins the replacement of `path` as the bulletin's is begun, in the folder that ResolveName
// holds for it; on failure nothing is left held.
int BeginFor(const std::string& path, File& file, Replacement& replacement) {
  ResolvedName resolved;
  int code = ResolveName(path, resolved);
  if (code == 0) {
    std::swap(replacement, resolved.replacement);
    code = BeginReplacement(replacement.target, file, replacement);
  }
  ReleaseName(resolved);
  if (code != 0) AbandonReplacement(file, replacement);
  return code;
}

// Every name in `folder`.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(OpenAndReplace, ReportTheSystemsCodesForMissingFilesFoldersAndBadNames) {
  ScratchDir dir;
  WriteFile(dir / "file", "x");
  std::filesystem::create_directory(dir / "folder");
  struct OpenCase {
    std::string path;
    int open_code;
    int replace_code;  // of BeginReplacement; -1: not asked (a folder is refused before it)
  };
  const OpenCase cases[] = {
      {dir / "file", 0, 0},    {dir / "absent", 2, 0},    {dir / "absent-folder\\file", 3, 3},
      {dir / "folder", 5, -1}, {dir / "bad<name>", 3, 3}, {"NUL", 5, -1},
  };
  for (const OpenCase& c : cases) {
    File file;
    EXPECT_EQ(OpenRead(c.path, file), c.open_code) << c.path;
    if (c.open_code == 0) {
      EXPECT_EQ(CloseFile(file), 0);
    }
    if (c.replace_code < 0) continue;
    Replacement replacement;
    EXPECT_EQ(BeginFor(c.path, file, replacement), c.replace_code) << c.path;
    // Closed without its commit, the new file is gone, and the old one is as it was.
    if (c.replace_code == 0) {
      EXPECT_EQ(WriteAll(file, "new", 3), 0);
      EXPECT_EQ(CloseFile(file), 0);
    }
    EXPECT_EQ(NamesIn(dir.path), (std::set<std::string>{"file", "folder"})) << c.path;
    EXPECT_EQ(ReadFile(dir / "file"), "x");
  }
}

// The new file is made by its name in the held folder, but an early exit removes it by its whole
// name, which must fit a path: a bulletin whose folder leaves no room for it is refused at once.
TEST(BeginReplacement, AFolderThatLeavesNoRoomForTheHiddenNameIsRefused) {
  ScratchDir dir;
  const std::string folder = std::filesystem::path(dir.path).make_preferred().string();
  const std::string deep = folder + "\\" + std::string(240 - folder.size() - 1, 'f');
  ASSERT_TRUE(std::filesystem::create_directory(deep));
  File file;
  Replacement replacement;
  EXPECT_EQ(BeginFor(deep + "\\b", file, replacement), 3);
  EXPECT_EQ(NamesIn(deep), std::set<std::string>{});
}

TEST(CommitReplacement, TheNameTakesTheWholeNewFileAndNothingElseIsLeft) {
  ScratchDir dir;
  for (const bool existed : {true, false}) {
    if (existed) WriteFile(dir / "out.txt", "old bulletin");
    File file;
    Replacement replacement;
    ASSERT_EQ(BeginFor(dir / "out.txt", file, replacement), 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"),
              existed ? std::optional<std::string>("old bulletin") : std::nullopt);
    ASSERT_EQ(WriteAll(file, "new bulletin", 12), 0);
    ASSERT_EQ(CommitReplacement(file, replacement), 0);
    EXPECT_EQ(ReadFile(dir / "out.txt"), "new bulletin");
    EXPECT_EQ(NamesIn(dir.path), std::set<std::string>{"out.txt"});
    // The new file was hidden until it took the name.
    const DWORD attributes = ::GetFileAttributesW(std::filesystem::path(dir / "out.txt").c_str());
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << attributes;
    std::filesystem::remove(dir / "out.txt");
  }
}

// A caller's display holds the bulletin shared for reading only: the run is not refused for it,
// the rename waits for the display to let go, and a display that keeps it past the two seconds
// keeps the old bulletin, as does the read-only attribute.
TEST(CommitReplacement, ABulletinSharedOnlyForReadingIsWaitedForThenKept) {
  struct HeldCase {
    const char* what;
    bool read_only;
    DWORD held_for_ms;
    int check_code;
    int commit_code;  // -1: not asked
  };
  const HeldCase cases[] = {
      {"let go of after a moment", false, 300, 0, 0},
      {"held past the retries", false, 4000, 0, 5},
      {"read-only and held", true, 300, 5, -1},
  };
  for (const HeldCase& c : cases) {
    ScratchDir dir;
    const std::string path = dir / "out.txt";
    WriteFile(path, "old bulletin");
    const std::wstring wide = std::filesystem::path(path).wstring();
    if (c.read_only) ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY);
    const HANDLE viewer = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE) << c.what;
    std::thread display([viewer, &c] {
      ::Sleep(c.held_for_ms);
      ::CloseHandle(viewer);
    });
    ResolvedName resolved;
    ASSERT_EQ(ResolveName(path, resolved), 0) << c.what;
    bool changed = false;
    EXPECT_EQ(CheckFileWritable(resolved, changed), c.check_code) << c.what;
    EXPECT_FALSE(changed);
    ReleaseName(resolved);
    std::set<std::string> left{"out.txt"};
    if (c.commit_code >= 0) {
      File file;
      Replacement replacement;
      ASSERT_EQ(BeginFor(path, file, replacement), 0) << c.what;
      ASSERT_EQ(WriteAll(file, "new bulletin", 12), 0) << c.what;
      EXPECT_EQ(CommitReplacement(file, replacement), c.commit_code) << c.what;
      // What a failed commit leaves is the one name the early exit removes.
      if (c.commit_code != 0) {
        left.insert(std::filesystem::path(replacement.temporary).filename().string());
      }
    }
    display.join();
    EXPECT_EQ(ReadFile(path), c.commit_code == 0 ? "new bulletin" : "old bulletin") << c.what;
    EXPECT_EQ(NamesIn(dir.path), left) << c.what;
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

// While the rename waits for a display to let go of the old bulletin, the new file is closed and
// no longer marked to go: a kill then leaves it, but under a hidden name.
TEST(CommitReplacement, TheNewFileStaysHiddenWhileTheRenameWaits) {
  ScratchDir dir;
  const std::string path = dir / "out.txt";
  WriteFile(path, "old bulletin");
  const std::wstring wide = std::filesystem::path(path).wstring();
  const HANDLE viewer = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
  File file;
  Replacement replacement;
  ASSERT_EQ(BeginFor(path, file, replacement), 0);
  ASSERT_EQ(WriteAll(file, "new bulletin", 12), 0);
  const std::wstring temporary = std::filesystem::path(replacement.temporary).wstring();
  int code = -1;
  std::thread commit([&file, &replacement, &code] { code = CommitReplacement(file, replacement); });
  ::Sleep(500);
  const DWORD waiting = ::GetFileAttributesW(temporary.c_str());
  ::CloseHandle(viewer);
  commit.join();
  EXPECT_NE(waiting, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(waiting & FILE_ATTRIBUTE_HIDDEN, 0u) << waiting;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFile(path), "new bulletin");
  EXPECT_EQ(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Identity, NamesAreFoundIgnoringCaseByTheSystemItself) {
  ScratchDir dir;
  WriteFile(dir / "LASTCALL.DAT", "upper");
  std::filesystem::create_directory(dir / "folder");
  EXPECT_EQ(FindNameIgnoringCase(dir / "lastcall.dat"), dir / "lastcall.dat");
  File file;
  ASSERT_EQ(OpenRead(dir / "lastcall.dat", file), 0);
  const FileIdentity opened = IdentityOfOpenFile(file);
  EXPECT_TRUE(SameFile(opened, IdentityOfPath(dir / "LastCall.Dat")));
  EXPECT_FALSE(SameFile(opened, IdentityOfPath(dir / "folder")));
  EXPECT_FALSE(SameFile(opened, IdentityOfPath(dir / "absent")));
  EXPECT_EQ(CloseFile(file), 0);
  EXPECT_EQ(KindOfPath(dir / "lastcall.dat"), FileKind::kRegular);
  EXPECT_EQ(KindOfPath(dir / "folder"), FileKind::kFolder);
  EXPECT_EQ(KindOfPath(dir / "absent"), FileKind::kAbsent);
}

// The system's reserved names are devices in any folder and with any extension, and its "\\.\"
// names are devices too, whether or not they can be opened at this moment (a console the run
// does not have, a pipe with no server): each is a device, no file and no link.
TEST(Identity, DeviceNamesAreDevicesWhateverAnOpenWouldSay) {
  ScratchDir dir;
  const std::string names[] = {
      "NUL",           "CON",
      "con.txt",       dir / "CON",
      dir / "nul.txt", "COM1",
      "LPT1",          "AUX",
      "PRN",           "\\\\.\\NUL",
      "CON:",          "\\\\.\\pipe\\longstays-none",
      "\\\\?\\NUL",    "\\\\?\\pipe\\longstays-none",
      "\\\\.\\C:",     "\\\\.\\COM1",
  };
  for (const std::string& name : names) {
    EXPECT_EQ(KindOfPath(name), FileKind::kOther) << name;
    EXPECT_FALSE(IdentityOfPath(name).known) << name;
    ResolvedName resolved;
    EXPECT_EQ(ResolveName(name, resolved), 0) << name;
    EXPECT_EQ(resolved.kind, NameKind::kStream) << name;
    EXPECT_EQ(resolved.replacement.target, name);
    ReleaseName(resolved);
  }
  EXPECT_EQ(NamesIn(dir.path), std::set<std::string>{});
}

// The system's own names of a file are the file's: the drive's spellings reach it, and those that
// Wine cannot follow (a share, a volume, the object names) are still looked at as a file's name,
// never taken for a device that a run would open and write where it stands.
TEST(Identity, TheSystemsOwnNamesOfAFileAreTheFile) {
  ScratchDir dir;
  WriteFile(dir / "lastcall.dat", "calls");
  // The "\\\\?\\" names take backslashes only.
  const std::string folder = std::filesystem::path(dir.path).make_preferred().string();
  const std::string plain = folder + "\\lastcall.dat";
  const FileIdentity identity = IdentityOfPath(plain);
  ASSERT_TRUE(identity.known);
  wchar_t volume[64] = {};
  const std::wstring root = std::filesystem::path(plain).root_path().wstring();
  std::string volume_name;
  if (::GetVolumeNameForVolumeMountPointW(root.c_str(), volume, 64)) {
    volume_name = std::filesystem::path(volume).string();  // "\\?\Volume{...}\"
  }
  const std::string after_root = plain.substr(3);
  struct SpellingCase {
    std::string name;
    bool reached_by_wine;
  };
  const SpellingCase cases[] = {
      {"\\\\.\\" + plain, true},
      {"\\\\?\\" + plain, true},
      {"//./" + plain, true},
      {"\\\\.\\" + folder + "\\.\\LASTCALL.DAT", true},
      {"\\\\.\\GLOBALROOT\\??\\" + plain, false},
      {"\\\\?\\UNC\\localhost\\" + plain.substr(0, 1) + "$\\" + after_root, false},
      {volume_name.empty() ? std::string() : volume_name + after_root, false},
  };
  for (const SpellingCase& c : cases) {
    if (c.name.empty()) continue;
    const FileKind kind = KindOfPath(c.name);
    EXPECT_NE(kind, FileKind::kOther) << c.name;
    // Whether the system reaches a file by the name is the system's to say, not the code's under
    // test; the drive's spellings it must reach.
    const bool reached = ::GetFileAttributesW(std::filesystem::path(c.name).wstring().c_str()) !=
                         INVALID_FILE_ATTRIBUTES;
    EXPECT_TRUE(reached || !c.reached_by_wine) << c.name;
    if (!reached) continue;
    ResolvedName resolved;
    EXPECT_EQ(ResolveName(c.name, resolved), 0) << c.name;
    ReleaseName(resolved);
    EXPECT_EQ(kind, FileKind::kRegular) << c.name;
    EXPECT_TRUE(SameFile(IdentityOfPath(c.name), identity)) << c.name;
    EXPECT_EQ(resolved.kind, NameKind::kFile) << c.name;
    EXPECT_TRUE(SameFile(resolved.place.identity, identity)) << c.name;
  }
}

// A name that was a device's when it was checked may lead to a file by the time it is opened:
// a file on a disk is never opened to be written where it stands.
TEST(OpenStream, RefusesAFileOnADiskAndLeavesItAsItWas) {
  ScratchDir dir;
  WriteFile(dir / "file", "the host's");
  const auto open_stream = [](const std::string& name, File& file) {
    ResolvedName stream;
    stream.kind = NameKind::kStream;
    stream.replacement.target = name;
    bool changed = false;
    const int code = OpenStream(stream, file, changed);
    EXPECT_FALSE(changed);
    return code;
  };
  for (const std::string& name : {dir / "file", "\\\\.\\" + dir / "file"}) {
    File file;
    EXPECT_EQ(open_stream(name, file), 5) << name;
    EXPECT_EQ(ReadFile(dir / "file"), "the host's") << name;
  }
  File file;
  ASSERT_EQ(open_stream("NUL", file), 0);
  EXPECT_EQ(WriteAll(file, "gone", 4), 0);
  EXPECT_EQ(CloseFile(file), 0);
}

// A pipe server with one instance takes one client: the bulletin's own open must be the first
// and only one, and it gets all the text.
TEST(CreateBulletin, APipeWithOneInstanceIsConnectedToOnceByTheBulletin) {
  const std::string name = "\\\\.\\pipe\\longstays-test-" + std::to_string(::GetCurrentProcessId());
  const HANDLE server = ::CreateNamedPipeW(std::filesystem::path(name).c_str(), PIPE_ACCESS_INBOUND,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  std::string got;
  std::thread reader([server, &got] {
    // A client that came, or came and went, before this call is connected all the same.
    if (!::ConnectNamedPipe(server, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED &&
        ::GetLastError() != ERROR_NO_DATA) {
      return;
    }
    char buffer[256];
    DWORD done = 0;
    while (::ReadFile(server, buffer, sizeof buffer, &done, nullptr) && done > 0) {
      got.append(buffer, done);
    }
  });
  BulletinFile bulletin;
  EXPECT_FALSE(CreateBulletin(name, HostFiles{}, bulletin));
  EXPECT_FALSE(bulletin.replaces);
  EXPECT_FALSE(BulletinPut(bulletin, "the whole bulletin"));
  EXPECT_FALSE(CloseBulletin(bulletin));
  reader.join();
  ::CloseHandle(server);
  EXPECT_EQ(got, "the whole bulletin");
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
}  // namespace longstays::test
