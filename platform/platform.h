// Every call into the operating system that the report library and the
// programs make. Nothing else includes a system header for file, process or
// user services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_view.h"
#include "base/local_time.h"

namespace cap::platform {

// The current working directory ("" when it cannot be had).
std::string currentDirectory();

// The text of a pattern up to and including its last "/"; without one, the
// current working directory followed by "/".
std::string directoryPrefix(std::string_view pattern);

// Whether `name` matches `pattern`, with "*" (any run of characters) and "?"
// (any one character) as the only wildcards, letter case significant.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The names in the pattern's directory that match its last component, in
// byte-wise order; "." and ".." never match. A pattern without wildcards
// matches the one entry of that name if it exists.
std::vector<std::string> expandPattern(std::string_view pattern);

// Releases a file buffer the way it was allocated.
struct BufferRelease {
  std::size_t mappedLength = 0;  // 0: allocated with new[]
  void operator()(std::uint8_t* p) const;
};

// A whole file, read with one pass into one buffer.
struct FileData {
  // CannotOpen: missing, not readable or not a regular file; NoMemory: no
  // buffer could be had for it; ReadError: reading it failed part way.
  enum Status { Ok, CannotOpen, NoMemory, ReadError } status = CannotOpen;
  std::unique_ptr<std::uint8_t, BufferRelease> bytes;
  std::size_t size = 0;
};
// Reads a regular file whole. Anything that is not a regular file (a
// directory, a FIFO, a device) cannot be opened.
FileData readWholeFile(const std::string& path);

// What tells one file from another: its device and inode. None when the
// path names nothing.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> fileIdentity(const std::string& path);

// Creates or truncates `path` and writes the parts one after the other,
// checking every write and the close.
struct WriteOutcome {
  bool created = false;  // the file was created (or truncated)
  std::string error;     // "" when every byte was written and the file closed
};
WriteOutcome writeWholeFile(const std::string& path, std::initializer_list<ByteView> parts);
// Whether `path` can be created for writing (created or truncated).
bool canCreate(const std::string& path);

// Sets the last-access and last-modification times of `path`. Returns
// whether it could.
bool setFileTimes(const std::string& path, std::int64_t secondsSinceEpoch, std::int64_t nanoseconds);

// The current day of the month and time of day in the local time zone.
LocalTime localTimeNow();

// Creates or truncates a report file; null when it cannot.
std::FILE* openReportFile(const std::string& path);

// The directory of the running program's executable, with a trailing "/";
// "" when it cannot be had.
std::string programDirectory();

int processId();

// An environment variable; its name is matched in its exact letter case
// first, else the first match in any letter case in environment order.
std::optional<std::string> environmentValue(std::string_view name);

// An environment variable matched in its exact letter case only.
std::optional<std::string> exactEnvironmentValue(const std::string& name);

// The name of the effective user ("" when it cannot be had).
std::string effectiveUserName();

// A per-user, cross-process advisory lock held on a lock file.
//
// The directory of such lock files: $XDG_RUNTIME_DIR when it is set and
// names a directory owned by the effective user, else "/tmp". Returns the
// path of the lock file `name` there.
std::string lockFilePath(std::string_view name);
// Opens the lock file at `path`, creating it (mode 0600) when it is missing.
// A symbolic link is never followed, and the file is used only when it is a
// regular file owned by the effective user; otherwise -1. The handle is not
// inherited by programs that the process starts.
int openLockFile(const std::string& path);
// Takes the exclusive lock of an open lock file if no other open file holds
// it; never waits. Returns whether it was taken.
bool tryLockFile(int handle);
void unlockFile(int handle);
void closeLockFile(int handle);

}  // namespace cap::platform
