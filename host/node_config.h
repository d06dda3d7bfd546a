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

/// True when `name` is not empty and names a regular file that can be opened for reading. The file
/// is closed again at once and nothing is read; no failure is reported.
bool OpensForReading(const std::string& name);

/// Loads the first record of the node's configuration file into `config` and gives where the
/// file is in `place`, so that the bulletin never replaces it or another node's beside it. A file
/// that is absent, is not a regular file or cannot be opened is no failure: `found` is then false,
/// and the caller tells the sysop ConfigPath is not found. A short or failing read fails.
[[nodiscard]] Failure ReadNodeConfig(const std::string& system_dir, const std::string& node,
                                     NodeConfig& config, FilePlace& place, bool& found);

}  // namespace longstays
