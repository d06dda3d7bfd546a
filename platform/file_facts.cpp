// A file's size, modification time and number, and whether its file system's identities hold;
// each system's in its own #ifdef block.

#include "platform/file_facts.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/file_win32.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#endif

#include "text/ascii_case.h"

namespace longstays {

#ifdef _WIN32

FileFacts FactsOfOpenFile(File file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(HandleOf(file), &info)) return {};
  FileFacts facts;
  facts.known = true;
  facts.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
                                         info.nFileSizeLow);
  // 100-nanosecond steps since 1601: compared only with each other, so never moved to 1970.
  facts.modified_ns = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
       info.ftLastWriteTime.dwLowDateTime) *
      100);
  facts.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  return facts;
}

std::vector<FileFacts> FactsOfFilesBeginning(const std::string&, std::string_view) { return {}; }

FileFacts FactsInFolder(const Replacement&) { return {}; }

bool HoldsFifo(const Replacement&) { return false; }

bool IdentitiesUntrusted(File) { return false; }

#else

namespace {

FileFacts FactsOf(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return {};
  FileFacts facts;
  facts.known = true;
  facts.size = static_cast<std::int64_t>(info.st_size);
  facts.modified_ns = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  facts.index = static_cast<std::uint64_t>(info.st_ino);
  return facts;
}

// The status of what the target's name in the held folder names itself, a link not followed;
// false when the folder holds no such name.
bool StatusInFolder(const Replacement& replacement, struct stat& info) {
  return replacement.folder.handle >= 0 && !replacement.name.empty() &&
         ::fstatat(replacement.folder.handle, replacement.name.c_str(), &info,
                   AT_SYMLINK_NOFOLLOW) == 0;
}

// The file systems that make up their files' numbers or take them from another machine.
// Compared as 32 bits, the width of every magic number, whatever width the machine's f_type has.
constexpr std::uint32_t kFuse = 0x65735546;
constexpr std::uint32_t kSmb = 0x517B;
constexpr std::uint32_t kCifs = 0xFF534D42;
constexpr std::uint32_t kSmb2 = 0xFE534D42;
constexpr std::uint32_t kNfs = 0x6969;
constexpr std::uint32_t kNinePee = 0x01021997;
constexpr std::uint32_t kCeph = 0x00C36400;
constexpr std::uint32_t kAfs = 0x5346414F;
constexpr std::uint32_t kCoda = 0x73757245;

}  // namespace

FileFacts FactsOfOpenFile(File file) {
  struct stat info {};
  if (::fstat(file.handle, &info) != 0) return {};
  return FactsOf(info);
}

std::vector<FileFacts> FactsOfFilesBeginning(const std::string& folder, std::string_view prefix) {
  std::vector<FileFacts> found;
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    struct stat info {};
    if (EqualIgnoringAsciiCase(name.substr(0, prefix.size()), prefix) &&
        ::fstatat(::dirfd(listing), entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
      found.push_back(FactsOf(info));
    }
  }
  ::closedir(listing);
  return found;
}

FileFacts FactsInFolder(const Replacement& replacement) {
  struct stat info {};
  return StatusInFolder(replacement, info) ? FactsOf(info) : FileFacts{};
}

bool HoldsFifo(const Replacement& replacement) {
  struct stat info {};
  return StatusInFolder(replacement, info) && S_ISFIFO(info.st_mode);
}

bool IdentitiesUntrusted(File file) {
  struct statfs info {};
  if (::fstatfs(file.handle, &info) != 0) return false;
  const auto type = static_cast<std::uint32_t>(info.f_type);
  for (const std::uint32_t untrusted :
       {kFuse, kSmb, kCifs, kSmb2, kNfs, kNinePee, kCeph, kAfs, kCoda}) {
    if (type == untrusted) return true;
  }
  return false;
}

#endif

}  // namespace longstays
