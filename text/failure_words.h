// A failed file operation's error code said in words, as the companions tell it after "cannot
// read NAME: " or "cannot write NAME: ".
#pragma once

#include <string>

namespace longstays {

/// The words for the run's error `code` (platform/status.h); a code without words of its own is
/// "an input/output error (code N)". The access-denied code is "permission denied", which a
/// caller that knows more (a folder, a device) says better.
std::string FailureWords(int code);

}  // namespace longstays
