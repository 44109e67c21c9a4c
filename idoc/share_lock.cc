// The per-user share lock: a lock file taken with the platform's file lock,
// re-entrant within the process by a depth count.
#include "idoc/share_lock.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files.h"
#include "platform/locks.h"
#include "platform/process.h"

namespace cap {
namespace {

constexpr std::string_view kShareLockSuffix = "IDOCSHARE.SEM";
// Attempts to open the lock file per lock request while there is no handle.
constexpr int kLockOpenTries = 10;
constexpr std::chrono::milliseconds kLockPoll{10};

}  // namespace

struct ShareLock::State {
  std::chrono::milliseconds wait{};
  platform::FileHandle file;  // the open lock file, invalid while none could be had
  int depth = 0;              // lock requests not yet released in this process
  bool held = false;          // this process holds the file lock
};

ShareLock::ShareLock(std::chrono::milliseconds wait) : state_(std::make_unique<State>()) { state_->wait = wait; }

ShareLock::~ShareLock() {
  if (state_->held) platform::unlock(state_->file);
}

void ShareLock::lock(const Report& r) {
  State& s = *state_;
  if (!s.file.valid()) {
    const std::string name = platform::effectiveUserName() + std::string(kShareLockSuffix);
    const std::string path = platform::lockFilePath(name);
    for (int i = 0; i < kLockOpenTries && !s.file.valid(); ++i) platform::openLockFile(path, s.file).ignore();
    if (!s.file.valid()) r.consolef("Unable to CreateMutex(%s)\n", name.c_str());
  }
  // Re-entrant: only the outermost request takes the file lock.
  if (s.depth++ > 0 || !s.file.valid()) return;
  const auto deadline = std::chrono::steady_clock::now() + s.wait;
  while (!(s.held = platform::tryLock(s.file))) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;  // another process keeps it: go on without
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kLockPoll, deadline - now));
  }
}

void ShareLock::unlock() {
  State& s = *state_;
  if (s.depth == 0) return;  // a release without a lock request is ignored
  if (--s.depth == 0 && s.held) {
    platform::unlock(s.file);
    s.held = false;
  }
}

}  // namespace cap
