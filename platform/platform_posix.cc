// The POSIX implementation of the platform module.
#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

extern char** environ;

namespace cap::platform {
namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

std::string errnoText(int err) { return std::strerror(err); }

}  // namespace

std::string currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (!getcwd(buf.data(), buf.size())) return std::string();
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::string directoryPrefix(std::string_view pattern) {
  std::size_t slash = pattern.rfind('/');
  if (slash != std::string_view::npos) return std::string(pattern.substr(0, slash + 1));
  return currentDirectory() + "/";
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matcher with one backtrack point for the last "*".
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> expandPattern(std::string_view pattern) {
  std::vector<std::string> names;
  std::size_t slash = pattern.rfind('/');
  std::string dir = slash == std::string_view::npos ? std::string(".") : std::string(pattern.substr(0, slash + 1));
  std::string_view last = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return names;
  if (!hasWildcard(last)) {
    // One exact name: no need to list a directory that may be huge.
    struct stat st;
    std::string path = slash == std::string_view::npos ? std::string(last) : std::string(pattern);
    if (lstat(path.c_str(), &st) == 0) names.emplace_back(last);
    return names;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (wildcardMatch(last, name)) names.emplace_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

void BufferRelease::operator()(std::uint8_t* p) const {
  if (!p) return;
  if (mappedLength)
    munmap(p, mappedLength);
  else
    delete[] p;
}

namespace {

// Files from this size on get a buffer of their own pages, marked for huge
// pages: filling a gigabyte buffer page by page costs seconds of page
// faults, with huge pages a fraction of that.
constexpr std::size_t kMappedBufferMinimum = std::size_t{4} << 20;

std::unique_ptr<std::uint8_t, BufferRelease> allocateBuffer(std::size_t length) {
  if (length >= kMappedBufferMinimum) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return {};
    madvise(p, length, MADV_HUGEPAGE);
    return std::unique_ptr<std::uint8_t, BufferRelease>(static_cast<std::uint8_t*>(p), BufferRelease{length});
  }
  return std::unique_ptr<std::uint8_t, BufferRelease>(new (std::nothrow) std::uint8_t[length], BufferRelease{});
}

}  // namespace

FileData readWholeFile(const std::string& path) {
  FileData out;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return out;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
    close(fd);
    return out;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // One spare byte so that an empty file still has a buffer.
  out.bytes = allocateBuffer(size + 1);
  if (!out.bytes) {
    close(fd);
    out.status = FileData::NoMemory;
    return out;
  }
  std::uint8_t* buffer = out.bytes.get();
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // A read that fails part way (an I/O error): the bytes that came are
      // not the file.
      close(fd);
      out.bytes.reset();
      out.status = FileData::ReadError;
      return out;
    }
    if (n == 0) break;  // the file shrank while it was read
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  buffer[got] = 0;
  out.size = got;
  out.status = FileData::Ok;
  return out;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

WriteOutcome writeWholeFile(const std::string& path, std::initializer_list<ByteView> parts) {
  WriteOutcome out;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    out.error = errnoText(errno);
    return out;
  }
  out.created = true;
  for (ByteView part : parts) {
    std::string_view bytes = part.chars();
    while (!bytes.empty()) {
      ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        out.error = errnoText(n < 0 ? errno : ENOSPC);
        close(fd);
        return out;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (close(fd) != 0) out.error = errnoText(errno);
  return out;
}

bool canCreate(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  close(fd);
  return true;
}

LocalTime localTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  LocalTime t;
  if (localtime_r(&now, &local) == nullptr) return t;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

bool setFileTimes(const std::string& path, std::int64_t secondsSinceEpoch, std::int64_t nanoseconds) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(secondsSinceEpoch);
  times[0].tv_nsec = static_cast<long>(nanoseconds);
  times[1] = times[0];
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::FILE* openReportFile(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

std::string programDirectory() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(static_cast<std::size_t>(n));
  std::size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string() : buf.substr(0, slash + 1);
}

int processId() { return static_cast<int>(getpid()); }

std::optional<std::string> environmentValue(std::string_view name) {
  const char* fallback = nullptr;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    if (eq == std::string_view::npos || eq != name.size()) continue;
    std::string_view key = entry.substr(0, eq);
    if (key == name) return std::string(entry.substr(eq + 1));
    if (!fallback && strncasecmp(key.data(), name.data(), name.size()) == 0) fallback = *e + eq + 1;
  }
  if (fallback) return std::string(fallback);
  return std::nullopt;
}

std::optional<std::string> exactEnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string effectiveUserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd pw;
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::string();
  return found->pw_name;
}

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

int openLockFile(const std::string& path) {
  // O_NOFOLLOW: a symbolic link planted under the lock file's name is never
  // followed (not even to create its target). O_NONBLOCK: something that is
  // not a file (a FIFO) cannot hold up the open; it is refused below.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

bool tryLockFile(int handle) { return handle >= 0 && flock(handle, LOCK_EX | LOCK_NB) == 0; }

void unlockFile(int handle) {
  if (handle >= 0) flock(handle, LOCK_UN);
}

void closeLockFile(int handle) {
  if (handle >= 0) close(handle);
}

}  // namespace cap::platform
