// The POSIX implementation of lock files.
#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/crash_points.h"

namespace cap::platform {

std::string lockFilePath(std::string_view name) {
  // Only a runtime directory that belongs to the user is trusted with the
  // lock file; anything else (unset, empty, missing, another user's) falls
  // back to /tmp, where the file's own checks keep it safe.
  std::string dir = "/tmp";
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    struct stat st;
    if (stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) dir = xdg;
  }
  std::string path = dir;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

Status openLockFile(const std::string& path, FileHandle& out) {
  // O_NOFOLLOW: a symbolic link planted under the lock file's name is never
  // followed (not even to create its target). O_NONBLOCK: something that is
  // not a file (a FIFO) cannot hold up the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return Status::fromErrno();
  durableStep("create", path.c_str());
  FileHandle file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return Status::fromErrno();
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return Status::error(EPERM);
  out = std::move(file);
  return Status();
}

Status createLockFileAt(const Directory& dir, const std::string& name, FileHandle& out) {
  int fd = ::openat(dir.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::fromErrno();
  durableStep("create", dir.path(), name);
  out = FileHandle(fd);
  return Status();
}

bool tryLock(const FileHandle& file) { return file.valid() && flock(file.fd(), LOCK_EX | LOCK_NB) == 0; }

Status lockWait(const FileHandle& file) {
  if (!file.valid()) return Status::error(EBADF);
  while (flock(file.fd(), LOCK_EX) != 0)
    if (errno != EINTR) return Status::fromErrno();
  return Status();
}

void unlock(const FileHandle& file) {
  if (file.valid()) flock(file.fd(), LOCK_UN);
}

}  // namespace cap::platform
