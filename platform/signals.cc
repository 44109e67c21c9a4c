// The POSIX implementation of the termination signals.
#include "platform/signals.h"

#include <signal.h>

#include <atomic>

namespace cap::platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCount = sizeof kSignals / sizeof kSignals[0];

// Written by the handler: lock-free, so that a store in it is safe.
std::atomic<int> g_caught{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Which of kSignals the handler was installed for (set before the
// installation, only read in the handler).
std::atomic<bool> g_installed[kCount];

void onTerminationSignal(int number) {
  int none = 0;
  g_caught.compare_exchange_strong(none, number);
  // A second signal, of any of the three, ends the process at once.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  for (int i = 0; i < kCount; ++i)
    if (g_installed[i].load()) sigaction(kSignals[i], &fallback, nullptr);
}

}  // namespace

void catchTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  // While one of them is handled the others wait, so that the handler runs
  // once at a time.
  for (int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    struct sigaction now {};
    if (sigaction(kSignals[i], nullptr, &now) != 0) continue;
    if (!(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    g_installed[i] = true;
    if (sigaction(kSignals[i], &action, nullptr) != 0) g_installed[i] = false;
  }
}

int terminationSignal() { return g_caught.load(); }

void blockTerminationSignals() {
  sigset_t these;
  sigemptyset(&these);
  for (int number : kSignals) sigaddset(&these, number);
  pthread_sigmask(SIG_BLOCK, &these, nullptr);
}

void endBySignal(int number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(number);
}

}  // namespace cap::platform
