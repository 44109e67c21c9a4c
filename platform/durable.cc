// The POSIX implementation of durable writes.
#include "platform/durable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/crash_points.h"
#include "platform/locks.h"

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

// The errors of a file system that cannot make unnamed files (O_TMPFILE):
// NFS, vfat, older overlayfs and kernels.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A hidden temporary name in `dir` for a file that will be called `base`:
// ".BASE.PID.N.tmp".
std::string temporaryName(const std::string& dir, const std::string& base, int n) {
  return dir + "/." + base + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp";
}

// Takes a run of decimal digits and the "." in front of it off the end of
// `text`; false when `text` does not end so.
bool takeDottedNumber(std::string_view& text) {
  std::size_t i = text.size();
  while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') --i;
  if (i == text.size() || i == 0 || text[i - 1] != '.') return false;
  text = text.substr(0, i - 1);
  return true;
}

// Whether `name` has exactly the shape of temporaryName's names.
bool isTemporaryName(std::string_view name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (name.size() <= kSuffix.size() + 1 || name[0] != '.') return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  std::string_view rest = name.substr(1, name.size() - 1 - kSuffix.size());
  return takeDottedNumber(rest) && takeDottedNumber(rest) && !rest.empty();
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether NAME of the temporary name ".NAME.PID.N.tmp" names the file
// `st` in the directory `dirFd`.
bool isOwnFinalName(int dirFd, std::string_view temporary, const struct stat& st) {
  std::string_view rest = temporary.substr(1, temporary.size() - 1 - 4);
  if (!takeDottedNumber(rest) || !takeDottedNumber(rest) || rest.empty()) return false;
  struct stat named;
  return fstatat(dirFd, std::string(rest).c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, st);
}

// Creates a hidden temporary file for `base` in `dir`, exclusively, and
// locks it. Between the create and the lock another run's removal of
// abandoned temporaries may take the name; the lock is only good once the
// name is seen to lead to the file still, else the next name is tried.
Status createLockedTemporary(const std::string& dir, const std::string& base, FileHandle& out, std::string& name) {
  Status s = Status::error(EEXIST);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporaryName(dir, base, attempt);
    FileHandle file;
    s = createFile(candidate, 0666, file);
    if (s.alreadyExists()) continue;
    if (!s.ok()) return s;
    s = lockWait(file);
    if (!s.ok()) {
      // A temporary left unlocked is what removeAbandonedTemporaries
      // takes away at the next run.
      removeFile(candidate).ignore();
      return s;
    }
    std::optional<FileInfo> byHandle = fileInfo(file), byName = fileInfo(candidate, Links::DoNotFollow);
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

// Locks an unnamed file and then links it under a hidden temporary name
// for `base` in `dir`, so that the name never stands unlocked while its
// writer lives.
Status linkLockedTemporary(const FileHandle& file, const std::string& dir, const std::string& base, std::string& name) {
  // A file that has no name yet: nobody else can hold its lock.
  if (flock(file.fd(), LOCK_EX | LOCK_NB) != 0) return Status::fromErrno();
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = temporaryName(dir, base, attempt);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      durableStep("link", candidate.c_str());
      name = candidate;
      return Status();
    }
    if (errno != EEXIST) return Status::fromErrno();
  }
  return Status::error(EEXIST);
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
  if (syncFailsNow()) return Status::error(EIO);
  if (!syncSkipped() && fsync(file.fd()) != 0) return Status::fromErrno();
  durableFileStep("sync", file.fd());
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
  if (syncFailsNow()) return Status::error(EIO);
  if (!syncSkipped() && fsync(dir.fd()) != 0) return Status::fromErrno();
  durableStep("sync", dir.path().c_str());
  return Status();
}

Status syncFileSystem(const Directory& dir) {
  if (syncFailsNow()) return Status::error(EIO);
  if (!syncSkipped() && syncfs(dir.fd()) != 0) return Status::fromErrno();
  durableStep("syncfs", dir.path().c_str());
  return Status();
}

Status writeNewFile(const std::string& path, std::initializer_list<ByteView> parts,
                    const std::optional<FileTime>& times) {
  // Where the file system allows it, the file is written without a name
  // and given its name only once it is complete, so that a process that
  // dies in the middle never leaves half a file; the name is taken
  // exclusively, as by O_EXCL.
  int fd = ::open(parentFolder(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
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
  if (!noUnnamedFiles(errno)) return Status::fromErrno();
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
  // within one file system. Written without a name, a file that its
  // writer leaves half done vanishes with the writer; the hidden name
  // stands only for the moment between its link and the rename.
  const std::string dir = parentFolder(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
  FileHandle file;
  std::string temp;
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool unnamed = fd >= 0;
  if (unnamed) {
    file = FileHandle(fd);
  } else {
    if (!noUnnamedFiles(errno)) return Status::fromErrno();
    Status s = createLockedTemporary(dir, base, file, temp);
    if (!s.ok()) return s;
  }
  Status s = writeParts(file, parts);
  if (s.ok()) stampTimes(file, times);
  if (s.ok()) s = syncFile(file);
  if (s.ok() && unnamed) s = linkLockedTemporary(file, dir, base, temp);
  if (s.ok()) s = renameReplace(temp, path);
  if (!s.ok()) {
    if (!temp.empty()) removeFile(temp).ignore();  // the old file stands as it was
    return s;
  }
  // The lock goes with the handle only now that the hidden name is gone.
  s = file.close();
  return firstFailure(s, syncDirectory(dir));
}

Status removeAbandonedTemporaries(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  FileHandle folder(fd);
  std::vector<DirEntry> entries;
  if (Status listed = listDirectoryDescriptor(folder.fd(), entries); !listed.ok()) return listed;
  std::vector<std::string> names;
  for (const DirEntry& e : entries)
    if (isTemporaryName(e.name.c_str())) names.push_back(e.name);
  for (const std::string& name : names) {
    // Looked at before it is opened, so that nothing but a regular file
    // (never a device or a FIFO) is opened, and never through a link.
    struct stat st;
    if (fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    int tempFd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (tempFd < 0) continue;
    FileHandle temp(tempFd);
    struct stat byHandle;
    if (fstat(temp.fd(), &byHandle) != 0 || !S_ISREG(byHandle.st_mode) || byHandle.st_uid != geteuid()) continue;
    // A second link is taken only when it is the file's own final name
    // beside it (".NAME.PID.N.tmp" and NAME): a writer killed between
    // giving a finished file its name and removing the hidden one.
    if (byHandle.st_nlink != 1 && !(byHandle.st_nlink == 2 && isOwnFinalName(folder.fd(), name, byHandle))) continue;
    // A lock that is held: its writer lives.
    if (flock(temp.fd(), LOCK_EX | LOCK_NB) != 0) continue;
    // Still under that name while the lock is held: then no writer can
    // take it back (a writer checks its name once it has the lock).
    struct stat byName;
    if (fstatat(folder.fd(), name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(byHandle, byName)) continue;
    if (unlinkat(folder.fd(), name.c_str(), 0) == 0) durableStep("unlink", (dir + "/" + name).c_str());
  }
  return Status();
}

Status checkCanCreateIn(const std::string& dir) {
  const std::string folder = dir.empty() ? std::string(".") : dir;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    return Status();
  }
  if (!noUnnamedFiles(errno)) return Status::fromErrno();
  FileHandle file;
  std::string name;
  Status s = createLockedTemporary(folder, "write-check", file, name);
  if (!s.ok()) return s;
  return removeFile(name);
}

Status checkCanReplace(const std::string& path, std::string& checked) {
  std::optional<FileInfo> there = fileInfo(path, Links::Follow);
  if (there && (there->directory || !there->regular)) {
    checked = path;
    if (there->directory) return Status::error(EISDIR);
    // Written where it stands: opened only by the write itself (opening a
    // device may act on it), so the permission is what can be checked.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return Status::fromErrno();
    return Status();
  }
  checked = parentFolder(path);
  return checkCanCreateIn(checked);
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
