// Files and their error codes. Every call reports failure as the run's error code (0 = done), so
// that the caller checks it at once and names its own failure site. A call that a keyboard break
// cut short while it waited reports kCodeBreak (platform/status.h).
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

/// Where a file is, told apart from where any other is whatever spelling or link reached it: its
/// identity, and its folder's path as the system names an open folder (links followed) with its
/// name there; SameFolder (platform/name.h) tells whether two such folders are one. On file
/// systems where two spellings name one file under two numbers (FAT and exFAT through FUSE, NTFS
/// ignoring case) only the names tell.
struct FilePlace {
  FileIdentity identity;  // not known when nothing has the name
  std::string folder;     // empty when it could not be told
  std::string name;
};

/// What a name leads to, through links.
enum class FileKind { kAbsent, kRegular, kFolder, kOther };

/// Opens an existing regular file for reading only, without waiting for a partner (a FIFO never
/// blocks). A folder, FIFO, device, socket or anything else that is not a regular file is refused
/// with the access-denied code, whatever opening it would answer.
int OpenRead(const std::string& path, File& file);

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

/// Opens `path` for reading and writing, made when missing (on POSIX never through a link), and
/// waits until the process holds the one lock on it that the system gives, which goes when `file`
/// is closed or the process ends, however it ends. Fails with the system's code.
int OpenLocked(const std::string& path, File& file);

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

/// OpenRead of `path`, or, where nothing has that name, of the name FindNameIgnoringCase finds
/// for it: a host file, found as the host finds it.
int OpenReadIgnoringCase(const std::string& path, File& file);

/// The run's error code for an error of the operating system (errno on POSIX).
int ErrorCodeFromSystem(int system_error);

}  // namespace longstays
