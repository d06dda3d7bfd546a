// The Windows halves' whole-buffer write that a break ends, and names to and from UTF-16.

#include "platform/handle_win32.h"

#include "platform/keyboard_break.h"

namespace longstays {

DWORD WriteAllToHandle(HANDLE handle, const void* data, std::size_t size, bool ends_at_break) {
  // WriteFile takes a 32-bit count; a larger buffer goes out in pieces.
  constexpr std::size_t kMaxPiece = std::size_t{1} << 30;
  const bool may_wait = ::GetFileType(handle) != FILE_TYPE_DISK;
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const DWORD piece = static_cast<DWORD>(size < kMaxPiece ? size : kMaxPiece);
    // A slow reader takes each write before the break's thread finds it stuck: only this look
    // ends a run that a break came in to, before its next write.
    if (may_wait && ends_at_break && BreakRequested()) return ERROR_OPERATION_ABORTED;
    DWORD done = 0;
    if (may_wait) BeginWait(handle);
    const BOOL written = ::WriteFile(handle, bytes, piece, &done, nullptr);
    if (may_wait) EndWait();
    if (!written) return ::GetLastError();
    // A write that takes nothing and reports no error is a device with no room left.
    if (done == 0) return ERROR_DISK_FULL;
    bytes += done;
    size -= done;
  }
  return 0;
}

std::wstring WideName(const std::string& name) {
  if (name.empty()) return std::wstring();
  const int size = static_cast<int>(name.size());
  const int wide_size = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (wide_size <= 0) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), wide_size);
  return wide;
}

std::string NarrowName(std::wstring_view name) {
  if (name.empty()) return std::string();
  const int size = static_cast<int>(name.size());
  // UTF-8 as the ANSI code page spells every character, and the system refuses there the flag
  // and the lossy mark that find a character the code page lacks: only a broken one fails.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL lossy = FALSE;
  BOOL* const lossy_mark = utf8 ? nullptr : &lossy;
  const int narrow_size =
      ::WideCharToMultiByte(CP_ACP, flags, name.data(), size, nullptr, 0, nullptr, lossy_mark);
  if (narrow_size <= 0 || lossy) return std::string();
  std::string narrow(static_cast<std::size_t>(narrow_size), '\0');
  ::WideCharToMultiByte(CP_ACP, flags, name.data(), size, narrow.data(), narrow_size, nullptr,
                        nullptr);
  return narrow;
}

}  // namespace longstays
