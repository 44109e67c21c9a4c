// Files and directories: opening, reading and writing files, listing,
// making and removing directories, renaming, and what a file is. Every
// step that changes the file system passes a crash point
// (platform/crash_points.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_view.h"
#include "platform/status.h"

namespace cap::platform {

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
  Status close();

 private:
  int fd_ = -1;
};

// Takes `fd` over and keeps it in `out` only when it is a regular file:
// another kind (a folder, a FIFO, a device) is closed and refused (EINVAL).
Status keepRegularFile(int fd, FileHandle& out);

// Opening. A symbolic link is never followed and only a regular file is
// used (another kind of file is refused with EINVAL, a FIFO without
// blocking); the handle is not inherited by programs the process starts.
Status openForReading(const std::string& path, FileHandle& out);
Status openForUpdate(const std::string& path, FileHandle& out);
// Opens the file, creating it (mode 0600) when it is missing.
Status openOrCreate(const std::string& path, FileHandle& out);
// Creates a new file for writing; a name that is taken is never opened
// (EEXIST).
Status createFile(const std::string& path, int mode, FileHandle& out);
// Gives an open file the permission bits `mode`, whatever the umask took
// from them at its creation.
Status setMode(const FileHandle& file, int mode);

// Reads the whole file from its start into `out`, never more than `limit`
// bytes: EFBIG for a longer file, ENOMEM when no buffer can be had. The
// size the file reports is only a hint: it is read to its end.
Status readAll(const FileHandle& file, std::size_t limit, std::vector<std::uint8_t>& out);
// Reads up to `size` bytes at `offset`; `got` is the count read.
Status readAt(const FileHandle& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got);
// Writes every byte of `data` at the file position, or at `offset`.
Status writeAll(const FileHandle& file, ByteView data);
// Writes every byte of the parts (at most four), in order, at the file
// position: one system call as long as the kernel takes everything.
Status writeAll(const FileHandle& file, std::initializer_list<ByteView> parts);
Status writeAt(const FileHandle& file, std::uint64_t offset, ByteView data);

// Names.
// Renames without ever replacing a file at `to` (EEXIST); on a file
// system without that kind of rename, a hard link and an unlink do it.
Status renameNoReplace(const std::string& from, const std::string& to);
// Renames, replacing what is at `to`.
Status renameReplace(const std::string& from, const std::string& to);
// Removes a file; a name that is already gone counts as removed.
Status removeFile(const std::string& path);

// What kind of file a name is, a symbolic link not followed.
enum class FileKind { Regular, Directory, SymbolicLink, Fifo, Socket, Device, Other };
// "a regular file", "a folder", "a symbolic link", "a FIFO", ...
const char* kindText(FileKind kind);
// The kind a stat mode (st_mode) names.
FileKind kindOfMode(std::uint32_t mode);

// Directories.
struct DirEntry {
  std::string name;
  bool isDirectory = false;
  FileKind kind = FileKind::Other;
};
// The entries of `dir` except "." and "..", each with its kind (a link
// not followed).
Status listDirectory(const std::string& dir, std::vector<DirEntry>& out);
// The same for a directory open as `dirFd`, read from its start (the
// descriptor stays open; platform/directory.h builds on it).
Status listDirectoryDescriptor(int dirFd, std::vector<DirEntry>& out);
// Whether `path` names a directory (symbolic links followed).
bool isDirectory(const std::string& path);
// Creates the directory (mode 0777 less the umask); a directory that is
// already there counts as made.
Status makeDirectory(const std::string& path);
Status removeDirectory(const std::string& path);

// What tells one file from another: its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
struct FileInfo {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::uint64_t links = 0;
  std::int64_t changeNanoseconds = 0;        // the last change of data or status
  std::int64_t modificationNanoseconds = 0;  // the last change of data
  bool regular = false;
  bool directory = false;
  FileKind kind = FileKind::Other;
};
enum class Links { Follow, DoNotFollow };
// What `path` names; none when it names nothing.
std::optional<FileInfo> fileInfo(const std::string& path, Links links);
std::optional<FileInfo> fileInfo(const FileHandle& file);
// When the open file was made (wall clock, nanoseconds), where the file
// system records it; none where it does not.
std::optional<std::int64_t> birthNanoseconds(const FileHandle& file);
// What `name` in the directory open as `dirFd` names, a link not followed.
std::optional<FileInfo> fileInfoAtDescriptor(int dirFd, const std::string& name);

// Where a name lives.
// The folder part of `path`: what stands before its last "/" ("." when
// there is none, "/" for a name at the top).
std::string parentFolder(const std::string& path);
// The folder a file named `path` is made in when each symbolic link at its
// last component is followed (also a link to a name that does not exist
// yet): the parent folder of where the links end.
std::string folderOfFile(const std::string& path);
// Whether the folder `dir` is the directory `ancestor` or lies anywhere
// below it, symbolic links and mounts taken as the kernel takes them:
// `dir` (or, while it does not exist, its nearest existing ancestor) and
// each directory above it up to "/" are compared with `ancestor` by
// device and inode, never by their names. False when that cannot be
// decided (a directory on the way that may not be searched).
bool isWithinDirectory(const std::string& dir, const FileIdentity& ancestor);

// Releases a file buffer the way it was allocated.
struct BufferRelease {
  std::size_t mappedLength = 0;  // 0: allocated with new[]
  void operator()(std::uint8_t* p) const;
};

// A whole file, read with one pass into one buffer.
struct FileData {
  // CannotOpen: missing, not readable or not a regular file; NoMemory: no
  // buffer could be had for it; ReadError: reading it failed part way.
  enum Outcome { Ok, CannotOpen, NoMemory, ReadError } status = CannotOpen;
  // Why it could not be read, in the system's words: the error of the
  // failed open or read ("Permission denied", "No such file or
  // directory"), "Is a directory", or for another kind of file "not a
  // regular file (a FIFO)"; "" when it was read.
  std::string why;
  // The system's error behind `why`, when there is one (ENOENT: nothing
  // is there).
  Status error;
  std::unique_ptr<std::uint8_t, BufferRelease> bytes;
  std::size_t size = 0;
};
// Reads a regular file whole, to its end (also a file that reports a size
// of 0, as those under /proc do); the buffer holds one byte more than the
// file, a zero. Anything that is not a regular file (a directory, a FIFO,
// a device) cannot be opened.
FileData readWholeFile(const std::string& path);

// Creates or truncates a report file (a stream for the reports).
Status openReportFile(const std::string& path, std::FILE*& out);

}  // namespace cap::platform
