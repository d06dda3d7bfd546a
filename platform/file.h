// Files and their error codes. Every call reports failure as the run's error code (0 = done), so
// that the caller checks it at once and names its own failure site. A call that a keyboard break
// cut short while it waited reports kCodeBreak (platform/fatal.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace longstays {

struct File {
  int handle = -1;
};

/// What makes a file itself, whichever name or link reaches it: the volume and the file's number
/// on it. Every name of one file, hard links included, gives the same identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool known = false;  // false: nothing could be looked at, which matches no file
};

/// What a name leads to, through links.
enum class FileKind { kAbsent, kRegular, kFolder, kOther };

/// A new bulletin being written beside the one it replaces, seen by nobody until it is committed.
struct Replacement {
  std::string target;             // the regular file or absent name that the new file will take
  std::string temporary;          // the hidden name it has meanwhile; empty while it has none
  bool deleted_on_close = false;  // Windows: marked to go when closed, until the commit
  File folder;                    // the target's folder, held from the checks to the commit
  std::string name;               // POSIX: the name the new file takes in `folder`
};

/// Opens an existing regular file for reading only, without waiting for a partner (a FIFO never
/// blocks). A folder, FIFO, device, socket or anything else that is not a regular file is refused
/// with the access-denied code, whatever opening it would answer.
int OpenRead(const std::string& path, File& file);

/// Holds the folder of `target` in `replacement` until the commit, so that what is checked of the
/// name, the new file and its commit all mean the folder found now, whatever link on the way is
/// re-pointed meanwhile. Fails with the code creating `target` would give.
int HoldFolder(const std::string& target, Replacement& replacement);

/// What the target's name in the held folder leads to now.
FileKind KindInFolder(const Replacement& replacement);

/// The identity of the file that the target's name in the held folder leads to; with
/// `ignoring_case`, of the one the host's lookup ignoring case finds there (FindNameIgnoringCase).
FileIdentity IdentityInFolder(const Replacement& replacement, bool ignoring_case);

/// Opens a new, empty file for writing in the folder of `target` (the one HoldFolder holds, held
/// here first when it is not yet), unnamed where the file system allows it, else under a hidden
/// name that an early exit removes. It gets the owner, group and permission bits of `target`
/// when that exists, as far as the run may set them and the file system keeps them. Fails with
/// the code creating `target` would give.
int BeginReplacement(const std::string& target, File& file, Replacement& replacement);

/// Flushes the new file to the disk, closes it and gives it the target's name in one step, so
/// the name holds either the old file or the whole new one; the held folder is let go. On failure
/// the target is untouched and a hidden name left is removed by the early exit.
int CommitReplacement(File& file, Replacement& replacement);

/// Reads until `size` bytes are in or the file ends; `got` tells how many came.
int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got);

/// Reads up to `size` bytes from byte `offset` on, whatever the file's position (which it may
/// move).
int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got);

/// The file's size in bytes.
int FileSize(File file, std::int64_t& size);

/// Writes all `size` bytes, or fails. Waits while a FIFO or device takes nothing, until a break.
int WriteAll(File file, const void* data, std::size_t size);

/// Closes the file; it is closed even when the result is a failure.
int CloseFile(File& file);

/// The identity of the open file; not known when the system cannot tell (never a failure).
FileIdentity IdentityOfOpenFile(File file);

/// The identity of the file that `path` leads to through links; not known when there is none.
FileIdentity IdentityOfPath(const std::string& path);

/// True when both identities are known and equal.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.index == b.index;
}

/// What `path` leads to through links. A name that cannot be looked at counts as absent; the
/// create that follows reports why.
FileKind KindOfPath(const std::string& path);

/// The character between a folder's name and the name of a file in it: "\" on Windows, "/"
/// elsewhere.
extern const char kPathSeparator;

/// Host file names ignore case: `path` when it exists as it is, otherwise the first entry (in byte
/// order) of its directory whose name equals its last part ignoring ASCII case, otherwise `path`.
/// Where the system's own names ignore case (Windows), always `path`.
std::string FindNameIgnoringCase(const std::string& path);

/// The run's error code for an error of the operating system (errno on POSIX).
int ErrorCodeFromSystem(int system_error);

}  // namespace longstays
