// The bulletin's replacement on Windows: the held folder, the new file under a hidden name marked
// to be deleted on close, and the commit by a rename in the held folder that keeps the old
// bulletin's attributes.

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exit.h"
#include "platform/file_rules.h"
#include "platform/file_win32.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"
#include "platform/replacement.h"

namespace longstays {

namespace {

// `name` in `folder`, with one separator between them.
std::string InFolder(const std::string& folder, const std::string& name) {
  return IsPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// A name the system would refuse as the bulletin's, refused before anything is made for it:
// the new file beside it has a name of its own, so its create would not tell.
int CheckNameOf(const std::string& target) {
  const std::wstring name = WideName(target);
  // An empty name names no file, nor does one that the ANSI code page cannot read.
  if (name.empty()) return kCodePathNotFound;
  if (name.size() >= MAX_PATH) return ErrorCodeFromSystem(ERROR_FILENAME_EXCED_RANGE);
  for (const wchar_t c : NameInFolder(name)) {
    if (c < 32 || std::wstring_view(L"<>:\"|?*").find(c) != std::wstring_view::npos) {
      return ErrorCodeFromSystem(ERROR_INVALID_NAME);
    }
  }
  return 0;
}

// Marks an open file to be deleted when its last handle closes, or (`deleted` false) to stay.
bool SetDeleteOnClose(HANDLE handle, bool deleted) {
  FILE_DISPOSITION_INFO disposition{.DeleteFile = deleted};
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
  const auto bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  UNICODE_STRING native_name{.Length = bytes, .MaximumLength = bytes, .Buffer = name.data()};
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
int OpenFolder(const std::string& folder, File& held) {
  const std::wstring name = WideName(InFolder(folder, ""));
  if (name.empty()) return kCodePathNotFound;
  UniqueHandle opened{::CreateFileW(name.c_str(), FILE_ADD_FILE | FILE_TRAVERSE | SYNCHRONIZE,
                                    kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr)};
  // The folder is a path of the bulletin's, which is not found when any part of it is not.
  if (!opened.held()) return PathErrorCode(static_cast<int>(::GetLastError()));
  if (KindOfHandle(opened.handle) != FileKind::kFolder) return kCodePathNotFound;
  held.handle = HandleToLong(opened.Release());
  return 0;
}

// The attributes of `name` in the open `folder`; none when it is not there.
DWORD AttributesInFolder(HANDLE folder, const std::wstring& name) {
  const UniqueHandle handle{OpenInFolder(folder, name, FILE_READ_ATTRIBUTES, 0, FILE_OPEN)};
  BY_HANDLE_FILE_INFORMATION info{};
  return handle.held() && ::GetFileInformationByHandle(handle.handle, &info) ? info.dwFileAttributes
                                                                             : 0;
}

}  // namespace

int HoldFolder(const std::string& target, Replacement& replacement) {
  replacement.target = target;
  // A device is written where it stands: it has no folder to hold, and its name has none of a
  // file's rules.
  if (NamesDevice(target)) return 0;
  if (const int code = CheckNameOf(target); code != 0) return code;
  return OpenFolder(FolderOf(target), replacement.folder);
}

void ReleaseFolder(Replacement& replacement) {
  if (replacement.folder.handle != -1) CloseFile(replacement.folder);
}

FileKind KindInFolder(const Replacement& replacement, FileIdentity& identity) {
  // The name is opened in the held folder only to ask about it, through links, a folder too. A
  // name the folder cannot answer for is looked at by its path: with no folder held (a device), a
  // name that only a path gives its meaning ("." or ".."), and any failure but its absence.
  const std::wstring name = NameInFolder(WideName(replacement.target));
  if (replacement.folder.handle == -1 || name.empty() || name == L"." || name == L"..") {
    return KindAndIdentityOfPath(replacement.target, identity);
  }
  const HANDLE handle = OpenInFolder(HandleOf(replacement.folder), name, FILE_READ_ATTRIBUTES, 0,
                                     FILE_OPEN, FILE_OPEN_FOR_BACKUP_INTENT);
  if (handle == nullptr && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
    return KindAndIdentityOfPath(replacement.target, identity);
  }
  return KindAndIdentityOf(handle, identity);
}

// The system's own names ignore case, so the host's lookup finds what the name itself does.
FileIdentity IdentityInFolder(const Replacement& replacement) {
  FileIdentity identity;
  KindInFolder(replacement, identity);
  return identity;
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  if (replacement.folder.handle == -1 || replacement.target != target) return kCodePathNotFound;
  replacement.deleted_on_close = false;
  const std::string folder = FolderOf(target);
  const HANDLE held = HandleOf(replacement.folder);
  // Windows has no unnamed files: a hidden name beside the target, that only this process and
  // this moment make.
  UniqueHandle handle;
  const DWORD error = static_cast<DWORD>(MakeUnderHiddenName(
      ::GetCurrentProcessId(), ::GetTickCount(), ERROR_FILE_EXISTS, replacement.temporary,
      [&folder, held, &handle](std::string& name) {
        // The whole hidden name must fit a path too: an early exit removes the file by it, and
        // takes every name that fits one.
        name = InFolder(folder, name);
        if (WideName(name).size() >= MAX_PATH) return static_cast<int>(ERROR_FILENAME_EXCED_RANGE);
        handle =
            UniqueHandle{OpenInFolder(held, NameInFolder(WideName(name)), GENERIC_WRITE | DELETE,
                                      FILE_ATTRIBUTE_HIDDEN, FILE_CREATE)};
        const DWORD failure = handle.held() ? 0 : ::GetLastError();
        return static_cast<int>(failure == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : failure);
      }));
  if (error != 0) return ErrorCodeFromSystem(static_cast<int>(error));
  // Deleted when its handle closes, however the process ends, a kill included, until the commit
  // takes that back. A file system that cannot do that has the name removed by an early exit.
  replacement.deleted_on_close = SetDeleteOnClose(handle.handle, true);
  if (replacement.deleted_on_close) {
    RemoveAtEarlyExit(-1, "", HandleToLong(handle.handle));
  } else {
    RemoveAtEarlyExit(-1, replacement.temporary);
  }
  file.handle = HandleToLong(handle.Release());
  return 0;
}

namespace {

// Makes the new file ready to take its name: named to the early exit, which removes it by its
// name from here until the rename, flushed, and no longer marked to go when closed. Returns 0
// or the system's error.
DWORD ReadyForItsName(HANDLE handle, Replacement& replacement) {
  RemoveAtEarlyExit(-1, replacement.temporary, HandleToLong(handle));
  const bool ready = ::FlushFileBuffers(handle) &&
                     (!replacement.deleted_on_close || SetDeleteOnClose(handle, false));
  replacement.deleted_on_close = false;
  return ready ? 0 : ::GetLastError();
}

// One rename in the folder held since the begin, which replaces the old name in a single step.
// Windows refuses to replace a file that is open at that moment: another node looking at the
// bulletin (a run checking its name, a caller's display) has it for a moment, so the rename is
// tried again for up to two seconds before the old bulletin is kept.
DWORD RenameOnceLetGo(HANDLE file, HANDLE folder, const std::wstring& name) {
  constexpr int kTries = 100;
  for (int tries = 1;; ++tries) {
    const DWORD error = RenameInFolder(file, folder, name);
    if (error == 0 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) ||
        tries == kTries) {
      return error;
    }
    if (!PauseUnlessBroken(20)) return ERROR_OPERATION_ABORTED;
  }
}

}  // namespace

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
  DWORD error = ReadyForItsName(handle, replacement);
  if (error == 0) ClaimTheEnd();
  if (error == 0) error = RenameOnceLetGo(handle, folder, name);
  RemoveAtEarlyExit(-1, replacement.temporary);
  ReleaseFolder(replacement);
  if (error != 0) {
    CloseFile(file);
    return ErrorCodeFromSystem(static_cast<int>(error));
  }
  RemoveAtEarlyExit(-1, "");
  replacement.temporary.clear();
  // The new bulletin has its name: a failure from here leaves it whole there, still hidden. Its
  // flush takes the rename to the disk as well.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  const int code = ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) &&
                           ::FlushFileBuffers(handle)
                       ? 0
                       : LastErrorCode();
  const int closed = CloseFile(file);
  return code != 0 ? code : closed;
}

void AbandonReplacement(File& file, Replacement& replacement) {
  RemoveAtEarlyExit(-1, replacement.deleted_on_close ? "" : replacement.temporary);
  // A file still marked delete-on-close goes with its handle; one that is not, by its name.
  if (file.handle != -1) CloseFile(file);
  if (!replacement.temporary.empty()) ::DeleteFileW(WideName(replacement.temporary).c_str());
  RemoveAtEarlyExit(-1, "");
  replacement.temporary.clear();
  replacement.deleted_on_close = false;
  ReleaseFolder(replacement);
}

}  // namespace longstays
