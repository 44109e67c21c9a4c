// The inotify implementation of the directory watch.
#include "platform/dir_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace cap::platform {

bool DirectoryWatch::open() {
  if (!fd_.valid()) fd_ = FileHandle(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  return fd_.valid();
}

int DirectoryWatch::add(const std::string& dir) {
  if (!fd_.valid()) return -1;
  return inotify_add_watch(fd_.fd(), dir.c_str(),
                           IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
}

void DirectoryWatch::take(std::vector<Event>& out) {
  if (!fd_.valid()) return;
  alignas(inotify_event) char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(fd_.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A read that left room for one more record of the longest name took
    // every record there was: no second read to hear that none is left.
    const bool tookAll = static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf;
    // The kernel hands over whole records; each is a header and a name of
    // `len` bytes, zero-padded.
    std::size_t off = 0;
    std::size_t total = static_cast<std::size_t>(n);
    while (off + sizeof(inotify_event) <= total) {
      inotify_event header;
      std::memcpy(&header, buf + off, sizeof header);
      std::size_t nameLength = header.len;
      if (nameLength > total - off - sizeof header) break;
      Event e;
      e.watch = header.wd;
      const char* name = buf + off + sizeof header;
      if (nameLength) e.name.assign(name, strnlen(name, nameLength));
      e.arrived = (header.mask & (IN_CREATE | IN_MOVED_TO)) != 0;
      e.left = (header.mask & (IN_DELETE | IN_MOVED_FROM)) != 0;
      e.changed = (header.mask & (IN_CLOSE_WRITE | IN_ATTRIB)) != 0;
      e.directory = (header.mask & IN_ISDIR) != 0;
      e.lost = (header.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0;
      out.push_back(std::move(e));
      off += sizeof header + nameLength;
    }
    if (tookAll) return;
  }
}

bool DirectoryWatch::wait(int timeoutMs) {
  if (!fd_.valid()) return false;
  pollfd p{fd_.fd(), POLLIN, 0};
  int rc = poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  return rc > 0;
}

}  // namespace cap::platform
