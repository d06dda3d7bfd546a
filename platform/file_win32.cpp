// Files on Windows: GetLastError's codes, devices, the held folder, the bulletin's commit.

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "platform/fatal.h"
#include "platform/file.h"
#include "platform/file_rules.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"
#include "platform/name.h"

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

bool IsWideSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// `name` in `folder`, with one separator between them.
std::string InFolder(const std::string& folder, const std::string& name) {
  return IsPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// The last part of a path, the name it has in its folder.
std::wstring NameInFolder(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) return path.substr(separator + 1);
  return path.substr(path.size() > 1 && path[1] == L':' ? 2 : 0);
}

// A name the system would refuse as the bulletin's, refused before anything is made for it:
// the new file beside it has a name of its own, so its create would not tell.
int CheckNameOf(const std::string& target) {
  if (const int code = CheckNameNotEmpty(target); code != 0) return code;
  const std::wstring name = WideName(target);
  // Nor does a name that the ANSI code page cannot read.
  if (name.empty()) return kCodePathNotFound;
  if (name.size() >= MAX_PATH) return ErrorCodeFromSystem(ERROR_FILENAME_EXCED_RANGE);
  for (const wchar_t c : NameInFolder(name)) {
    if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      return ErrorCodeFromSystem(ERROR_INVALID_NAME);
    }
  }
  return 0;
}

// True when `text` begins with `prefix`, ASCII letters in either case.
bool StartsIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - (L'a' - L'A') : c; };
    if (upper(text[i]) != upper(prefix[i])) return false;
  }
  return true;
}

// The system's own names ("\\.\" and "\\?\" followed by `rest`) reach its devices, and its files
// too: on a drive (X:\...), a share (UNC\...) or a volume (Volume{...}\...), or through the names
// the drives themselves are links among (GLOBALROOT\...), which may lead to a file and so are
// looked at as a file's name is. The rest are devices: pipes, ports, NUL, a whole drive (X:).
bool ReachesFiles(std::wstring_view rest) {
  if (rest.size() >= 3 && rest[1] == L':' && IsWideSeparator(rest[2]) &&
      ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'))) {
    return true;
  }
  if (StartsIgnoringCase(rest, L"UNC\\") || StartsIgnoringCase(rest, L"GLOBALROOT\\")) return true;
  const std::size_t end = rest.find(L'}');
  return StartsIgnoringCase(rest, L"Volume{") && end != std::wstring_view::npos &&
         end + 1 < rest.size() && IsWideSeparator(rest[end + 1]);
}

// A name the system takes for a device rather than a file: one of its own "\\.\" or "\\?\" names
// that reaches no file (a pipe, a port) or a reserved name (CON, NUL, COM1, LPT1 ...), which it
// finds in any folder and with any extension. Both are told by the name alone: an open to look
// at one would connect to a pipe, taking an instance its server may have only one of, would
// raise a port's lines, and is refused by a console.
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

// Opens `path` as it stands only to ask about it, a folder too.
HANDLE OpenToAsk(const std::string& path) {
  const std::wstring name = WideName(path);
  if (name.empty()) return INVALID_HANDLE_VALUE;
  return ::CreateFileW(name.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// What the open `handle` is: a file or folder on a disk, or anything else.
FileKind KindOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    return FileKind::kOther;
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder
                                                                 : FileKind::kRegular;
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

// The system's native calls take a name relative to an open folder, as no Win32 call does. They
// are looked up rather than linked, so that the program still needs nothing but KERNEL32: ntdll
// is in every process.
template <typename Function>
Function* NativeCall(const char* name) {
  const HMODULE native = ::GetModuleHandleW(L"ntdll.dll");
  const FARPROC found = native == nullptr ? nullptr : ::GetProcAddress(native, name);
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(found));
}

// A native call's status as the Win32 error it stands for, left for GetLastError too.
DWORD ErrorOfStatus(NTSTATUS status) {
  static auto* const to_error =
      NativeCall<decltype(::RtlNtStatusToDosError)>("RtlNtStatusToDosError");
  const DWORD error = to_error == nullptr ? ERROR_PROC_NOT_FOUND : to_error(status);
  ::SetLastError(error);
  return error;
}

// Opens `name`, which is a name in `folder` and no path, in that open folder: a link or junction
// re-pointed since the folder was opened cannot lead it elsewhere. Null on failure, with the
// reason for GetLastError.
HANDLE OpenInFolder(HANDLE folder, std::wstring name, ACCESS_MASK access, ULONG attributes,
                    ULONG disposition, ULONG options = FILE_NON_DIRECTORY_FILE) {
  static auto* const create = NativeCall<decltype(::NtCreateFile)>("NtCreateFile");
  if (create == nullptr) {
    ::SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  UNICODE_STRING native_name{};
  native_name.Buffer = name.data();
  native_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  native_name.MaximumLength = native_name.Length;
  OBJECT_ATTRIBUTES where{};
  where.Length = sizeof where;
  where.RootDirectory = folder;
  where.ObjectName = &native_name;
  where.Attributes = OBJ_CASE_INSENSITIVE;
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  const NTSTATUS status =
      create(&handle, access | SYNCHRONIZE, &where, &io, nullptr, attributes, kShareAll,
             disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  if (!NT_SUCCESS(status)) {
    ErrorOfStatus(status);
    return nullptr;
  }
  return handle;
}

// Gives the open `file` the name `name` in the open `folder`, replacing what has it there.
// Returns 0 or the system's error.
DWORD RenameInFolder(HANDLE file, HANDLE folder, const std::wstring& name) {
  static auto* const set_information =
      NativeCall<decltype(::NtSetInformationFile)>("NtSetInformationFile");
  if (set_information == nullptr) return ERROR_PROC_NOT_FOUND;
  const std::size_t name_bytes = name.size() * sizeof(wchar_t);
  const std::size_t size = offsetof(FILE_RENAME_INFORMATION, FileName) + name_bytes;
  std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
  auto* const rename = new (storage.data()) FILE_RENAME_INFORMATION{};
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = folder;
  rename->FileNameLength = static_cast<ULONG>(name_bytes);
  std::memcpy(rename->FileName, name.data(), name_bytes);
  IO_STATUS_BLOCK io{};
  const NTSTATUS status =
      set_information(file, &io, rename, static_cast<ULONG>(size), FileRenameInformation);
  return NT_SUCCESS(status) ? 0 : ErrorOfStatus(status);
}

// Opens the folder that the new file is made in and takes its name in, once, so that both happen
// in the folder whose name was checked, wherever its name leads by then.
int OpenFolder(const std::string& folder, HANDLE& handle) {
  const std::wstring name = WideName(InFolder(folder, ""));
  if (name.empty()) return kCodePathNotFound;
  handle = ::CreateFileW(name.c_str(), FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE, kShareAll,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // The folder is a path of the bulletin's, which is not found when any part of it is not.
    return error == ERROR_FILE_NOT_FOUND ? kCodePathNotFound : LastErrorCode();
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return kCodePathNotFound;
  }
  return 0;
}

void CloseFolder(Replacement& replacement) {
  if (replacement.folder.handle == -1) return;
  ::CloseHandle(HandleOf(replacement.folder));
  replacement.folder.handle = -1;
}

// The attributes of `name` in the open `folder`; none when it is not there.
DWORD AttributesInFolder(HANDLE folder, const std::wstring& name) {
  const HANDLE handle = OpenInFolder(folder, name, FILE_READ_ATTRIBUTES, 0, FILE_OPEN);
  if (handle == nullptr) return 0;
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD attributes = ::GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : 0;
  ::CloseHandle(handle);
  return attributes;
}

// Opens the target's name in the held folder only to ask about it, through links, a folder too.
// Null when nothing has the name there. INVALID_HANDLE_VALUE when no folder is held (a device)
// or the name is one that only a path gives its meaning ("." or ".."), and for any other
// failure: the target is then looked at by its path.
HANDLE OpenToAskInFolder(const Replacement& replacement) {
  if (replacement.folder.handle == -1) return INVALID_HANDLE_VALUE;
  const std::wstring name = NameInFolder(WideName(replacement.target));
  if (name.empty() || name == L"." || name == L"..") return INVALID_HANDLE_VALUE;
  const HANDLE handle = OpenInFolder(HandleOf(replacement.folder), name, FILE_READ_ATTRIBUTES, 0,
                                     FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
  if (handle != nullptr) return handle;
  const DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND ? nullptr : INVALID_HANDLE_VALUE;
}

// True when the open of an existing name failed because it is no file (a socket, a terminal
// that is not the run's, a device), which is refused as any other that is not a regular file.
// A file that is not there keeps the open's answer, and so does a file whose open fails for a
// reason of the disk, which asking about the name then fails for too.
bool OpenFoundNoFile(const std::string& path, DWORD open_error) {
  const auto absent = [](DWORD error) {
    return ErrorCodeFromSystem(static_cast<int>(error)) == kCodeFileNotFound ||
           ErrorCodeFromSystem(static_cast<int>(error)) == kCodePathNotFound;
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

// The name the system ends at for the open `handle`, links and junctions followed, in the ANSI
// code page ("C:\\...", "\\\\server\\..."); empty when it has none that can be spelt so.
std::string FinalNameOf(HANDLE handle) {
  wchar_t final_name[MAX_PATH + 8];
  const DWORD size = ::GetFinalPathNameByHandleW(handle, final_name, MAX_PATH + 8, 0);
  if (size == 0 || size >= MAX_PATH + 8) return {};
  std::wstring_view wide(final_name, size);
  std::string prefix;
  if (wide.starts_with(L"\\\\?\\UNC\\")) {
    wide.remove_prefix(8);
    prefix = "\\\\";
  } else if (wide.starts_with(L"\\\\?\\")) {
    wide.remove_prefix(4);
  }
  const std::string name = NarrowName(wide);
  return name.empty() ? name : prefix + name;
}

// The name that a chain of links starting at `path` ends at (`path` itself when it is no link),
// in `target`. Fails with the path-not-found code for a loop of links.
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
  const bool regular = ::GetFileType(handle) == FILE_TYPE_DISK;
  // A name the ANSI code page cannot spell is left as the sysop gave it.
  const std::string name = regular ? FinalNameOf(handle) : std::string();
  ::CloseHandle(handle);
  if (!name.empty()) target = name;
  return 0;
}

// Opens `path` for writing where it stands, for a name that is no file on a disk (a device, a
// pipe).
int OpenForWriting(const std::string& path, File& file) {
  for (;;) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const int code = OpenWith(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
    if (code == 0) {
      // A file on a disk (or a whole disk) is never written where it stands: one that the name
      // leads to now, though it named a device when it was checked, may be the host's.
      if (::GetFileType(handle) == FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        return kCodeAccessDenied;
      }
      file.handle = ::HandleToLong(handle);
      return 0;
    }
    // A pipe whose every instance is taken: look again shortly, as a waiting open would.
    if (::GetLastError() != ERROR_PIPE_BUSY) return code;
    if (!PauseUnlessBroken(20)) return kCodeBreak;
  }
}

// Checks that the existing file `path` could be opened for writing, and changes nothing: the
// code that opening it would give.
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
  // Something that is no file may fail to open at all, in a way of its own: it is refused all the
  // same.
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (const int code = OpenWith(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
      code != 0) {
    return OpenFoundNoFile(path, ::GetLastError()) ? kCodeAccessDenied : code;
  }
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return kCodeAccessDenied;
  }
  file.handle = ::HandleToLong(handle);
  return 0;
}

int HoldFolder(const std::string& target, Replacement& replacement) {
  CloseFolder(replacement);
  replacement.target = target;
  replacement.temporary.clear();
  // A device is written where it stands: it has no folder to hold, and its name has none of a
  // file's rules.
  if (NamesDevice(target)) return 0;
  if (const int code = CheckNameOf(target); code != 0) return code;
  HANDLE held = INVALID_HANDLE_VALUE;
  if (const int code = OpenFolder(FolderOf(target), held); code != 0) return code;
  replacement.folder.handle = ::HandleToLong(held);
  return 0;
}

FileKind KindInFolder(const Replacement& replacement) {
  const HANDLE handle = OpenToAskInFolder(replacement);
  if (handle == INVALID_HANDLE_VALUE) return KindOfPath(replacement.target);
  if (handle == nullptr) return FileKind::kAbsent;
  const FileKind kind = KindOfHandle(handle);
  ::CloseHandle(handle);
  return kind;
}

// The system's own names ignore case, so the host's lookup finds what the name itself does.
FileIdentity IdentityInFolder(const Replacement& replacement, bool /*ignoring_case*/) {
  const HANDLE handle = OpenToAskInFolder(replacement);
  if (handle == INVALID_HANDLE_VALUE) return IdentityOfPath(replacement.target);
  if (handle == nullptr) return {};
  const FileIdentity identity = IdentityOfHandle(handle);
  ::CloseHandle(handle);
  return identity;
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  if (const int code = CheckNameOf(target); code != 0) return code;
  replacement.target = target;
  replacement.temporary.clear();
  replacement.deleted_on_close = false;
  const std::string folder = FolderOf(target);
  if (replacement.folder.handle == -1) {
    HANDLE opened = INVALID_HANDLE_VALUE;
    if (const int code = OpenFolder(folder, opened); code != 0) return code;
    replacement.folder.handle = ::HandleToLong(opened);
  }
  const HANDLE held = HandleOf(replacement.folder);
  // Windows has no unnamed files: a hidden name beside the target, that only this process and
  // this moment make.
  HANDLE handle = nullptr;
  for (unsigned attempt = 0;; ++attempt) {
    const std::string name = HiddenName(::GetCurrentProcessId(), ::GetTickCount(), attempt);
    replacement.temporary = InFolder(folder, name);
    // The whole hidden name must fit a path too: an early exit removes the file by it.
    if (WideName(replacement.temporary).size() >= MAX_PATH) {
      replacement.temporary.clear();
      CloseFolder(replacement);
      return ErrorCodeFromSystem(ERROR_FILENAME_EXCED_RANGE);
    }
    handle = OpenInFolder(held, WideName(name), GENERIC_WRITE | DELETE, FILE_ATTRIBUTE_HIDDEN,
                          FILE_CREATE);
    if (handle != nullptr) break;
    const DWORD error = ::GetLastError();
    replacement.temporary.clear();
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ||
        attempt >= kHiddenNameRetries) {
      CloseFolder(replacement);
      return ErrorCodeFromSystem(static_cast<int>(error));
    }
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
    CloseFolder(replacement);
    return kCodePathNotFound;
  }
  file.handle = ::HandleToLong(handle);
  return 0;
}

int CommitReplacement(File& file, Replacement& replacement) {
  const HANDLE handle = HandleOf(file);
  const HANDLE folder = HandleOf(replacement.folder);
  const std::wstring name = NameInFolder(WideName(replacement.target));
  // What the sysop set on the old bulletin (hidden, system, archive) stays; a new one is no
  // longer hidden once it has its name, and not before: a kill before the rename leaves it under
  // its hidden name.
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD kept = AttributesInFolder(folder, name) & kKept;
  // From here until the rename, an early exit removes the file by its name.
  DWORD error = 0;
  if (!RemoveAtEarlyExit(replacement.temporary) || !::FlushFileBuffers(handle) ||
      (replacement.deleted_on_close && !SetDeleteOnClose(handle, false))) {
    error = ::GetLastError();
    if (error == 0) error = ERROR_PATH_NOT_FOUND;
  }
  replacement.deleted_on_close = false;
  // One rename in the folder held since the begin, which replaces the old name in a single step.
  // Windows refuses to replace a file that is open at that moment: another node looking at the
  // bulletin (a run checking its name, a caller's display) has it for a moment, so the rename is
  // tried again for up to two seconds before the old bulletin is kept.
  constexpr int kTries = 100;
  for (int tries = 1; error == 0; ++tries) {
    error = RenameInFolder(handle, folder, name);
    if (error == 0) break;
    if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || tries == kTries)
      break;
    error = PauseUnlessBroken(20) ? 0 : ERROR_OPERATION_ABORTED;
  }
  if (error != 0) {
    CloseAtEarlyExit(nullptr);
    ::CloseHandle(handle);
    file.handle = -1;
    CloseFolder(replacement);
    return ErrorCodeFromSystem(static_cast<int>(error));
  }
  CloseAtEarlyExit(nullptr);
  RemoveAtEarlyExit("");
  replacement.temporary.clear();
  CloseFolder(replacement);
  // The new bulletin has its name: a failure from here leaves it whole there, still hidden. Its
  // flush takes the rename to the disk as well.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) ||
      !::FlushFileBuffers(handle)) {
    const int code = LastErrorCode();
    ::CloseHandle(handle);
    file.handle = -1;
    return code;
  }
  return CloseFile(file);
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
  const FileKind kind = KindOfHandle(handle);
  ::CloseHandle(handle);
  return kind;
}

// The system itself finds names ignoring case.
std::string FindNameIgnoringCase(const std::string& path) { return path; }

int ResolveName(const std::string& path, ResolvedName& resolved) {
  ReleaseName(resolved);
  resolved = ResolvedName{};
  std::string target;
  if (const int code = FollowLinks(path, target); code != 0) return code;
  Replacement& replacement = resolved.replacement;
  if (const int code = HoldFolder(target, replacement); code != 0) return code;
  switch (KindInFolder(replacement)) {
    case FileKind::kFolder:
      ReleaseName(resolved);
      return kCodeAccessDenied;
    case FileKind::kOther:
      resolved.kind = NameKind::kStream;
      break;
    case FileKind::kRegular:
      resolved.exists = true;
      break;
    case FileKind::kAbsent:
      break;
  }
  resolved.place.identity = IdentityInFolder(replacement, false);
  resolved.place.name = NarrowName(NameInFolder(WideName(target)));
  if (replacement.folder.handle != -1) {
    resolved.place.folder = FinalNameOf(HandleOf(replacement.folder));
  }
  return 0;
}

void ReleaseName(ResolvedName& resolved) { CloseFolder(resolved.replacement); }

// Windows takes a name for a device by the name alone, and a file on a disk met by the open is
// refused there: a stream never turns into a file that is written where it stands.
int OpenStream(const ResolvedName& resolved, File& file, bool& changed) {
  changed = false;
  return OpenForWriting(resolved.replacement.target, file);
}

int CheckFileWritable(const ResolvedName& resolved, bool& changed) {
  changed = false;
  return CheckWritable(resolved.replacement.target);
}

FilePlace PlaceOfOpenFile(File file) {
  FilePlace place;
  place.identity = IdentityOfOpenFile(file);
  const std::string name = FinalNameOf(HandleOf(file));
  const std::size_t separator = name.find_last_of('\\');
  if (separator != std::string::npos) {
    place.folder = name.substr(0, separator);
    place.name = name.substr(separator + 1);
  }
  return place;
}

FilePlace PlaceOfStandardOutput() {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      ::GetFileType(output) != FILE_TYPE_DISK) {
    return {};
  }
  return PlaceOfOpenFile(File{::HandleToLong(output)});
}

// The system's names ignore case: two spellings of one folder are one folder.
bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

}  // namespace longstays
