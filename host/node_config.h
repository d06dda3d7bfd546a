// The node configuration check: the node named on the command line must be one the host knows,
// with a configuration file "Config.<node>" in the host's system folder holding a full record.
#pragma once

#include <array>
#include <string>

#include "platform/file.h"
#include "platform/status.h"

namespace longstays {

inline constexpr std::size_t kNodeConfigSize = 10000;

/// The first record of the node's configuration file. Its content is the host's; it is loaded
/// and kept, never interpreted.
struct NodeConfig {
  std::array<unsigned char, kNodeConfigSize> bytes{};
};

/// The configuration path: `system_dir`, the path separator ("\" on Windows, "/" elsewhere),
/// "Config.", then `node`, joined as they stand.
std::string ConfigPath(const std::string& system_dir, const std::string& node);

/// Loads the first record of the node's configuration into `config` from `file`, the
/// ConfigPath that FindHostFiles opened for reading (its name found ignoring case), and closes
/// it: the file judged before the banner is the one read, and its one open is the check that it
/// exists. A file that could not be opened there (absent, not a regular file, no access, no free
/// handle) is no failure: `found` is then false, and the caller tells the sysop ConfigPath is not
/// found. A short or failing read fails.
[[nodiscard]] Failure ReadNodeConfig(File& file, NodeConfig& config, bool& found);

}  // namespace longstays
