// The POSIX implementation of files named after they are written.
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/crash_points.h"
#include "platform/locks.h"

namespace cap::platform {
namespace {

std::atomic<bool> g_noUnnamedFiles{false};
// The N of the hidden names this process makes: many stand at once.
std::atomic<std::uint64_t> g_nextHidden{0};

// ".BASE.PID.N.tmp", the shape removeAbandonedTemporaries takes.
std::string hiddenNameFor(const std::string& base) {
  return "." + base + "." + std::to_string(getpid()) + "." + std::to_string(g_nextHidden++) + ".tmp";
}

// The errors of a file system that cannot make unnamed files.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Creates ".BASE.PID.N.tmp" in `dir` exclusively and locks it. Between the
// create and the lock another run's removal of abandoned temporaries may
// take the name; the lock only counts once the name is seen to lead to the
// file still, else the next name is tried.
Status createHidden(const Directory& dir, const std::string& base, FileHandle& out, std::string& name) {
  Status s = Status::error(EEXIST);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = hiddenNameFor(base);
    int fd = ::openat(dir.fd(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return Status::fromErrno();
    FileHandle file(fd);
    durableStep("create", dir.path(), candidate);
    s = lockWait(file);
    if (!s.ok()) {
      // Left unlocked, the next run's removal of abandoned temporaries
      // takes it.
      if (unlinkat(dir.fd(), candidate.c_str(), 0) == 0) durableStep("unlink", dir.path(), candidate);
      return s;
    }
    std::optional<FileInfo> byHandle = fileInfo(file), byName = fileInfoAtDescriptor(dir.fd(), candidate);
    if (!byHandle || !byName || byHandle->identity != byName->identity) {
      s = Status::error(EEXIST);
      continue;
    }
    out = std::move(file);
    name = candidate;
    return Status();
  }
  return s;
}

}  // namespace

UnnamedFile::UnnamedFile(UnnamedFile&& o) noexcept
    : dir_(o.dir_), file_(std::move(o.file_)), hiddenName_(std::exchange(o.hiddenName_, std::string())) {}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& o) noexcept {
  if (this != &o) {
    discard();
    dir_ = o.dir_;
    file_ = std::move(o.file_);
    hiddenName_ = std::exchange(o.hiddenName_, std::string());
  }
  return *this;
}

void UnnamedFile::pretendNoUnnamedFiles(bool on) { g_noUnnamedFiles = on; }

Status UnnamedFile::create(const Directory& dir, const std::string& base, UnnamedFile& out) {
  out.discard();
  out.dir_ = &dir;
  if (!g_noUnnamedFiles.load(std::memory_order_relaxed)) {
    int fd = ::openat(dir.fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      out.file_ = FileHandle(fd);
      return Status();
    }
    if (!noUnnamedFiles(errno)) return Status::fromErrno();
  }
  return createHidden(dir, base, out.file_, out.hiddenName_);
}

Status UnnamedFile::write(std::initializer_list<ByteView> parts) { return writeAll(file_, parts); }

void UnnamedFile::stamp(const std::optional<FileTime>& times) {
  if (!times) return;
  struct timespec ts[2];
  ts[0].tv_sec = static_cast<time_t>(times->seconds);
  ts[0].tv_nsec = static_cast<long>(times->nanoseconds);
  ts[1] = ts[0];
  futimens(file_.fd(), ts);
}

Status UnnamedFile::sync() { return syncFile(file_); }

Status UnnamedFile::giveName(const std::string& name) {
  if (!file_.valid() || !dir_) return Status::error(EBADF);
  if (hiddenName_.empty()) {
    const std::string self = "/proc/self/fd/" + std::to_string(file_.fd());
    if (linkat(AT_FDCWD, self.c_str(), dir_->fd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0) return Status::fromErrno();
    durableStep("link", dir_->path(), name);
    return file_.close();
  }
  // The hidden way: the hidden name first made from the final one (a
  // rename, whole or not at all), then the final name linked, then the
  // hidden one unlinked. A kill after the link leaves both names, and the
  // hidden one is then ".NAME.PID.N.tmp" beside NAME, which
  // removeAbandonedTemporaries takes away; one before it leaves only the
  // hidden name, taken away too.
  const std::string matching = hiddenNameFor(name);
  if (renameat(dir_->fd(), hiddenName_.c_str(), dir_->fd(), matching.c_str()) != 0) return Status::fromErrno();
  durableStep("rename", dir_->path(), matching);
  hiddenName_ = matching;
  if (linkat(dir_->fd(), hiddenName_.c_str(), dir_->fd(), name.c_str(), 0) != 0) return Status::fromErrno();
  durableStep("link", dir_->path(), name);
  if (unlinkat(dir_->fd(), hiddenName_.c_str(), 0) != 0) {
    Status s = Status::fromErrno();
    // The file must not stand under both names while its writer lives on:
    // the new name goes again, the batch fails.
    if (unlinkat(dir_->fd(), name.c_str(), 0) == 0) durableStep("unlink", dir_->path(), name);
    return s;
  }
  durableStep("unlink", dir_->path(), hiddenName_);
  hiddenName_.clear();
  // The lock goes with the handle only now that the hidden name is gone.
  return file_.close();
}

void UnnamedFile::discard() {
  if (!hiddenName_.empty() && dir_) {
    if (unlinkat(dir_->fd(), hiddenName_.c_str(), 0) == 0) durableStep("unlink", dir_->path(), hiddenName_);
    hiddenName_.clear();
  }
  file_.close().ignore();
}

}  // namespace cap::platform
