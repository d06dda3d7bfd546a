// What the companions tell the sysop when the helper program that gives one of their forms cannot
// be run (platform/hand_off.h says only what failed): how to get the helper for the build or the
// package at hand, never a package that no archive holds.
#pragma once

#include <string>
#include <string_view>

namespace longstays {

/// A form given by a helper program, as the build that made the program knows it.
struct HelperForm {
  std::string_view option;   // the form's option, such as "--png"
  std::string_view helper;   // the helper program, such as "longstays-view-png"
  std::string_view package;  // the Debian package that holds it, such as "longstays-png"
  std::string_view
      library;  // the Debian package a build needs to make it, such as "libansilove-dev"
  std::string_view version;  // the version in the package's file name
  bool built = false;        // this build made the helper, and so its package
};

/// The message (one line, without the program's name or the line's end) and the status.
struct HelperMessage {
  int status = 1;
  std::string text;
};

/// What a companion tells when the hand-over of `form` failed: with the helper in no place it may
/// be (`missing`, `where` the path an install holds it at), status 2, a wrong use of this build,
/// and the line that installs the package made with it, or the library to build with where this
/// build made none; else status 1 with `where` and errno's `error`.
HelperMessage HelperFailureMessage(const HelperForm& form, bool missing, int error,
                                   std::string_view where);

}  // namespace longstays
