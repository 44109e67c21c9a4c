/*
 * Process-wide counters and switches behind the crash points. Each durable step increments one
 * step counter, is recorded and shown to the watch when those are armed, and may then end the
 * process at the armed step. Sync and read failures have their own counters, checked before the
 * caller's system call. Each arming call resets its counter, so numbers count from that call.
 */
#include "platform/crash_points.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace cap::platform {
namespace {

std::atomic<std::uint64_t> g_steps{0};
std::atomic<std::uint64_t> g_crashAt{0};
std::atomic<bool> g_recording{false};
std::mutex g_recordMu;
// Allocated on first record under g_recordMu and never freed; recordSteps only clears it.
std::vector<std::string>* g_record = nullptr;
std::atomic<crash_points::StepWatch> g_watch{nullptr};
std::atomic<std::uint64_t> g_syncs{0};
std::atomic<std::uint64_t> g_failSync{0};
std::atomic<std::uint64_t> g_failReads{0};
std::atomic<bool> g_skipSyncs{false};

void record(const std::string& step) {
  std::lock_guard<std::mutex> g(g_recordMu);
  if (!g_record) g_record = new std::vector<std::string>();
  g_record->push_back(step);
}

void crashIfArmed(std::uint64_t n) {
  std::uint64_t at = g_crashAt.load(std::memory_order_relaxed);
  if (at != 0 && n == at) {
    // As a kill: no destructor, no buffered output, no exit handler runs.
    kill(getpid(), SIGKILL);
    // Reached only if the kill returns; 137 is the status a shell shows for SIGKILL (128 + 9).
    _exit(137);
  }
}

void watchIfArmed(const char* what, const std::string& path, std::uint64_t inode) {
  if (crash_points::StepWatch w = g_watch.load(std::memory_order_relaxed)) w(what, path, inode);
}

}  // namespace

void durableStep(const char* what, const char* path) {
  std::uint64_t n = ++g_steps;
  if (g_recording.load(std::memory_order_relaxed)) record(std::string(what) + " " + path);
  watchIfArmed(what, path, 0);
  crashIfArmed(n);
}

void durableStep(const char* what, const std::string& dir, const std::string& name) {
  std::uint64_t n = ++g_steps;
  const bool watched = g_watch.load(std::memory_order_relaxed) != nullptr;
  // The joined path is built only when recording or watching, so an unarmed step allocates
  // nothing.
  if (g_recording.load(std::memory_order_relaxed) || watched) {
    const std::string path = dir + "/" + name;
    if (g_recording.load(std::memory_order_relaxed)) record(std::string(what) + " " + path);
    watchIfArmed(what, path, 0);
  }
  crashIfArmed(n);
}

void durableFileStep(const char* what, int fd) {
  std::uint64_t n = ++g_steps;
  if (g_recording.load(std::memory_order_relaxed)) record(what);
  if (g_watch.load(std::memory_order_relaxed)) {
    struct stat st {};
    watchIfArmed(what, "", fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0);
  }
  crashIfArmed(n);
}

bool syncSkipped() { return g_skipSyncs.load(std::memory_order_relaxed); }

bool syncFailsNow() {
  std::uint64_t at = g_failSync.load(std::memory_order_relaxed);
  // g_syncs counts only while armed and keeps counting past `at`, so every later sync fails too:
  // failSync(3) lets syncs 1 and 2 pass and fails 3, 4 and on.
  if (at == 0 || ++g_syncs < at) return false;
  watchIfArmed("failed-sync", "", 0);
  return true;
}

bool readFailsNow() {
  std::uint64_t left = g_failReads.load(std::memory_order_relaxed);
  // Decrements only while positive, so two threads never both take the last failure; `left` keeps
  // the value seen before the decrement: with a count of 2, two reads fail and the third sees 0.
  while (left > 0 && !g_failReads.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  return left > 0;
}

namespace crash_points {

void crashAfterStep(std::uint64_t n) {
  g_steps = 0;
  g_crashAt = n;
}

void recordSteps(bool on) {
  std::lock_guard<std::mutex> g(g_recordMu);
  if (g_record) g_record->clear();
  // Also resets the step count, so the Nth recorded step is step N counted from here.
  g_steps = 0;
  g_recording = on;
}

void watchSteps(StepWatch watch) { g_watch = watch; }

void skipSyncs(bool on) { g_skipSyncs = on; }

void failReads(std::uint64_t count) { g_failReads = count; }

void failSync(std::uint64_t n) {
  g_syncs = 0;
  g_failSync = n;
}

std::vector<std::string> recordedSteps() {
  std::lock_guard<std::mutex> g(g_recordMu);
  return g_record ? *g_record : std::vector<std::string>();
}

}  // namespace crash_points
}  // namespace cap::platform
