// The node's configuration: its path in the host's system folder, and its first record read.

#include "host/node_config.h"

#include "platform/file.h"
#include "platform/status.h"

namespace longstays {

namespace {

// Shared by a failing read and a short one, which differ only in the code reported with it.
constexpr FailSite kReadSite{0x0004, 0x0002};
constexpr FailSite kCloseSite{0x0004, 0x0006};

}  // namespace

std::string ConfigPath(const std::string& system_dir, const std::string& node) {
  // An ending separator on the folder is not trimmed: "/bbs" and "3" give "/bbs/Config.3", while
  // "/bbs/" gives "/bbs//Config.3".
  return system_dir + kPathSeparator + "Config." + node;
}

Failure ReadNodeConfig(File& file, NodeConfig& config, bool& found) {
  found = file.handle >= 0;
  if (!found) return {};
  std::size_t got = 0;
  const int code = ReadUpTo(file, config.bytes.data(), config.bytes.size(), got);
  const int closed = CloseFile(file);
  if (code != 0) return {code, kReadSite};
  if (got != config.bytes.size()) return {kCodeBadInput, kReadSite};
  if (closed != 0) return {closed, kCloseSite};
  return {};
}

}  // namespace longstays
