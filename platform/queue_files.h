// The file-system calls of the local queue manager: directory listings,
// atomic renames, bounded reads, durable writes, advisory locks and a
// directory watch that wakes a waiting reader when a file arrives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "platform/durable_file.h"

namespace cap::platform {

struct DirEntry {
  std::string name;
  bool isDirectory = false;
};
// The entries of `dir` except "." and ".."; false when it cannot be listed.
bool listDirectory(const std::string& dir, std::vector<DirEntry>& out);
// Whether `path` names a directory (symbolic links followed).
bool isDirectory(const std::string& path);
// Creates the directory (mode 0777 less the umask); true when it exists
// afterwards.
bool makeDirectory(const std::string& path);
// removeFile: platform/durable_file.h.
bool removeDirectory(const std::string& path);

// Renames `from` to `to` without ever replacing a file at `to`.
enum class RenameResult { Ok, SourceMissing, TargetExists, Failed };
RenameResult renameNoReplace(const std::string& from, const std::string& to);
// Renames `from` to `to`, replacing what is there.
bool renameReplace(const std::string& from, const std::string& to);

// An open file, closed with the object.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileHandle& operator=(FileHandle&& o) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();
  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  bool close();  // whether the close succeeded

 private:
  int fd_ = -1;
};

// Opens a regular file for reading; symbolic links are not followed and
// anything that is not a regular file is refused. `missing` tells a name
// that is not there from one that cannot be opened.
FileHandle openRegularForReading(const std::string& path, bool* missing = nullptr);
// Opens an existing file for reading and writing (no links followed).
FileHandle openRegularForUpdate(const std::string& path);
// Creates a new file (never an existing one) for writing, mode 0600.
FileHandle createNewFile(const std::string& path);
// Opens or creates a file for reading and writing, mode 0600.
FileHandle openOrCreate(const std::string& path);

// Reads the whole file from its start, never more than `limit` bytes.
enum class ReadResult { Ok, TooLarge, Failed };
ReadResult readAtMost(const FileHandle& file, std::size_t limit, std::vector<std::uint8_t>& out);
// Reads up to `size` bytes at `offset`; the count read, or -1.
long readAt(const FileHandle& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size);
// Writes every byte of `data` at the file position / at `offset`.
bool writeAll(const FileHandle& file, ByteView data);
bool writeAt(const FileHandle& file, std::uint64_t offset, ByteView data);
bool syncFile(const FileHandle& file);
bool syncDirectory(const std::string& dir);
// Writes out everything cached of the file system that holds `path`.
bool syncFileSystem(const std::string& path);

// Device and inode of an open file, or of a path (not followed).
struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const Identity&) const = default;
};
std::optional<Identity> identityOf(const FileHandle& file);
std::optional<Identity> identityOfPath(const std::string& path);

// Advisory whole-file locks (flock): released when the holder closes the
// file or dies.
bool tryLock(const FileHandle& file);
bool lockWait(const FileHandle& file);
void unlock(const FileHandle& file);

// Watches directories for names arriving and leaving (inotify).
class DirectoryWatch {
 public:
  struct Event {
    int watch = -1;
    std::string name;
    bool arrived = false;    // created or moved in
    bool left = false;       // deleted or moved out
    bool directory = false;  // the name is a directory
    bool lost = false;       // events were lost, or the directory went away
  };
  DirectoryWatch() = default;
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;
  ~DirectoryWatch();
  bool open();
  // A watch number for `dir`, or -1.
  int add(const std::string& dir);
  // Every event queued now, without waiting.
  void take(std::vector<Event>& out);
  // Waits until an event is queued or `timeoutMs` passed (-1: no limit).
  // Returns whether an event is queued.
  bool wait(int timeoutMs);

 private:
  int fd_ = -1;
};

// Nanoseconds since 1970 (wall clock) and a steady clock in milliseconds.
std::int64_t wallClockNanoseconds();
std::int64_t steadyMilliseconds();
void sleepMilliseconds(int ms);
// The current UTC date and time.
struct UtcNow {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
UtcNow utcNow();
// The file name of the running program ("" when it cannot be had).
std::string programName();
// The user's home directory ("" when unknown).
std::string homeDirectory();

}  // namespace cap::platform
