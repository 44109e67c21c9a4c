// Files that must not be lost or half written: capture files that stand for
// messages taken off a queue. Every write is checked, a file that fails part
// way is removed again, and a directory's new files can be made durable
// together before the messages they hold are given up by the queue.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/byte_view.h"

namespace cap::platform {

// A file time: seconds since 1970-01-01 00:00:00 UTC and nanoseconds.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

struct DurableWrite {
  bool created = false;        // the file (or, for a replacement, the new file) was created
  bool alreadyExists = false;  // an exclusive create found the name taken; nothing was touched
  std::string error;           // "" when every byte was written and the file closed
};

// Creates `path`, which must not exist yet (an existing file is never
// replaced: alreadyExists), writes the parts one after the other, stamps
// the access and modification times when `times` is given, and closes it.
// A file that cannot be written completely is removed. The data is not
// synced: syncDirectory does that for a whole batch.
DurableWrite createNewFile(const std::string& path, std::initializer_list<ByteView> parts,
                           const std::optional<FileTime>& times);

// Replaces (or creates) `path` through a temporary file in the same
// directory: written, stamped, synced and closed, then renamed over `path`,
// then the directory synced. A failure leaves an existing `path` as it was.
DurableWrite replaceFile(const std::string& path, std::initializer_list<ByteView> parts,
                         const std::optional<FileTime>& times);

// Removes a file; returns whether it is gone.
bool removeFile(const std::string& path);

// A directory held open so that the files written into it can be made
// durable together.
class SyncedDirectory {
 public:
  SyncedDirectory() = default;
  ~SyncedDirectory();
  SyncedDirectory(const SyncedDirectory&) = delete;
  SyncedDirectory& operator=(const SyncedDirectory&) = delete;

  // Opens the directory; "" on success, else why not.
  std::string open(const std::string& path);
  bool isOpen() const { return fd_ >= 0; }
  // Writes every file of the directory's file system to the disk (and
  // reports any write-back error since the directory was opened), then
  // syncs the directory's own entries. "" on success, else why not.
  std::string sync();

 private:
  int fd_ = -1;
};

// Flushes a stream and, with `toDisk`, syncs its file; "" on success, else
// why not (also when an earlier write to the stream failed).
std::string flushStream(std::FILE* stream, bool toDisk);

// A write that would pass the process's file-size limit fails with an error
// (EFBIG) instead of ending the process.
void failWritesBeyondFileSizeLimit();

}  // namespace cap::platform
