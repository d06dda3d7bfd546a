// Bulletin names on POSIX: followed a part at a time from an open folder, each link read by the
// run itself under the rules the kernel gives links and files in shared folders, the run's own
// descriptors told by the folder that lists them.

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
#include "platform/keyboard_break.h"
#include "platform/name.h"
#include "platform/replacement.h"
#include "platform/status.h"

namespace longstays {

namespace {

// More links than any sysop chains; the system's own limit for one lookup.
constexpr int kMaxLinks = 40;

// Where a walk along a name stands: the folder it has reached, held open, and that folder's
// spelling.
struct Walk {
  int folder = -1;
  bool spelling_known = false;
  std::string spelling;  // "" for the root
  std::deque<std::string> parts;
  int links = 0;
};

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

// `name` as the folder lists it: itself when listed so, else the first entry in byte order that
// equals it ignoring case (the one file a file system that ignores case finds by it), else
// itself. A folder that cannot be listed keeps the name as given.
std::string ListedSpelling(int folder, const std::string& name) {
  DIR* listing = ListFolder(folder);
  if (listing == nullptr) return name;
  const std::string best = FirstEntryIgnoringCase(listing, name);
  return best.empty() ? name : best;
}

// The root folder, reached from the current one by its parents rather than by its name: an
// emulator that runs another machine's build (qemu-user) takes the name "/" for the folder that
// holds that machine's libraries.
int OpenRoot() {
  int folder = OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY);
  while (folder >= 0) {
    const int parent = OpenAt(folder, "..", O_PATH | O_DIRECTORY);
    struct stat here {};
    struct stat above {};
    if (parent < 0 || ::fstat(folder, &here) != 0 || ::fstat(parent, &above) != 0) {
      if (parent >= 0) ::close(parent);
      break;
    }
    if (here.st_dev == above.st_dev && here.st_ino == above.st_ino) {
      ::close(parent);
      return folder;
    }
    ::close(folder);
    folder = parent;
  }
  if (folder >= 0) ::close(folder);
  return OpenAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY);
}

// The spelling of the absolute `path` of a folder, each name as its folder lists it; false when
// a part of it cannot be reached.
bool SpellAsListed(const std::string& path, std::string& spelling) {
  spelling.clear();
  int folder = OpenRoot();
  std::deque<std::string> parts;
  PrependParts(path, parts);
  for (const std::string& part : parts) {
    if (folder < 0) return false;
    const int next = OpenAt(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
    if (next >= 0) spelling += "/" + ListedSpelling(folder, part);
    ::close(folder);
    folder = next;
  }
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

int StartWalk(const std::string& path, Walk& walk) {
  const bool absolute = path.front() == '/';
  walk.folder = absolute ? OpenRoot() : OpenAt(AT_FDCWD, ".", O_PATH | O_DIRECTORY);
  if (walk.folder < 0) return ErrorCodeFromSystem(errno);
  walk.spelling_known = absolute;
  if (!absolute) {
    // The current folder's own name, for telling it from others; a run whose folder has none
    // (removed, or too deep to name) compares by identity alone.
    char here[PATH_MAX];
    walk.spelling_known = ::getcwd(here, sizeof here) != nullptr && here[0] == '/' &&
                          SpellAsListed(here, walk.spelling);
  }
  PrependParts(path, walk.parts);
  return 0;
}

// Goes on from the walk's folder into its folder `part` ("..": its parent), never through a link.
int Enter(Walk& walk, const std::string& part) {
  const int next = OpenAt(walk.folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (next < 0) {
    const int error = errno;
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? kCodePathNotFound
                                                                 : ErrorCodeFromSystem(error);
  }
  if (walk.spelling_known) {
    if (part == "..") {
      walk.spelling.erase(walk.spelling.empty() ? 0 : walk.spelling.rfind('/'));
    } else {
      walk.spelling += "/" + ListedSpelling(walk.folder, part);
    }
  }
  ::close(walk.folder);
  walk.folder = next;
  return 0;
}

// A folder anyone may write to, with the sticky bit (/tmp): a name there may be anyone's.
bool IsSharedFolder(const struct stat& folder) {
  return (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
}

// The kernel's rule for shared folders, applied whatever the system is set to, since the run
// follows links and takes files there itself: only a link or file of the runner's own or of the
// folder's owner is trusted in such a folder; anyone else may have planted it there.
bool Trusted(int folder, const struct stat& entry) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  return !IsSharedFolder(info) || entry.st_uid == ::geteuid() || entry.st_uid == info.st_uid;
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

int ReadLinkIn(int folder, const std::string& part, std::string& text) {
  char link[PATH_MAX];
  const ssize_t size = ::readlinkat(folder, part.c_str(), link, sizeof link);
  if (size < 0) return ErrorCodeFromSystem(errno);
  if (size == 0 || static_cast<std::size_t>(size) == sizeof link) return kCodePathNotFound;
  text.assign(link, static_cast<std::size_t>(size));
  return 0;
}

// Follows `path` to the folder it ends in and classes what the name there holds; `trusting`
// leaves out the rule for shared folders (for the host's own files, which the run only reads).
int Follow(const std::string& path, bool trusting, ResolvedName& resolved) {
  if (path.empty()) return kCodePathNotFound;
  Walk walk;
  if (const int code = StartWalk(path, walk); code != 0) return code;
  const auto fail = [&walk](int code) {
    ::close(walk.folder);
    return code;
  };
  std::string name;
  struct stat info {};
  bool found = false;
  for (;;) {
    // The name ends in a folder ("/", "text/.", ".."): no file can take it.
    if (walk.parts.empty()) return fail(kCodeAccessDenied);
    const std::string part = walk.parts.front();
    walk.parts.pop_front();
    const bool last = walk.parts.empty();
    if (part == "." || part == "..") {
      if (last) return fail(kCodeAccessDenied);
      if (part == "..") {
        if (const int code = Enter(walk, part); code != 0) return fail(code);
      }
      continue;
    }
    if (::fstatat(walk.folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT && last) {
        name = part;
        break;
      }
      return fail(error == ENOENT ? kCodePathNotFound : ErrorCodeFromSystem(error));
    }
    if (S_ISLNK(info.st_mode)) {
      if (const int number = DescriptorNumber(part);
          number >= 0 && ListsOwnDescriptors(walk.folder)) {
        ::close(walk.folder);
        return last ? TakeOwnDescriptor(number, resolved) : kCodePathNotFound;
      }
      if (!trusting && !Trusted(walk.folder, info)) return fail(kCodeAccessDenied);
      if (++walk.links > kMaxLinks) return fail(kCodePathNotFound);
      std::string text;
      if (const int code = ReadLinkIn(walk.folder, part, text); code != 0) return fail(code);
      if (text.front() == '/') {
        ::close(walk.folder);
        walk.folder = OpenRoot();
        if (walk.folder < 0) return ErrorCodeFromSystem(errno);
        walk.spelling_known = true;
        walk.spelling.clear();
      }
      PrependParts(text, walk.parts);
      continue;
    }
    if (last) {
      name = part;
      found = true;
      break;
    }
    if (!S_ISDIR(info.st_mode)) return fail(kCodePathNotFound);
    if (const int code = Enter(walk, part); code != 0) return fail(code);
  }
  if (found && (S_ISDIR(info.st_mode) || S_ISBLK(info.st_mode))) return fail(kCodeAccessDenied);
  if (found && !trusting && !Trusted(walk.folder, info) &&
      (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode))) {
    return fail(kCodeAccessDenied);
  }
  resolved.kind = !found || S_ISREG(info.st_mode) ? NameKind::kFile : NameKind::kStream;
  resolved.exists = found && S_ISREG(info.st_mode);
  resolved.replacement.folder.handle = walk.folder;
  resolved.replacement.name = name;
  resolved.replacement.target = path;
  resolved.place.identity = found ? IdentityOf(info) : FileIdentity{};
  resolved.place.name = name;
  if (walk.spelling_known) resolved.place.folder = walk.spelling.empty() ? "/" : walk.spelling;
  return 0;
}

// What an open through the held folder found is no longer what was classed.
bool Changed(int error) { return error == ENOENT || error == ELOOP || error == ENXIO; }

}  // namespace

int ResolveName(const std::string& path, ResolvedName& resolved) {
  ReleaseName(resolved);
  resolved = ResolvedName{};
  return Follow(path, false, resolved);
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
    const int handle = OpenAt(folder, name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
    if (handle >= 0) {
      struct stat info {};
      if (::fstat(handle, &info) != 0) {
        CloseQuietly(handle);
        return ErrorCodeFromSystem(errno);
      }
      if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISSOCK(info.st_mode)) {
        file.handle = handle;
        return 0;
      }
      ::close(handle);
      changed = true;
      return 0;
    }
    const int error = errno;
    struct stat info {};
    const bool fifo =
        ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(info.st_mode);
    // A FIFO that nobody reads yet: look again shortly, as a waiting open would.
    if (error == ENXIO && fifo) {
      if (!PauseUnlessBroken(20)) return kCodeBreak;
      continue;
    }
    if (error == ENOENT || error == ELOOP) {
      changed = true;
      return 0;
    }
    return ErrorCodeFromSystem(error);
  }
}

int CheckFileWritable(const ResolvedName& resolved, bool& changed) {
  changed = false;
  const int handle = OpenAt(resolved.replacement.folder.handle, resolved.replacement.name.c_str(),
                            O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
  if (handle < 0) {
    changed = Changed(errno);
    return changed ? 0 : ErrorCodeFromSystem(errno);
  }
  struct stat info {};
  changed = ::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode);
  ::close(handle);
  return 0;
}

FilePlace PlaceOfOpenFile(File file) {
  FilePlace place;
  place.identity = IdentityOfOpenFile(file);
  struct stat info {};
  char link[PATH_MAX];
  const std::string self = SelfLink(file.handle);
  const ssize_t size = ::readlink(self.c_str(), link, sizeof link);
  if (::fstat(file.handle, &info) != 0 || !S_ISREG(info.st_mode) || size <= 0 ||
      static_cast<std::size_t>(size) == sizeof link || link[0] != '/') {
    return place;
  }
  const std::string path(link, static_cast<std::size_t>(size));
  if (path.ends_with(" (deleted)")) return place;
  ResolvedName found;
  if (Follow(path, true, found) == 0 && found.kind == NameKind::kFile) {
    place.folder = found.place.folder;
    place.name = found.place.name;
  }
  ReleaseName(found);
  return place;
}

FilePlace PlaceOfStandardOutput() { return PlaceOfOpenFile(File{STDOUT_FILENO}); }

bool SameFolder(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

}  // namespace longstays
