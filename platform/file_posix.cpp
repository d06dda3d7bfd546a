// Files on POSIX: errno's codes, opens that never wait, reads, writes and identities.

#include "platform/file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_posix.h"
#include "platform/file.h"
#include "platform/file_rules.h"
#include "platform/keyboard_break.h"
#include "platform/status.h"
#include "text/ascii_case.h"

namespace longstays {

// A lastcall.dat past 2 GiB is opened, sized and read on a 32-bit system too: the build asks for
// 64-bit file offsets (CMakeLists.txt), and one that does not get them stops here.
static_assert(sizeof(off_t) >= 8, "file offsets must be 64 bits: build with _FILE_OFFSET_BITS=64");

const char kPathSeparator = '/';

namespace {

// A name that is absent is "file not found" only when its directory is there; a missing
// directory is "path not found", as the sysop has a different thing to fix.
int OpenFailureCode(const std::string& path, int error) {
  if (error == ENOENT) {
    struct stat info {};
    const std::string directory = FolderOf(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return kCodePathNotFound;
    }
    return kCodeFileNotFound;
  }
  return ErrorCodeFromSystem(error);
}

}  // namespace

bool ListFolder(int at, const std::string& folder, const std::function<bool(const char*)>& take) {
  UniqueFd listed{OpenAt(at, folder.c_str(), O_RDONLY | O_DIRECTORY)};
  DIR* listing = listed.fd < 0 ? nullptr : ::fdopendir(listed.fd);
  if (listing == nullptr) return false;
  listed.Release();
  for (const dirent* entry = ::readdir(listing); entry != nullptr && take(entry->d_name);) {
    entry = ::readdir(listing);
  }
  ::closedir(listing);
  return true;
}

std::string FirstEntryIgnoringCase(int at, const std::string& folder, const std::string& name) {
  std::string best;
  ListFolder(at, folder, [&name, &best](const char* entry) {
    if (name == entry) {
      best = name;
      return false;
    }
    if (EqualIgnoringAsciiCase(entry, name) && (best.empty() || best > entry)) best = entry;
    return true;
  });
  return best;
}

std::string LinkText(int at, const std::string& name) {
  char text[PATH_MAX];
  const ssize_t size = ::readlinkat(at, name.c_str(), text, sizeof text);
  if (size <= 0 || static_cast<std::size_t>(size) == sizeof text) {
    if (size >= 0) errno = 0;
    return {};
  }
  return std::string(text, static_cast<std::size_t>(size));
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

std::string SelfLink(int handle) { return "/proc/self/fd/" + std::to_string(handle); }

bool SelfLinksReach(int handle) {
  static const bool reach = [handle] {
    struct stat open_file {};
    struct stat linked {};
    return ::fstat(handle, &open_file) == 0 && ::stat(SelfLink(handle).c_str(), &linked) == 0 &&
           SameFile(IdentityOf(open_file), IdentityOf(linked));
  }();
  return reach;
}

int ErrorCodeFromSystem(int system_error) {
  switch (system_error) {
    case 0:
      return 0;
    case EINTR:
      return kCodeBreak;
    case ENOENT:
      return kCodeFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kCodePathNotFound;
    case EMFILE:
    case ENFILE:
      return kCodeTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kCodeAccessDenied;
    case EROFS:
      return kCodeWriteProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return kCodeDriveNotReady;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kCodeDiskFull;
    case ENOMEM:
      return kCodeOutOfMemory;
    default:
      return kCodeGeneralFailure;
  }
}

int OpenRead(const std::string& path, File& file) {
  // Anything but a regular file is refused before it is opened: an open can answer for the thing
  // itself (a socket cannot be opened at all) or set it going (a tape, a modem line).
  if (struct stat info{}; ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return kCodeAccessDenied;
  }
  // O_NONBLOCK only so that a FIFO's open does not wait for a writer; it is refused below, should
  // one have taken the name since the look.
  UniqueFd handle{OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK)};
  if (handle.fd < 0) return OpenFailureCode(path, errno);
  struct stat info {};
  if (::fstat(handle.fd, &info) != 0) return ErrorCodeFromSystem(errno);
  if (!S_ISREG(info.st_mode)) return kCodeAccessDenied;
  // Reads wait for the file again: the only status flag it was opened with goes.
  if (::fcntl(handle.fd, F_SETFL, 0) != 0) return ErrorCodeFromSystem(errno);
  file.handle = handle.Release();
  return 0;
}

int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    const auto at = static_cast<off_t>(offset + static_cast<std::int64_t>(got));
    const ssize_t done = offset < 0 ? ::read(file.handle, bytes + got, size - got)
                                    : ::pread(file.handle, bytes + got, size - got, at);
    if (done < 0 && errno == EINTR && !BreakRequested()) continue;
    if (done < 0) return ErrorCodeFromSystem(errno);
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got) {
  return ReadAt(file, -1, buffer, size, got);
}

int FileSize(File file, std::int64_t& size) {
  struct stat info {};
  if (::fstat(file.handle, &info) != 0) return ErrorCodeFromSystem(errno);
  size = static_cast<std::int64_t>(info.st_size);
  return 0;
}

int WriteAll(File file, const void* data, std::size_t size) {
  return ErrorCodeFromSystem(WriteAllToDescriptor(file.handle, data, size));
}

int CloseFile(File& file) {
  const int handle = file.handle;
  file.handle = -1;
  // On Linux the descriptor is gone even when close reports EINTR, so it is never retried.
  if (::close(handle) != 0 && errno != EINTR) return ErrorCodeFromSystem(errno);
  return 0;
}

int OpenLocked(const std::string& path, File& file) {
  // Without waiting for a FIFO's writer, should one have the name.
  UniqueFd handle{OpenAt(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK)};
  if (handle.fd < 0) return ErrorCodeFromSystem(errno);
  while (::flock(handle.fd, LOCK_EX) != 0) {
    if (errno != EINTR) return ErrorCodeFromSystem(errno);
  }
  file.handle = handle.Release();
  return 0;
}

FileIdentity IdentityOfOpenFile(File file) {
  struct stat info {};
  if (::fstat(file.handle, &info) != 0) return {};
  return IdentityOf(info);
}

FileIdentity IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return IdentityOf(info);
}

FileKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileKind::kAbsent;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

std::string FindNameIgnoringCase(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) return path;
  const std::string best = FirstEntryIgnoringCase(AT_FDCWD, FolderOf(path), name);
  if (best.empty()) return path;
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

}  // namespace longstays
