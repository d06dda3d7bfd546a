// The rules of names that hold on every system, shared by the two halves of platform/file.h.
#pragma once

#include <string>

namespace longstays {

/// True for the character that ends a folder's name in a path: "/", and on Windows "\" too.
bool IsPathSeparator(char c);

/// The folder part of `path`, as the system reads it: "." for a bare name, the root with its
/// separator for a name in the root; on Windows "C:." (the drive's current folder) for "C:name".
std::string FolderOf(const std::string& path);

/// The path-not-found code for an empty name, else 0: an empty name names no file, and a new
/// file beside it would have nothing to take at the end.
int CheckNameNotEmpty(const std::string& target);

/// The hidden name of a new bulletin in its folder: a dot, so that a listing of the text folder
/// does not show it, then the process and a moment (made distinct by `attempt`), so that two
/// runs at once never share it.
std::string HiddenName(unsigned long process, unsigned long moment, unsigned attempt);

/// How many times a hidden name that is taken is tried again with the next one.
inline constexpr unsigned kHiddenNameRetries = 101;

}  // namespace longstays
