// The keyboard break on POSIX: one thread that waits for the break's signals while the run's own
// holds them off, the waits that a break cuts short, and the run's end a second after a break
// that a call still holds it past.

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/select.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/descriptor_posix.h"
#include "platform/exit.h"
#include "platform/keyboard_break.h"

namespace longstays {

namespace {

// Set by the break's thread, or by the handler on the run's own where no thread could start: a
// lock-free atomic, which a signal handler may store to as it may to a sig_atomic_t.
std::atomic<std::sig_atomic_t> break_requested{0};
static_assert(std::atomic<std::sig_atomic_t>::is_always_lock_free);

// The signals that end a run as a break does: Ctrl-C, a stop (systemd's, timeout's) and a
// terminal that hangs up. A stop or a hang-up that the run's caller ignores (nohup) stays ignored.
sigset_t breaks;

// Sent by the break's thread to the run's own to cut its waits short. Ignored by default, so
// that one sent from elsewhere ends nothing.
constexpr int kWakeSignal = SIGURG;
pthread_t run_thread;

// The break's thread's stack, in the program's own memory: starting the thread then maps no
// stack of the system's default size (8 MiB) for a thread that only waits, then ends the run.
// Twice the largest least stack a system asks for (an ARM machine's 128 KiB).
alignas(4096) unsigned char watcher_stack[262144];

// The time the run has to act on a break itself, in tenths of a second: a run stopped (Ctrl-Z)
// during it loses at most a tenth of it.
constexpr int kGraceTenths = 10;

extern "C" void OnBreakSignal(int) { break_requested = 1; }
extern "C" void OnWake(int) {}

// The break's thread, which holds off every signal and takes the break's from the kernel, even
// while a call holds the run's own thread there. It gives the run a second to act on the break
// itself; a run that has not ended by then is ended here, "^C" and 255 as the run would have.
extern "C" void* WatchForTheBreak(void*) {
  while (::sigwaitinfo(&breaks, nullptr) < 0) {
  }
  break_requested = 1;
  ::pthread_kill(run_thread, kWakeSignal);
  for (int tenth = 0; tenth < kGraceTenths; ++tenth) {
    timespec left{0, 100'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
  }
  Fatal(kCodeBreak, {});
}

// `handler` for `signal`, with no restart: a call that is waiting (a FIFO with no reader, a slow
// device) returns when the signal comes in, and the loop round it goes on only when no break is
// pending. False, and the signal left ignored, when it was ignored and `unless_ignored`.
bool Handle(int signal, void (*handler)(int), bool unless_ignored) {
  struct sigaction action {};
  struct sigaction before {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  if (sigaction(signal, &action, &before) != 0) return false;
  if (!unless_ignored || before.sa_handler != SIG_IGN) return true;
  sigaction(signal, &before, nullptr);
  return false;
}

// Waits until `fd` can take more bytes (fd >= 0, ppoll with no time limit) or for `pause`
// (fd < 0, pselect), unless a break is pending. The signals that end the wait are held off while
// the flag is looked at and let in only inside the wait, so a break that comes in between the
// look and the wait still ends it. The pause is not ppoll's: a 32-bit system's C library whose
// fortified ppoll hands the kernel a 64-bit time as the old 32-bit one (Debian 12's, for armhf)
// makes every such pause none at all.
bool WaitUnlessBroken(int fd, const timespec* pause) {
  sigset_t held = breaks;
  sigset_t before;
  sigaddset(&held, kWakeSignal);
  pthread_sigmask(SIG_BLOCK, &held, &before);
  bool broken = BreakRequested();
  if (!broken) {
    pollfd wanted{fd, POLLOUT, 0};
    const int waited = fd >= 0 ? ::ppoll(&wanted, 1, nullptr, &before)
                               : ::pselect(0, nullptr, nullptr, nullptr, pause, &before);
    if (waited < 0 && errno == EINTR) broken = BreakRequested();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return !broken;
}

}  // namespace

void InstallBreakHandler() {
  run_thread = pthread_self();
  // Each break's signal has a handler even while the break's thread takes it: the system drops a
  // signal left at its default for the first process of a process namespace (a container's).
  sigemptyset(&breaks);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (Handle(signal, OnBreakSignal, signal != SIGINT)) sigaddset(&breaks, signal);
  }
  Handle(kWakeSignal, OnWake, false);
  // The break's thread starts with every signal held off, and takes the break's from then on;
  // this thread holds those off and lets the wake-up in. Where no thread may start (a limit on
  // processes), the handler hears the break on this thread instead, even when the run's caller
  // held it off: the waits and the console act on it, but no call that holds the run in the
  // kernel is cut short.
  sigset_t all;
  sigset_t mask;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &mask);
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, watcher_stack, sizeof watcher_stack);
  const bool started = pthread_create(&thread, &attributes, WatchForTheBreak, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_detach(thread);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&breaks, signal) == 1 && started) sigaddset(&mask, signal);
    if (sigismember(&breaks, signal) == 1 && !started) sigdelset(&mask, signal);
  }
  sigdelset(&mask, kWakeSignal);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}

bool BreakRequested() { return break_requested != 0; }

bool PauseUnlessBroken(long milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000};
  return WaitUnlessBroken(-1, &pause);
}

bool WaitUntilWritable(int fd) { return WaitUnlessBroken(fd, nullptr); }

}  // namespace longstays
