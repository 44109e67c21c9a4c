// Test helper: runs a program as a child process with fork and exec.
#include "tests/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace cap::testing {

std::string builtProgram(const std::string& name) { return std::string(PROGRAM_DIR) + "/" + name; }

namespace {

// What a child needs, made before the fork.
struct Exec {
  std::vector<std::string> argStore, envStore;
  std::vector<char*> argv, envp;
};

void prepare(const RunOptions& o, Exec& x) {
  std::vector<std::string>& argStore = x.argStore;
  std::vector<std::string>& envStore = x.envStore;
  std::vector<char*>& argv = x.argv;
  std::vector<char*>& envp = x.envp;
  argStore = {o.program};
  argStore.insert(argStore.end(), o.args.begin(), o.args.end());
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    bool replaced = false;
    for (const std::string& add : o.env)
      if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0) replaced = true;
    if (!replaced) envStore.push_back(entry);
  }
  envStore.insert(envStore.end(), o.env.begin(), o.env.end());
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
}

// In the child: standard output and error, then the exec.
[[noreturn]] void execChild(const RunOptions& o, Exec& x, int out, int err) {
  dup2(out, 1);
  dup2(err, 2);
  signal(SIGPIPE, SIG_DFL);
  if (!o.workDir.empty() && chdir(o.workDir.c_str()) != 0) _exit(126);
  if (o.inChild) o.inChild();
  execve(x.argv[0], x.argv.data(), x.envp.data());
  _exit(127);
}

// Reads standard output and standard error together, so that neither
// fills up and stalls the child, until both are closed (or the output
// limit is reached); then waits for the child.
void collect(const RunOptions& o, pid_t pid, int outFd, int errFd, RunResult& r) {
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) sinks[i]->append(buf, static_cast<std::size_t>(n));
      const bool enough = i == 0 && o.closeOutputAfter && r.out.size() >= *o.closeOutputAfter;
      // A terminal whose other side is closed answers EIO once it is read
      // empty.
      if (n <= 0 || enough) {
        if (enough) r.out.resize(*o.closeOutputAfter);
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  r.exited = WIFEXITED(status);
  r.exitCode = r.exited ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  r.maxRssKb = usage.ru_maxrss;
}

}  // namespace

void resetTerminationSignals(int ignored) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    signal(s, s == ignored ? SIG_IGN : SIG_DFL);
    sigaddset(&set, s);
  }
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

pid_t startProgram(const RunOptions& o) {
  Exec x;
  prepare(o, x);
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return -1;
  int out = o.outputFile.empty() ? null : open(o.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) {
    close(null);
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) execChild(o, x, out, null);
  if (out != null) close(out);
  close(null);
  return pid;
}

int waitForProgram(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

RunResult runProgram(const RunOptions& o) {
  RunResult r;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0) return r;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return r;
  }
  Exec x;
  prepare(o, x);
  pid_t pid = fork();
  if (pid == 0) execChild(o, x, outPipe[1], errPipe[1]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid < 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return r;
  }
  collect(o, pid, outPipe[0], errPipe[0], r);
  return r;
}

RunResult runOnTerminal(const RunOptions& o, OnTerminal streams) {
  RunResult r;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return r;
  const char* name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  const int terminal = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  termios raw{};
  int other[2] = {-1, -1};  // the stream that is not on the terminal
  if (terminal < 0 || tcgetattr(terminal, &raw) != 0 || pipe2(other, O_CLOEXEC) != 0) {
    if (terminal >= 0) close(terminal);
    close(master);
    return r;
  }
  // Raw: every byte the program writes arrives as it was written (no CR
  // added before a LF).
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  const bool outputThere = streams != OnTerminal::Error;
  const bool errorThere = streams != OnTerminal::Output;
  Exec x;
  prepare(o, x);
  pid_t pid = fork();
  if (pid == 0) execChild(o, x, outputThere ? terminal : other[1], errorThere ? terminal : other[1]);
  close(terminal);
  close(other[1]);
  if (pid < 0) {
    close(master);
    close(other[0]);
    return r;
  }
  if (errorThere && !outputThere)
    collect(o, pid, other[0], master, r);
  else
    collect(o, pid, master, other[0], r);
  return r;
}

}  // namespace cap::testing
