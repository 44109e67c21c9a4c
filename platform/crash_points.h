// Crash points for tests of durable state. Every step that changes what a
// file system holds (create, write, sync, rename, link, unlink, make or
// remove a directory) passes one crash point once it is done. A test arms
// the hook in a child process to end that process at step N, as a kill or
// a power cut would right after that step; the shipped programs and
// library never arm it (nothing outside test code calls crashAfterStep,
// and no environment variable reaches it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cap::platform {

// Called by the platform layer right after each durable step, with the
// path it acted on when it has one.
void durableStep(const char* what, const char* path = "");
// The same for a name in a directory; the path is made only for a test
// that records the steps.
void durableStep(const char* what, const std::string& dir, const std::string& name);

namespace crash_points {

// Ends the process with SIGKILL right after step `n` (counted from 1 from
// now on); 0 disarms. Steps are counted per process.
void crashAfterStep(std::uint64_t n);
// Records the steps from now on as "what path" (for a test that looks for
// a particular step of a scenario).
void recordSteps(bool on);
std::vector<std::string> recordedSteps();

}  // namespace crash_points
}  // namespace cap::platform
