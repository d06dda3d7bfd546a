// Bulletin names on Windows: followed through their links by the system, the folder they end in
// held, and classed by one open of the name in that folder; each place told by the system's own
// final name of its folder.

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/file_win32.h"
#include "platform/handle_win32.h"
#include "platform/keyboard_break.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"
#include "text/ascii_case.h"

namespace longstays {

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

namespace {

// The name that a chain of links starting at `path` ends at (`path` itself when it is no link),
// in `target`. Fails with the path-not-found code for a loop of links.
int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  if (NamesDevice(path)) return 0;
  const UniqueHandle handle{OpenToAsk(path)};
  // A loop of links; a name that is not there yet needs no following.
  if (!handle.held())
    return ::GetLastError() == ERROR_CANT_RESOLVE_FILENAME ? kCodePathNotFound : 0;
  // A name the ANSI code page cannot spell is left as the sysop gave it.
  const std::string name =
      ::GetFileType(handle.handle) == FILE_TYPE_DISK ? FinalNameOf(handle.handle) : std::string();
  if (!name.empty()) target = name;
  return 0;
}

}  // namespace

int ResolveName(const std::string& path, ResolvedName& resolved) {
  ReleaseName(resolved);
  resolved = ResolvedName{};
  std::string target;
  if (const int code = FollowLinks(path, target); code != 0) return code;
  Replacement& replacement = resolved.replacement;
  if (const int code = HoldFolder(target, replacement); code != 0) return code;
  FileIdentity identity;
  const FileKind kind = KindInFolder(replacement, identity);
  if (kind == FileKind::kFolder) {
    ReleaseName(resolved);
    return kCodeAccessDenied;
  }
  if (kind == FileKind::kOther) resolved.kind = NameKind::kStream;
  resolved.exists = kind == FileKind::kRegular;
  resolved.place.identity = identity;
  resolved.place.name = NarrowName(NameInFolder(WideName(target)));
  if (replacement.folder.handle != -1) {
    resolved.place.folder = FinalNameOf(HandleOf(replacement.folder));
  }
  return 0;
}

void ReleaseName(ResolvedName& resolved) {
  if (resolved.own.handle != -1) CloseFile(resolved.own);
  ReleaseFolder(resolved.replacement);
}

// Windows takes a name for a device by the name alone, and a file on a disk met by the open is
// refused here: a stream never turns into a file that is written where it stands.
int OpenStream(const ResolvedName& resolved, File& file, bool& changed) {
  changed = false;
  for (;;) {
    UniqueHandle opened;
    const int code = OpenExisting(resolved.replacement.target, GENERIC_WRITE, opened);
    if (code == 0) {
      // A file on a disk (or a whole disk) is never written where it stands: one that the name
      // leads to now, though it named a device when it was checked, may be the host's.
      if (::GetFileType(opened.handle) == FILE_TYPE_DISK) return kCodeAccessDenied;
      file.handle = HandleToLong(opened.Release());
      return 0;
    }
    // A pipe whose every instance is taken: look again shortly, as a waiting open would.
    if (::GetLastError() != ERROR_PIPE_BUSY) return code;
    if (!PauseUnlessBroken(20)) return kCodeBreak;
  }
}

int CheckFileWritable(const ResolvedName& resolved, bool& changed) {
  changed = false;
  const std::string& path = resolved.replacement.target;
  UniqueHandle opened;
  const int code = OpenExisting(path, GENERIC_WRITE, opened);
  if (code == 0) return 0;
  // Another node has the bulletin open and shares it only for reading (a caller's display). The
  // system looks at the sharing only once the access is granted, so the read-only attribute is
  // what is left to ask; the rename then waits for that node as it does for any.
  const DWORD error = ::GetLastError();
  if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION) return code;
  const DWORD attributes = ::GetFileAttributesW(WideName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrorCode();
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? kCodeAccessDenied : 0;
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

bool SameFolder(const std::string& a, const std::string& b) {
  return !a.empty() && EqualIgnoringAsciiCase(a, b);
}

}  // namespace longstays
