// Crash points for tests of durable state. Every step that changes what a
// file system holds (create, write, sync, rename, link, unlink, make or
// remove a directory) passes one crash point once it is done. A test arms
// the hook in a child process to end that process at step N, as a kill or
// a power cut would right after that step, watches every step as it
// happens, or makes a sync fail; the shipped programs and library never
// arm any of it (nothing outside test code calls the functions of
// crash_points, and no environment variable reaches them).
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
// The same for a step on an open file (a write, a sync of the file).
void durableFileStep(const char* what, int fd);
// Called before each sync: true when a test wants this one to fail (the
// sync is then not made and answers EIO).
bool syncFailsNow();
// Called before each sync: true when a test has the syncs skipped (the
// sync then passes its step and answers OK without syncing).
bool syncSkipped();
// Called before each read of a whole file: true when a test wants this one
// to fail (the read is then not made and answers EIO).
bool readFailsNow();

namespace crash_points {

// Ends the process with SIGKILL right after step `n` (counted from 1 from
// now on); 0 disarms. Steps are counted per process.
void crashAfterStep(std::uint64_t n);
// Records the steps from now on as "what path" (for a test that looks for
// a particular step of a scenario).
void recordSteps(bool on);
std::vector<std::string> recordedSteps();

// Calls `watch` right after every step from now on (nullptr: none), with
// the step's kind, its path when it has one and, for a step on an open
// file, the file's inode number (else 0). A power-cut test takes a picture
// of the files there.
using StepWatch = void (*)(const char* what, const std::string& path, std::uint64_t inode);
void watchSteps(StepWatch watch);
// Makes sync number `n` and every later one (counted from 1 from now on,
// syncs of files, folders and file systems alike) fail with EIO without
// syncing, as on a disk that went bad; 0: none. A watch sees each failed
// one as "failed-sync" (not a step).
void failSync(std::uint64_t n);
// Skips every sync from now on (each still passes its step and answers
// OK), or no more: for a test that records or checks many states of
// folders and does not depend on what reaches the disk.
void skipSyncs(bool on);
// Makes the next `count` reads of a whole file fail with EIO without
// reading, as a disk does that fails a read now and then; 0: none.
void failReads(std::uint64_t count);

}  // namespace crash_points
}  // namespace cap::platform
