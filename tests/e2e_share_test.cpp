// Whole runs with the bulletin and the console on a second mount of the BBS folder, where the
// host's files have other identities and other names: a bindfs of the folder, and a Samba share
// of it on the loopback (8.3 names, streams) mounted with smbnetfs. Each server and mount is
// started by the test and ended with it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_support.h"

namespace longstays::test {
namespace {

// Lets go of the FUSE mount on `dir`, if any.
void Unmount(const std::string& dir) {
  if (::umount2(dir.c_str(), 0) != 0) ::umount2(dir.c_str(), MNT_DETACH);
}

// A server or FUSE mount started for one test in a process group of its own, kept in the
// foreground so that the group ends with the test.
struct Server {
  Server() = default;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() { Stop(); }

  // Starts `words`, with `home` as HOME when it is given; false when it cannot be started.
  bool Start(const std::vector<std::string>& words, const std::string& home = {}) {
    // The server's own children, orphaned when it ends, come to the test to be waited for.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
      ::setpgid(0, 0);
      const int null_device = ::open("/dev/null", O_RDWR);
      ::dup2(null_device, STDIN_FILENO);
      ::dup2(null_device, STDOUT_FILENO);
      ::dup2(null_device, STDERR_FILENO);
      if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
      std::vector<char*> argv;
      for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::setpgid(pid, pid);
    return true;
  }

  bool Running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }

  void Stop() {
    if (pid <= 0) return;
    if (!mount.empty()) Unmount(mount);
    ::kill(-pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // What the server left of its group goes too, and is waited for.
    ::kill(-pid, SIGKILL);
    while (::waitpid(-pid, nullptr, 0) > 0 || errno == EINTR) {
    }
    pid = -1;
  }

  pid_t pid = -1;
  std::string mount;  // the folder a FUSE server mounts, let go of first
};

// Waits, while `server` runs, until `ready` holds, at most 30 seconds.
bool AwaitReady(const Server& server, const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready()) return true;
    if (!server.Running()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// True when `path` is on another device than `other`: a mount has come between.
bool OnAnotherDevice(const std::string& path, const std::string& other) {
  struct stat a {};
  struct stat b {};
  return ::stat(path.c_str(), &a) == 0 && ::stat(other.c_str(), &b) == 0 && a.st_dev != b.st_dev;
}

// Why the machine cannot mount `tool` for a test, or empty.
std::string WhyNoFuse(const std::string& tool) {
  if (ProgramIsWindowsBuild()) {
    return LinuxOnly("a second mount of the folder");
  }
  if (::geteuid() != 0) return "mounting needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return "this machine has no /dev/fuse";
  if (!RunQuietly("command -v " + tool)) {
    return tool + " is not installed (tools/install-deps.sh tests)";
  }
  return {};
}

// One output of a run that must be refused: the run's words and the shell's redirections.
struct Refused {
  std::string what;
  std::string bulletin;
  std::string redirections;
};

// Runs each case in the BBS folder and expects 5, nothing written to any host file; then a new
// bulletin on the mount, and its replacement, which must still be written.
void ExpectRefusedThenWritten(ScratchBbs& bbs, const std::vector<Refused>& cases,
                              const std::string& good) {
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult result =
        RunLongstays(bbs.ThroughTheShell(ProgramCommand(), c.redirections, {"1", c.bulletin, "5"}));
    ASSERT_TRUE(result.started) << result.unavailable;
    EXPECT_EQ(result.status, 5) << result.out << result.err;
    bbs.ExpectHostFilesUntouched(c.what);
  }
  for (int run = 0; run < 2; ++run) {
    const RunResult result = bbs.Run({"1", good, std::to_string(3 + run)});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(ReadFile(good), GoodBulletin(std::to_string(3 + run)));
  }
  bbs.ExpectHostFilesUntouched("a bulletin on the second mount");
}

// The host's files through `mounted`, a second mount of the BBS folder, by their own names, as the
// bulletin and as the console; a second node's configuration among them.
void ExpectTheSecondMountRefused(ScratchBbs& bbs, const std::string& mounted) {
  bbs.AddSecondNode();
  ExpectRefusedThenWritten(
      bbs,
      {{"lastcall.dat", mounted + "/lastcall.dat", ""},
       {"the node's configuration", mounted + "/system/Config.1", ""},
       {"another node's", mounted + "/system/Config.2", ""},
       {"the console on lastcall.dat", "b.txt", "2>>" + mounted + "/lastcall.dat"}},
      mounted + "/bull.txt");
}

// The BBS folder mounted again through bindfs: the same files with another device's identities.
// A file that holds what a host file holds, to the nanosecond, is taken to be it.
TEST(E2eShare, ABindfsMountOfTheFolderKeepsTheHostFiles) {
  if (const std::string why = WhyNoFuse("bindfs"); !why.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(why);
  const ScratchDir scratch;
  ScratchBbs bbs(NumberedCalls(kFaultCallCount), scratch.path);
  const std::string mounted = scratch / "mounted";
  ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
  Server bindfs;
  bindfs.mount = mounted;
  ASSERT_TRUE(bindfs.Start({"bindfs", "-f", bbs.dir.path, mounted}));
  const bool ready = AwaitReady(
      bindfs, [&] { return OnAnotherDevice(mounted + "/lastcall.dat", bbs.last_callers_path()); });
  if (!ready) LONGSTAYS_SKIP_FOR_WANT_OF("bindfs cannot mount here");
  ExpectTheSecondMountRefused(bbs, mounted);
}

// The name Samba gives `name` in 8.3 form, asked of the share (empty when it has none).
std::string AltName(const std::string& name) {
  std::FILE* client = ::popen(
      ("smbclient -N //127.0.0.1/bbs -c 'allinfo \"" + name + "\"' 2>/dev/null").c_str(), "r");
  if (client == nullptr) return {};
  std::string alt;
  char line[512];
  while (std::fgets(line, sizeof line, client) != nullptr) {
    const std::string text(line);
    if (text.rfind("altname: ", 0) == 0) alt = text.substr(9, text.find('\n') - 9);
  }
  ::pclose(client);
  return alt;
}

// Binds (`bind`: true) or connects a socket to `port` of the loopback; true when that works.
bool TryLoopbackPort(int port, bool bind) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const int one = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const auto* at = reinterpret_cast<const sockaddr*>(&address);
  const bool done =
      (bind ? ::bind(probe, at, sizeof address) : ::connect(probe, at, sizeof address)) == 0;
  ::close(probe);
  return done;
}

// A turn of the tests that need one thing of the machine's, held from its making to its end: an
// exclusive lock on the file `path`, which another test process waits for.
struct TurnOf {
  explicit TurnOf(const char* path)
      : lock(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
        held(lock >= 0 && ::flock(lock, LOCK_EX) == 0) {}
  ~TurnOf() {
    if (lock >= 0) ::close(lock);
  }
  TurnOf(const TurnOf&) = delete;
  TurnOf& operator=(const TurnOf&) = delete;

  int lock;
  bool held;
};

// The BBS folder shared by Samba on 127.0.0.1, as a sysop shares it by default (mangled names)
// with streams, and mounted through smbnetfs: the host files by their 8.3 names, as streams in
// any case, and by their own names under the share's identities. The console is not put on the
// share: smbnetfs answers an append to an existing file with an input/output error, and the
// whole share with the same from then on (the bindfs case has the console on a second mount).
TEST(E2eShare, ASambaShareOfTheFolderKeepsTheHostFiles) {
  if (const std::string why = WhyNoFuse("smbnetfs"); !why.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(why);
  if (!RunQuietly("command -v smbd") || !RunQuietly("command -v smbclient")) {
    LONGSTAYS_SKIP_FOR_WANT_OF("Samba is not installed (tools/install-deps.sh tests)");
  }
  // The client of smbnetfs knows no other port than 445, so two such tests at once (the builds
  // for other machines run theirs side by side) take turns: the lock goes with the test.
  const TurnOf turn("/tmp/longstays-tests-smb-445.lock");
  ASSERT_TRUE(turn.held) << std::strerror(errno);
  if (!TryLoopbackPort(445, true)) LONGSTAYS_SKIP_FOR_WANT_OF("another server has 127.0.0.1:445");
  const ScratchDir scratch;
  const std::string share = scratch / "share";
  const std::string home = scratch / "home";
  const std::string mounted = scratch / "mounted";
  for (const std::string& folder : {share, home, home + "/.smb", mounted, scratch / "samba"}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
  }
  ::chmod(share.c_str(), 0777);
  const std::string samba = scratch / "samba";
  WriteFile(samba + "/smb.conf",
            "[global]\n"
            "  interfaces = 127.0.0.1\n  bind interfaces only = yes\n  smb ports = 445\n"
            "  disable netbios = yes\n  server role = standalone server\n"
            "  map to guest = Bad User\n  load printers = no\n  printcap name = /dev/null\n"
            "  disable spoolss = yes\n"
            "  private dir = " +
                samba + "\n  lock directory = " + samba + "\n  state directory = " + samba +
                "\n  cache directory = " + samba + "\n  pid directory = " + samba +
                "\n  ncalrpc dir = " + samba + "/ncalrpc\n  log file = " + samba +
                "/log\n"
                "[bbs]\n  path = " +
                share +
                "\n  read only = no\n  guest ok = yes\n  force user = root\n"
                "  mangled names = yes\n  vfs objects = streams_xattr\n");
  WriteFile(home + "/.smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
  WriteFile(home + "/.smb/smbnetfs.conf", "auth \"guest\" \"\"\n");
  ::chmod((home + "/.smb/smbnetfs.conf").c_str(), 0600);

  ScratchBbs bbs(NumberedCalls(kFaultCallCount), share);
  WriteFile(bbs.dir / "system/Config.1000", std::string(10000, 'k'));
  bbs.host_files.push_back(bbs.dir / "system/Config.1000");
  bbs.RememberHostFiles();
  const std::string folder = bbs.dir.path.substr(bbs.dir.path.rfind('/') + 1);

  Server smbd;
  ASSERT_TRUE(
      smbd.Start({"smbd", "--foreground", "--no-process-group", "-s", samba + "/smb.conf"}));
  if (!AwaitReady(smbd, [] { return TryLoopbackPort(445, false); }))
    LONGSTAYS_SKIP_FOR_WANT_OF("smbd cannot serve here");
  const std::string alt_folder = AltName(folder);
  const std::string alt_config = AltName(folder + "/system/Config.1000");
  ASSERT_NE(alt_folder.find('~'), std::string::npos) << "no 8.3 name for " << folder;
  ASSERT_NE(alt_config.find('~'), std::string::npos) << "no 8.3 name for Config.1000";

  Server smbnetfs;
  smbnetfs.mount = mounted;
  ASSERT_TRUE(smbnetfs.Start(
      {"smbnetfs", "-f", mounted, "-o", "config=" + home + "/.smb/smbnetfs.conf"}, home));
  const std::string there = mounted + "/127.0.0.1/bbs/";
  const bool ready = AwaitReady(smbnetfs, [&] {
    struct stat info {};
    return ::stat((there + folder + "/lastcall.dat").c_str(), &info) == 0;
  });
  if (!ready) LONGSTAYS_SKIP_FOR_WANT_OF("smbnetfs cannot mount the share here");
  ExpectRefusedThenWritten(
      bbs,
      {{"lastcall.dat by its folder's 8.3 name", there + alt_folder + "/lastcall.dat", ""},
       {"Config.1000 by its 8.3 name", there + folder + "/system/" + alt_config, ""},
       {"lastcall.dat's default stream", there + folder + "/lastcall.dat::$DATA", ""},
       {"the stream in another case", there + folder + "/LASTCALL.DAT::$data", ""},
       {"lastcall.dat by its own name", there + folder + "/lastcall.dat", ""},
       {"the node's configuration by its own name", there + folder + "/system/Config.1", ""}},
      there + folder + "/bull.txt");
  smbnetfs.Stop();
  smbd.Stop();
}

// A port of the loopback that nothing listens on now, as the system picks one; 0 when none.
int FreeLoopbackPort() {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(probe);
  return port;
}

// The BBS folder mounted through sshfs from an ssh server of the test's own on the loopback, as
// a machine of the BBS mounts it from another: the share's file numbers are its own, and its
// times whole seconds.
TEST(E2eShare, AnSshfsMountOfTheFolderKeepsTheHostFiles) {
  if (const std::string why = WhyNoFuse("sshfs"); !why.empty()) LONGSTAYS_SKIP_FOR_WANT_OF(why);
  if (::access("/usr/sbin/sshd", X_OK) != 0 || !RunQuietly("command -v ssh-keygen")) {
    LONGSTAYS_SKIP_FOR_WANT_OF("the ssh server is not installed (tools/install-deps.sh tests)");
  }
  const ScratchDir scratch;
  ScratchBbs bbs(NumberedCalls(kFaultCallCount), scratch.path);
  const std::string keys = scratch / "keys";
  const std::string mounted = scratch / "mounted";
  ASSERT_EQ(::mkdir(keys.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
  for (const char* key : {"/host", "/client"}) {
    ASSERT_TRUE(RunQuietly("ssh-keygen -q -t ed25519 -N '' -f " + keys + key)) << key;
  }
  ASSERT_TRUE(RunQuietly("cp " + keys + "/client.pub " + keys + "/authorized"));
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  WriteFile(keys + "/sshd_config", "Port " + std::to_string(port) +
                                       "\nListenAddress 127.0.0.1\nHostKey " + keys +
                                       "/host\nAuthorizedKeysFile " + keys +
                                       "/authorized\nPasswordAuthentication no\n"
                                       "KbdInteractiveAuthentication no\nUsePAM no\n"
                                       "StrictModes no\nPermitRootLogin yes\nPidFile none\n"
                                       "Subsystem sftp internal-sftp\n");
  // The server's own folder for its unprivileged half, made (and removed again) where missing.
  const bool made_run_folder = ::mkdir("/run/sshd", 0755) == 0;
  Server sshd;
  ASSERT_TRUE(sshd.Start({"/usr/sbin/sshd", "-D", "-f", keys + "/sshd_config"}));
  const bool serving = AwaitReady(sshd, [port] { return TryLoopbackPort(port, false); });
  Server sshfs;
  sshfs.mount = mounted;
  const bool ready =
      serving &&
      sshfs.Start({"sshfs", "-f", "-p", std::to_string(port), "-o",
                   "IdentityFile=" + keys +
                       "/client,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,"
                       "BatchMode=yes",
                   "root@127.0.0.1:" + bbs.dir.path, mounted}) &&
      AwaitReady(sshfs, [&] {
        return OnAnotherDevice(mounted + "/lastcall.dat", bbs.last_callers_path());
      });
  if (ready) ExpectTheSecondMountRefused(bbs, mounted);
  sshfs.Stop();
  sshd.Stop();
  if (made_run_folder) ::rmdir("/run/sshd");
  if (!ready) LONGSTAYS_SKIP_FOR_WANT_OF("sshd or sshfs cannot serve the folder here");
}

}  // namespace
}  // namespace longstays::test
