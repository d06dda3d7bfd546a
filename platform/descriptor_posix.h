// The loops round POSIX descriptors that every half shares: writing a whole buffer, for the
// console, the fatal line and the bulletin alike, and waiting on a slow device or FIFO in a way
// that a keyboard break always ends.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace longstays {

/// A descriptor that its holder closes by going: moved from one holder to the next, never copied.
/// The close keeps errno, so that a failure being reported keeps its reason.
struct UniqueFd {
  int fd = -1;

  UniqueFd() = default;
  explicit UniqueFd(int handle) : fd(handle) {}
  UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~UniqueFd();

  /// Hands the descriptor over to a holder of another kind (a File), keeping it open.
  int Release() { return std::exchange(fd, -1); }
};

/// Writes all `size` bytes to `fd`, going on after partial writes, after interruptions while no
/// break is pending, and (for a descriptor that does not wait) once the device takes more.
/// Returns 0, or the errno of the write that failed (ENOSPC when the system takes no byte at all,
/// EINTR when a break came in first).
int WriteAllToDescriptor(int fd, const void* data, std::size_t size);

/// openat(2) with close-on-exec and no controlling terminal, gone on with after an interruption
/// while no break is pending. Returns the descriptor, or -1 and errno.
int OpenAt(int folder, const char* path, int flags, unsigned mode = 0666);

/// Waits until `fd` can take more bytes. False when a break came in first. Made with the break
/// (keyboard_break_posix.cpp), which alone knows the signal that must end the wait.
bool WaitUntilWritable(int fd);

}  // namespace longstays
