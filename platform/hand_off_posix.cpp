// The hand-over to a helper: the folder is LONGSTAYS_HELPER_DIR, relative to the program's own.

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hand_off.h"

namespace longstays {

namespace {

// The helper `name` of the install that this program belongs to; empty, with errno in `error`,
// when the program cannot tell where it is.
std::string HelperPath(std::string_view name, int& error) {
  std::vector<char> self(4096);
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size());
  if (length < 0 || static_cast<std::size_t>(length) == self.size()) {
    error = length < 0 ? errno : ENAMETOOLONG;
    return {};
  }
  // The program's folder, then the helper's: each leading ".." of the way there takes off a folder,
  // so that a message shows /usr/libexec/..., not /usr/bin/../libexec/....
  std::string path(self.data(), static_cast<std::size_t>(length));
  path.erase(path.rfind('/'));
  std::string_view way = LONGSTAYS_HELPER_DIR;
  while (way.starts_with("../") && !path.empty()) {
    path.erase(path.rfind('/'));
    way.remove_prefix(3);
  }
  return path + "/" + std::string(way) + "/" + std::string(name);
}

}  // namespace

HandOffFailure HandOff(std::string_view name, char** argv) {
  HandOffFailure failure;
  failure.helper = HelperPath(name, failure.error);
  if (failure.helper.empty()) {
    failure.helper = name;
    return failure;
  }
  ::execv(failure.helper.c_str(), argv);
  failure.error = errno;
  failure.missing = errno == ENOENT;
  return failure;
}

HandOffReport ReportOf(const HandOffFailure& failure, std::string_view option,
                       std::string_view package) {
  if (failure.missing) {
    const std::string name(package);
    return {2, std::string(option) + " needs the package " + name + ", which is not installed (" +
                   failure.helper + " is missing): apt install " + name};
  }
  return {1, "cannot run " + failure.helper + ": " + std::strerror(failure.error)};
}

}  // namespace longstays
