#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_posix.h"
#include "platform/fatal.h"
#include "platform/file.h"

namespace longstays {

namespace {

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

int OpenWith(const std::string& path, int flags, File& file) {
  int handle;
  do {
    handle = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  if (handle < 0) return OpenFailureCode(path, errno);
  file.handle = handle;
  return 0;
}

}  // namespace

int ErrorCodeFromSystem(int system_error) {
  switch (system_error) {
    case 0:
      return 0;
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
  File opened;
  if (const int code = OpenWith(path, O_RDONLY, opened); code != 0) return code;
  struct stat info {};
  if (::fstat(opened.handle, &info) != 0) {
    const int error = errno;
    ::close(opened.handle);
    return ErrorCodeFromSystem(error);
  }
  if (S_ISDIR(info.st_mode)) {
    ::close(opened.handle);
    return ErrorCodeFromSystem(EISDIR);
  }
  file = opened;
  return 0;
}

int CreateTruncate(const std::string& path, File& file) {
  return OpenWith(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (got < size) {
    const ssize_t done = ::read(file.handle, bytes + got, size - got);
    if (done < 0 && errno == EINTR) continue;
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
    if (done < 0 && errno == EINTR) continue;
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

bool NamesSameFile(File file, const std::string& path) {
  struct stat named {};
  struct stat opened {};
  if (::stat(path.c_str(), &named) != 0 || ::fstat(file.handle, &opened) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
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
