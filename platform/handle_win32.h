// The Windows pieces that the halves of platform/ share: the one loop that writes a whole buffer
// to a handle, the waits that a keyboard break must be able to end, and the host's 8-bit names as
// the wide names the system takes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace longstays {

/// A handle that its holder closes by going: moved from one holder to the next, never copied.
/// Null or INVALID_HANDLE_VALUE hold nothing.
struct UniqueHandle {
  HANDLE handle = nullptr;

  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE held) : handle(held) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    std::swap(handle, other.handle);
    return *this;
  }
  ~UniqueHandle() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }

  bool held() const { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  /// Hands the handle over to a holder of another kind (a File), keeping it open.
  HANDLE Release() { return std::exchange(handle, nullptr); }
};

/// Writes all `size` bytes to `handle`, going on after partial writes. Returns 0, or the
/// GetLastError code of the write that failed (ERROR_DISK_FULL when the system takes no byte).
/// A write to anything but a disk file may wait (a pipe nobody reads, a slow device): a
/// keyboard break ends such a wait and the run. With `ends_at_break`, a break that is in before
/// a piece goes to such a handle ends the write with ERROR_OPERATION_ABORTED; the console's own
/// writes go on, so that "^C" still reaches it.
DWORD WriteAllToHandle(HANDLE handle, const void* data, std::size_t size, bool ends_at_break);

/// Marks the calling thread as waiting on `handle`, until EndWait: a keyboard break that finds
/// it still waiting there a moment later ends the run from the break's own thread, since the
/// wait itself cannot be cut short.
void BeginWait(HANDLE handle);
void EndWait();

/// `name` read in the ANSI code page, as the host writes its names. Empty when it cannot be
/// converted.
std::wstring WideName(const std::string& name);

/// `name` in the ANSI code page. Empty when a character of it has no place there.
std::string NarrowName(std::wstring_view name);

}  // namespace longstays
