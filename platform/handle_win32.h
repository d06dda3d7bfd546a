// The Windows pieces that the halves of platform/ share: the one loop that writes a whole buffer
// to a handle, and the host's 8-bit names as the wide names the system takes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace longstays {

/// Writes all `size` bytes to `handle`, going on after partial writes. Returns 0, or the
/// GetLastError code of the write that failed (ERROR_DISK_FULL when the system takes no byte).
DWORD WriteAllToHandle(HANDLE handle, const void* data, std::size_t size);

/// `name` read in the ANSI code page, as the host writes its names. Empty when it cannot be
/// converted.
std::wstring WideName(const std::string& name);

}  // namespace longstays
