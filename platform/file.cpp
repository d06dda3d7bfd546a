// The rules of file names that hold on every system: the folder of a path, a missing part of the
// way, a host file's name found ignoring case and the new bulletin's hidden name.

#include "platform/file.h"

#include "platform/file_rules.h"
#include "platform/status.h"

namespace longstays {

namespace {

// "C:" opens a path on a drive; the name after it is in the drive's current folder unless a
// separator follows. Only Windows has drives.
bool EndsDrive([[maybe_unused]] const std::string& path, [[maybe_unused]] std::size_t end) {
#ifdef _WIN32
  return end == 2 && path[1] == ':';
#else
  return false;
#endif
}

}  // namespace

bool IsPathSeparator(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

std::string FolderOf(const std::string& path) {
  // Where the name in the folder begins.
  std::size_t end = path.size();
  while (end > 0 && !IsPathSeparator(path[end - 1]) && !EndsDrive(path, end)) --end;
  if (end == 0) return ".";
  if (EndsDrive(path, end)) return path.substr(0, 2) + ".";
  // A root, the system's or a drive's, keeps its separator, without which it names no folder.
  if (end == 1 || EndsDrive(path, end - 1)) return path.substr(0, end);
  return path.substr(0, end - 1);
}

int PathErrorCode(int system_error) {
  const int code = ErrorCodeFromSystem(system_error);
  return code == kCodeFileNotFound ? kCodePathNotFound : code;
}

int OpenReadIgnoringCase(const std::string& path, File& file) {
  const int code = OpenRead(path, file);
  if (code != kCodeFileNotFound) return code;
  const std::string found = FindNameIgnoringCase(path);
  return found == path ? code : OpenRead(found, file);
}

std::string HiddenName(unsigned long process, unsigned long moment, unsigned attempt) {
  return ".longstays-" + std::to_string(process) + "-" + std::to_string(moment + attempt);
}

}  // namespace longstays
