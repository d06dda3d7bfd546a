#include <windows.h>

#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/handle_win32.h"

namespace longstays {

const char kPathSeparator = '\\';

namespace {

// Other nodes go on reading and appending to the host's files while a run has them open, and a
// bulletin being written can still be read, renamed or replaced by them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows handles carry 32 significant bits (they are passed between 32- and 64-bit processes
// this way), so the File's int holds one.
HANDLE HandleOf(File file) { return ::LongToHandle(file.handle); }

int OpenWith(const std::string& path, DWORD access, DWORD disposition, File& file) {
  const std::wstring name = WideName(path);
  if (name.empty()) return kCodePathNotFound;
  const HANDLE handle = ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return ErrorCodeFromSystem(static_cast<int>(::GetLastError()));
  file.handle = ::HandleToLong(handle);
  return 0;
}

// The end of the file is not an error of the read: a read past it on a handle opened for
// synchronous use reports it as one.
bool IsEndOfFile(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

int ReadLoop(File file, void* buffer, std::size_t size, std::size_t& got, OVERLAPPED* at) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (got < size) {
    const std::size_t left = size - got;
    const DWORD piece = static_cast<DWORD>(left < kMaxPiece ? left : kMaxPiece);
    DWORD done = 0;
    if (!::ReadFile(HandleOf(file), bytes + got, piece, &done, at)) {
      const DWORD error = ::GetLastError();
      if (IsEndOfFile(error)) break;
      return ErrorCodeFromSystem(static_cast<int>(error));
    }
    if (done == 0) break;
    got += done;
    if (at != nullptr) {
      ULARGE_INTEGER next{};
      next.LowPart = at->Offset;
      next.HighPart = at->OffsetHigh;
      next.QuadPart += done;
      at->Offset = next.LowPart;
      at->OffsetHigh = next.HighPart;
    }
  }
  return 0;
}

}  // namespace

int ErrorCodeFromSystem(int system_error) {
  switch (system_error) {
    case ERROR_SUCCESS:
      return 0;
    case ERROR_FILE_NOT_FOUND:
      return kCodeFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kCodePathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kCodeTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    // Another node has the file open or locked.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return kCodeAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kCodeOutOfMemory;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_NOT_ENOUGH_QUOTA:
      return kCodeDiskFull;
    default:
      break;
  }
  // The critical errors of the disk, from write-protected (19) to general failure (31), keep
  // their order above 150.
  if (system_error >= ERROR_WRITE_PROTECT && system_error <= ERROR_GEN_FAILURE) {
    return kCodeWriteProtected + (system_error - ERROR_WRITE_PROTECT);
  }
  return kCodeGeneralFailure;
}

int OpenRead(const std::string& path, File& file) {
  // A folder cannot be opened this way at all: the system refuses it as access denied.
  return OpenWith(path, GENERIC_READ, OPEN_EXISTING, file);
}

int CreateTruncate(const std::string& path, File& file) {
  return OpenWith(path, GENERIC_WRITE, CREATE_ALWAYS, file);
}

int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got) {
  return ReadLoop(file, buffer, size, got, nullptr);
}

int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  ULARGE_INTEGER start{};
  start.QuadPart = static_cast<ULONGLONG>(offset);
  OVERLAPPED at{};
  at.Offset = start.LowPart;
  at.OffsetHigh = start.HighPart;
  return ReadLoop(file, buffer, size, got, &at);
}

int FileSize(File file, std::int64_t& size) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(HandleOf(file), &value)) {
    return ErrorCodeFromSystem(static_cast<int>(::GetLastError()));
  }
  size = value.QuadPart;
  return 0;
}

int WriteAll(File file, const void* data, std::size_t size) {
  return ErrorCodeFromSystem(static_cast<int>(WriteAllToHandle(HandleOf(file), data, size)));
}

int CloseFile(File& file) {
  const HANDLE handle = HandleOf(file);
  file.handle = -1;
  if (!::CloseHandle(handle)) return ErrorCodeFromSystem(static_cast<int>(::GetLastError()));
  return 0;
}

bool NamesSameFile(File file, const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return false;
  // Opened for no access at all, only to ask who it is; a folder too, as a name may be one.
  const HANDLE named = ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  const bool known = ::GetFileInformationByHandle(named, &a) != 0 &&
                     ::GetFileInformationByHandle(HandleOf(file), &b) != 0;
  ::CloseHandle(named);
  return known && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
         a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

// The system itself finds names ignoring case.
std::string FindNameIgnoringCase(const std::string& path) { return path; }

}  // namespace longstays
