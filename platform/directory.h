// Directories held open, and the names in them. A name is opened, created,
// renamed and removed relative to its directory's descriptor, never
// following a symbolic link that stands under it: for a program that keeps
// its own files in a folder others may write to, where a name swapped for
// a link must not lead it anywhere else. Opens never wait on a FIFO. Every
// step that changes the file system passes a crash point
// (platform/crash_points.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/status.h"

namespace cap::platform {

// A directory held open, closed with the object.
class Directory {
 public:
  bool valid() const { return handle_.valid(); }
  int fd() const { return handle_.fd(); }
  // The path it was opened by, for messages.
  const std::string& path() const { return path_; }
  std::string pathOf(const std::string& name) const { return path_ + "/" + name; }
  Status close() { return handle_.close(); }

 private:
  friend Status openDirectory(const std::string& path, Directory& out);
  friend Status openDirectoryAt(const Directory& parent, const std::string& name, Links links, Directory& out);
  FileHandle handle_;  // the directory's descriptor
  std::string path_;
};

// Opens the directory at `path`. Symbolic links on the way are followed: a
// folder a person linked is theirs to choose. ENOTDIR when it is not a
// directory.
Status openDirectory(const std::string& path, Directory& out);
// Opens the directory `name` in `parent`. With Links::DoNotFollow a
// symbolic link under the name is refused (ELOOP); anything other than a
// directory is refused (ENOTDIR).
Status openDirectoryAt(const Directory& parent, const std::string& name, Links links, Directory& out);
// Makes the directory `name` in `parent` (mode 0777 less the umask); a
// name that is taken already counts as made, whatever it is: the open that
// follows tells.
Status makeDirectoryAt(const Directory& parent, const std::string& name);
Status removeDirectoryAt(const Directory& parent, const std::string& name);

// Opening a regular file in a directory: a symbolic link is refused
// (ELOOP), a file of another kind (a folder, a FIFO, a device) too
// (EINVAL), without waiting on it. The handle is not inherited by programs
// the process starts.
enum class Access {
  Read,
  Update,
  OpenOrCreate,  // read and write, created (mode 0600) when missing
};
Status openFileAt(const Directory& dir, const std::string& name, Access access, FileHandle& out);
// Creates a new file for writing; a name that is taken, by a link or
// anything else, is never opened (EEXIST).
Status createFileAt(const Directory& dir, const std::string& name, int mode, FileHandle& out);

// Renames `from` in `fromDir` to `to` in `toDir`. A symbolic link under
// either name is renamed or replaced as the name it is, never followed.
// NoReplace never replaces a name at `to` (EEXIST): on a file system
// without that kind of rename, a hard link and an unlink do it.
enum class Replace { Yes, No };
Status renameAt(const Directory& fromDir, const std::string& from, const Directory& toDir, const std::string& to,
                Replace replace);
// Removes a name that is not a directory; one already gone counts as
// removed.
Status removeFileAt(const Directory& dir, const std::string& name);

// The entries of the directory except "." and "..", each with its kind
// (a link not followed).
Status listDirectory(const Directory& dir, std::vector<DirEntry>& out);
// What `name` in `dir` is, a symbolic link not followed; none when there
// is nothing under the name.
std::optional<FileInfo> fileInfoAt(const Directory& dir, const std::string& name);

}  // namespace cap::platform
