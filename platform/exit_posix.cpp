// The early exit on POSIX: the new bulletin's hidden name removed, and the process ended at once;
// from the break's thread, without waiting for a call that holds the run.

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "platform/exit.h"

namespace longstays {

namespace {

// Set before the exit can need it; read by ExitNow, which must not allocate.
char name_to_remove[PATH_MAX] = {};
int folder_of_name_to_remove = AT_FDCWD;

// The stack of the process that removes the new bulletin after a held run; it shares the run's
// memory, so that it reads the name only once the run can no longer change it.
alignas(64) unsigned char remover_stack[16384];
// A descriptor that becomes readable once the run is gone (-1: none, and no wait).
int run_gone = -1;

// Runs on remover_stack, with every signal held off (as the break's thread that starts it has
// them), and makes only system calls: the thread's own state is the break's.
[[gnu::no_sanitize_address]] int RemoveOnceTheRunIsGone(void*) {
  if (run_gone >= 0) {
    pollfd gone{run_gone, POLLIN, 0};
    ::syscall(SYS_ppoll, &gone, 1, nullptr, nullptr, 0);
  }
  // A file that is open when it is removed, a FUSE file system only hides: every descriptor but
  // the folder's and the standard ones is closed first. The run's output ends only with this
  // process, so that whoever reads it to its end finds the folder as it stays.
  const int folder = folder_of_name_to_remove;
#ifdef SYS_close_range
  if (folder > 3) ::syscall(SYS_close_range, 3U, static_cast<unsigned>(folder) - 1, 0U);
  ::syscall(SYS_close_range, folder < 3 ? 3U : static_cast<unsigned>(folder) + 1, ~0U, 0U);
#endif
  if (name_to_remove[0] != '\0') {
    ::syscall(SYS_unlinkat, folder_of_name_to_remove, name_to_remove, 0);
  }
  return 0;
}

}  // namespace

bool RemoveAtEarlyExit(int folder, std::string_view name, int) {
  name_to_remove[0] = '\0';
  if (name.size() >= sizeof name_to_remove) return false;
  std::memcpy(name_to_remove, name.data(), name.size());
  name_to_remove[name.size()] = '\0';
  folder_of_name_to_remove = folder;
  return true;
}

void ExitNow(int status) {
  ClaimTheEnd();
  // The run's own thread may be held by a call on a file system that has stopped answering, and
  // the process's end closes its files, which on such a file system waits too. From another
  // thread, a process of its own that shares the run's descriptors keeps them from closing with
  // the run, and removes the hidden name once the run is gone. As the first process of a process
  // namespace the run cannot leave one behind (the system ends every other process of the
  // namespace with it), nor where no process may start: there the name is removed first, which
  // waits for the file system.
  if (::gettid() != ::getpid() && ::getpid() != 1) {
#ifdef SYS_pidfd_open
    run_gone = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
#endif
    if (::clone(RemoveOnceTheRunIsGone, remover_stack + sizeof remover_stack,
                CLONE_VM | CLONE_FILES | SIGCHLD, nullptr) >= 0) {
      ::_exit(status);
    }
  }
  if (name_to_remove[0] != '\0') ::unlinkat(folder_of_name_to_remove, name_to_remove, 0);
  ::_exit(status);
}

}  // namespace longstays
