// The POSIX implementation of the local queue manager's file calls.
#include "platform/queue_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cap::platform {

// Appends to `out` without clearing it. Symbolic links count as not directories, because both the
// entry type and the fallback lstat-style check do not follow them.
bool listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems leave the entry type unknown, so the entry is looked up relative to the
    // open directory instead.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      isDir = fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::move(name), isDir});
  }
  closedir(d);
  return true;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failed mkdir still succeeds when the name is already a directory, so a directory made by a
// racing process counts as made.
bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || isDirectory(path); }

bool removeDirectory(const std::string& path) { return rmdir(path.c_str()) == 0; }

RenameResult renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return RenameResult::Ok;
  // errno is read straight after the call, before anything can overwrite it.
  if (errno == ENOENT) return RenameResult::SourceMissing;
  if (errno == EEXIST) return RenameResult::TargetExists;
  // The kernel or file system does not support the flag, so the rename is done another way.
  if (errno == EINVAL || errno == ENOSYS) {
    // A file system without RENAME_NOREPLACE: a hard link never replaces
    // either, and the old name is removed once the new one stands.
    if (link(from.c_str(), to.c_str()) != 0) {
      if (errno == ENOENT) return RenameResult::SourceMissing;
      if (errno == EEXIST) return RenameResult::TargetExists;
      return RenameResult::Failed;
    }
    // A failed unlink is not reported, so both names may stay.
    unlink(from.c_str());
    return RenameResult::Ok;
  }
  return RenameResult::Failed;
}

bool renameReplace(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

// The self check keeps `o`'s descriptor from being closed before it is taken.
FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

bool FileHandle::close() {
  if (fd_ < 0) return true;
  int rc = ::close(fd_);
  // The descriptor is dropped even when close fails, so the destructor never closes it a second
  // time.
  fd_ = -1;
  return rc == 0;
}

namespace {

FileHandle openChecked(const std::string& path, int flags, bool* missing) {
  // O_NONBLOCK: a FIFO under a message's name cannot hold up the open; it is
  // refused below as not a regular file.
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  // A name that exists but cannot be opened, such as a symbolic link refused by O_NOFOLLOW, leaves
  // `missing` false.
  if (missing) *missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return FileHandle();
  FileHandle file(fd);
  struct stat st;
  // The handle is returned empty, and the FileHandle destructor closes the descriptor.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileHandle();
  // O_NONBLOCK stays: it means nothing for a regular file.
  return file;
}

}  // namespace

FileHandle openRegularForReading(const std::string& path, bool* missing) {
  return openChecked(path, O_RDONLY, missing);
}

FileHandle openRegularForUpdate(const std::string& path) { return openChecked(path, O_RDWR, nullptr); }

FileHandle createNewFile(const std::string& path) {
  return FileHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

FileHandle openOrCreate(const std::string& path) {
  return openChecked(path, O_RDWR | O_CREAT, nullptr);
}

ReadResult readAtMost(const FileHandle& file, std::size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  struct stat st;
  if (fstat(file.fd(), &st) != 0) return ReadResult::Failed;
  // The size is only a hint for the first allocation: the file is read
  // until its end, and never beyond the limit, whatever it said.
  std::size_t hint = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // A file already larger than the limit is refused before anything is allocated.
  if (hint > limit) return ReadResult::TooLarge;
  // The extra byte makes a file of exactly the hinted size end in a short read. A file that grew
  // fills the buffer and starts the doubling instead. For example, with size 10 the buffer is 11,
  // pread returns 10, and the loop stops.
  out.resize(hint + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // The buffer can be at most limit+1 bytes, so being full at that size proves there is at
      // least one byte too many.
      if (out.size() > limit) return ReadResult::TooLarge;
      // Doubling is capped at limit+1. With size hint 0 and limit 5, the buffer grows 1, 2, 4, 6,
      // so a 6th byte read means TooLarge.
      out.resize(out.size() * 2 < limit + 1 ? out.size() * 2 : limit + 1);
    }
    ssize_t n = pread(file.fd(), out.data() + have, out.size() - have, static_cast<off_t>(have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ReadResult::Failed;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
    // A regular file reads short only at its end.
    if (have < out.size()) break;
  }
  if (have > limit) return ReadResult::TooLarge;
  out.resize(have);
  return ReadResult::Ok;
}

// Stops early only at end of file, so a count below `size` means the file ended. It retries on
// EINTR.
long readAt(const FileHandle& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    ssize_t n = pread(file.fd(), buffer + have, size - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  return static_cast<long>(have);
}

bool writeAll(const FileHandle& file, ByteView data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ByteView rest = data.sub(done);
    ssize_t n = write(file.fd(), rest.chars().data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAt(const FileHandle& file, std::uint64_t offset, ByteView data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ByteView rest = data.sub(done);
    ssize_t n = pwrite(file.fd(), rest.chars().data(), rest.size(), static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool syncFile(const FileHandle& file) { return fsync(file.fd()) == 0; }

bool syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Syncing the directory makes its entries durable, such as names added by rename or link, which
  // a file's own fsync does not cover.
  bool ok = fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool syncFileSystem(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // syncfs flushes every file system cache of the file system holding `path`, so one call covers a
  // whole batch of files.
  bool ok = syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

std::optional<Identity> identityOf(const FileHandle& file) {
  struct stat st;
  if (fstat(file.fd(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<Identity> identityOfPath(const std::string& path) {
  struct stat st;
  // Comparing this with identityOf on an open handle tells whether the name still leads to that
  // file.
  if (lstat(path.c_str(), &st) != 0) return std::nullopt;
  return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// flock locks belong to the open file description, so a second open of the same file in this
// process is refused too.
bool tryLock(const FileHandle& file) { return file.valid() && flock(file.fd(), LOCK_EX | LOCK_NB) == 0; }

bool lockWait(const FileHandle& file) {
  if (!file.valid()) return false;
  // A signal during the wait only restarts it; any other error gives up.
  while (flock(file.fd(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

void unlock(const FileHandle& file) {
  if (file.valid()) flock(file.fd(), LOCK_UN);
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirectoryWatch::open() {
  // Calling open again keeps the existing descriptor. It is non-blocking so that take can drain it
  // without waiting.
  if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0;
}

int DirectoryWatch::add(const std::string& dir) {
  if (fd_ < 0) return -1;
  // IN_ONLYDIR makes a path that is not a directory fail with -1 rather than be watched.
  return inotify_add_watch(fd_, dir.c_str(),
                           IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR);
}

void DirectoryWatch::take(std::vector<Event>& out) {
  if (fd_ < 0) return;
  // The buffer is aligned like the kernel's records, and each header is still copied out with
  // memcpy.
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so a drained queue ends here with EAGAIN.
    if (n <= 0) return;
    // The kernel hands over whole records; each is a header and a name of
    // `len` bytes, zero-padded.
    std::size_t off = 0;
    std::size_t total = static_cast<std::size_t>(n);
    while (off + sizeof(inotify_event) <= total) {
      inotify_event header;
      std::memcpy(&header, buf + off, sizeof header);
      std::size_t nameLength = header.len;
      // A record whose name runs past the bytes read is not parsed; the outer loop reads on.
      if (nameLength > total - off - sizeof header) break;
      Event e;
      e.watch = header.wd;
      const char* name = buf + off + sizeof header;
      // The name is zero-padded, so strnlen trims the padding from its `len` bytes.
      if (nameLength) e.name.assign(name, strnlen(name, nameLength));
      e.arrived = (header.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      e.left = (header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
      e.directory = (header.mask & IN_ISDIR) != 0;
      // An overflow or a vanished watched directory marks the event as lost, so the caller must
      // rescan instead of trusting the stream.
      e.lost = (header.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
      out.push_back(std::move(e));
      off += sizeof header + nameLength;
    }
  }
}

bool DirectoryWatch::wait(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // poll returns 0 on timeout and -1 on error, including EINTR, and both count as no event.
  int rc = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  return rc > 0;
}

std::int64_t wallClockNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // For example, 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::int64_t steadyMilliseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMilliseconds(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
  // nanosleep writes the remaining time back into `ts`, so an interrupted sleep resumes only for
  // what is left. For example, 1500 ms starts as 1 s and 500000000 ns.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

UtcNow utcNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm t;
  gmtime_r(&ts.tv_sec, &t);
  // tm_year counts from 1900 and tm_mon from 0. Hundredths drop the finer digits, so 123456789 ns
  // gives 12.
  return UtcNow{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                static_cast<int>(ts.tv_nsec / 10000000)};
}

std::string programName() {
  char buf[PATH_MAX];
  // readlink does not add a terminator, so only `n` bytes are used. For example, /usr/bin/tool
  // gives "tool".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  std::string path(buf, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string homeDirectory() {
  // A HOME that is set but empty falls through to the password database for the effective user.
  if (const char* home = getenv("HOME"); home && *home) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf can return -1 when there is no fixed size, and then a 16384-byte buffer is used.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return found->pw_dir;
}

}  // namespace cap::platform
