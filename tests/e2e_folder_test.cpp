// Whole runs of the built program: where the bulletin's folder lives (a folder link re-pointed
// during the run, a system without /proc) and the owner, group and mode its bulletin keeps.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// The identity of what `path` names now, to tell an old bulletin from its replacement.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A folder link on the way to the bulletin, re-pointed at a host file's folder while the run
// writes, changes nothing: the run stops once it shows it is writing, the link is swapped as a
// sysop's `ln -s ...; mv -T` swaps it, and the run goes on. The bulletin lands in the folder that
// was checked; the host file under the same name in the other folder is never written.
TEST(E2eBulletin, AFolderLinkRePointedDuringTheRunChangesNothing) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("a stopped process");
  struct RePointCase {
    const char* what;
    std::string name;                                        // in the folder and the host's
    std::function<std::string(const ScratchBbs&)> host_dir;  // where the link is re-pointed
  };
  const RePointCase cases[] = {
      {"at the BBS folder", "lastcall.dat", [](const ScratchBbs& bbs) { return bbs.dir.path; }},
      {"at the system folder", "Config.1", [](const ScratchBbs& bbs) { return bbs.system_dir(); }},
  };
  for (const RePointCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs;
    // Enough rows that the run is caught while it writes them; a run caught only after its
    // commit shows nothing and is made again.
    bbs.MakeSparseLastCallers(100'000);
    ASSERT_EQ(::mkdir((bbs.dir / "other").c_str(), 0777), 0);
    const std::string bulletin = bbs.dir / ("other/" + c.name);
    const std::string link = bbs.dir / "d";
    bool caught = false;
    for (int attempt = 0; attempt < 3 && !caught; ++attempt) {
      WriteFile(bulletin, kOldBulletin);
      ::unlink(link.c_str());
      ASSERT_EQ(::symlink("other", link.c_str()), 0);
      bbs.RememberHostFiles();
      const ino_t old_bulletin = InodeOf(bulletin);
      RunOptions options = bbs.Options({"1", "d/" + c.name, "100000"});
      bool stopped = false;
      options.on_stderr = [&](pid_t pid, const std::string& err) {
        if (stopped || !err.starts_with(kBannerText + kGetting + kOk + kCreating)) return;
        stopped = true;
        int status = 0;
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        caught = InodeOf(bulletin) == old_bulletin;
        const std::string swap = bbs.dir / "d2";
        EXPECT_EQ(::symlink(c.host_dir(bbs).c_str(), swap.c_str()), 0);
        EXPECT_EQ(::rename(swap.c_str(), link.c_str()), 0);
        ::kill(pid, SIGCONT);
      };
      const RunResult result = RunLongstays(options);
      ASSERT_TRUE(result.started);
      EXPECT_TRUE(stopped) << "the console never showed the bulletin being written";
      EXPECT_EQ(result.status, 0) << result.out;
      bbs.ExpectHostFilesUntouched(c.what);
      const std::optional<std::string> left = ReadFile(bulletin);
      ASSERT_TRUE(left.has_value());
      EXPECT_NE(*left, kOldBulletin);
      // Nothing beside it, in either folder.
      const std::set<std::string> names = {"d",      "lastcall.dat",   "other", "other/" + c.name,
                                           "system", "system/Config.1"};
      EXPECT_EQ(NamesIn(bbs.dir.path), names);
    }
    EXPECT_TRUE(caught) << "every run had its bulletin in place before it could be stopped";
  }
}

// Where /proc is not there (a chroot, a small container) a new file cannot be named through
// the process's own descriptors: the bulletin is still made, new or replacing an old one, and
// nothing is left beside it. The run gets a mount namespace of its own with an empty /proc.
TEST(E2eBulletin, IsWrittenWhereThereIsNoProc) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("/proc");
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer cannot start without /proc";
  const std::string good = GoodBulletin("10");
  for (const bool replaces : {false, true}) {
    SCOPED_TRACE(replaces ? "replacing a bulletin" : "a new bulletin");
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    if (replaces) {
      WriteFile(bbs.dir / "out.txt", kOldBulletin);
      ASSERT_EQ(::chmod((bbs.dir / "out.txt").c_str(), 0604), 0);
    }
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.in_child = [] {
      return ::unshare(CLONE_NEWNS) == 0 &&
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
             ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
    };
    const RunResult result = RunLongstays(options);
    if (!result.unavailable.empty()) {
      LONGSTAYS_SKIP_FOR_WANT_OF("no mount namespace of its own here: " + result.unavailable);
    }
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bbs.dir / "out.txt"), good);
    if (replaces) {
      struct stat info {};
      ASSERT_EQ(::stat((bbs.dir / "out.txt").c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0604u);
    }
    const std::set<std::string> names = {"lastcall.dat", "out.txt", "system", "system/Config.1"};
    EXPECT_EQ(NamesIn(bbs.dir.path), names);
    bbs.ExpectHostFilesUntouched("no /proc");
  }
}

// Runs the fault BBS over its old bulletin `name` (as uid 65534 when `as_ordinary_user`), which
// must end well with the good bulletin `good` at `bulletin`. Returns why the run cannot be made
// here, empty when it was.
std::string ExpectAGoodRunOver(const ScratchBbs& bbs, const std::string& name,
                               const std::string& bulletin, bool as_ordinary_user,
                               const std::string& good) {
  RunOptions options = bbs.Options({"1", name, "10"});
  options.as_ordinary_user = as_ordinary_user;
  const RunResult result = RunLongstays(options);
  if (!result.unavailable.empty()) return result.unavailable;
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(ReadFile(bulletin), good);
  return "";
}

// The new bulletin takes the old one's owner and group where the run may set them, as it takes
// its mode: as root all of them, so that the BBS's own user can still show it; as anyone else
// the new file is the runner's, which is no failure.
TEST(E2eBulletin, OwnerGroupAndModeAreKeptWhereTheRunMaySetThem) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("owners and groups");
  if (::geteuid() != 0) LONGSTAYS_SKIP_FOR_WANT_OF("setting a file's owner needs a run as root");
  struct OwnerCase {
    const char* what;
    bool as_ordinary_user;
    uid_t old_owner;
    gid_t old_group;
    mode_t mode;
    uid_t new_owner;
    gid_t new_group;
    mode_t new_mode;
  };
  const OwnerCase cases[] = {
      {"root keeps another user's bulletin his", false, 65534, 65534, 0640, 65534, 65534, 0640},
      {"an ordinary user makes root's bulletin his own", true, 0, 0, 0666, 65534, 65534, 0666},
      // A bulletin is no program: a planted set-id bit would make a root run give its owner
      // a set-user-ID file.
      {"root drops a planted bulletin's set-id bits", false, 65534, 65534, 06666, 65534, 65534,
       0666},
  };
  const std::string good = GoodBulletin("10");
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    const std::string bulletin = bbs.dir / "out.txt";
    WriteFile(bulletin, kOldBulletin);
    ASSERT_EQ(::chown(bulletin.c_str(), c.old_owner, c.old_group), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), c.mode), 0);
    const std::string why = ExpectAGoodRunOver(bbs, "out.txt", bulletin, c.as_ordinary_user, good);
    if (!why.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(why);
    struct stat info {};
    ASSERT_EQ(::stat(bulletin.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, c.new_owner);
    EXPECT_EQ(info.st_gid, c.new_group);
    EXPECT_EQ(info.st_mode & 07777, c.new_mode);
  }
}

// What getfacl shows of `path`'s access ACL (only the entries of its mode where it has none).
std::string AccessAclOf(const std::string& path) {
  std::string shown;
  std::FILE* getfacl =
      ::popen(("getfacl --omit-header --absolute-names '" + path + "' 2>&1").c_str(), "r");
  if (getfacl == nullptr) return "getfacl cannot be run";
  char piece[256];
  while (std::fgets(piece, sizeof piece, getfacl) != nullptr) shown += piece;
  ::pclose(getfacl);
  return shown;
}

// The new bulletin gets the old one's POSIX access ACL, where the run may set its mode: a named
// user keeps what the old file let him do and the group gains nothing. A bulletin that had none
// gets none, whatever default ACL the folder hands a new file; one that had one keeps its own
// over the folder's.
TEST(E2eBulletin, AccessAclIsKept) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("POSIX ACLs");
  if (::geteuid() != 0)
    LONGSTAYS_SKIP_FOR_WANT_OF("giving the bulletin to uid 65534 needs a run as root");
  if (!RunQuietly("command -v setfacl && command -v getfacl")) {
    LONGSTAYS_SKIP_FOR_WANT_OF(
        "setfacl or getfacl is not installed (acl: tools/install-deps.sh tests)");
  }
  struct AclCase {
    const char* what;
    bool as_ordinary_user;       // the run is the bulletin's owner, uid 65534, not root
    std::string folder_default;  // the default ACL entries of text/ (setfacl -d -m); "": none
    std::string old_acl;         // the old bulletin's (setfacl -m); "": none
  };
  // Eighty named users: more than the first read of an ACL takes, so that it is read again.
  std::string eighty_users = "u:2000:r--";
  for (int uid = 2001; uid < 2080; ++uid) eighty_users += ",u:" + std::to_string(uid) + ":r--";
  const AclCase cases[] = {
      {"root keeps a named user's read", false, "", "u:nobody:r--"},
      {"root keeps an ACL of eighty named users", false, "", eighty_users},
      {"root keeps it over the folder's default", false, "u:daemon:rwx", "u:nobody:r--"},
      {"root gives none where the old had none", false, "u:nobody:rwx", ""},
      {"the owner keeps a named user's read", true, "", "u:daemon:r--"},
      {"the owner gives none where the old had none", true, "u:daemon:rwx", ""},
  };
  const std::string good = GoodBulletin("10");
  for (const AclCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    const std::string folder = bbs.dir / "text";
    const std::string bulletin = bbs.dir / "text/out.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    WriteFile(bulletin, kOldBulletin);
    ASSERT_EQ(::chmod(bulletin.c_str(), 0600), 0);
    if (c.as_ordinary_user) {
      ASSERT_EQ(::chown(bulletin.c_str(), 65534, 65534), 0);
    }
    if (!c.folder_default.empty() &&
        !RunQuietly("setfacl -d -m '" + c.folder_default + "' '" + folder + "'")) {
      LONGSTAYS_SKIP_FOR_WANT_OF("the scratch folder's file system keeps no ACLs");
    }
    if (!c.old_acl.empty() && !RunQuietly("setfacl -m '" + c.old_acl + "' '" + bulletin + "'")) {
      LONGSTAYS_SKIP_FOR_WANT_OF("the scratch folder's file system keeps no ACLs");
    }
    const std::string old_acl = AccessAclOf(bulletin);
    struct stat old {};
    ASSERT_EQ(::stat(bulletin.c_str(), &old), 0);
    const std::string why =
        ExpectAGoodRunOver(bbs, "text/out.txt", bulletin, c.as_ordinary_user, good);
    if (!why.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(why);
    EXPECT_EQ(AccessAclOf(bulletin), old_acl);
    struct stat now {};
    ASSERT_EQ(::stat(bulletin.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
    EXPECT_NE(now.st_ino, old.st_ino) << "the old bulletin was written where it stands";
  }
}

// In a user namespace (unshare -U -r, as rootless containers run) a bulletin made outside it may
// have an owner, and an ACL naming a user, that the namespace does not map: the owner cannot be
// given (EINVAL) nor the ACL set, and the bulletin is still replaced, its group class given no
// more than the old ACL gave the group itself and no named user kept.
TEST(E2eBulletin, IsReplacedInAUserNamespaceThatMapsNotItsOwner) {
  if (ProgramIsWindowsBuild()) GTEST_SKIP() << LinuxOnly("user namespaces");
  if (::geteuid() != 0) GTEST_SKIP() << "giving the bulletin to an unmapped user needs root";
  if (!RunQuietly("unshare -U -r true")) GTEST_SKIP() << "no user namespace of its own here";
  if (!RunQuietly("command -v setfacl && command -v getfacl")) {
    GTEST_SKIP() << "setfacl or getfacl is not installed (acl: tools/install-deps.sh tests)";
  }
  struct NamespaceCase {
    const char* what;
    mode_t mode;
    std::string old_acl;  // setfacl -m; "": none
    mode_t new_mode;
  };
  const NamespaceCase cases[] = {
      // Others may write it: the runner is neither its owner nor of its group.
      {"an unmapped owner", 0666, "", 0666},
      // The mask (rw-) shows as the group's bits, which the group itself never had.
      {"an ACL naming an unmapped user", 0606, "u:4321:rw-,g::r--", 0646},
      {"an ACL whose group has nothing", 0606, "u:4321:rwx,g::---", 0606},
  };
  const std::string good = GoodBulletin("10");
  for (const NamespaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBbs bbs(NumberedCalls(kFaultCallCount));
    const std::string bulletin = bbs.dir / "out.txt";
    WriteFile(bulletin, kOldBulletin);
    ASSERT_EQ(::chown(bulletin.c_str(), 1234, 1234), 0);
    ASSERT_EQ(::chmod(bulletin.c_str(), c.mode), 0);
    if (!c.old_acl.empty() && !RunQuietly("setfacl -m '" + c.old_acl + "' '" + bulletin + "'")) {
      GTEST_SKIP() << "the scratch folder's file system keeps no ACLs";
    }
    RunOptions options = bbs.Options({"1", "out.txt", "10"});
    options.command = {"unshare", "-U", "-r"};
    for (const std::string& word : ProgramCommand()) options.command.push_back(word);
    const RunResult result = RunLongstays(options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(bulletin), good);
    struct stat now {};
    ASSERT_EQ(::stat(bulletin.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, c.new_mode);
    EXPECT_EQ(AccessAclOf(bulletin).find("user:4321"), std::string::npos) << AccessAclOf(bulletin);
  }
}

}  // namespace
}  // namespace longstays::test
