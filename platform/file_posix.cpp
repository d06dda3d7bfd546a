// Files on POSIX: errno's codes, opens that never wait, reads, writes and identities.

#include "platform/file_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_posix.h"
#include "platform/file.h"
#include "platform/file_rules.h"
#include "platform/keyboard_break.h"
#include "platform/status.h"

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

void CloseQuietly(int handle) {
  const int error = errno;
  ::close(handle);
  errno = error;
}

DIR* ListFolder(int folder) {
  const int listed = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
  DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
  if (listing == nullptr && listed >= 0) ::close(listed);
  return listing;
}

std::string FirstEntryIgnoringCase(DIR* listing, const std::string& name) {
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    if (name == entry->d_name) {
      best = name;
      break;
    }
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (best.empty() || best > entry->d_name) best = entry->d_name;
  }
  ::closedir(listing);
  return best;
}

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

std::string SelfLink(int handle) { return "/proc/self/fd/" + std::to_string(handle); }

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
  const int handle = OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK);
  if (handle < 0) return OpenFailureCode(path, errno);
  struct stat info {};
  if (::fstat(handle, &info) != 0) {
    CloseQuietly(handle);
    return ErrorCodeFromSystem(errno);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(handle);
    return kCodeAccessDenied;
  }
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    CloseQuietly(handle);
    return ErrorCodeFromSystem(errno);
  }
  file.handle = handle;
  return 0;
}

int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    const ssize_t done = ::read(file.handle, bytes + got, size - got);
    if (done < 0 && errno == EINTR && !BreakRequested()) continue;
    if (done < 0) return ErrorCodeFromSystem(errno);
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
}

int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    const ssize_t done = ::pread(file.handle, bytes + got, size - got,
                                 static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (done < 0 && errno == EINTR && !BreakRequested()) continue;
    if (done < 0) return ErrorCodeFromSystem(errno);
    if (done == 0) break;
    got += static_cast<std::size_t>(done);
  }
  return 0;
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
  DIR* listing = ::opendir(FolderOf(path).c_str());
  if (listing == nullptr) return path;
  const std::string best = FirstEntryIgnoringCase(listing, name);
  if (best.empty()) return path;
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

}  // namespace longstays
