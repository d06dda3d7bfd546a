#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/descriptor_posix.h"
#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/keyboard_break.h"

namespace longstays {

const char kPathSeparator = '/';

namespace {

// More links than any sysop chains; the system's own limit for one lookup.
constexpr int kMaxLinks = 40;

std::string DirectoryPart(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A name that is absent is "file not found" only when its directory is there; a missing
// directory is "path not found", as the sysop has a different thing to fix.
int OpenFailureCode(const std::string& path, int error) {
  if (error == ENOENT) {
    struct stat info {};
    const std::string directory = DirectoryPart(path);
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return kCodePathNotFound;
    }
    return kCodeFileNotFound;
  }
  return ErrorCodeFromSystem(error);
}

// open(2), gone on with after an interruption while no break is pending.
int OpenDescriptor(const char* path, int flags, mode_t mode = 0666) {
  for (;;) {
    const int handle = ::open(path, flags | O_CLOEXEC | O_NOCTTY, mode);
    if (handle >= 0 || errno != EINTR || BreakRequested()) return handle;
  }
}

// Closes a descriptor whose failure is already being reported, keeping that report's errno.
void CloseQuietly(int handle) {
  const int error = errno;
  ::close(handle);
  errno = error;
}

// The hidden names of new bulletins: a dot, so that a listing of the text folder does not show
// them, and a part that two runs at once never share.
std::string HiddenName(const std::string& folder, unsigned attempt) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return folder + "/.longstays-" + std::to_string(::getpid()) + "-" +
         std::to_string(static_cast<unsigned long>(now.tv_nsec) + attempt);
}

// Gives the open unnamed file `handle` a hidden name in `folder`, through the link the process
// has to its own descriptors. Returns 0 or the errno.
int LinkUnderHiddenName(int handle, const std::string& folder, std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  for (unsigned attempt = 0;; ++attempt) {
    name = HiddenName(folder, attempt);
    if (!RemoveAtEarlyExit(name)) return ENAMETOOLONG;
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    RemoveAtEarlyExit("");
    name.clear();
    if (error != EEXIST || attempt > 100) return error;
  }
}

}  // namespace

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
  const int handle = OpenDescriptor(path.c_str(), O_RDONLY | O_NONBLOCK);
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

int OpenForWriting(const std::string& path, File& file) {
  for (;;) {
    // Without waiting: writes that a device or FIFO cannot take yet wait in WriteAll, where a
    // break ends the wait.
    const int handle = OpenDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK);
    if (handle >= 0) {
      file.handle = handle;
      return 0;
    }
    const int error = errno;
    struct stat info {};
    // A FIFO that nobody reads yet: look again shortly, as a waiting open would.
    if (error == ENXIO && ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode)) {
      if (!PauseUnlessBroken(20)) return kCodeBreak;
      continue;
    }
    return OpenFailureCode(path, error);
  }
}

int CheckWritable(const std::string& path) {
  const int handle = OpenDescriptor(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (handle < 0) return OpenFailureCode(path, errno);
  ::close(handle);
  return 0;
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  // An empty name names no file, and a new file beside it would have nothing to take at the end.
  // It is a path not found, as Windows' own create answers it, so both builds say the same.
  if (target.empty()) return kCodePathNotFound;
  const std::string folder = DirectoryPart(target);
  // The name is only used at the commit: a name the system would refuse fails here, as the
  // create of the name itself would.
  const std::size_t slash = target.rfind('/');
  const std::size_t name_size =
      slash == std::string::npos ? target.size() : target.size() - slash - 1;
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (target.size() >= PATH_MAX ||
      name_size > static_cast<std::size_t>(name_max > 0 ? name_max : NAME_MAX)) {
    return ErrorCodeFromSystem(ENAMETOOLONG);
  }
  replacement.target = target;
  replacement.temporary.clear();
  struct stat old {};
  const bool replaces = ::stat(target.c_str(), &old) == 0;

  int handle = OpenDescriptor(folder.c_str(), O_TMPFILE | O_WRONLY);
  int error = handle < 0 ? errno : 0;
  // The kernel or the file system has no unnamed files: a hidden name instead.
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
    for (unsigned attempt = 0; handle < 0; ++attempt) {
      replacement.temporary = HiddenName(folder, attempt);
      if (!RemoveAtEarlyExit(replacement.temporary)) {
        replacement.temporary.clear();
        return kCodePathNotFound;
      }
      handle = OpenDescriptor(replacement.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
      error = handle < 0 ? errno : 0;
      if (handle < 0 && (error != EEXIST || attempt > 100)) {
        RemoveAtEarlyExit("");
        replacement.temporary.clear();
        break;
      }
    }
  }
  if (handle < 0) return OpenFailureCode(target, error);
  // The sysop's permission bits stay; the new file belongs to whoever runs longstays.
  if (replaces && ::fchmod(handle, old.st_mode & 07777) != 0) {
    CloseQuietly(handle);
    return ErrorCodeFromSystem(errno);
  }
  file.handle = handle;
  return 0;
}

int CommitReplacement(File& file, Replacement& replacement) {
  const int handle = file.handle;
  if (::fsync(handle) != 0) {
    CloseQuietly(handle);
    file.handle = -1;
    return ErrorCodeFromSystem(errno);
  }
  if (replacement.temporary.empty()) {
    // A new name takes the file at once; one that exists is replaced by a rename from a hidden
    // name, since a link never replaces anything.
    const std::string self = "/proc/self/fd/" + std::to_string(handle);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, replacement.target.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      return CloseFile(file);
    }
    if (errno != EEXIST) {
      CloseQuietly(handle);
      file.handle = -1;
      return ErrorCodeFromSystem(errno);
    }
    if (const int error =
            LinkUnderHiddenName(handle, DirectoryPart(replacement.target), replacement.temporary);
        error != 0) {
      ::close(handle);
      file.handle = -1;
      return ErrorCodeFromSystem(error);
    }
  }
  if (const int code = CloseFile(file); code != 0) return code;
  if (::rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    return ErrorCodeFromSystem(errno);
  }
  RemoveAtEarlyExit("");
  replacement.temporary.clear();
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
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

FileIdentity IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

FileKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return FileKind::kAbsent;
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return 0;
    char link[PATH_MAX];
    const ssize_t size = ::readlink(target.c_str(), link, sizeof link);
    if (size <= 0) return size < 0 ? ErrorCodeFromSystem(errno) : kCodePathNotFound;
    if (static_cast<std::size_t>(size) == sizeof link) return kCodePathNotFound;
    const std::string next(link, static_cast<std::size_t>(size));
    target = next.front() == '/' ? next : DirectoryPart(target) + "/" + next;
  }
  return kCodePathNotFound;
}

std::string FindNameIgnoringCase(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return path;
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string directory = DirectoryPart(path);
  if (name.empty()) return path;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return path;
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    if (::strcasecmp(entry->d_name, name.c_str()) != 0) continue;
    if (best.empty() || best > entry->d_name) best = entry->d_name;
  }
  ::closedir(listing);
  if (best.empty()) return path;
  return slash == std::string::npos ? best : path.substr(0, slash + 1) + best;
}

}  // namespace longstays
