// The piece of POSIX files that the bulletin's replacement (replacement_posix.cpp) shares with
// them: a name looked up in a folder's listing ignoring case.
#pragma once

#include <dirent.h>

#include <string>

namespace longstays {

/// The entry of `listing` whose name equals `name` ignoring ASCII case, first in byte order; empty
/// when there is none. Closes the listing.
std::string FirstEntryIgnoringCase(DIR* listing, const std::string& name);

}  // namespace longstays
