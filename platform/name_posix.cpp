// Bulletin names on POSIX: followed a part at a time from an open folder, each link read by the
// run itself under the rules the kernel gives links and files in shared folders, the run's own
// descriptors told by the folder that lists them, and each folder told by its spelling.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <vector>

#include "platform/descriptor_posix.h"
#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/file_rules.h"
#include "platform/keyboard_break.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"
#include "text/ascii_case.h"

namespace longstays {

namespace {

// More links than any sysop chains; the system's own limit for one lookup.
constexpr int kMaxLinks = 40;

// Puts the parts of `path` before what is left to follow.
void PrependParts(const std::string& path, std::deque<std::string>& parts) {
  std::vector<std::string> found;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    if (end > begin) found.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  // A name that ends in "/" names a folder: "." stands for it.
  if (!path.empty() && path.back() == '/' && !found.empty()) found.emplace_back(".");
  parts.insert(parts.begin(), found.begin(), found.end());
}

// `part` of the folder `folder` as the folder spells it. Where the file system keeps case, a
// lookup of the part with its letters' case turned round finds nothing (or another file), and
// the part is its own spelling; where it finds names ignoring case (FAT, exFAT, NTFS, a share, a
// folder that folds case), the listed name is the one spelling of the file, which only a listing
// tells.
std::string SpeltInFolder(const std::string& folder, const std::string& part) {
  std::string turned = part;
  for (char& c : turned) c = c == AsciiLower(c) ? AsciiUpper(c) : AsciiLower(c);
  struct stat info {};
  if (turned == part || ::lstat((folder + "/" + turned).c_str(), &info) != 0) return part;
  const std::string listed = FirstEntryIgnoringCase(AT_FDCWD, folder.empty() ? "/" : folder, part);
  return listed.empty() ? part : listed;
}

// The spelling of the absolute `path` of a folder, as the kernel names an open one (no links,
// no "." or ".."): each part as its folder spells it, "" for the root. False when a part of it
// cannot be reached.
bool SpellPath(const std::string& path, std::string& spelling) {
  // Each folder on the way by the part of the kernel's name that leads to it, from the root.
  std::string way;
  spelling.clear();
  std::deque<std::string> parts;
  PrependParts(path, parts);
  for (const std::string& part : parts) {
    const std::string above = way;
    way += "/" + part;
    struct stat info {};
    if (part == "." || part == ".." || ::lstat(way.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return false;
    }
    spelling += "/" + SpeltInFolder(above, part);
  }
  return true;
}

// The kernel's name of the open folder `folder`, as FilePlace gives it; empty when it cannot be
// told (no /proc to name it by: then no host file has a folder either, and identities alone
// tell).
std::string KernelNameOf(int folder) {
  std::string path = LinkText(AT_FDCWD, SelfLink(folder));
  if (!path.starts_with('/') || path.ends_with(" (deleted)")) return {};
  return path;
}

// Where a walk along a name stands: the folder it has reached, held open, and what is left.
struct Walk {
  UniqueFd folder;
  std::deque<std::string> parts;
  int links = 0;
};

// Goes on from the walk's folder to `path`'s start: the root for an absolute path, else the
// folder it is in now.
int StartAt(const std::string& path, Walk& walk) {
  walk.folder = UniqueFd{OpenAt(AT_FDCWD, path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY)};
  if (walk.folder.fd < 0) return ErrorCodeFromSystem(errno);
  PrependParts(path, walk.parts);
  return 0;
}

// Goes on from the walk's folder into its folder `part` ("..": its parent), never through a link.
int Enter(Walk& walk, const std::string& part) {
  UniqueFd next{OpenAt(walk.folder.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW)};
  if (next.fd < 0) return PathErrorCode(errno);
  walk.folder = std::move(next);
  return 0;
}

// A folder anyone may write to, with the sticky bit (/tmp): a name there may be anyone's.
bool IsSharedFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The kernel's rule for shared folders, applied whatever the system is set to, since the run
// follows links and takes files there itself: only a link or file of the runner's own or of the
// folder's owner is trusted in such a folder; anyone else may have planted it there.
bool Trusted(const struct stat& folder, const struct stat& entry) {
  return !IsSharedFolder(folder) || entry.st_uid == ::geteuid() || entry.st_uid == folder.st_uid;
}

// True when `folder` lists the run's own descriptors, where each link stands for one of them
// rather than for the name it shows (a pipe reads as "pipe:[N]").
bool ListsOwnDescriptors(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"}) {
    struct stat listed {};
    if (::stat(own, &listed) == 0 && SameFile(IdentityOf(info), IdentityOf(listed))) return true;
  }
  return false;
}

// The descriptor number `part` names, or -1.
int DescriptorNumber(const std::string& part) {
  if (part.empty() || part.size() > 9) return -1;
  int number = 0;
  for (const char c : part) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The run's own descriptor `number`, written through where it stands when it is open for writing
// and is no folder or disk.
int TakeOwnDescriptor(int number, ResolvedName& resolved) {
  const int flags = ::fcntl(number, F_GETFL);
  if (flags < 0) return kCodeFileNotFound;
  struct stat info {};
  if (::fstat(number, &info) != 0) return ErrorCodeFromSystem(errno);
  if ((flags & O_ACCMODE) == O_RDONLY || S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode)) {
    return kCodeAccessDenied;
  }
  // A copy, so that the bulletin's close leaves the run's own descriptor (standard output, which
  // the fatal line needs too) as it was.
  const int copy = ::fcntl(number, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return ErrorCodeFromSystem(errno);
  resolved.kind = NameKind::kOwnDescriptor;
  resolved.own.handle = copy;
  resolved.place = PlaceOfOpenFile(resolved.own);
  return 0;
}

// Follows the link `part` of the walk's folder: its text goes before what is left, from the root
// when it is absolute.
int FollowLink(Walk& walk, const std::string& part, const struct stat& link) {
  struct stat folder {};
  if (::fstat(walk.folder.fd, &folder) != 0 || !Trusted(folder, link)) return kCodeAccessDenied;
  if (++walk.links > kMaxLinks) return kCodePathNotFound;
  const std::string text = LinkText(walk.folder.fd, part);
  if (text.empty()) return errno == 0 ? kCodePathNotFound : ErrorCodeFromSystem(errno);
  walk.parts.pop_front();
  if (text.starts_with('/')) return StartAt(text, walk);
  PrependParts(text, walk.parts);
  return 0;
}

// Takes the walk's next part: a folder entered, a link followed, or (the last part) what the
// name is, in `info` (`found` false: nothing has it yet). `done` once the name is reached.
int Step(Walk& walk, ResolvedName& resolved, struct stat& info, bool& found, bool& done) {
  // The name ends in a folder ("/", "text/.", ".."): no file can take it.
  if (walk.parts.empty()) return kCodeAccessDenied;
  const std::string part = walk.parts.front();
  const bool last = walk.parts.size() == 1;
  if (part == "." || part == "..") {
    if (last) return kCodeAccessDenied;
    walk.parts.pop_front();
    return part == ".." ? Enter(walk, part) : 0;
  }
  found = ::fstatat(walk.folder.fd, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!found) {
    done = errno == ENOENT && last;
    return done ? 0 : PathErrorCode(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    if (const int number = DescriptorNumber(part);
        number >= 0 && ListsOwnDescriptors(walk.folder.fd)) {
      done = true;
      return last ? TakeOwnDescriptor(number, resolved) : kCodePathNotFound;
    }
    return FollowLink(walk, part, info);
  }
  done = last;
  if (done) return 0;
  if (!S_ISDIR(info.st_mode)) return kCodePathNotFound;
  walk.parts.pop_front();
  return Enter(walk, part);
}

// Classes what the walk found at its end, holding the folder it ends in.
int Class(Walk& walk, const struct stat& info, bool found, ResolvedName& resolved) {
  if (found && (S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode))) return kCodeAccessDenied;
  struct stat folder {};
  if (::fstat(walk.folder.fd, &folder) != 0) return ErrorCodeFromSystem(errno);
  if (found && (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) && !Trusted(folder, info)) {
    return kCodeAccessDenied;
  }
  resolved.kind = !found || S_ISREG(info.st_mode) ? NameKind::kFile : NameKind::kStream;
  resolved.exists = found && S_ISREG(info.st_mode);
  resolved.replacement.name = walk.parts.front();
  resolved.place.identity = found ? IdentityOf(info) : FileIdentity{};
  resolved.place.name = walk.parts.front();
  resolved.place.folder = KernelNameOf(walk.folder.fd);
  resolved.replacement.folder.handle = walk.folder.Release();
  return 0;
}

// What an open through the held folder found is no longer what was classed.
bool Changed(int error) { return error == ENOENT || error == ELOOP || error == ENXIO; }

}  // namespace

int ResolveName(const std::string& path, ResolvedName& resolved) {
  ReleaseName(resolved);
  resolved = ResolvedName{};
  if (path.empty()) return kCodePathNotFound;
  resolved.replacement.target = path;
  Walk walk;
  if (const int code = StartAt(path, walk); code != 0) return code;
  struct stat info {};
  bool found = false;
  for (bool done = false; !done;) {
    if (const int code = Step(walk, resolved, info, found, done); code != 0) return code;
  }
  if (resolved.kind == NameKind::kOwnDescriptor) return 0;
  return Class(walk, info, found, resolved);
}

void ReleaseName(ResolvedName& resolved) {
  if (resolved.own.handle >= 0) CloseFile(resolved.own);
  ReleaseFolder(resolved.replacement);
}

int OpenStream(const ResolvedName& resolved, File& file, bool& changed) {
  changed = false;
  const int folder = resolved.replacement.folder.handle;
  const char* name = resolved.replacement.name.c_str();
  for (;;) {
    // Without waiting: writes that a device or FIFO cannot take yet wait in WriteAll, where a
    // break ends the wait. Never created and never cut, so that a name that turned into a file
    // meanwhile has lost nothing.
    UniqueFd handle{OpenAt(folder, name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW)};
    struct stat info {};
    if (handle.fd >= 0) {
      if (::fstat(handle.fd, &info) != 0) return ErrorCodeFromSystem(errno);
      changed = !S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode) && !S_ISSOCK(info.st_mode);
      if (!changed) file.handle = handle.Release();
      return 0;
    }
    const int error = errno;
    // A FIFO that nobody reads yet: look again shortly, as a waiting open would.
    if (error == ENXIO && ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISFIFO(info.st_mode)) {
      if (!PauseUnlessBroken(20)) return kCodeBreak;
      continue;
    }
    changed = error == ENOENT || error == ELOOP;
    return changed ? 0 : ErrorCodeFromSystem(error);
  }
}

int CheckFileWritable(const ResolvedName& resolved, bool& changed) {
  const UniqueFd handle{OpenAt(resolved.replacement.folder.handle,
                               resolved.replacement.name.c_str(),
                               O_WRONLY | O_NONBLOCK | O_NOFOLLOW)};
  if (handle.fd < 0) {
    changed = Changed(errno);
    return changed ? 0 : ErrorCodeFromSystem(errno);
  }
  struct stat info {};
  changed = ::fstat(handle.fd, &info) != 0 || !S_ISREG(info.st_mode);
  return 0;
}

FilePlace PlaceOfOpenFile(File file) {
  FilePlace place;
  struct stat info {};
  if (::fstat(file.handle, &info) != 0) return place;
  place.identity = IdentityOf(info);
  if (!S_ISREG(info.st_mode)) return place;
  const std::string path = LinkText(AT_FDCWD, SelfLink(file.handle));
  if (!path.starts_with('/') || path.ends_with(" (deleted)")) return place;
  place.folder = FolderOf(path);
  place.name = path.substr(path.rfind('/') + 1);
  return place;
}

bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (a == b) return true;
  // Two names of one folder on a file system that finds names ignoring case: spelt as each folder
  // on the way lists its part, they are one.
  std::string spelt_a;
  std::string spelt_b;
  return SpellPath(a, spelt_a) && SpellPath(b, spelt_b) && spelt_a == spelt_b;
}

}  // namespace longstays
