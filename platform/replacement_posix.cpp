// The bulletin's replacement on POSIX: the held folder, the new file unnamed or under a hidden
// name, the old bulletin's owner, mode and ACL kept, and the commit by a link or a rename.

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/descriptor_posix.h"
#include "platform/exit.h"
#include "platform/file_posix.h"
#include "platform/file_rules.h"
#include "platform/replacement.h"

namespace longstays {

namespace {

// A hidden name for a new bulletin in `folder`, which the early exit removes from there.
int MakeHiddenName(int folder, unsigned attempt, std::string& name) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  name = HiddenName(static_cast<unsigned long>(::getpid()), static_cast<unsigned long>(now.tv_nsec),
                    attempt);
  if (RemoveAtEarlyExit(folder, name)) return 0;
  name.clear();
  return ENAMETOOLONG;
}

void ForgetHiddenName(std::string& name) {
  RemoveAtEarlyExit(AT_FDCWD, "");
  name.clear();
}

// Whether the descriptor's link reaches its file: where /proc is not mounted there is none, and
// an unnamed file could never be named.
bool SelfLinkReaches(int handle) {
  struct stat open_file {};
  struct stat linked {};
  return ::fstat(handle, &open_file) == 0 && ::stat(SelfLink(handle).c_str(), &linked) == 0 &&
         SameFile(IdentityOf(open_file), IdentityOf(linked));
}

// Gives the open unnamed file `handle` a hidden name in `folder`. Returns 0 or the errno.
int LinkUnderHiddenName(int handle, int folder, std::string& name) {
  const std::string self = SelfLink(handle);
  for (unsigned attempt = 0;; ++attempt) {
    if (const int error = MakeHiddenName(folder, attempt, name); error != 0) return error;
    if (::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    ForgetHiddenName(name);
    if (error != EEXIST || attempt >= kHiddenNameRetries) return error;
  }
}

// Creates a new file under a hidden name in `folder`. Returns the descriptor, or -1 and errno.
int CreateUnderHiddenName(int folder, std::string& name) {
  for (unsigned attempt = 0;; ++attempt) {
    if (const int error = MakeHiddenName(folder, attempt, name); error != 0) {
      errno = error;
      return -1;
    }
    const int handle = OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL);
    if (handle >= 0) return handle;
    const int error = errno;
    ForgetHiddenName(name);
    errno = error;
    if (error != EEXIST || attempt >= kHiddenNameRetries) return -1;
  }
}

// A file system that keeps no owner, mode or ACL (FAT) answers that it cannot; root's own files
// on a share may answer that it may not. Neither is a reason to keep yesterday's bulletin.
bool KeepsNoOwnerOrMode(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// Where the file system keeps a file's POSIX access ACL, as the kernel stores it.
constexpr char kAccessAclName[] = "system.posix_acl_access";

// The old bulletin's POSIX access ACL, as the file system keeps it.
struct AccessAcl {
  bool known = false;  // false: it could not be read, and the new file keeps what it was given
  std::string bytes;   // empty: the old bulletin has none
};

ssize_t GetAccessAcl(int handle, bool through_self_link, void* buffer, std::size_t size) {
  if (through_self_link) return ::getxattr(SelfLink(handle).c_str(), kAccessAclName, buffer, size);
  return ::fgetxattr(handle, kAccessAclName, buffer, size);
}

// The access ACL of `name` in `folder`, which must still be the regular file `old`. Read through
// a handle that opens nothing (no right to read the file is needed, no other node's lease on it
// is broken) where /proc reaches it, else through a read-only open that never waits.
AccessAcl OldAccessAcl(int folder, const std::string& name, const struct stat& old) {
  AccessAcl acl;
  bool through_self_link = true;
  int handle = OpenAt(folder, name.c_str(), O_PATH | O_NOFOLLOW);
  if (handle >= 0 && !SelfLinkReaches(handle)) {
    ::close(handle);
    through_self_link = false;
    handle = OpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  }
  if (handle < 0) return acl;
  struct stat now {};
  if (::fstat(handle, &now) == 0 && S_ISREG(now.st_mode) &&
      SameFile(IdentityOf(now), IdentityOf(old))) {
    // An ACL that grows between asking its size and reading it is asked for again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      const ssize_t size = GetAccessAcl(handle, through_self_link, nullptr, 0);
      if (size < 0) {
        acl.known = errno == ENODATA || errno == EOPNOTSUPP;
        break;
      }
      acl.bytes.resize(static_cast<std::size_t>(size));
      const ssize_t got =
          GetAccessAcl(handle, through_self_link, acl.bytes.data(), acl.bytes.size());
      if (got >= 0) {
        acl.bytes.resize(static_cast<std::size_t>(got));
        acl.known = true;
        break;
      }
      if (errno != ERANGE) break;
    }
  }
  ::close(handle);
  if (!acl.known) acl.bytes.clear();
  return acl;
}

// The new file gets the old bulletin's access ACL, or loses the one the folder's default ACL gave
// it when the old had none; a file system that keeps no ACL, or will not take this one, is no
// failure. Returns 0 or the errno.
int KeepAccessAcl(int handle, const AccessAcl& acl) {
  if (!acl.known) return 0;
  const int done = acl.bytes.empty()
                       ? ::fremovexattr(handle, kAccessAclName)
                       : ::fsetxattr(handle, kAccessAclName, acl.bytes.data(), acl.bytes.size(), 0);
  if (done == 0 || errno == ENODATA || errno == EINVAL || KeepsNoOwnerOrMode(errno)) return 0;
  return errno;
}

// The sysop's owner, group, access ACL and permission bits stay where the run may set them: as
// root all of them; as anyone else the group when the runner is one of it, the ACL and the bits.
// The owner first, since a change of owner clears the set-id bits; the ACL before the bits, since
// setting an ACL sets the bits and a chmod then rewrites only its mask, to the old one's. The
// set-id bits are never kept: a bulletin is no program. Returns 0 or the errno.
int KeepOwnerAndMode(int handle, const struct stat& old, const AccessAcl& acl) {
  struct stat now {};
  if (::fstat(handle, &now) != 0) return errno;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(handle, old.st_uid, old.st_gid) != 0) {
    if (!KeepsNoOwnerOrMode(errno)) return errno;
    if (now.st_gid != old.st_gid && ::fchown(handle, static_cast<uid_t>(-1), old.st_gid) != 0 &&
        !KeepsNoOwnerOrMode(errno)) {
      return errno;
    }
  }
  if (const int error = KeepAccessAcl(handle, acl); error != 0) return error;
  if (::fchmod(handle, old.st_mode & 01777) != 0 && !KeepsNoOwnerOrMode(errno)) return errno;
  return 0;
}

// A folder the system keeps append-only or immutable may take a new file but refuses the rename
// over the old bulletin, and a hidden name left in it could never be removed. Flags that cannot
// be read (a file system without them, no right to list the folder) say nothing.
bool RefusesReplacement(int folder) {
  const int listed = OpenAt(folder, ".", O_RDONLY | O_DIRECTORY);
  if (listed < 0) return false;
  int flags = 0;
  const bool read = ::ioctl(listed, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(listed);
  return read && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// At the commit every name is looked up in the held folder: one missing there means that the
// folder itself was removed during the run.
int CommitFailureCode(int error) {
  return error == ENOENT ? kCodePathNotFound : ErrorCodeFromSystem(error);
}

}  // namespace

int HoldFolder(const std::string& target, Replacement& replacement) {
  if (const int code = CheckNameNotEmpty(target); code != 0) return code;
  ReleaseFolder(replacement);
  replacement.target = target;
  replacement.temporary.clear();
  const std::size_t slash = target.rfind('/');
  replacement.name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "text/" names the folder itself.
  if (replacement.name.empty()) replacement.name = ".";
  // Only a handle on the folder, which takes no right to read it; the lookups and the create in
  // it ask for theirs.
  const int handle = OpenAt(AT_FDCWD, FolderOf(target).c_str(), O_PATH | O_DIRECTORY);
  if (handle < 0) return errno == ENOENT ? kCodePathNotFound : ErrorCodeFromSystem(errno);
  replacement.folder.handle = handle;
  return 0;
}

void ReleaseFolder(Replacement& replacement) {
  if (replacement.folder.handle >= 0) CloseFile(replacement.folder);
}

FileIdentity IdentityInFolder(const Replacement& replacement, bool ignoring_case) {
  const int folder = replacement.folder.handle;
  std::string name = replacement.name;
  struct stat info {};
  if (ignoring_case && ::fstatat(folder, name.c_str(), &info, 0) != 0) {
    DIR* listing = ListFolder(folder);
    if (listing == nullptr) return {};
    name = FirstEntryIgnoringCase(listing, name);
  }
  if (name.empty() || ::fstatat(folder, name.c_str(), &info, 0) != 0) return {};
  return IdentityOf(info);
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  if (replacement.folder.handle < 0 || replacement.target != target) {
    if (const int code = HoldFolder(target, replacement); code != 0) return code;
  }
  const int folder = replacement.folder.handle;
  // The name is only used at the commit: a name the system would refuse fails here, as the
  // create of the name itself would.
  const long name_max = ::fpathconf(folder, _PC_NAME_MAX);
  if (target.size() >= PATH_MAX ||
      replacement.name.size() > static_cast<std::size_t>(name_max > 0 ? name_max : NAME_MAX)) {
    return ErrorCodeFromSystem(ENAMETOOLONG);
  }
  if (RefusesReplacement(folder)) return kCodeAccessDenied;
  replacement.temporary.clear();
  struct stat old {};
  const bool replaces = ::fstatat(folder, replacement.name.c_str(), &old, 0) == 0;
  const AccessAcl old_acl = replaces ? OldAccessAcl(folder, replacement.name, old) : AccessAcl{};

  int handle = OpenAt(folder, ".", O_TMPFILE | O_WRONLY);
  int error = handle < 0 ? errno : 0;
  // An unnamed file that could never be named (no /proc) is no use: a hidden name instead.
  if (handle >= 0 && !SelfLinkReaches(handle)) {
    ::close(handle);
    handle = -1;
    error = EOPNOTSUPP;
  }
  // The kernel or the file system has no unnamed files: a hidden name instead.
  if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL) {
    handle = CreateUnderHiddenName(folder, replacement.temporary);
    error = handle < 0 ? errno : 0;
  }
  // The held folder is gone only when it was removed since.
  if (handle < 0) return error == ENOENT ? kCodePathNotFound : ErrorCodeFromSystem(error);
  if (replaces) error = KeepOwnerAndMode(handle, old, old_acl);
  if (error != 0) {
    ::close(handle);
    return ErrorCodeFromSystem(error);
  }
  file.handle = handle;
  return 0;
}

int CommitReplacement(File& file, Replacement& replacement) {
  const int handle = file.handle;
  const int folder = replacement.folder.handle;
  const char* name = replacement.name.c_str();
  int error = ::fsync(handle) != 0 ? errno : 0;
  if (error == 0) ClaimTheEnd();
  if (error == 0 && replacement.temporary.empty()) {
    // A new name takes the file at once; one that exists is replaced by a rename from a hidden
    // name, since a link never replaces anything.
    if (::linkat(AT_FDCWD, SelfLink(handle).c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) {
      const int code = CloseFile(file);
      CloseFile(replacement.folder);
      return code;
    }
    error = errno == EEXIST ? LinkUnderHiddenName(handle, folder, replacement.temporary) : errno;
  }
  if (error != 0) {
    ::close(handle);
    file.handle = -1;
    return CommitFailureCode(error);
  }
  if (const int code = CloseFile(file); code != 0) return code;
  if (::renameat(folder, replacement.temporary.c_str(), folder, name) != 0) {
    return CommitFailureCode(errno);
  }
  ForgetHiddenName(replacement.temporary);
  return CloseFile(replacement.folder);
}

void AbandonReplacement(File& file, Replacement& replacement) {
  if (file.handle >= 0) CloseFile(file);
  if (!replacement.temporary.empty() && replacement.folder.handle >= 0) {
    ::unlinkat(replacement.folder.handle, replacement.temporary.c_str(), 0);
  }
  ForgetHiddenName(replacement.temporary);
  ReleaseFolder(replacement);
}

}  // namespace longstays
