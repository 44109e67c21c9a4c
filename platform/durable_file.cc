// The POSIX implementation of durable files.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cap::platform {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

// Writes every part; "" or why not.
std::string writeParts(int fd, std::initializer_list<ByteView> parts) {
  for (ByteView part : parts) {
    std::string_view bytes = part.chars();
    while (!bytes.empty()) {
      ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return errnoText(n < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  return std::string();
}

std::string stampTimes(int fd, const std::optional<FileTime>& times) {
  if (!times) return std::string();
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(times->seconds);
  ts[0].tv_nsec = static_cast<long>(times->nanoseconds);
  ts[1] = ts[0];
  // A time the file system cannot hold leaves the file's times alone; the
  // data is what matters.
  futimens(fd, ts);
  return std::string();
}

// Writes, stamps, optionally syncs and closes an open file; on failure the
// file is closed and removed.
std::string finishFile(int fd, const std::string& path, std::initializer_list<ByteView> parts,
                       const std::optional<FileTime>& times, bool syncData) {
  std::string error = writeParts(fd, parts);
  if (error.empty()) error = stampTimes(fd, times);
  if (error.empty() && syncData && fsync(fd) != 0) error = errnoText(errno);
  if (close(fd) != 0 && error.empty()) error = errnoText(errno);
  if (!error.empty()) unlink(path.c_str());
  return error;
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string syncDirectoryOf(const std::string& path) {
  int fd = ::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errnoText(errno);
  std::string error;
  if (fsync(fd) != 0) error = errnoText(errno);
  close(fd);
  return error;
}

}  // namespace

DurableWrite createNewFile(const std::string& path, std::initializer_list<ByteView> parts,
                           const std::optional<FileTime>& times) {
  DurableWrite out;
  // Where the file system allows it, the file is written without a name
  // and given its name only once it is complete, so that a process that
  // dies in the middle never leaves half a capture file; the name is taken
  // exclusively, as by O_EXCL.
  int fd = ::open(directoryOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0) {
    std::string error = writeParts(fd, parts);
    if (error.empty()) error = stampTimes(fd, times);
    if (error.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        out.alreadyExists = errno == EEXIST;
        error = errnoText(errno);
      } else {
        out.created = true;
      }
    }
    if (close(fd) != 0 && error.empty()) {
      error = errnoText(errno);
      unlink(path.c_str());
    }
    out.error = error;
    return out;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    out.error = errnoText(errno);
    return out;
  }
  fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    out.alreadyExists = errno == EEXIST;
    out.error = errnoText(errno);
    return out;
  }
  out.created = true;
  out.error = finishFile(fd, path, parts, times, false);
  return out;
}

DurableWrite replaceFile(const std::string& path, std::initializer_list<ByteView> parts,
                         const std::optional<FileTime>& times) {
  DurableWrite out;
  // The temporary file sits beside the target, so that the rename stays
  // within one file system; its name begins with a dot and carries the
  // process id, and a clash takes the next number.
  std::string dir = directoryOf(path);
  std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".tmp";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    out.error = errnoText(errno);
    return out;
  }
  out.created = true;
  out.error = finishFile(fd, temp, parts, times, true);
  if (!out.error.empty()) return out;
  if (rename(temp.c_str(), path.c_str()) != 0) {
    out.error = errnoText(errno);
    unlink(temp.c_str());
    return out;
  }
  out.error = syncDirectoryOf(path);
  return out;
}

bool removeFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

SyncedDirectory::~SyncedDirectory() {
  if (fd_ >= 0) close(fd_);
}

std::string SyncedDirectory::open(const std::string& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd_ >= 0 ? std::string() : errnoText(errno);
}

std::string SyncedDirectory::sync() {
  if (fd_ < 0) return errnoText(EBADF);
  // One syncfs writes the data and metadata of every file written since the
  // last one, far cheaper than a sync of each file; it reports write-back
  // errors that happened since this directory was opened.
  if (syncfs(fd_) != 0) return errnoText(errno);
  if (fsync(fd_) != 0) return errnoText(errno);
  return std::string();
}

std::string flushStream(std::FILE* stream, bool toDisk) {
  if (std::fflush(stream) != 0) return errnoText(errno);
  if (std::ferror(stream)) return errnoText(EIO);
  if (toDisk) {
    int fd = fileno(stream);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fsync(fd) != 0) return errnoText(errno);
  }
  return std::string();
}

void failWritesBeyondFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace cap::platform
