// A form that needs a library the main package leaves out is given by a whole program of its own
// package (longstays-png's longstays-view-png), installed in longstays' helper folder, or beside
// the program in a build's folder: the program asked for that form hands its whole command line
// over to it. What failed is returned; the program asked for the form tells it in its own words.
#pragma once

#include <string>
#include <string_view>

namespace longstays {

/// Why HandOff returned: the helper is in neither place (`missing`), or it could not be run (errno
/// in `error`); `helper` is the path an install holds it at, or the one that failed to run (its
/// name alone when this program cannot tell where it is).
struct HandOffFailure {
  bool missing = false;
  int error = 0;
  std::string helper;
};

/// Replaces this process with the helper `name` of the install or build that this program belongs
/// to, given `argv` as it stands (execv, no shell); it returns only when that cannot be done. The
/// helper is looked for in the install's helper folder, then in this program's own folder (where a
/// build lays it), both found from where this program itself is (the kernel's /proc/self/exe,
/// never PATH nor argv[0]), so that a package's program, one installed under another prefix and
/// one run in its build folder each run their own helper.
HandOffFailure HandOff(std::string_view name, char** argv);

}  // namespace longstays
