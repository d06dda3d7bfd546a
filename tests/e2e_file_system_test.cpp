// Whole runs of the built program on the file systems a BBS folder may live on.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e_support.h"

namespace longstays {
namespace {

using testing::Filled;
using testing::GoodBulletin;
using testing::kFaultCallCount;
using testing::NamesIn;
using testing::NumberedCalls;
using testing::ReadFile;
using testing::RunResult;
using testing::ScratchBbs;
using testing::WriteFile;

// A file system of one kind made in an image file and mounted for one test, unmounted (and its
// loop device let go) when it goes out of scope, whatever the test found.
struct FileSystemCase {
  const char* name;
  const char* make;   // the command that makes it in {image}
  const char* mount;  // the command that mounts {image}, or the loop device {device}, on {dir}
  int megabytes;      // the least its tools accept, or a little more
  bool loop_device;   // the mount wants a block device: {device} is the image's loop device
};

// Runs `command` with its output dropped; true when it ends with 0.
bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

struct MountedFileSystem {
  explicit MountedFileSystem(const FileSystemCase& c) {
    const std::string image = scratch / "image";
    dir = scratch / "mounted";
    const std::string tool = std::string(c.make).substr(0, std::string(c.make).find(' '));
    const std::string mounter = std::string(c.mount).substr(0, std::string(c.mount).find(' '));
    if (::geteuid() != 0) {
      unavailable = "mounting a file system needs root";
      return;
    }
    if (!RunQuietly("command -v " + tool) || !RunQuietly("command -v " + mounter)) {
      unavailable = tool + " or " + mounter + " is not installed (tools/install-deps.sh tests)";
      return;
    }
    if (::mkdir(dir.c_str(), 0755) != 0 ||
        ::truncate((WriteFile(image, ""), image).c_str(), off_t{c.megabytes} << 20) != 0 ||
        !RunQuietly(Filled(c.make, "{image}", image))) {
      unavailable = std::string("cannot make ") + c.name + " here";
      return;
    }
    if (c.loop_device) {
      std::FILE* losetup =
          ::popen(("losetup --find --show " + image + " 2>/dev/null").c_str(), "r");
      char line[256] = {};
      if (losetup != nullptr && std::fgets(line, sizeof line, losetup) != nullptr) {
        device = std::string(line).substr(0, std::string(line).find('\n'));
      }
      if (losetup != nullptr) ::pclose(losetup);
      if (device.empty()) {
        unavailable = "no loop device for " + std::string(c.name) + " here";
        return;
      }
    }
    mounted = RunQuietly(
        Filled(Filled(Filled(c.mount, "{image}", image), "{device}", device), "{dir}", dir));
    if (!mounted) unavailable = std::string("cannot mount ") + c.name + " here";
  }
  ~MountedFileSystem() {
    if (mounted && ::umount2(dir.c_str(), 0) != 0) ::umount2(dir.c_str(), MNT_DETACH);
    if (!device.empty()) RunQuietly("losetup --detach " + device);
  }
  MountedFileSystem(const MountedFileSystem&) = delete;
  MountedFileSystem& operator=(const MountedFileSystem&) = delete;

  testing::ScratchDir scratch;
  std::string dir;
  std::string device;
  bool mounted = false;
  std::string unavailable;  // why it could not be mounted here
};

const FileSystemCase kFileSystems[] = {
    // Modes and owners are not kept at all: their calls answer ENOSYS.
    {"Fat", "mkfs.fat {image}", "fusefat -o rw+ {image} {dir}", 32, false},
    {"Ntfs", "mkntfs -q -F -Q {image}", "ntfs-3g {image} {dir}", 16, false},
    {"Exfat", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}", 16, true},
    {"Ext4", "mkfs.ext4 -q -F {image}", "mount -o loop {image} {dir}", 32, false},
    {"Xfs", "mkfs.xfs -q -f {image}", "mount -o loop {image} {dir}", 300, false},
    {"Btrfs", "mkfs.btrfs -q -f {image}", "mount -o loop {image} {dir}", 128, false},
};

// A failing row is named by its name, not by its bytes.
void PrintTo(const FileSystemCase& c, std::ostream* out) { *out << c.name; }

class FileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// A new bulletin, then the same name replaced twice, each time with other rows: every run ends
// well, the name holds exactly that run's bulletin, and nothing is left beside it.
TEST_P(FileSystem, TakesANewBulletinAndItsReplacements) {
  if (testing::ProgramIsWindowsBuild()) {
    GTEST_SKIP() << testing::LinuxOnly("file systems mounted for the test");
  }
  const MountedFileSystem mounted(GetParam());
  if (!mounted.mounted) GTEST_SKIP() << mounted.unavailable;
  const ScratchBbs bbs(NumberedCalls(kFaultCallCount));
  const std::string bulletin = mounted.dir + "/out.txt";
  std::set<std::string> names = NamesIn(mounted.dir);
  names.insert("out.txt");
  for (const char* count : {"3", "5", "10"}) {
    SCOPED_TRACE(std::string("count ") + count);
    const RunResult result = bbs.Run({"1", bulletin, count});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bulletin), GoodBulletin(count));
    EXPECT_EQ(NamesIn(mounted.dir), names);
  }
  bbs.ExpectHostFilesUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(E2e, FileSystem, ::testing::ValuesIn(kFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemCase>& row) {
                           return std::string(row.param.name);
                         });

// The file systems that find a name whatever its case: FAT and exFAT through FUSE give each
// spelling a file's inode number of its own, NTFS ignoring case gives them one.
const FileSystemCase kCaseBlindFileSystems[] = {
    {"Fat", "mkfs.fat {image}", "fusefat -o rw+ {image} {dir}", 32, false},
    {"Exfat", "mkfs.exfat {image}", "mount.exfat-fuse {device} {dir}", 16, true},
    // ntfs-3g itself takes no ignore_case; its low-level twin does.
    {"NtfsIgnoringCase", "mkntfs -q -F -Q {image}", "lowntfs-3g -o ignore_case {image} {dir}", 16,
     false},
};

std::string InCapitals(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class CaseBlindFileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// On a BBS folder where every spelling of a name is the same file, a bulletin named by another
// spelling of a host file, or of its folder, is refused as the host file itself is: 5 at
// 0007:0001, the host files as they were, no name added. The bulletin out.txt beside them is
// written, so the refusal is the name's alone.
TEST_P(CaseBlindFileSystem, RefusesEverySpellingOfAHostFile) {
  const bool windows = testing::ProgramIsWindowsBuild();
  if (windows && std::string_view(GetParam().name) == "Fat") {
    GTEST_SKIP() << testing::LinuxOnly(
        "FUSE FAT, where Wine cannot set a named bulletin's attributes (the file system has none) "
        "and every run, out.txt's too, ends with 162 at 0014:0003");
  }
  const MountedFileSystem mounted(GetParam());
  if (!mounted.mounted) GTEST_SKIP() << mounted.unavailable;
  const std::string good = GoodBulletin("10");
  // "{BBS}" stands for the BBS folder's absolute name, with the folder's own name in capitals
  // (the path above it lies outside the mount, where case counts).
  std::vector<std::string> refused = {
      "LASTCALL.DAT",       "./LastCall.Dat",        "SYSTEM/CONFIG.1",       "System/Config.1",
      "{BBS}/LastCall.DAT", "{BBS}/system/config.1", "{BBS}/SYSTEM/CONFIG.1",
  };
  if (windows) {
    refused.insert(refused.end(),
                   {"SYSTEM\\CONFIG.1", "{WINDOWS}\\LASTCALL.DAT", "{WINDOWS}\\System\\Config.1"});
  }
  for (const std::string& spelling : refused) {
    SCOPED_TRACE(spelling);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount), mounted.dir);
    const std::string folder = std::filesystem::path(bbs.dir.path).filename().string();
    const std::string bbs_in_capitals = mounted.dir + "/" + InCapitals(folder);
    const std::string name = Filled(Filled(spelling, "{BBS}", bbs_in_capitals), "{WINDOWS}",
                                    testing::WindowsPath(bbs_in_capitals));
    bbs.RememberHostFiles();
    const std::set<std::string> names = NamesIn(mounted.dir);
    const RunResult result = bbs.Run({"1", name, "10"});
    EXPECT_EQ(result.status, 5);
    EXPECT_EQ(result.out, testing::FatalLine("005", "0007:0001"));
    EXPECT_EQ(result.err, testing::kBannerText);
    EXPECT_EQ(NamesIn(mounted.dir), names);
    bbs.ExpectHostFilesUntouched(GetParam().name);
  }

  SCOPED_TRACE("out.txt beside the host files");
  ScratchBbs bbs(NumberedCalls(kFaultCallCount), mounted.dir);
  std::set<std::string> names = NamesIn(bbs.dir.path);
  names.insert("out.txt");
  const RunResult result = bbs.Run({"1", "out.txt", "10"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), good);
  EXPECT_EQ(NamesIn(bbs.dir.path), names);
  bbs.ExpectHostFilesUntouched(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(E2e, CaseBlindFileSystem, ::testing::ValuesIn(kCaseBlindFileSystems),
                         [](const ::testing::TestParamInfo<FileSystemCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace longstays
