#include <windows.h>

#include <string_view>

#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"

namespace longstays {

const char kPathSeparator = '\\';

namespace {

// Other nodes go on reading and appending to the host's files while a run has them open, and a
// bulletin being written can still be read, renamed or replaced by them.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows handles carry 32 significant bits (they are passed between 32- and 64-bit processes
// this way), so the File's int holds one.
HANDLE HandleOf(File file) { return ::LongToHandle(file.handle); }

int LastErrorCode() { return ErrorCodeFromSystem(static_cast<int>(::GetLastError())); }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder part of a path, as the system reads it: "." for a bare name, the drive's current
// folder for "C:name", the root for "\name".
std::string FolderOf(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1]) && !(end == 2 && path[1] == ':')) --end;
  if (end == 0) return ".";
  if (end == 2 && path[1] == ':') return path.substr(0, 2) + ".";
  if (end == 1 || (end == 3 && path[1] == ':')) return path.substr(0, end);
  return path.substr(0, end - 1);
}

// `name` in `folder`, with one separator between them.
std::string InFolder(const std::string& folder, const std::string& name) {
  return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// A name the system would refuse as the bulletin's, refused before anything is made for it:
// the new file beside it has a name of its own, so its create would not tell.
int CheckNameOf(const std::string& target) {
  const std::wstring name = WideName(target);
  if (name.empty()) return kCodePathNotFound;
  if (name.size() >= MAX_PATH) return ErrorCodeFromSystem(ERROR_FILENAME_EXCED_RANGE);
  std::size_t start = name.find_last_of(L"\\/");
  start = start == std::wstring::npos ? (name.size() > 1 && name[1] == L':' ? 2 : 0) : start + 1;
  for (std::size_t i = start; i < name.size(); ++i) {
    const wchar_t c = name[i];
    if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      return ErrorCodeFromSystem(ERROR_INVALID_NAME);
    }
  }
  return 0;
}

// A name the system takes for a device rather than a file: one of its own "\\.\" names (a pipe, a
// port) or a reserved name (CON, NUL, COM1, LPT1 ...), which it finds in any folder and with any
// extension. Both are told by the name alone: an open to look at one would connect to a pipe,
// taking an instance its server may have only one of, and is refused by a console.
bool NamesDevice(const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return false;
  const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return false;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  return got > 0 && got < size && std::wstring_view(full.data(), got).starts_with(L"\\\\.\\");
}

// Opens `path` as it stands, for `access` (0: only to ask about it), a folder too.
HANDLE OpenToAsk(const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileIdentity IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info)) return {};
  return {info.dwVolumeSerialNumber,
          static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow, true};
}

int OpenWith(const std::string& path, DWORD access, DWORD disposition, DWORD attributes,
             HANDLE& handle) {
  const std::wstring name = WideName(path);
  if (name.empty()) return kCodePathNotFound;
  handle =
      ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastErrorCode();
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

// Marks an open file to be deleted when its last handle closes, or (`deleted` false) to stay.
bool SetDeleteOnClose(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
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
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (const int code = OpenWith(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
      code != 0) {
    return code;
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return kCodeAccessDenied;
  }
  file.handle = ::HandleToLong(handle);
  return 0;
}

int OpenForWriting(const std::string& path, File& file) {
  for (;;) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const int code = OpenWith(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, handle);
    if (code == 0) {
      // A disk file can reach this open under a device's name (\\.\C:\...): its old text goes,
      // as a create would have it, so that no tail of it is left after the new.
      if (::GetFileType(handle) == FILE_TYPE_DISK && !::SetEndOfFile(handle)) {
        const int failure = LastErrorCode();
        ::CloseHandle(handle);
        return failure;
      }
      file.handle = ::HandleToLong(handle);
      return 0;
    }
    // A pipe whose every instance is taken: look again shortly, as a waiting open would.
    if (::GetLastError() != ERROR_PIPE_BUSY) return code;
    if (!PauseUnlessBroken(20)) return kCodeBreak;
  }
}

int CheckWritable(const std::string& path) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const int code = OpenWith(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
  if (code == 0) {
    ::CloseHandle(handle);
    return 0;
  }
  // Another node has the bulletin open and shares it only for reading (a caller's display). The
  // system looks at the sharing only once the access is granted, so the read-only attribute is
  // what is left to ask; the rename then waits for that node as it does for any.
  const DWORD error = ::GetLastError();
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return code;
  const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorCode();
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? kCodeAccessDenied : 0;
}

// The folder is found by name at each step here.
int HoldFolder(const std::string& target, Replacement& replacement) {
  replacement.target = target;
  return 0;
}

FileKind KindInFolder(const Replacement& replacement) { return KindOfPath(replacement.target); }

FileIdentity IdentityInFolder(const Replacement& replacement, bool /*ignoring_case*/) {
  return IdentityOfPath(replacement.target);
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  if (const int code = CheckNameOf(target); code != 0) return code;
  replacement.target = target;
  replacement.temporary.clear();
  replacement.deleted_on_close = false;
  // Windows has no unnamed files: a hidden name beside the target, that only this process and
  // this moment make.
  const std::string folder = FolderOf(target);
  const std::string stem = ".longstays-" + std::to_string(::GetCurrentProcessId()) + "-";
  HANDLE handle = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0;; ++attempt) {
    replacement.temporary = InFolder(folder, stem + std::to_string(::GetTickCount() + attempt));
    const int code = OpenWith(replacement.temporary, GENERIC_WRITE | DELETE, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, handle);
    if (code == 0) break;
    const DWORD error = ::GetLastError();
    replacement.temporary.clear();
    if (error != ERROR_FILE_EXISTS || attempt > 100) return code;
  }
  // Deleted when its handle closes, however the process ends, a kill included, until the commit
  // takes that back. A file system that cannot do that has the name removed by an early exit.
  replacement.deleted_on_close = SetDeleteOnClose(handle, true);
  if (replacement.deleted_on_close) {
    CloseAtEarlyExit(handle);
  } else if (!RemoveAtEarlyExit(replacement.temporary)) {
    ::CloseHandle(handle);
    ::DeleteFileW(WideName(replacement.temporary).c_str());
    replacement.temporary.clear();
    return kCodePathNotFound;
  }
  file.handle = ::HandleToLong(handle);
  return 0;
}

int CommitReplacement(File& file, Replacement& replacement) {
  const HANDLE handle = HandleOf(file);
  // What the sysop set on the old bulletin (hidden, system, archive) stays; a new one is no
  // longer hidden once it has its name, and not before: a kill between the close and the rename
  // leaves it under its hidden name.
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD old = ::GetFileAttributesW(WideName(replacement.target).c_str());
  const DWORD kept = old == INVALID_FILE_ATTRIBUTES ? 0 : old & kKept;
  // From here until the rename, an early exit removes the file by its name.
  if (!RemoveAtEarlyExit(replacement.temporary) || !::FlushFileBuffers(handle) ||
      (replacement.deleted_on_close && !SetDeleteOnClose(handle, false))) {
    const int code = LastErrorCode();
    ::CloseHandle(handle);
    file.handle = -1;
    CloseAtEarlyExit(nullptr);
    return code != 0 ? code : kCodePathNotFound;
  }
  CloseAtEarlyExit(nullptr);
  replacement.deleted_on_close = false;
  if (const int code = CloseFile(file); code != 0) return code;
  // One rename, which replaces the old name in a single step and reaches the disk before it
  // returns. Windows refuses to replace a file that is open at that moment: another node looking
  // at the bulletin (a run checking its name, a caller's display) has it for a moment, so the
  // rename is tried again for up to two seconds before the old bulletin is kept.
  constexpr int kTries = 100;
  for (int tries = 1;; ++tries) {
    if (::MoveFileExW(WideName(replacement.temporary).c_str(), WideName(replacement.target).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      break;
    }
    const DWORD error = ::GetLastError();
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == kTries) {
      return ErrorCodeFromSystem(static_cast<int>(error));
    }
    if (!PauseUnlessBroken(20)) return kCodeBreak;
  }
  RemoveAtEarlyExit("");
  replacement.temporary.clear();
  // The new bulletin has its name: a failure here leaves it whole there, still hidden.
  if (!::SetFileAttributesW(WideName(replacement.target).c_str(),
                            kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL)) {
    return LastErrorCode();
  }
  return 0;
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
  if (!::CloseHandle(handle)) return LastErrorCode();
  return 0;
}

FileIdentity IdentityOfOpenFile(File file) { return IdentityOfHandle(HandleOf(file)); }

FileIdentity IdentityOfPath(const std::string& path) {
  // The host's files are regular files, which a device never is.
  if (NamesDevice(path)) return {};
  const HANDLE handle = OpenToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

FileKind KindOfPath(const std::string& path) {
  if (NamesDevice(path)) return FileKind::kOther;
  const HANDLE handle = OpenToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kAbsent;
  FileKind kind = FileKind::kOther;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info)) {
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                   : FileKind::kRegular;
  }
  ::CloseHandle(handle);
  return kind;
}

int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  if (NamesDevice(path)) return 0;
  const HANDLE handle = OpenToAsk(path);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A loop of links; a name that is not there yet needs no following.
    if (error == ERROR_CANT_RESOLVE_FILENAME) return kCodePathNotFound;
    return 0;
  }
  // The name the system ends at, links and junctions followed, as "\\?\C:\...".
  wchar_t final_name[MAX_PATH + 8];
  const DWORD size = ::GetFinalPathNameByHandleW(handle, final_name, MAX_PATH + 8, 0);
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK;
  ::CloseHandle(handle);
  if (!regular || size == 0 || size >= MAX_PATH + 8) return 0;
  std::wstring_view wide(final_name, size);
  std::string prefix;
  if (wide.starts_with(L"\\\\?\\UNC\\")) {
    wide.remove_prefix(8);
    prefix = "\\\\";
  } else if (wide.starts_with(L"\\\\?\\")) {
    wide.remove_prefix(4);
  }
  // A name the ANSI code page cannot spell is left as the sysop gave it.
  if (const std::string name = NarrowName(wide); !name.empty()) target = prefix + name;
  return 0;
}

// The system itself finds names ignoring case.
std::string FindNameIgnoringCase(const std::string& path) { return path; }

}  // namespace longstays
