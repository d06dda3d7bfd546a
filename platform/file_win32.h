// The pieces of Windows files that the bulletin's replacement (replacement_win32.cpp) shares
// with them: a File's handle, the sharing of every open, and what a name or a handle is.
#pragma once

#include <windows.h>

#include <string>

#include "platform/file.h"
#include "platform/handle_win32.h"
#include "platform/replacement.h"

namespace longstays {

/// Other nodes go on reading and appending to the host's files while a run has them open, and a
/// bulletin being written can still be read, renamed or replaced by them.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Windows handles carry 32 significant bits (they are passed between 32- and 64-bit processes
/// this way), so the File's int holds one. LongToHandle and HandleToLong are macros in a 32-bit
/// build, so they are named without `::`.
inline HANDLE HandleOf(File file) { return LongToHandle(file.handle); }

inline int LastErrorCode() { return ErrorCodeFromSystem(static_cast<int>(::GetLastError())); }

/// The last part of a path, the name it has in its folder.
std::wstring NameInFolder(const std::wstring& path);

/// A name the system takes for a device rather than a file: one of its own "\\.\" or "\\?\" names
/// that reaches no file (a pipe, a port) or a reserved name (CON, NUL, COM1, LPT1 ...), which it
/// finds in any folder and with any extension. Both are told by the name alone: an open to look
/// at one would connect to a pipe, taking an instance its server may have only one of, would
/// raise a port's lines, and is refused by a console.
bool NamesDevice(const std::string& path);

/// What the open `handle` is: a file or folder on a disk, or anything else.
FileKind KindOfHandle(HANDLE handle);

/// Opens `path` as it stands only to ask about it, a folder too; INVALID_HANDLE_VALUE on failure.
HANDLE OpenToAsk(const std::string& path);

/// Opens the existing `path` with CreateFileW's `access`, shared with everyone, into `handle`
/// (which holds nothing yet). Returns 0 or the code of the failure, whose reason GetLastError
/// keeps.
int OpenExisting(const std::string& path, DWORD access, UniqueHandle& handle);

/// What `handle` (from OpenToAsk) leads to and its identity, from that one open, which it closes;
/// kAbsent for no handle (null or INVALID_HANDLE_VALUE).
FileKind KindAndIdentityOf(HANDLE handle, FileIdentity& identity);

/// What `path` leads to and its identity, from one open of it; a device by its name alone
/// (kOther, with no identity).
FileKind KindAndIdentityOfPath(const std::string& path, FileIdentity& identity);

/// The name the system ends at for the open `handle`, links and junctions followed, in the ANSI
/// code page ("C:\\...", "\\\\server\\..."); empty when it has none that can be spelt so.
std::string FinalNameOf(HANDLE handle);

/// Holds the folder of `target` in `replacement`, a new one, until the commit, so that what is
/// checked of the name, the new file and its commit all mean the folder found now, whatever link on
/// the way is re-pointed meanwhile (a device's name holds none). ResolveName's start; fails with
/// the code creating `target` would give.
int HoldFolder(const std::string& target, Replacement& replacement);

/// What the target's name in the held folder leads to now, and that file's identity, both from
/// one open of it, as ResolveName classes the name.
FileKind KindInFolder(const Replacement& replacement, FileIdentity& identity);

}  // namespace longstays
