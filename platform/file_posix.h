// The pieces of POSIX files that the name's resolution (name_posix.cpp) and the bulletin's
// replacement (replacement_posix.cpp) share with them: a name looked up in a folder's listing
// ignoring case, a link's text, a file's identity from its status and the link to a descriptor
// of the process's own.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

#include "platform/file.h"

namespace longstays {

/// Hands each entry's name of the folder `folder` (opened from `at`) to `take` until it returns
/// false; false when the folder cannot be listed.
bool ListFolder(int at, const std::string& folder, const std::function<bool(const char*)>& take);

/// The entry of the folder `folder` (opened from `at`) whose name is `name`, else the one that
/// equals it ignoring ASCII case, first in byte order; empty when there is none or the folder
/// cannot be listed.
std::string FirstEntryIgnoringCase(int at, const std::string& folder, const std::string& name);

/// The text of the link `name` in the open folder `at`; empty when it cannot be read, with errno
/// saying why (0 for a link whose text is empty or longer than a path).
std::string LinkText(int at, const std::string& name);

/// The identity that the status `info` gives its file.
FileIdentity IdentityOf(const struct stat& info);

/// The name through which the process reaches its own descriptor `handle`; where /proc is not
/// mounted (a chroot, a small container) it leads nowhere.
std::string SelfLink(int handle);

/// Whether the link of the open `handle` reaches its file, as an unnamed file needs at its
/// commit; asked once in a run, since /proc is there for all of it or none.
bool SelfLinksReach(int handle);

}  // namespace longstays
