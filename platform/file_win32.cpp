// Files on Windows: GetLastError's codes, devices, opens, reads, writes and identities.

#include "platform/file_win32.h"

#include <windows.h>

#include <cstddef>
#include <string_view>

#include "platform/file.h"
#include "platform/file_rules.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"
#include "platform/status.h"
#include "text/ascii_case.h"

namespace longstays {

const char kPathSeparator = '\\';

namespace {

bool IsWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// True when `text` begins with `prefix`, ASCII letters in either case.
bool StartsIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  }
  return true;
}

// The system's own names ("\\.\" and "\\?\" followed by `rest`) reach its devices, and its files
// too: on a drive (X:\...), a share (UNC\...) or a volume (Volume{...}\...), or through the names
// the drives themselves are links among (GLOBALROOT\...), which may lead to a file and so are
// looked at as a file's name is. The rest are devices: pipes, ports, NUL, a whole drive (X:).
bool ReachesFiles(std::wstring_view rest) {
  if (rest.size() >= 3 && rest[1] == L':' && IsWideSeparator(rest[2]) &&
      AsciiLower(rest[0]) >= L'a' && AsciiLower(rest[0]) <= L'z') {
    return true;
  }
  if (StartsIgnoringCase(rest, L"UNC\\") || StartsIgnoringCase(rest, L"GLOBALROOT\\")) return true;
  const std::size_t end = rest.find(L'}');
  return StartsIgnoringCase(rest, L"Volume{") && end != std::wstring_view::npos &&
         end + 1 < rest.size() && IsWideSeparator(rest[end + 1]);
}

}  // namespace

std::wstring NameInFolder(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(separator + 1);
  return path.substr(path.size() > 1 && path[1] == L':' ? 2 : 0);
}

bool NamesDevice(const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return false;
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (got == 0 || got >= size) return false;
  const std::wstring_view name_seen(full.data(), got);
  if (!name_seen.starts_with(L"\\\\.\\") && !name_seen.starts_with(L"\\\\?\\")) return false;
  return !ReachesFiles(name_seen.substr(4));
}

FileKind KindOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return FileKind::kOther;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                 : FileKind::kRegular;
}

HANDLE OpenToAsk(const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

int OpenExisting(const std::string& path, DWORD access, UniqueHandle& handle) {
  const std::wstring name = WideName(path);
  // A name the ANSI code page cannot turn into a wide one names no file, and says so to whoever
  // asks GetLastError next, as a failed open would.
  if (name.empty()) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return kCodePathNotFound;
  }
  handle = UniqueHandle{::CreateFileW(name.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr)};
  return handle.held() ? 0 : LastErrorCode();
}

namespace {

// The identity of the file open as `handle`; not known when the system cannot tell.
FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
}

// The end of the file is not an error of the read: a read past it on a handle opened for
// synchronous use reports it as one.
bool IsEndOfFile(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

// Reads from the file's position on, or from byte `*offset` on when `offset` is given.
int ReadLoop(File file, void* buffer, std::size_t size, std::size_t& got,
             const std::int64_t* offset) {
  got = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  while (got < size) {
    const std::size_t left = size - got;
    const DWORD piece = static_cast<DWORD>(left < kMaxPiece ? left : kMaxPiece);
    OVERLAPPED at{};
    if (offset != nullptr) {
      const auto position = static_cast<std::uint64_t>(*offset) + got;
      at.Offset = static_cast<DWORD>(position);
      at.OffsetHigh = static_cast<DWORD>(position >> 32);
    }
    DWORD done = 0;
    if (!::ReadFile(HandleOf(file), bytes + got, piece, &done, offset != nullptr ? &at : nullptr)) {
      const DWORD error = ::GetLastError();
      if (IsEndOfFile(error)) break;
      return ErrorCodeFromSystem(static_cast<int>(error));
    }
    if (done == 0) break;
    got += done;
  }
  return 0;
}

// True when the open of an existing name failed because it is no file (a socket, a terminal
// that is not the run's, a device), which is refused as any other that is not a regular file.
// A file that is not there keeps the open's answer, and so does a file whose open fails for a
// reason of the disk, which asking about the name then fails for too.
bool OpenFoundNoFile(const std::string& path, DWORD open_error) {
  const auto absent = [](DWORD error) {
    return PathErrorCode(static_cast<int>(error)) == kCodePathNotFound;
  };
  if (absent(open_error)) return false;
  if (NamesDevice(path)) return true;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (::GetFileAttributesExW(WideName(path).c_str(), GetFileExInfoStandard, &data)) {
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }
  const DWORD error = ::GetLastError();
  return error != open_error && !absent(error);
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
    // A write that a keyboard break ended before it began.
    case ERROR_OPERATION_ABORTED:
      return kCodeBreak;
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
  // A folder cannot be opened this way at all: the system refuses it as access denied. A pipe
  // or a device opens at once, without waiting for a partner, and is refused here.
  UniqueHandle opened;
  if (const int code = OpenExisting(path, GENERIC_READ, opened); code != 0) {
    return OpenFoundNoFile(path, ::GetLastError()) ? kCodeAccessDenied : code;
  }
  if (::GetFileType(opened.handle) != FILE_TYPE_DISK) return kCodeAccessDenied;
  file.handle = HandleToLong(opened.Release());
  return 0;
}

int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got) {
  return ReadLoop(file, buffer, size, got, nullptr);
}

int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got) {
  return ReadLoop(file, buffer, size, got, &offset);
}

int FileSize(File file, std::int64_t& size) {
  LARGE_INTEGER value{};
  if (!::GetFileSizeEx(HandleOf(file), &value)) return LastErrorCode();
  size = value.QuadPart;
  return 0;
}

int WriteAll(File file, const void* data, std::size_t size) {
  return ErrorCodeFromSystem(static_cast<int>(WriteAllToHandle(HandleOf(file), data, size, true)));
}

int CloseFile(File& file) {
  const HANDLE handle = HandleOf(file);
  file.handle = -1;
  return ::CloseHandle(handle) ? 0 : LastErrorCode();
}

int OpenLocked(const std::string& path, File& file) {
  UniqueHandle handle{::CreateFileW(WideName(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!handle.held()) return LastErrorCode();
  OVERLAPPED whole = {};
  if (!::LockFileEx(handle.handle, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return LastErrorCode();
  }
  file.handle = HandleToLong(handle.Release());
  return 0;
}

FileIdentity IdentityOfOpenFile(File file) { return IdentityOfHandle(HandleOf(file)); }

FileKind KindAndIdentityOf(HANDLE handle, FileIdentity& identity) {
  const UniqueHandle asked{handle};
  identity = {};
  if (!asked.held()) return FileKind::kAbsent;
  identity = IdentityOfHandle(handle);
  return KindOfHandle(handle);
}

// The host's files are regular files, which a device never is.
FileKind KindAndIdentityOfPath(const std::string& path, FileIdentity& identity) {
  identity = {};
  return NamesDevice(path) ? FileKind::kOther : KindAndIdentityOf(OpenToAsk(path), identity);
}

FileIdentity IdentityOfPath(const std::string& path) {
  FileIdentity identity;
  KindAndIdentityOfPath(path, identity);
  return identity;
}

FileKind KindOfPath(const std::string& path) {
  FileIdentity identity;
  return KindAndIdentityOfPath(path, identity);
}

std::string FindNameIgnoringCase(const std::string& path) { return path; }

}  // namespace longstays
