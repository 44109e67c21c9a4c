// The POSIX implementation of the process's facts.
#include "platform/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

// The environment array itself, which environmentValue walks so that a name can match in any
// letter case; std::getenv matches only exactly.
extern char** environ;

namespace cap::platform {
namespace {

std::string executablePath() {
  std::string buf(PATH_MAX, '\0');
  // One byte of the buffer is held back, and readlink writes no terminating zero, so the resize
  // below gives the string its length.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return std::string();
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

// The password entry of the effective user; false when there is none.
bool effectiveUser(std::vector<char>& buf, struct passwd& pw) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  buf.assign(size > 0 ? static_cast<std::size_t>(size) : 16384, '\0');
  struct passwd* found = nullptr;
  // The strings in pw point into buf, so the caller keeps buf alive as long as it reads pw.
  return getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found;
}

std::mutex g_bootIdMu;
// Guarded by g_bootIdMu; null means the kernel's file.
std::string* g_bootIdPath = nullptr;

std::string bootIdPath() {
  std::lock_guard<std::mutex> g(g_bootIdMu);
  // A copy is returned under the lock, so a later readBootIdFrom cannot change the path while it
  // is in use.
  return g_bootIdPath ? *g_bootIdPath : std::string("/proc/sys/kernel/random/boot_id");
}

}  // namespace

Status readBootId(std::string& out) {
  out.clear();
  int fd = ::open(bootIdPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno();
  char buf[128];
  ssize_t n;
  do {
    // Only one read of at most 128 bytes is made, and only its first line is kept.
    n = ::read(fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  Status s = n < 0 ? Status::fromErrno() : Status();
  ::close(fd);
  if (!s.ok()) return s;
  std::string text(buf, static_cast<std::size_t>(n));
  // With no newline, find gives npos and the whole text stays; "abc\ndef" gives "abc".
  text = text.substr(0, text.find('\n'));
  if (text.empty()) return Status::error(ENODATA);
  out = text;
  return Status();
}

void readBootIdFrom(const std::string& path) {
  std::lock_guard<std::mutex> g(g_bootIdMu);
  delete g_bootIdPath;
  // The old path is freed before the new one is stored; an empty path restores the default.
  g_bootIdPath = path.empty() ? nullptr : new std::string(path);
}

namespace {

// The process id, asked of the system once and again in the child of each
// fork (a pthread_atfork handler), so that a check made at every call
// (is this connection still the process's own?) costs no system call.
std::atomic<int> g_processId{0};
std::once_flag g_processIdOnce;

void noteProcessId() { g_processId.store(static_cast<int>(getpid()), std::memory_order_relaxed); }

}  // namespace

int processId() {
  int pid = g_processId.load(std::memory_order_relaxed);
  // Zero means the id has not been asked yet, because getpid never returns 0.
  if (pid != 0) return pid;
  // call_once registers the fork handler once, even when threads race here; the child of a fork
  // then stores its own id.
  std::call_once(g_processIdOnce, [] {
    pthread_atfork(nullptr, nullptr, noteProcessId);
    noteProcessId();
  });
  return g_processId.load(std::memory_order_relaxed);
}

std::string programName() {
  std::string path = executablePath();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string programDirectory() {
  std::string path = executablePath();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string effectiveUserName() {
  std::vector<char> buf;
  struct passwd pw;
  return effectiveUser(buf, pw) && pw.pw_name ? std::string(pw.pw_name) : std::string();
}

std::string homeDirectory() {
  // A set, non-empty HOME wins over the password entry.
  if (const char* home = getenv("HOME"); home && *home) return home;
  std::vector<char> buf;
  struct passwd pw;
  return effectiveUser(buf, pw) && pw.pw_dir ? std::string(pw.pw_dir) : std::string();
}

std::optional<std::string> environmentValue(std::string_view name) {
  const char* fallback = nullptr;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    std::size_t eq = entry.find('=');
    // Only keys as long as name are compared, so strncasecmp below compares whole keys.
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

// By default SIGXFSZ ends the process; while it is ignored, the write fails with EFBIG.
void failWritesBeyondFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

}  // namespace cap::platform
