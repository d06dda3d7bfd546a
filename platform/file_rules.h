// The rules of names that hold on every system, shared by the two halves of platform/file.h.
#pragma once

#include <string>

namespace longstays {

/// True for the character that ends a folder's name in a path: "/", and on Windows "\" too.
bool IsPathSeparator(char c);

/// The folder part of `path`, as the system reads it: "." for a bare name, the root with its
/// separator for a name in the root; on Windows "C:." (the drive's current folder) for "C:name".
std::string FolderOf(const std::string& path);

/// The code of a system error met on the way to a name, in a folder the run holds or follows:
/// a part of the way that is missing is the path not found, as a create of the name would say.
int PathErrorCode(int system_error);

/// The hidden name of a new bulletin in its folder: a dot, so that a listing of the text folder
/// does not show it, then the process and a moment (made distinct by `attempt`), so that two
/// runs at once never share it.
std::string HiddenName(unsigned long process, unsigned long moment, unsigned attempt);

/// How many times a hidden name that is taken is tried again with the next one.
inline constexpr unsigned kHiddenNameRetries = 101;

/// Makes a new file (or a name for one) under the first hidden name of the process's that is
/// free: `make(name)` returns 0 when it made it, else the system's error, `taken` when the name
/// was taken (the next is then tried, a bounded number of times). `name` is the one made, empty
/// on failure.
template <typename Make>
int MakeUnderHiddenName(unsigned long process, unsigned long moment, int taken, std::string& name,
                        Make make) {
  for (unsigned attempt = 0;; ++attempt) {
    name = HiddenName(process, moment, attempt);
    const int result = make(name);
    if (result == 0) return 0;
    if (result != taken || attempt >= kHiddenNameRetries) {
      name.clear();
      return result;
    }
  }
}

}  // namespace longstays
