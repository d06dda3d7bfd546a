// A form that needs a library the main package leaves out is given by a whole program of its own
// package (longstays-png's longstays-view-png), installed in longstays' helper folder: the program
// asked for that form hands its whole command line over to it.
#pragma once

#include <string>
#include <string_view>

namespace longstays {

/// Why HandOff returned: the helper is not installed (`missing`), or it could not be run (errno in
/// `error`), and the path it was looked for at.
struct HandOffFailure {
  bool missing = false;
  int error = 0;
  std::string helper;
};

/// The helper `name` of the install that this program belongs to: its folder is found from where
/// this program itself is (the kernel's /proc/self/exe, never PATH nor argv[0]), so that a
/// package's program and one installed under another prefix each run their own install's helper.
/// Empty, with errno in `error`, when the program cannot tell where it is.
std::string HelperPath(std::string_view name, int& error);

/// Replaces this process with the helper `name`, given `argv` as it stands (execv, no shell); it
/// returns only when that cannot be done.
HandOffFailure HandOff(std::string_view name, char** argv);

}  // namespace longstays
