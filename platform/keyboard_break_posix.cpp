// The keyboard break on POSIX: a SIGINT handler that only sets a flag, the waits that a break
// cuts short, and a watchdog for a run that a system call holds past the break.

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/select.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/console.h"
#include "platform/descriptor_posix.h"
#include "platform/fatal.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// Set by the handler on the run's thread and by the watchdog: a lock-free atomic, which a signal
// handler may store to as it may to a sig_atomic_t.
std::atomic<std::sig_atomic_t> break_requested{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free);

// Posted when a break comes in, to start the watchdog's second; `ready` once the pending-break
// watcher has its own descriptors. Only a started watchdog is posted to.
sem_t watchdog_wake;
sem_t watcher_ready;
std::atomic<bool> watchdog_started{false};

// The time the run has to act on a break itself, in tenths of a second: a run stopped (Ctrl-Z)
// during it loses at most a tenth of it.
constexpr int kGraceTenths = 10;

extern "C" void OnInterrupt(int) {
  const int error = errno;
  break_requested = 1;
  if (watchdog_started) sem_post(&watchdog_wake);
  errno = error;
}

void PauseTenths(int tenths) {
  for (int tenth = 0; tenth < tenths; ++tenth) {
    timespec left{0, 100'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
}

// A call that holds the run in the kernel (a file system that does not answer) keeps the break's
// signal from being taken: it stays pending and the handler never runs. This thread, with a
// descriptor table of its own so that the run's descriptors and their limit stay the run's,
// sees such a signal through a signalfd (which only looks, never takes it) and wakes the watchdog.
extern "C" void* WatchForAPendingBreak(void*) {
  const bool alone = ::unshare(CLONE_FILES) == 0 && ::close_range(0, ~0U, 0) == 0;
  sem_post(&watcher_ready);
  if (!alone) return nullptr;
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  const int signals = ::signalfd(-1, &interrupt, SFD_CLOEXEC);
  if (signals < 0) return nullptr;
  pollfd pending{signals, POLLIN, 0};
  int ready;
  while ((ready = ::poll(&pending, 1, -1)) < 0 && errno == EINTR) {
  }
  if (ready > 0 && (pending.revents & POLLIN) != 0) sem_post(&watchdog_wake);
  return nullptr;
}

// The watchdog: it only watches. A break gives the run a second to act on it; a run that has not
// ended by then is ended here, "^C" and 255 as the run would have, without waiting for the call
// that holds it.
extern "C" void* EndARunHeldPastTheBreak(void*) {
  int woken;
  while ((woken = sem_wait(&watchdog_wake)) != 0 && errno == EINTR) {
  }
  if (woken != 0) return nullptr;
  break_requested = 1;
  PauseTenths(kGraceTenths);
  if (BeginTheEnd(kCodeBreak)) {
    ConsoleWriteIgnoringBreak("^C\n");
    ExitWithoutWaiting(kCodeBreak);
  }
  // The run began its own end: it has the same time, and is ended here when it is held too.
  PauseTenths(kGraceTenths);
  const int status = StatusOfTheEnd();
  if (status == kEndByReturn) AwaitTheEnd();
  ExitWithoutWaiting(status);
}

// The run's own return from main is an end too, which the watchdog must not race.
extern "C" void BeginTheEndByReturn() {
  if (!BeginTheEnd(kEndByReturn)) AwaitTheEnd();
}

// Starts `watch` with every signal held off, so that the break's handler runs on the run's thread
// and cuts its waits short as before.
bool StartWatching(void* (*watch)(void*)) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_t thread;
  const bool started = pthread_create(&thread, nullptr, watch, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (started) pthread_detach(thread);
  return started;
}

void StartTheWatchdog() {
  if (sem_init(&watchdog_wake, 0, 0) != 0 || sem_init(&watcher_ready, 0, 0) != 0) return;
  if (std::atexit(BeginTheEndByReturn) != 0 || !StartWatching(EndARunHeldPastTheBreak)) return;
  watchdog_started = true;
  // Waited for, so that the watcher's table holds none of the files the run opens.
  if (StartWatching(WatchForAPendingBreak)) {
    while (sem_wait(&watcher_ready) != 0 && errno == EINTR) {
    }
  }
}

// Waits until `fd` can take more bytes (fd >= 0, ppoll with no time limit) or for `pause`
// (fd < 0, pselect), unless a break is pending. The break's signal is held off while the flag is
// looked at and let in only inside the wait, so a break that comes in between the look and the
// wait still ends it. The pause is not ppoll's: a 32-bit system's C library whose fortified
// ppoll hands the kernel a 64-bit time as the old 32-bit one (Debian 12's, for armhf) makes
// every such pause none at all.
bool WaitUnlessBroken(int fd, const timespec* pause) {
  sigset_t held;
  sigset_t before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &before);
  bool broken = BreakRequested();
  if (!broken) {
    pollfd wanted{fd, POLLOUT, 0};
    const int waited = fd >= 0 ? ::ppoll(&wanted, 1, nullptr, &before)
                               : ::pselect(0, nullptr, nullptr, nullptr, pause, &before);
    if (waited < 0 && errno == EINTR) broken = BreakRequested();
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return !broken;
}

}  // namespace

void InstallBreakHandler() {
  StartTheWatchdog();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No restart: a call that is waiting (a FIFO with no reader, a slow device) returns when the
  // break comes in, and the loop round it goes on only when no break is pending.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  // A run started with the break held off (a mask inherited from its caller) still hears it.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

bool BreakRequested() { return break_requested != 0; }

bool PauseUnlessBroken(long milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000};
  return WaitUnlessBroken(-1, &pause);
}

bool WaitUntilWritable(int fd) { return WaitUnlessBroken(fd, nullptr); }

}  // namespace longstays
