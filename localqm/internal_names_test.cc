// The queue manager's own names (.owners and its lock files, .recovery,
// work folders, commit records, .seq) planted as links to other people's
// files, as files where a folder belongs and the other way round, and as
// FIFOs: no call follows them, hangs on them or removes them, the victims
// keep their bytes, mode and times, and the call that meets one refuses
// with a hint that names it. Also the hard-linked message whose
// BackoutCount is raised.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "localqm/explain.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;

// An owner token of a connection that is gone (no lock file names it).
const std::string kDeadOwner = "00000001000000000000000000abcd";

// A file as a victim has it: bytes, mode and both times to the
// nanosecond.
struct FileState {
  std::string bytes;
  mode_t mode = 0;
  timespec atime{}, mtime{};
  bool operator==(const FileState& o) const {
    return bytes == o.bytes && mode == o.mode && atime.tv_sec == o.atime.tv_sec && atime.tv_nsec == o.atime.tv_nsec &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

std::ostream& operator<<(std::ostream& out, const FileState& f) {
  return out << f.bytes.size() << " bytes, mode " << std::oct << f.mode << std::dec << ", atime " << f.atime.tv_sec
             << "." << f.atime.tv_nsec << ", mtime " << f.mtime.tv_sec << "." << f.mtime.tv_nsec;
}

// Reads a file's state without touching its access time: the status
// first, then the bytes through O_NOATIME (the test owns the file).
FileState stateOf(const stdfs::path& p) {
  FileState f;
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return f;
  f.mode = st.st_mode;
  f.atime = st.st_atim;
  f.mtime = st.st_mtim;
  int fd = ::open(p.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return f;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) f.bytes.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return f;
}

// Other people's files: a folder of files (one of them read-only) and a
// file on its own, with times in the past, the access time before the
// modification time (so that a read would move it).
class Victims {
 public:
  explicit Victims(const stdfs::path& dir) : folder_(dir / "victims"), file_(dir / "victim.txt") {
    stdfs::create_directories(folder_);
    make(folder_ / "report.txt", "quarterly figures\n", 0640);
    make(folder_ / "notes", "do not delete\n", 0400);
    make(file_, "a file of its own\n", 0644);
    before_ = snapshot();
  }
  const stdfs::path& folder() const { return folder_; }
  const stdfs::path& file() const { return file_; }
  // Empty when every victim is as it was.
  std::string changes() const {
    std::map<std::string, FileState> now = snapshot();
    if (now == before_) return std::string();
    std::ostringstream out;
    for (const auto& [name, state] : before_) {
      auto it = now.find(name);
      if (it == now.end()) {
        out << name << " is gone; ";
      } else if (!(it->second == state)) {
        out << name << " was " << state << ", is " << it->second << "; ";
      }
    }
    for (const auto& [name, state] : now)
      if (!before_.count(name)) out << name << " is new; ";
    return out.str();
  }

 private:
  static void make(const stdfs::path& p, const std::string& bytes, mode_t mode) {
    cap::testing::writeFile(p, bytes);
    chmod(p.c_str(), mode);
    timespec times[2] = {{978307200, 123456789}, {1009843200, 987654321}};
    utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  std::map<std::string, FileState> snapshot() const {
    std::map<std::string, FileState> out;
    for (const auto& e : stdfs::directory_iterator(folder_)) out[e.path().string()] = stateOf(e.path());
    out[file_.string()] = stateOf(file_);
    return out;
  }
  stdfs::path folder_, file_;
  std::map<std::string, FileState> before_;
};

// What stands under an internal name.
enum class Plant { LinkToFolder, LinkToFile, WrongKind, Fifo };

const char* plantName(Plant p) {
  switch (p) {
    case Plant::LinkToFolder:
      return "a link to a folder";
    case Plant::LinkToFile:
      return "a link to a file";
    case Plant::WrongKind:
      return "the other kind";
    case Plant::Fifo:
      return "a FIFO";
  }
  return "";
}

// What the hint calls it.
std::string kindWord(Plant p, bool folder) {
  switch (p) {
    case Plant::LinkToFolder:
    case Plant::LinkToFile:
      return "a symbolic link";
    case Plant::WrongKind:
      return folder ? "a regular file" : "a folder";
    case Plant::Fifo:
      return "a FIFO";
  }
  return "";
}

// The first call of the run that did not answer OK, and the hint for it.
struct Outcome {
  std::string call = "none";
  MQLONG reason = MQRC_NONE;
  std::string hint;
  std::string owner;  // the run's own owner token
};

// A run of every call on queue Q1 of QM1: MQCONN, MQOPEN, a put and a get
// under syncpoint, MQCMIT, a put and a get outside it, a get under
// syncpoint and MQBACK, MQDISC. `afterConnect` runs once connected, with
// the connection's owner token. Stops at the first call that fails.
Outcome runCalls(const stdfs::path& qm, const std::function<void(const std::string&)>& afterConnect) {
  Outcome out;
  Session s;
  auto failedCall = [&](const char* call) {
    if (s.cc == MQCC_OK) return false;
    out.call = call;
    out.reason = s.rc;
    out.hint = explainReason(s.rc, "", call == std::string("MQCONN") ? "" : "Q1");
    return true;
  };
  if (failedCall("MQCONN")) {
    s.h = MQHC_UNUSABLE_HCONN;
    return out;
  }
  for (const auto& e : stdfs::directory_iterator(qm / ".owners"))
    if (e.path().filename().string()[0] != '.') out.owner = e.path().filename().string();
  if (afterConnect) afterConnect(out.owner);
  MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_BROWSE);
  if (failedCall("MQOPEN")) return out;
  s.put(q, "put under syncpoint", MQPMO_SYNCPOINT);
  if (failedCall("MQPUT")) return out;
  s.get(q, MQGMO_SYNCPOINT);
  if (failedCall("MQGET")) return out;
  cmit(s.h, &s.cc, &s.rc);
  if (failedCall("MQCMIT")) return out;
  s.put(q, "put outside syncpoint", MQPMO_NO_SYNCPOINT);
  if (failedCall("MQPUT")) return out;
  s.get(q, MQGMO_NO_SYNCPOINT);
  if (failedCall("MQGET")) return out;
  s.get(q, MQGMO_SYNCPOINT);
  if (failedCall("MQGET")) return out;
  back(s.h, &s.cc, &s.rc);
  if (failedCall("MQBACK")) return out;
  disc(&s.h, &s.cc, &s.rc);
  failedCall("MQDISC");
  return out;
}

// Runs `work` in a child process, its outcome sent back through a pipe;
// a child that has not answered within the time limit is killed (a call
// that hangs fails the test).
Outcome inChild(const std::function<Outcome()>& work, std::string& trouble) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    Outcome o = work();
    std::string text = o.call + "\n" + std::to_string(o.reason) + "\n" + o.owner + "\n" + o.hint;
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(0);
  }
  ::close(fds[1]);
  std::string text;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) {
      trouble = "no answer within 20 s: a call hangs";
      kill(pid, SIGKILL);
      break;
    }
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (trouble.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    trouble = "the child ended with status " + std::to_string(status);
  Outcome o;
  std::istringstream lines(text);
  std::string reason;
  std::getline(lines, o.call);
  std::getline(lines, reason);
  std::getline(lines, o.owner);
  std::getline(lines, o.hint, '\0');
  o.reason = reason.empty() ? -1 : std::stoi(reason);
  return o;
}

// A root with QM1 and its queue Q1 holding two messages, beside the
// victims.
class InternalNames : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SIPHON_QM_ROOT", root().c_str(), 1);
    stdfs::create_directories(queue());
    cap::testing::writeFile(queue() / "m1", "first");
    cap::testing::writeFile(queue() / "m2", "second");
  }
  void TearDown() override { unsetenv("SIPHON_QM_ROOT"); }
  stdfs::path root() const { return temp.path() / "root"; }
  stdfs::path qm() const { return root() / "QM1"; }
  stdfs::path queue() const { return qm() / "Q1"; }
  std::vector<std::string> messages() const {
    std::vector<std::string> names;
    for (const stdfs::path& p : cap::testing::visibleFiles(queue())) names.push_back(p.filename().string());
    return names;
  }

  // Puts `plant` under `path`, where the queue manager expects a folder
  // when `folder`.
  void plant(const stdfs::path& path, Plant plant, bool folder) {
    stdfs::create_directories(path.parent_path());
    switch (plant) {
      case Plant::LinkToFolder:
        stdfs::create_symlink(victims.folder(), path);
        break;
      case Plant::LinkToFile:
        stdfs::create_symlink(victims.file(), path);
        break;
      case Plant::WrongKind:
        if (folder) {
          cap::testing::writeFile(path, "a file where a folder belongs");
        } else {
          stdfs::create_directories(path);
          cap::testing::writeFile(path / "inside", "a file in a folder where a file belongs");
        }
        break;
      case Plant::Fifo:
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        break;
    }
  }

  cap::testing::TempDir temp{"localqm-names"};
  Victims victims{temp.path()};
};

// Each internal name in each wrong shape, before the run: the call that
// meets it refuses with the reason and a hint naming it, nothing is
// followed, nothing removed, no message taken.
TEST_F(InternalNames, EveryInternalNameOfTheWrongKindIsRefusedAndNeverFollowed) {
  struct Name {
    std::string path;  // under the queue manager's folder
    bool folder;       // what the queue manager makes there
    const char* call;  // the call that meets it
    MQLONG reason;
  };
  const Name names[] = {
      {".owners", true, "MQCONN", MQRC_Q_MGR_NOT_AVAILABLE},
      {".owners/" + kDeadOwner, false, "MQCONN", MQRC_Q_MGR_NOT_AVAILABLE},
      {".owners/.recovery", false, "MQCONN", MQRC_Q_MGR_NOT_AVAILABLE},
      {"Q1/.w" + kDeadOwner, true, "MQOPEN", MQRC_OBJECT_DAMAGED},
      {".u" + kDeadOwner + ".0000000000000001", false, "MQOPEN", MQRC_OBJECT_DAMAGED},
      {"Q1/.seq", false, "MQOPEN", MQRC_OBJECT_DAMAGED},
  };
  for (const Name& n : names) {
    for (Plant p : {Plant::LinkToFolder, Plant::LinkToFile, Plant::WrongKind, Plant::Fifo}) {
      SCOPED_TRACE(n.path + " as " + plantName(p));
      TearDown();
      stdfs::remove_all(root());
      SetUp();
      // A lock file or the recovery lock needs its folder; a dead owner's
      // work folder or record needs a reason for recovery to look.
      plant(qm() / n.path, p, n.folder);
      std::string trouble;
      Outcome o = inChild([&] { return runCalls(qm(), nullptr); }, trouble);
      ASSERT_EQ(trouble, "");
      EXPECT_EQ(o.call, n.call);
      EXPECT_EQ(o.reason, n.reason);
      EXPECT_EQ(o.hint, (qm() / n.path).string() + " is " + kindWord(p, n.folder) + ", not a " +
                            (n.folder ? "folder" : "file") + " the queue manager made");
      EXPECT_EQ(victims.changes(), "");
      EXPECT_TRUE(stdfs::symlink_status(qm() / n.path).type() != stdfs::file_type::not_found) << "removed";
      EXPECT_EQ(messages(), (std::vector<std::string>{"m1", "m2"}));
      if (n.path != ".owners" && n.call == std::string("MQCONN")) {
        // No lock file of the refused connection stays behind.
        std::vector<std::string> left;
        for (const auto& e : stdfs::directory_iterator(qm() / ".owners")) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, (std::vector<std::string>{stdfs::path(n.path).filename().string()}));
      }
    }
  }
}

// The connection's own work folder, planted once its token can be seen:
// a get and a put refuse with 2101, and nothing is followed.
TEST_F(InternalNames, TheConnectionsOwnWorkFolderOfTheWrongKindRefusesGetAndPut) {
  for (Plant p : {Plant::LinkToFolder, Plant::LinkToFile, Plant::WrongKind, Plant::Fifo}) {
    SCOPED_TRACE(plantName(p));
    TearDown();
    stdfs::remove_all(root());
    SetUp();
    std::string trouble;
    Outcome o = inChild(
        [&] {
          Outcome out;
          Session s;
          for (const auto& e : stdfs::directory_iterator(qm() / ".owners"))
            if (e.path().filename().string()[0] != '.') out.owner = e.path().filename().string();
          plant(queue() / (".w" + out.owner), p, true);
          MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
          Got g = s.get(q, MQGMO_SYNCPOINT);
          out.call = "MQGET";
          out.reason = g.rc;
          out.hint = explainReason(g.rc, "", "Q1");
          s.put(q, "refused");
          if (s.rc != g.rc) out.call += " but MQPUT answered " + std::to_string(s.rc);
          return out;
        },
        trouble);
    ASSERT_EQ(trouble, "");
    EXPECT_EQ(o.call, "MQGET");
    EXPECT_EQ(o.reason, MQRC_OBJECT_DAMAGED);
    EXPECT_EQ(o.hint, (queue() / (".w" + o.owner)).string() + " is " + kindWord(p, true) +
                          ", not a folder the queue manager made");
    EXPECT_EQ(victims.changes(), "");
    EXPECT_EQ(messages(), (std::vector<std::string>{"m1", "m2"}));
  }
}

// The root, the queue manager's folder and the queue's folder may be links
// a person made: the queue manager works through them.
TEST_F(InternalNames, LinksAPersonMadeToTheRootQueueManagerAndQueueFoldersAreFollowed) {
  stdfs::path real = temp.path() / "elsewhere";
  stdfs::create_directories(real);
  stdfs::rename(queue(), real / "Q1");
  stdfs::create_symlink(real / "Q1", queue());
  stdfs::rename(qm(), real / "QM1");
  stdfs::create_symlink(real / "QM1", temp.path() / "qm-link");
  stdfs::create_directories(temp.path() / "root2");
  stdfs::create_symlink(temp.path() / "qm-link", temp.path() / "root2" / "QM1");
  stdfs::create_symlink(temp.path() / "root2", temp.path() / "root-link");
  setenv("SIPHON_QM_ROOT", (temp.path() / "root-link").c_str(), 1);
  std::string trouble;
  Outcome o = inChild([&] { return runCalls(temp.path() / "root-link" / "QM1", nullptr); }, trouble);
  ASSERT_EQ(trouble, "");
  EXPECT_EQ(o.call, "none") << o.reason << " " << o.hint;
  // m1 and m2 were got (and the first get's unit committed), one put was
  // backed out with the second get: two messages now, of the three puts
  // and gets.
  std::vector<stdfs::path> left = cap::testing::visibleFiles(real / "QM1" / "Q1");
  EXPECT_EQ(left.size(), 2u);
}

// A queue manager or queue whose name is taken by something that is not a
// folder is told apart from one that is missing.
TEST_F(InternalNames, AQueueManagerOrQueueThatIsNoFolderIsToldApartFromAMissingOne) {
  cap::testing::writeFile(root() / "QMFILE", "not a folder");
  cap::testing::writeFile(qm() / "QFILE", "not a folder");
  struct Case {
    std::string queueManager, queue;
    MQLONG reason;
    std::string hint;
  };
  const Case cases[] = {
      {"QMFILE", "", MQRC_Q_MGR_NOT_AVAILABLE, (root() / "QMFILE").string() + " is not a folder"},
      {"NOQM", "", MQRC_Q_MGR_NOT_AVAILABLE,
       "no queue manager directory " + (root() / "NOQM").string() + "; create it with mkdir"},
      {"QM1", "QFILE", MQRC_UNKNOWN_OBJECT_NAME, (qm() / "QFILE").string() + " is not a folder"},
      {"QM1", "NOQ", MQRC_UNKNOWN_OBJECT_NAME,
       "no queue directory " + (qm() / "NOQ").string() + "; create it with mkdir"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.queueManager + "/" + c.queue);
    Session s(c.queueManager.c_str(), MQCNO_HANDLE_SHARE_BLOCK);
    if (!c.queue.empty()) s.open(c.queue, MQOO_INPUT_AS_Q_DEF);
    EXPECT_EQ(s.rc, c.reason);
    EXPECT_EQ(explainReason(s.rc, c.queueManager, c.queue), c.hint);
  }
}

// A message file with a second name elsewhere (a hard link a person made)
// is never written: raising its BackoutCount writes a new file in its
// place, and the other name keeps the old bytes.
TEST_F(InternalNames, AHardLinkedMessageGetsItsBackoutCountThroughANewFile) {
  Mqmd d = defaultDescriptor();
  mdSetInt(d, md::Version, 2);
  const std::string described = std::string(mdView(d).chars()) + "with a descriptor";
  const stdfs::path outside = temp.path() / "outside";
  stdfs::create_directories(outside);
  stdfs::remove(queue() / "m1");
  stdfs::remove(queue() / "m2");
  cap::testing::writeFile(outside / "a", described);
  cap::testing::writeFile(outside / "b", "a bare body");
  stdfs::create_hard_link(outside / "a", queue() / "a");
  stdfs::create_hard_link(outside / "b", queue() / "b");
  const FileState a = stateOf(outside / "a"), b = stateOf(outside / "b");

  Session s;
  MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF);
  EXPECT_EQ(s.get(q, MQGMO_SYNCPOINT).body, "with a descriptor");
  EXPECT_EQ(s.get(q, MQGMO_SYNCPOINT).body, "a bare body");
  back(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.rc, MQRC_NONE);
  Got ga = s.get(q, MQGMO_SYNCPOINT), gb = s.get(q, MQGMO_SYNCPOINT);
  EXPECT_EQ(ga.body, "with a descriptor");
  EXPECT_EQ(ga.md.BackoutCount, 1);
  EXPECT_EQ(gb.body, "a bare body");
  EXPECT_EQ(gb.md.BackoutCount, 1);
  cmit(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.rc, MQRC_NONE);
  // Reading a message moves its access time; nothing else changes.
  for (auto [path, before] : {std::pair{outside / "a", a}, std::pair{outside / "b", b}}) {
    FileState now = stateOf(path);
    now.atime = before.atime;
    EXPECT_EQ(now, before) << path;
  }
  EXPECT_TRUE(messages().empty());
}

// The programs against a queue manager with a link planted among its
// names: they end with the reason and its hint, and the files behind the
// link are untouched.
class InternalNamesPrograms : public InternalNames {
 protected:
  cap::testing::RunResult run(const std::string& program, std::vector<std::string> args) {
    cap::testing::RunOptions o;
    o.program = cap::testing::builtProgram(program);
    o.args = std::move(args);
    o.env = {"SIPHON_QM_ROOT=" + root().string(), "TZ=UTC"};
    o.workDir = temp.path().string();
    return cap::testing::runProgram(o);
  }
};

TEST_F(InternalNamesPrograms, CaploadSiphonAndBrowseLeaveTheFilesBehindALinkAlone) {
  struct Name {
    std::string path;
    std::string line;  // the reason line on standard error, its hint left out
    int exitCode;
  };
  const Name names[] = {
      {".owners", "MQCONN reason code 2059: MQRC_Q_MGR_NOT_AVAILABLE", 2059 & 0xff},
      {"Q1/.w" + kDeadOwner, "MQOPEN reason code 2101: MQRC_OBJECT_DAMAGED", 2101 & 0xff},
  };
  const stdfs::path captures = temp.path() / "captures", target = temp.path() / "target";
  stdfs::create_directories(captures);
  stdfs::create_directories(target);
  cap::testing::writeFile(captures / "c1.CAP", "loaded");
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"capload", {"Q1", (captures / "*.CAP").string()}},
      {"siphon", {"Q1", target.string()}},
      {"siphon", {"Q1", "-b", target.string()}},
  };
  for (const Name& n : names) {
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(program + " " + args[1] + " with " + n.path + " a link to a folder");
      TearDown();
      stdfs::remove_all(root());
      SetUp();
      plant(qm() / n.path, Plant::LinkToFolder, true);
      cap::testing::RunResult r = run(program, args);
      EXPECT_EQ(r.exitCode, n.exitCode);
      const std::string line =
          n.line + " (" + (qm() / n.path).string() + " is a symbolic link, not a folder the queue manager made)\n";
      EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
      EXPECT_EQ(victims.changes(), "");
      EXPECT_EQ(messages(), (std::vector<std::string>{"m1", "m2"}));
      EXPECT_TRUE(cap::testing::visibleFiles(target).empty());
    }
  }
}

}  // namespace
}  // namespace cap::localqm
