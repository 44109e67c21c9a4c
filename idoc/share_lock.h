// The share lock around reading and looking up IDoc definitions.
#pragma once

#include <chrono>
#include <memory>

#include "base/report.h"

namespace cap {

// The per-user, re-entrant, cross-process share lock around reading and
// looking up definitions (see platform/locks.h for the file lock beneath it).
// Its name is the effective user's name followed by "IDOCSHARE.SEM". Each
// lock() must be paired with one unlock(); the file lock is taken by the
// outermost lock() and released by its unlock(). A lock file that cannot be
// had is reported ("Unable to CreateMutex(...)") and tried again at the next
// lock(); work goes on without it.
class ShareLock {
 public:
  // How long a lock request waits for another process before going on.
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  explicit ShareLock(std::chrono::milliseconds wait = kDefaultWait);
  ~ShareLock();
  ShareLock(const ShareLock&) = delete;
  ShareLock& operator=(const ShareLock&) = delete;
  // Waits at most the lock's wait, then goes on as if it held the lock.
  void lock(const Report& r);
  void unlock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace cap
