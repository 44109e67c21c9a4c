// The POSIX implementation of files and directories.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <new>

#include "platform/crash_points.h"

namespace cap::platform {

Status keepRegularFile(int fd, FileHandle& out) {
  FileHandle file(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) return Status::fromErrno();
  if (!S_ISREG(st.st_mode)) return Status::error(EINVAL);
  out = std::move(file);
  return Status();
}

namespace {

// Opens with the common flags and keeps the handle only for a regular
// file. O_NONBLOCK: a FIFO under the name cannot hold up the open; it is
// refused as not a regular file (the flag means nothing for a regular
// file, so it stays).
Status openChecked(const std::string& path, int flags, FileHandle& out) {
  int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return Status::fromErrno();
  if (flags & O_CREAT) durableStep("create", path.c_str());
  return keepRegularFile(fd, out);
}

// The kind of a directory entry: from the listing when it tells, else
// from the name's own status (a link not followed).
FileKind entryKind(int dirFd, const dirent& e) {
  switch (e.d_type) {
    case DT_REG:
      return FileKind::Regular;
    case DT_DIR:
      return FileKind::Directory;
    case DT_LNK:
      return FileKind::SymbolicLink;
    case DT_FIFO:
      return FileKind::Fifo;
    case DT_SOCK:
      return FileKind::Socket;
    case DT_CHR:
    case DT_BLK:
      return FileKind::Device;
    default:
      break;
  }
  struct stat st;
  if (fstatat(dirFd, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::Other;
  return kindOfMode(st.st_mode);
}

// The one write loop: every byte of `data`, at `offset` when given.
Status writeLoop(int fd, ByteView data, const std::uint64_t* offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    ByteView rest = data.sub(done);
    ssize_t n = offset ? pwrite(fd, rest.chars().data(), rest.size(), static_cast<off_t>(*offset + done))
                       : write(fd, rest.chars().data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::fromErrno();
    if (n == 0) return Status::error(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  durableFileStep("write", fd);
  return Status();
}

FileInfo infoOf(const struct stat& st) {
  FileInfo i;
  i.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  i.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  i.links = static_cast<std::uint64_t>(st.st_nlink);
  i.changeNanoseconds = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  i.modificationNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  i.regular = S_ISREG(st.st_mode);
  i.directory = S_ISDIR(st.st_mode);
  i.kind = kindOfMode(st.st_mode);
  return i;
}

}  // namespace

const char* kindText(FileKind kind) {
  switch (kind) {
    case FileKind::Regular:
      return "a regular file";
    case FileKind::Directory:
      return "a folder";
    case FileKind::SymbolicLink:
      return "a symbolic link";
    case FileKind::Fifo:
      return "a FIFO";
    case FileKind::Socket:
      return "a socket";
    case FileKind::Device:
      return "a device";
    case FileKind::Other:
      break;
  }
  return "an unknown kind of file";
}

FileKind kindOfMode(std::uint32_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  return FileKind::Other;
}

FileHandle& FileHandle::operator=(FileHandle&& o) noexcept {
  if (this != &o) {
    close().ignore();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileHandle::~FileHandle() { close().ignore(); }

Status FileHandle::close() {
  if (fd_ < 0) return Status();
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? Status() : Status::fromErrno();
}

Status openForReading(const std::string& path, FileHandle& out) { return openChecked(path, O_RDONLY, out); }

Status openForUpdate(const std::string& path, FileHandle& out) { return openChecked(path, O_RDWR, out); }

Status openOrCreate(const std::string& path, FileHandle& out) { return openChecked(path, O_RDWR | O_CREAT, out); }

Status createFile(const std::string& path, int mode, FileHandle& out) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return Status::fromErrno();
  durableStep("create", path.c_str());
  out = FileHandle(fd);
  return Status();
}

Status setMode(const FileHandle& file, int mode) {
  if (fchmod(file.fd(), static_cast<mode_t>(mode)) != 0) return Status::fromErrno();
  return Status();
}

Status readAll(const FileHandle& file, std::size_t limit, std::vector<std::uint8_t>& out) {
  out.clear();
  if (readFailsNow()) return Status::error(EIO);
  // The first read takes a small file (most messages are) whole; only a
  // file that fills it is asked its size, as a hint for the next.
  constexpr std::size_t kFirstRead = 16 * 1024;
  try {
    out.resize(kFirstRead < limit + 1 ? kFirstRead : limit + 1);
    std::size_t have = 0;
    bool sized = false;
    for (;;) {
      if (have == out.size()) {
        if (out.size() > limit) return Status::error(EFBIG);
        std::size_t next = out.size() * 2;
        if (!sized) {
          sized = true;
          struct stat st;
          if (fstat(file.fd(), &st) != 0) return Status::fromErrno();
          const std::size_t hint = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
          if (hint > limit) return Status::error(EFBIG);
          if (hint + 1 > next) next = hint + 1;
        }
        out.resize(next < limit + 1 ? next : limit + 1);
      }
      ssize_t n = pread(file.fd(), out.data() + have, out.size() - have, static_cast<off_t>(have));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::fromErrno();
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
      // A regular file reads short only at its end.
      if (have < out.size()) break;
    }
    if (have > limit) return Status::error(EFBIG);
    out.resize(have);
    if (out.capacity() > 2 * have) out.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    out.clear();
    out.shrink_to_fit();
    return Status::error(ENOMEM);
  }
  return Status();
}

Status readAt(const FileHandle& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    ssize_t n = pread(file.fd(), buffer + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::fromErrno();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return Status();
}

Status writeAll(const FileHandle& file, ByteView data) { return writeLoop(file.fd(), data, nullptr); }

Status writeAll(const FileHandle& file, std::initializer_list<ByteView> parts) {
  // A short write goes on where it stopped.
  constexpr std::size_t kMostParts = 4;
  struct iovec vec[kMostParts];
  std::size_t count = 0;
  for (ByteView part : parts) {
    if (part.size() == 0) continue;
    if (count == kMostParts) return Status::error(EINVAL);
    vec[count].iov_base = const_cast<char*>(part.chars().data());
    vec[count].iov_len = part.size();
    ++count;
  }
  std::size_t first = 0;
  while (first < count) {
    ssize_t n = ::writev(file.fd(), vec + first, static_cast<int>(count - first));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Status::fromErrno();
    if (n == 0) return Status::error(ENOSPC);
    std::size_t done = static_cast<std::size_t>(n);
    while (first < count && done >= vec[first].iov_len) done -= vec[first++].iov_len;
    if (first < count) {
      vec[first].iov_base = static_cast<char*>(vec[first].iov_base) + done;
      vec[first].iov_len -= done;
    }
  }
  durableFileStep("write", file.fd());
  return Status();
}

Status writeAt(const FileHandle& file, std::uint64_t offset, ByteView data) {
  return writeLoop(file.fd(), data, &offset);
}

Status renameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    durableStep("rename", to.c_str());
    return Status();
  }
  if (errno != EINVAL && errno != ENOSYS) return Status::fromErrno();
  // A file system without RENAME_NOREPLACE: a hard link never replaces
  // either, and the old name is removed once the new one stands. When the
  // old name cannot be removed, the new one goes again, so that the file
  // never stands under both names.
  if (link(from.c_str(), to.c_str()) != 0) return Status::fromErrno();
  durableStep("link", to.c_str());
  if (unlink(from.c_str()) != 0) {
    Status why = Status::fromErrno();
    if (unlink(to.c_str()) == 0) durableStep("unlink", to.c_str());
    return why;
  }
  durableStep("unlink", from.c_str());
  return Status();
}

Status renameReplace(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return Status::fromErrno();
  durableStep("rename", to.c_str());
  return Status();
}

Status removeFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return errno == ENOENT ? Status() : Status::fromErrno();
  durableStep("unlink", path.c_str());
  return Status();
}

Status listDirectory(const std::string& dir, std::vector<DirEntry>& out) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  Status s = listDirectoryDescriptor(fd, out);
  ::close(fd);
  return s;
}

Status listDirectoryDescriptor(int dirFd, std::vector<DirEntry>& out) {
  // A descriptor of its own for the listing (closedir closes it), read
  // from the directory's start.
  int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  DIR* d = fdopendir(fd);
  if (!d) {
    Status why = Status::fromErrno();
    ::close(fd);
    return why;
  }
  errno = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FileKind kind = entryKind(fd, *e);
    out.push_back({std::move(name), kind == FileKind::Directory, kind});
    errno = 0;
  }
  Status s = errno != 0 ? Status::fromErrno() : Status();
  closedir(d);
  return s;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status makeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) {
    durableStep("mkdir", path.c_str());
    return Status();
  }
  Status why = Status::fromErrno();
  return isDirectory(path) ? Status() : why;
}

Status removeDirectory(const std::string& path) {
  if (rmdir(path.c_str()) != 0) return Status::fromErrno();
  durableStep("rmdir", path.c_str());
  return Status();
}

std::optional<FileInfo> fileInfo(const std::string& path, Links links) {
  struct stat st;
  int rc = links == Links::Follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return infoOf(st);
}

std::optional<FileInfo> fileInfoAtDescriptor(int dirFd, const std::string& name) {
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return infoOf(st);
}

std::optional<FileInfo> fileInfo(const FileHandle& file) {
  struct stat st;
  if (fstat(file.fd(), &st) != 0) return std::nullopt;
  return infoOf(st);
}

std::optional<std::int64_t> birthNanoseconds(const FileHandle& file) {
  struct statx stx;
  if (statx(file.fd(), "", AT_EMPTY_PATH, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME)) return std::nullopt;
  return static_cast<std::int64_t>(stx.stx_btime.tv_sec) * 1000000000 + stx.stx_btime.tv_nsec;
}

std::string parentFolder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string folderOfFile(const std::string& path) {
  std::string p = path;
  // As many links as the kernel follows on one path.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(p.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) break;
    target.resize(static_cast<std::size_t>(n));
    p = target[0] == '/' ? target : parentFolder(p) + "/" + target;
  }
  return parentFolder(p);
}

bool isWithinDirectory(const std::string& dir, const FileIdentity& ancestor) {
  // The nearest part of the path that opens as a directory. O_PATH: no
  // permission on the directory itself is needed to look at it.
  std::string p = dir.empty() ? std::string(".") : dir;
  int fd = -1;
  for (;;) {
    fd = ::open(p.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) break;
    std::string up = parentFolder(p);
    if (up == p) return false;
    p = up;
  }
  // Then up through "..", which leads where the file system has the
  // directory, not where a link made its path go.
  FileHandle here(fd);
  for (;;) {
    struct stat st;
    if (fstat(here.fd(), &st) != 0) return false;
    if (static_cast<std::uint64_t>(st.st_dev) == ancestor.device &&
        static_cast<std::uint64_t>(st.st_ino) == ancestor.inode)
      return true;
    int upFd = ::openat(here.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (upFd < 0) return false;
    FileHandle up(upFd);
    struct stat upSt;
    if (fstat(up.fd(), &upSt) != 0) return false;
    if (upSt.st_dev == st.st_dev && upSt.st_ino == st.st_ino) return false;  // "/"
    here = std::move(up);
  }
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

// Why a file of this kind cannot be read as a capture file.
std::string notRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return Status::error(EISDIR).text();
  if (S_ISFIFO(mode)) return "not a regular file (a FIFO)";
  if (S_ISCHR(mode)) return "not a regular file (a character device)";
  if (S_ISBLK(mode)) return "not a regular file (a block device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

// Reads a file that reported a size of 0 to its end, in growing pieces.
FileData readUnsized(int fd) {
  FileData out;
  std::size_t capacity = 4096, got = 0;
  auto buffer = allocateBuffer(capacity + 1);
  for (;;) {
    if (!buffer) {
      out.status = FileData::NoMemory;
      out.error = Status::error(ENOMEM);
      out.why = out.error.text();
      return out;
    }
    ssize_t n = read(fd, buffer.get() + got, capacity - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.status = FileData::ReadError;
      out.error = Status::fromErrno();
      out.why = out.error.text();
      return out;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got == capacity) {
      auto bigger = allocateBuffer(capacity * 2 + 1);
      if (bigger) ByteView(buffer.get(), got).copyTo(bigger.get(), got);
      buffer = std::move(bigger);
      capacity *= 2;
    }
  }
  buffer.get()[got] = 0;
  out.bytes = std::move(buffer);
  out.size = got;
  out.status = FileData::Ok;
  return out;
}

}  // namespace

FileData readWholeFile(const std::string& path) {
  FileData out;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0) {
    const Status failed = Status::fromErrno();
    out.error = failed;
    out.why = failed.text();
    // A socket cannot be opened at all (ENXIO): say what it is.
    if (failed.code() == ENXIO && stat(path.c_str(), &st) == 0) out.why = notRegularReason(st.st_mode);
    return out;
  }
  if (fstat(fd, &st) != 0) {
    out.error = Status::fromErrno();
    out.why = out.error.text();
    ::close(fd);
    return out;
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    if (S_ISDIR(st.st_mode)) out.error = Status::error(EISDIR);
    out.why = notRegularReason(st.st_mode);
    ::close(fd);
    return out;
  }
  if (st.st_size == 0) {
    out = readUnsized(fd);
    ::close(fd);
    return out;
  }
  std::size_t size = static_cast<std::size_t>(st.st_size);
  // One spare byte for the zero behind the file.
  out.bytes = allocateBuffer(size + 1);
  if (!out.bytes) {
    ::close(fd);
    out.status = FileData::NoMemory;
    out.error = Status::error(ENOMEM);
    out.why = out.error.text();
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
      out.error = Status::fromErrno();
      out.why = out.error.text();
      ::close(fd);
      out.bytes.reset();
      out.status = FileData::ReadError;
      return out;
    }
    if (n == 0) break;  // the file shrank while it was read
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buffer[got] = 0;
  out.size = got;
  out.status = FileData::Ok;
  return out;
}

Status openReportFile(const std::string& path, std::FILE*& out) {
  out = std::fopen(path.c_str(), "wb");
  return out ? Status() : Status::fromErrno();
}

}  // namespace cap::platform
