#include "platform/crash_points.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace cap::platform {
namespace {

std::atomic<std::uint64_t> g_steps{0};
std::atomic<std::uint64_t> g_crashAt{0};
std::atomic<bool> g_recording{false};
std::mutex g_recordMu;
std::vector<std::string>* g_record = nullptr;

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
    _exit(137);
  }
}

}  // namespace

void durableStep(const char* what, const char* path) {
  std::uint64_t n = ++g_steps;
  if (g_recording.load(std::memory_order_relaxed)) record(std::string(what) + " " + path);
  crashIfArmed(n);
}

void durableStep(const char* what, const std::string& dir, const std::string& name) {
  std::uint64_t n = ++g_steps;
  if (g_recording.load(std::memory_order_relaxed)) record(std::string(what) + " " + dir + "/" + name);
  crashIfArmed(n);
}

namespace crash_points {

void crashAfterStep(std::uint64_t n) {
  g_steps = 0;
  g_crashAt = n;
}

void recordSteps(bool on) {
  std::lock_guard<std::mutex> g(g_recordMu);
  if (g_record) g_record->clear();
  g_steps = 0;
  g_recording = on;
}

std::vector<std::string> recordedSteps() {
  std::lock_guard<std::mutex> g(g_recordMu);
  return g_record ? *g_record : std::vector<std::string>();
}

}  // namespace crash_points
}  // namespace cap::platform
