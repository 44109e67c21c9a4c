// Durable writes: making what was written survive a power cut (syncs of
// files, directories and whole file systems), capture files that appear
// only once they are whole, files replaced through a temporary file and a
// rename, and the checks that a file can be written before any is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>

#include "base/byte_view.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::platform {

Status syncFile(const FileHandle& file);
// Syncs a directory's own entries (names created, renamed or removed).
Status syncDirectory(const std::string& dir);
// Writes out everything cached of the file system that holds `path`.
Status syncFileSystem(const std::string& path);
// The same for a directory held open.
Status syncDirectory(const Directory& dir);
Status syncFileSystem(const Directory& dir);

// A file time: seconds since 1970-01-01 00:00:00 UTC and nanoseconds.
struct FileTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
};

// Creates `path`, which must not exist yet (EEXIST: an existing file is
// never replaced and nothing is touched), with the parts one after the
// other, stamps the access and modification times when `times` is given,
// and closes it. The name appears only once the file is whole where the
// file system allows it; a file that cannot be written completely is
// removed. The data is not synced: SyncedDirectory does that for a batch.
Status writeNewFile(const std::string& path, std::initializer_list<ByteView> parts,
                    const std::optional<FileTime>& times);

// Replaces (or creates) the regular file `path` through a temporary file
// in the same directory: written without a name where the file system
// allows it, stamped and synced, then linked under a hidden temporary
// name beside `path`, renamed over `path`, closed, and the directory
// synced; a failure up to the rename leaves an existing `path` as it
// was (one after it, closing or the directory's sync, is reported while
// the new file already stands at `path`). The temporary
// file is locked (flock) from before it has a name until it is renamed,
// so that removeAbandonedTemporaries never takes it from a live writer;
// where the file system has no unnamed files it is created under its
// hidden name and locked at once. A `path` that exists and is not a
// regular file (a device, a FIFO, a socket) is opened and written in
// place, never replaced; a directory is refused (EISDIR).
Status replaceFile(const std::string& path, std::initializer_list<ByteView> parts,
                   const std::optional<FileTime>& times);

// Removes from `dir` what a killed replaceFile, checkCanCreateIn or
// UnnamedFile (platform/unnamed_file.h) leaves: hidden temporary files
// named exactly ".NAME.PID.N.tmp" (NAME not empty, PID and N decimal
// digits) that are regular files of the effective user with one link, or
// with a second one that is NAME beside it (the file was named and the
// hidden name not yet removed), and whose lock no process holds. Nothing
// of another shape or kind is touched, nor a file whose lock is held (its
// writer lives). Fails only when `dir` cannot be read.
Status removeAbandonedTemporaries(const std::string& dir);

// Whether a new file can be made in the directory `dir` the way
// writeNewFile and replaceFile make one: an unnamed file is opened and
// closed again, or where the file system has none, a hidden temporary
// file (of the shape removeAbandonedTemporaries takes) is created
// exclusively and removed at once. The failure says why not.
Status checkCanCreateIn(const std::string& dir);
// Whether replaceFile can write `path`: a directory is refused (EISDIR), a
// file that is not a regular one must be writable where it stands, and
// otherwise a file must be creatable in its folder (checkCanCreateIn).
// `checked` names what was looked at: `path` itself, or its folder.
Status checkCanReplace(const std::string& path, std::string& checked);

// A directory held open so that the files written into it can be made
// durable together.
class SyncedDirectory {
 public:
  SyncedDirectory() = default;
  SyncedDirectory(const SyncedDirectory&) = delete;
  SyncedDirectory& operator=(const SyncedDirectory&) = delete;

  Status open(const std::string& path);
  // Writes every file of the directory's file system to the disk (and
  // reports any write-back error since the directory was opened), then
  // syncs the directory's own entries.
  Status sync();

 private:
  FileHandle dir_;
};

// Flushes a stream and, with `toDisk`, syncs its file when it is a regular
// file (also a failure when an earlier write to the stream failed).
Status flushStream(std::FILE* stream, bool toDisk);

}  // namespace cap::platform
