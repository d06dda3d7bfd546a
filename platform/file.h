// Files and their error codes. Every call reports failure as the run's error code (0 = done), so
// that the caller checks it at once and names its own failure site.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace longstays {

struct File {
  int handle = -1;
};

/// Opens an existing file for reading only. A directory is refused with the access-denied code.
int OpenRead(const std::string& path, File& file);

/// Creates `path` empty for writing, replacing an existing file (a symlink is followed, the mode
/// comes from the umask).
int CreateTruncate(const std::string& path, File& file);

/// Reads until `size` bytes are in or the file ends; `got` tells how many came.
int ReadUpTo(File file, void* buffer, std::size_t size, std::size_t& got);

/// Reads up to `size` bytes from byte `offset` on, without moving the file's position.
int ReadAt(File file, std::int64_t offset, void* buffer, std::size_t size, std::size_t& got);

/// The file's size in bytes.
int FileSize(File file, std::int64_t& size);

/// Writes all `size` bytes, or fails.
int WriteAll(File file, const void* data, std::size_t size);

/// Closes the file; it is closed even when the result is a failure.
int CloseFile(File& file);

/// True when `path` names the very file that `file` has open (a link to it included). A path
/// that cannot be looked at names no open file.
bool NamesSameFile(File file, const std::string& path);

/// Host file names ignore case: `path` when it exists as it is, otherwise the first entry (in byte
/// order) of its directory whose name equals its last part ignoring ASCII case, otherwise `path`.
std::string FindNameIgnoringCase(const std::string& path);

/// The run's error code for an error of the operating system (errno on POSIX).
int ErrorCodeFromSystem(int system_error);

}  // namespace longstays
