// The hand-over to a helper: its folder is LONGSTAYS_HELPER_DIR, relative to the program's own, or
// the program's own folder in a build.

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/hand_off.h"

namespace longstays {

namespace {

// The folder of this program; empty, with errno in `error`, when it cannot tell where it is.
std::string ProgramFolder(int& error) {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length < 0 || static_cast<std::size_t>(length) == path.size()) {
    error = length < 0 ? errno : ENAMETOOLONG;
    return {};
  }
  path.resize(static_cast<std::size_t>(length));
  path.erase(path.rfind('/'));
  return path;
}

// The helper folder of the install that the program in `folder` belongs to: each leading ".." of
// the way there takes off a folder, so that a message shows /usr/libexec/..., not
// /usr/bin/../libexec/....
std::string HelperFolder(std::string folder) {
  std::string_view way = LONGSTAYS_HELPER_DIR;
  while (way.starts_with("../") && !folder.empty()) {
    folder.erase(folder.rfind('/'));
    way.remove_prefix(3);
  }
  return folder + "/" + std::string(way);
}

}  // namespace

HandOffFailure HandOff(std::string_view name, char** argv) {
  HandOffFailure failure;
  const std::string folder = ProgramFolder(failure.error);
  if (folder.empty()) {
    failure.helper = name;
    return failure;
  }
  failure.helper = HelperFolder(folder) + "/" + std::string(name);
  ::execv(failure.helper.c_str(), argv);
  failure.error = errno;
  if (failure.error != ENOENT) return failure;
  // A build's folder holds the helper beside the program.
  const std::string beside = folder + "/" + std::string(name);
  ::execv(beside.c_str(), argv);
  failure.error = errno;
  failure.missing = failure.error == ENOENT;
  if (!failure.missing) failure.helper = beside;
  return failure;
}

}  // namespace longstays
