// What a file holds now, for telling a file apart where its identity cannot be trusted: a file
// system that hands out identities of its own (FUSE, a network share) can show one file under a
// second mount with a number no other name of it gives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/replacement.h"

namespace longstays {

/// A file's size and modification time (in nanoseconds since the epoch) and its number on its
/// volume, as its status gives them.
struct FileFacts {
  bool known = false;  // false: nothing could be looked at, which matches no file
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t index = 0;
};

/// The facts of the open `file`.
FileFacts FactsOfOpenFile(File file);

/// The facts of every regular file in the folder `folder` whose name begins with `prefix`,
/// ignoring ASCII case (another node's Config.*); none where it cannot be listed, and none on
/// Windows, where no file system's identities are untrusted.
std::vector<FileFacts> FactsOfFilesBeginning(const std::string& folder, std::string_view prefix);

/// The facts of the regular file that the target's name in the held folder of `replacement`
/// holds now; not known when it holds none (or, on Windows, always).
FileFacts FactsInFolder(const Replacement& replacement);

/// True when the target's name in the held folder of `replacement` holds a FIFO now (never on
/// Windows, whose pipes are not named in folders).
bool HoldsFifo(const Replacement& replacement);

/// True when the open `file` (a folder too) is on a file system whose identities cannot be
/// trusted to tell its files from the host's: FUSE and network file systems. Windows' own
/// identities come from the volume's file index, so there always false.
bool IdentitiesUntrusted(File file);

}  // namespace longstays
