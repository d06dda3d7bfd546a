// The pieces of POSIX files that the name's resolution (name_posix.cpp) and the bulletin's
// replacement (replacement_posix.cpp) share with them: a folder's listing, a name looked up in it
// ignoring case, a file's identity from its status, the link to a descriptor of the process's
// own, and a close that keeps the errno being reported.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <string>

#include "platform/file.h"

namespace longstays {

/// The listing of the open folder `folder`, from its start; null when it cannot be listed.
DIR* ListFolder(int folder);

/// The entry of `listing` whose name is `name`, else the one that equals it ignoring ASCII case,
/// first in byte order; empty when there is none. Closes the listing.
std::string FirstEntryIgnoringCase(DIR* listing, const std::string& name);

/// The identity that the status `info` gives its file.
FileIdentity IdentityOf(const struct stat& info);

/// The name through which the process reaches its own descriptor `handle`; where /proc is not
/// mounted (a chroot, a small container) it leads nowhere.
std::string SelfLink(int handle);

/// Closes a descriptor whose failure is already being reported, keeping that report's errno.
void CloseQuietly(int handle);

}  // namespace longstays
