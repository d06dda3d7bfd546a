// The bulletin's replacement on POSIX: the new file unnamed or under a hidden name in the held
// folder, the old bulletin's owner, mode and ACL kept, and the commit by one rename.

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/descriptor_posix.h"
#include "platform/exit.h"
#include "platform/file_posix.h"
#include "platform/file_rules.h"
#include "platform/replacement.h"

namespace longstays {

namespace {

void ForgetHiddenName(std::string& name) {
  RemoveAtEarlyExit(AT_FDCWD, "");
  name.clear();
}

// Gives a new file a hidden name in `folder` through `make(name)`, which returns 0 or the errno:
// named to the early exit first, which removes it from there. Returns 0 or the errno.
template <typename Make>
int UnderHiddenName(int folder, std::string& name, Make make) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return MakeUnderHiddenName(static_cast<unsigned long>(::getpid()),
                             static_cast<unsigned long>(now.tv_nsec), EEXIST, name,
                             [folder, &make](const std::string& hidden) {
                               if (!RemoveAtEarlyExit(folder, hidden)) return ENAMETOOLONG;
                               const int error = make(hidden);
                               if (error != 0) RemoveAtEarlyExit(AT_FDCWD, "");
                               return error;
                             });
}

// A hidden file that a run killed before its commit left (no early exit ran): one of the
// runner's own, under a hidden name of a process that is gone, not written to for a minute.
bool LeftByAKilledRun(int folder, const char* name) {
  unsigned long process = 0;
  unsigned long moment = 0;
  struct stat info {};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::sscanf(name, ".longstays-%lu-%lu", &process, &moment) == 2 &&
         HiddenName(process, moment, 0) == name &&
         process != static_cast<unsigned long>(::getpid()) &&
         ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH &&
         ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::geteuid() && info.st_nlink == 1 && info.st_mtim.tv_sec + 60 < now.tv_sec;
}

// Removes from `folder` the hidden files that killed runs left there. Only a run that makes a
// hidden name itself looks (a file system without unnamed files), so that no other run lists
// the folder.
void RemoveLeftHiddenFiles(int folder) {
  ListFolder(folder, ".", [folder](const char* name) {
    if (LeftByAKilledRun(folder, name)) ::unlinkat(folder, name, 0);
    return true;
  });
}

// A new file for the bulletin in `folder`: unnamed where the file system has such files and
// /proc names them at the commit, else under a hidden name in `temporary`. Returns the
// descriptor, or -1 and errno.
int CreateNewFile(int folder, std::string& temporary) {
  UniqueFd handle{OpenAt(folder, ".", O_TMPFILE | O_WRONLY)};
  if (handle.fd >= 0 && SelfLinksReach(handle.fd)) return handle.Release();
  // No unnamed files here (or no /proc to name one by): a hidden name instead.
  if (handle.fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  handle = UniqueFd{};
  RemoveLeftHiddenFiles(folder);
  const int error = UnderHiddenName(folder, temporary, [folder, &handle](const std::string& name) {
    handle = UniqueFd{OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL)};
    return handle.fd < 0 ? errno : 0;
  });
  errno = error;
  return handle.Release();
}

// A file system that keeps no owner, mode or ACL (FAT) answers that it cannot; root's own files
// on a share may answer that it may not. Neither is a reason to keep yesterday's bulletin.
bool KeepsNoOwnerOrMode(int error) {
  return error == ENOSYS || error == EOPNOTSUPP || error == EPERM;
}

// An owner the run may not give: not its own (EPERM), or one a user namespace does not map
// (EINVAL, as a rootless container answers for a bulletin made outside it).
bool RefusedOwner(int error) { return KeepsNoOwnerOrMode(error) || error == EINVAL; }

// Where the file system keeps a file's POSIX access ACL, as the kernel stores it.
constexpr char kAccessAclName[] = "system.posix_acl_access";

// The old bulletin's POSIX access ACL, as the file system keeps it.
struct AccessAcl {
  bool known = false;  // false: it could not be read, and the new file keeps what it was given
  std::string bytes;   // empty: the old bulletin has none
};

// The access ACL of `name` in `folder`, which must still be the regular file `old`. Read through
// a handle that opens nothing (no right to read the file is needed, no other node's lease on it
// is broken) where /proc reaches it, else through a read-only open that never waits. Into room
// for a few dozen entries, which holds nearly every ACL; a larger one is read again into room
// for the largest value the kernel keeps, so that that read takes it whole.
AccessAcl OldAccessAcl(int folder, const std::string& name, const struct stat& old) {
  UniqueFd handle{OpenAt(folder, name.c_str(), O_PATH | O_NOFOLLOW)};
  const bool through_self_link = handle.fd >= 0 && SelfLinksReach(handle.fd);
  if (!through_self_link) {
    handle = UniqueFd{OpenAt(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK)};
  }
  struct stat now {};
  if (handle.fd < 0 || ::fstat(handle.fd, &now) != 0 || !S_ISREG(now.st_mode) ||
      !SameFile(IdentityOf(now), IdentityOf(old))) {
    return {};
  }
  const std::string self = SelfLink(handle.fd);
  const auto read = [&](std::string& into) {
    return through_self_link ? ::getxattr(self.c_str(), kAccessAclName, into.data(), into.size())
                             : ::fgetxattr(handle.fd, kAccessAclName, into.data(), into.size());
  };
  constexpr std::size_t kFewEntries = 512;
  constexpr std::size_t kLargestValue = 65536;
  AccessAcl acl{true, std::string(kFewEntries, '\0')};
  ssize_t got = read(acl.bytes);
  if (got < 0 && errno == ERANGE) {
    acl.bytes.assign(kLargestValue, '\0');
    got = read(acl.bytes);
  }
  acl.known = got >= 0 || errno == ENODATA || errno == EOPNOTSUPP;
  acl.bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return acl;
}

// The permission bits that the owning group's class of `mode` may keep when the ACL cannot go
// with them: what the ACL gives the group itself, within its mask, and never more. The kernel's
// form: a 4-byte version, then 8-byte entries of a 16-bit tag, 16-bit permissions and an id.
mode_t GroupBitsWithoutAcl(const std::string& acl, mode_t mode) {
  constexpr unsigned kGroupObject = 0x04;
  constexpr unsigned kMask = 0x10;
  unsigned group = 7;
  unsigned mask = 7;
  const auto* bytes = reinterpret_cast<const unsigned char*>(acl.data());
  for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
    const unsigned tag = bytes[at] | unsigned{bytes[at + 1]} << 8;
    const unsigned permissions = bytes[at + 2] & 7u;
    if (tag == kGroupObject) group = permissions;
    if (tag == kMask) mask = permissions;
  }
  return static_cast<mode_t>((mode & ~mode_t{070}) | (group & mask & (mode >> 3 & 7)) << 3);
}

// The new file gets the old bulletin's access ACL, or loses the one the folder's default ACL gave
// it when the old had none. `whole`: it has the old ACL whole, or the old had none; false where
// the file system keeps none or will not take this one (an ACL naming a user that a user
// namespace does not map), which is no failure. Returns 0 or the errno.
int KeepAccessAcl(int handle, const AccessAcl& acl, bool& whole) {
  whole = acl.bytes.empty();
  if (!acl.known) return 0;
  int error = 0;
  if (acl.bytes.empty()) {
    if (::fremovexattr(handle, kAccessAclName) != 0) error = errno;
  } else if (::fsetxattr(handle, kAccessAclName, acl.bytes.data(), acl.bytes.size(), 0) == 0) {
    whole = true;
  } else {
    error = errno;
    // Nor does the folder's default ACL stay in its place, which may give others more.
    ::fremovexattr(handle, kAccessAclName);
  }
  return error == ENODATA || error == EINVAL || KeepsNoOwnerOrMode(error) ? 0 : error;
}

// The sysop's owner, group, access ACL and permission bits stay where the run may set them: as
// root all of them; as anyone else the group when the runner is one of it, the ACL and the bits.
// The owner first, since a change of owner clears the set-id bits; the ACL before the bits, since
// setting an ACL sets the bits and a chmod then rewrites only its mask, to the old one's. An ACL
// that does not go whole leaves the group no more than it gave it. The set-id bits are never
// kept: a bulletin is no program. Returns 0 or the errno.
int KeepOwnerAndMode(int handle, const struct stat& old, const AccessAcl& acl) {
  struct stat now {};
  if (::fstat(handle, &now) != 0) return errno;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(handle, old.st_uid, old.st_gid) != 0) {
    if (!RefusedOwner(errno)) return errno;
    if (now.st_gid != old.st_gid && ::fchown(handle, static_cast<uid_t>(-1), old.st_gid) != 0 &&
        !RefusedOwner(errno)) {
      return errno;
    }
  }
  bool whole = false;
  if (const int error = KeepAccessAcl(handle, acl, whole); error != 0) return error;
  const mode_t mode =
      whole ? old.st_mode & 01777 : GroupBitsWithoutAcl(acl.bytes, old.st_mode & 01777);
  if (::fchmod(handle, mode) != 0 && !KeepsNoOwnerOrMode(errno)) return errno;
  return 0;
}

// A folder the system keeps append-only or immutable may take a new file but refuses the rename
// over the old bulletin, and a hidden name left in it could never be removed. Asked of the
// folder's status where the file system tells them there, else of its flags; flags that cannot
// be read (a file system without them, no right to list the folder) say nothing.
bool RefusesReplacement(int folder) {
  constexpr std::uint64_t kKept = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
  struct statx status {};
  if (::statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0 &&
      (status.stx_attributes_mask & kKept) == kKept) {
    return (status.stx_attributes & kKept) != 0;
  }
  const UniqueFd listed{OpenAt(folder, ".", O_RDONLY | O_DIRECTORY)};
  int flags = 0;
  return listed.fd >= 0 && ::ioctl(listed.fd, FS_IOC_GETFLAGS, &flags) == 0 &&
         (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The name is only used at the commit: a name the system would refuse fails here, as the create
// of the name itself would. Every file system takes names of 14 bytes.
bool NameTooLong(int folder, const Replacement& replacement) {
  if (replacement.target.size() >= PATH_MAX) return true;
  if (replacement.name.size() <= _POSIX_NAME_MAX) return false;
  const long name_max = ::fpathconf(folder, _PC_NAME_MAX);
  return replacement.name.size() > static_cast<std::size_t>(name_max > 0 ? name_max : NAME_MAX);
}

}  // namespace

void ReleaseFolder(Replacement& replacement) {
  if (replacement.folder.handle >= 0) CloseFile(replacement.folder);
}

FileIdentity IdentityInFolder(const Replacement& replacement) {
  const int folder = replacement.folder.handle;
  struct stat info {};
  if (::fstatat(folder, replacement.name.c_str(), &info, 0) == 0) return IdentityOf(info);
  const std::string found = FirstEntryIgnoringCase(folder, ".", replacement.name);
  if (found.empty() || ::fstatat(folder, found.c_str(), &info, 0) != 0) return {};
  return IdentityOf(info);
}

int BeginReplacement(const std::string& target, File& file, Replacement& replacement) {
  const int folder = replacement.folder.handle;
  if (folder < 0 || replacement.target != target) return kCodePathNotFound;
  if (NameTooLong(folder, replacement)) return ErrorCodeFromSystem(ENAMETOOLONG);
  if (RefusesReplacement(folder)) return kCodeAccessDenied;
  struct stat old {};
  const bool replaces = ::fstatat(folder, replacement.name.c_str(), &old, 0) == 0;
  const AccessAcl old_acl = replaces ? OldAccessAcl(folder, replacement.name, old) : AccessAcl{};
  UniqueFd handle{CreateNewFile(folder, replacement.temporary)};
  // The held folder is gone only when it was removed since.
  if (handle.fd < 0) return PathErrorCode(errno);
  if (replaces) {
    if (const int error = KeepOwnerAndMode(handle.fd, old, old_acl); error != 0) {
      return ErrorCodeFromSystem(error);
    }
  }
  file.handle = handle.Release();
  return 0;
}

int CommitReplacement(File& file, Replacement& replacement) {
  UniqueFd handle{file.handle};
  file.handle = -1;
  const int folder = replacement.folder.handle;
  if (::fsync(handle.fd) != 0) return PathErrorCode(errno);
  // An unnamed file is linked under a hidden name first, since a link never replaces anything:
  // the one rename below is then what gives the name, over an old bulletin or none.
  if (replacement.temporary.empty()) {
    const std::string self = SelfLink(handle.fd);
    if (const int error = UnderHiddenName(folder, replacement.temporary,
                                          [folder, &self](const std::string& hidden) {
                                            return ::linkat(AT_FDCWD, self.c_str(), folder,
                                                            hidden.c_str(), AT_SYMLINK_FOLLOW) == 0
                                                       ? 0
                                                       : errno;
                                          });
        error != 0) {
      return PathErrorCode(error);
    }
  }
  file.handle = handle.Release();
  if (const int code = CloseFile(file); code != 0) return code;
  ClaimTheEnd();
  if (::renameat(folder, replacement.temporary.c_str(), folder, replacement.name.c_str()) != 0) {
    return PathErrorCode(errno);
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
