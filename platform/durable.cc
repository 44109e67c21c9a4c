// The POSIX implementation of durable writes.
#include "platform/durable.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/crash_points.h"

namespace cap::platform {
namespace {

Status writeParts(const FileHandle& file, std::initializer_list<ByteView> parts) {
  for (ByteView part : parts) {
    Status s = writeAll(file, part);
    if (!s.ok()) return s;
  }
  return Status();
}

// A time the file system cannot hold leaves the file's times alone: the
// data is what matters.
void stampTimes(const FileHandle& file, const std::optional<FileTime>& times) {
  if (!times) return;
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(times->seconds);
  ts[0].tv_nsec = static_cast<long>(times->nanoseconds);
  ts[1] = ts[0];
  futimens(file.fd(), ts);
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Writes into a file that is not a regular one (a device, a FIFO) where
// it stands.
Status writeInPlace(const std::string& path, std::initializer_list<ByteView> parts) {
  // O_NONBLOCK: a FIFO without a reader fails (ENXIO) instead of waiting.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Status::fromErrno();
  FileHandle file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return Status::fromErrno();
  if (S_ISDIR(st.st_mode)) return Status::error(EISDIR);
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  Status s = writeParts(file, parts);
  return firstFailure(s, file.close());
}

}  // namespace

Status syncFile(const FileHandle& file) {
  if (fsync(file.fd()) != 0) return Status::fromErrno();
  durableStep("sync");
  return Status();
}

Status syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  FileHandle handle(fd);
  if (fsync(fd) != 0) return Status::fromErrno();
  durableStep("sync", dir.c_str());
  return handle.close();
}

Status syncFileSystem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  FileHandle handle(fd);
  if (syncfs(fd) != 0) return Status::fromErrno();
  durableStep("syncfs", path.c_str());
  return handle.close();
}

Status syncDirectory(const Directory& dir) {
  if (fsync(dir.fd()) != 0) return Status::fromErrno();
  durableStep("sync", dir.path().c_str());
  return Status();
}

Status syncFileSystem(const Directory& dir) {
  if (syncfs(dir.fd()) != 0) return Status::fromErrno();
  durableStep("syncfs", dir.path().c_str());
  return Status();
}

Status writeNewFile(const std::string& path, std::initializer_list<ByteView> parts,
                    const std::optional<FileTime>& times) {
  // Where the file system allows it, the file is written without a name
  // and given its name only once it is complete, so that a process that
  // dies in the middle never leaves half a file; the name is taken
  // exclusively, as by O_EXCL.
  int fd = ::open(directoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    FileHandle file(fd);
    Status s = writeParts(file, parts);
    if (!s.ok()) return s;
    stampTimes(file, times);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return Status::fromErrno();
    durableStep("link", path.c_str());
    s = file.close();
    if (!s.ok()) removeFile(path).ignore();  // the file's data may not be what was written
    return s;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return Status::fromErrno();
  FileHandle file;
  Status s = createFile(path, 0666, file);
  if (!s.ok()) return s;
  s = writeParts(file, parts);
  if (s.ok()) stampTimes(file, times);
  s = firstFailure(s, file.close());
  if (!s.ok()) removeFile(path).ignore();  // half a file is no capture file
  return s;
}

Status replaceFile(const std::string& path, std::initializer_list<ByteView> parts,
                   const std::optional<FileTime>& times) {
  if (std::optional<FileInfo> there = fileInfo(path, Links::Follow); there && !there->regular) {
    if (there->directory) return Status::error(EISDIR);
    return writeInPlace(path, parts);
  }
  // The temporary file sits beside the target, so that the rename stays
  // within one file system; its name begins with a dot and carries the
  // process id, and a clash takes the next number.
  std::string dir = directoryOf(path);
  std::size_t slash = path.rfind('/');
  std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  std::string temp;
  FileHandle file;
  Status s;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    s = createFile(temp, 0666, file);
    if (!s.alreadyExists()) break;
  }
  if (!s.ok()) return s;
  s = writeParts(file, parts);
  if (s.ok()) stampTimes(file, times);
  if (s.ok()) s = syncFile(file);
  s = firstFailure(s, file.close());
  if (s.ok()) s = renameReplace(temp, path);
  if (!s.ok()) {
    removeFile(temp).ignore();  // the old file stands as it was
    return s;
  }
  return syncDirectory(dir);
}

Status SyncedDirectory::open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  dir_ = FileHandle(fd);
  return Status();
}

Status SyncedDirectory::sync() {
  if (!dir_.valid()) return Status::error(EBADF);
  // One syncfs writes the data and metadata of every file written since the
  // last one, far cheaper than a sync of each file; it reports write-back
  // errors that happened since this directory was opened.
  if (syncfs(dir_.fd()) != 0) return Status::fromErrno();
  if (fsync(dir_.fd()) != 0) return Status::fromErrno();
  durableStep("sync");
  return Status();
}

Status flushStream(std::FILE* stream, bool toDisk) {
  if (std::fflush(stream) != 0) return Status::fromErrno();
  if (std::ferror(stream)) return Status::error(EIO);
  if (toDisk) {
    int fd = fileno(stream);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) return Status::fromErrno();
  }
  return Status();
}

}  // namespace cap::platform
