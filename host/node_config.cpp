// Finding Config.<node> in the host's system folder and reading its first record.

#include "host/node_config.h"

#include "platform/file.h"
#include "platform/name.h"
#include "platform/status.h"

namespace longstays {

namespace {

constexpr FailSite kOpenSite{0x0004, 0x0001};
constexpr FailSite kReadSite{0x0004, 0x0002};
constexpr FailSite kCloseSite{0x0004, 0x0006};

}  // namespace

std::string ConfigPath(const std::string& system_dir, const std::string& node) {
  return system_dir + kPathSeparator + "Config." + node;
}

bool OpensForReading(const std::string& name) {
  if (name.empty()) return false;
  File file;
  if (OpenRead(name, file) != 0) return false;
  CloseFile(file);  // Only the open was asked about.
  return true;
}

Failure ReadNodeConfig(const std::string& system_dir, const std::string& node, NodeConfig& config,
                       FilePlace& place, bool& found) {
  const std::string found_name = FindNameIgnoringCase(ConfigPath(system_dir, node));
  found = OpensForReading(found_name);
  if (!found) return {};

  File file;
  if (const int code = OpenRead(found_name, file); code != 0) return {code, kOpenSite};
  std::size_t got = 0;
  if (const int code = ReadUpTo(file, config.bytes.data(), config.bytes.size(), got); code != 0) {
    return {code, kReadSite};
  }
  if (got != config.bytes.size()) return {kCodeBadInput, kReadSite};
  place = PlaceOfOpenFile(file);
  if (const int code = CloseFile(file); code != 0) return {code, kCloseSite};
  return {};
}

}  // namespace longstays
