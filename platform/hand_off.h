// A form that needs a library the main package leaves out is given by a whole program of its own
// package (longstays-png's longstays-view-png), installed in longstays' helper folder: the program
// asked for that form hands its whole command line over to it.
#pragma once

#include <string>
#include <string_view>

namespace longstays {

/// Why HandOff returned: the helper is not installed (`missing`), or it could not be run (errno in
/// `error`), and the path it was looked for at (its name alone when this program cannot tell
/// where it is).
struct HandOffFailure {
  bool missing = false;
  int error = 0;
  std::string helper;
};

/// Replaces this process with the helper `name` of the install that this program belongs to,
/// given `argv` as it stands (execv, no shell); it returns only when that cannot be done. The
/// helper's folder is found from where this program itself is (the kernel's /proc/self/exe, never
/// PATH nor argv[0]), so that a package's program and one installed under another prefix each run
/// their own install's helper.
HandOffFailure HandOff(std::string_view name, char** argv);

/// What a program tells of a hand-over of its form `option` that failed, and the status it ends
/// with: 2 when the package `package` that holds the helper is not installed (a wrong use of this
/// one, told with the line that installs it), else 1.
struct HandOffReport {
  int status = 1;
  std::string message;  // one line, without the program's name or the line's end
};
HandOffReport ReportOf(const HandOffFailure& failure, std::string_view option,
                       std::string_view package);

}  // namespace longstays
