// The POSIX implementation of directories held open: every name through
// the *at calls on the directory's descriptor.
#include "platform/directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/crash_points.h"

namespace cap::platform {

Status openDirectory(const std::string& path, Directory& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  Directory d;
  d.handle_ = FileHandle(fd);
  d.path_ = path;
  out = std::move(d);
  return Status();
}

Status openDirectoryAt(const Directory& parent, const std::string& name, Links links, Directory& out) {
  // O_DIRECTORY: a FIFO under the name is refused before it is opened.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == Links::DoNotFollow ? O_NOFOLLOW : 0);
  int fd = ::openat(parent.fd(), name.c_str(), flags);
  if (fd < 0) {
    Status why = Status::fromErrno();
    // The system answers ENOTDIR for a link under the name too: told apart
    // here, as an open of a file does.
    struct stat st;
    if (why.code() == ENOTDIR && links == Links::DoNotFollow &&
        fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return Status::error(ELOOP);
    return why;
  }
  Directory d;
  d.handle_ = FileHandle(fd);
  d.path_ = parent.pathOf(name);
  out = std::move(d);
  return Status();
}

Status makeDirectoryAt(const Directory& parent, const std::string& name) {
  if (mkdirat(parent.fd(), name.c_str(), 0777) == 0) {
    durableStep("mkdir", parent.path(), name);
    return Status();
  }
  return errno == EEXIST ? Status() : Status::fromErrno();
}

Status removeDirectoryAt(const Directory& parent, const std::string& name) {
  if (unlinkat(parent.fd(), name.c_str(), AT_REMOVEDIR) != 0) return Status::fromErrno();
  durableStep("rmdir", parent.path(), name);
  return Status();
}

Status openFileAt(const Directory& dir, const std::string& name, Access access, FileHandle& out) {
  int flags = access == Access::Read ? O_RDONLY : O_RDWR;
  if (access == Access::OpenOrCreate) flags |= O_CREAT;
  // O_NOFOLLOW: a link under the name is refused (ELOOP), also when it
  // dangles (never created through). O_NONBLOCK: a FIFO cannot hold up the
  // open; it is refused below (the flag means nothing for a regular file).
  int fd = ::openat(dir.fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return Status::error(errno == EISDIR ? EINVAL : (errno != 0 ? errno : EIO));
  if (flags & O_CREAT) durableStep("create", dir.path(), name);
  return keepRegularFile(fd, out);
}

Status createFileAt(const Directory& dir, const std::string& name, int mode, FileHandle& out) {
  // O_EXCL: a name that is taken is never opened, a link included.
  int fd = ::openat(dir.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Status::fromErrno();
  durableStep("create", dir.path(), name);
  out = FileHandle(fd);
  return Status();
}

Status renameAt(const Directory& fromDir, const std::string& from, const Directory& toDir, const std::string& to,
                Replace replace) {
  if (replace == Replace::Yes) {
    if (renameat(fromDir.fd(), from.c_str(), toDir.fd(), to.c_str()) != 0) return Status::fromErrno();
    durableStep("rename", toDir.path(), to);
    return Status();
  }
  if (renameat2(fromDir.fd(), from.c_str(), toDir.fd(), to.c_str(), RENAME_NOREPLACE) == 0) {
    durableStep("rename", toDir.path(), to);
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS) return Status::fromErrno();
  // A file system without RENAME_NOREPLACE: a hard link never replaces
  // either (linkat without AT_SYMLINK_FOLLOW links a symbolic link itself),
  // and the old name is removed once the new one stands. When the old name
  // cannot be removed, the new one goes again, so that the file never
  // stands under both names.
  if (linkat(fromDir.fd(), from.c_str(), toDir.fd(), to.c_str(), 0) != 0) return Status::fromErrno();
  durableStep("link", toDir.path(), to);
  if (unlinkat(fromDir.fd(), from.c_str(), 0) != 0) {
    Status why = Status::fromErrno();
    if (unlinkat(toDir.fd(), to.c_str(), 0) == 0) durableStep("unlink", toDir.path(), to);
    return why;
  }
  durableStep("unlink", fromDir.path(), from);
  return Status();
}

Status removeFileAt(const Directory& dir, const std::string& name) {
  if (unlinkat(dir.fd(), name.c_str(), 0) != 0) return errno == ENOENT ? Status() : Status::fromErrno();
  durableStep("unlink", dir.path(), name);
  return Status();
}

Status listDirectory(const Directory& dir, std::vector<DirEntry>& out) {
  return listDirectoryDescriptor(dir.fd(), out);
}

std::optional<FileInfo> fileInfoAt(const Directory& dir, const std::string& name) {
  return fileInfoAtDescriptor(dir.fd(), name);
}

}  // namespace cap::platform
