// Every crash point of the queue store: each scenario runs in a child
// process that is killed right after its durable step N, for N = 1, 2, ...
// until the scenario runs to its end. After each kill the queues are
// opened again (recovery) and checked: a unit of work took effect whole or
// not at all (whole when its MQCMIT had answered OK), no message is lost,
// none is made up, and recovery leaves no record or work directory behind.
#include "platform/crash_points.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "localqm/queue_store.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "platform/process.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;
namespace crash = cap::platform::crash_points;

// The bodies of each queue's messages, in the order of their names.
using Contents = std::map<std::string, std::vector<std::string>>;

// What a child wrote down as it went (each line once the call before it
// had returned).
using Notes = std::vector<std::string>;

int g_notes = -1;
void writeLine(const std::string& line) {
  std::string text = line + "\n";
  if (write(g_notes, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// Set in a child whose steps are pictured for the power-cut mode: notes go
// into the log between the steps.
bool g_picturing = false;
std::string hexOf(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}
void note(const std::string& line) { writeLine(g_picturing ? "E N " + hexOf(line) : line); }

struct ChildRun {
  bool killed = false;
  Notes notes;
};

// Runs `work` in a child process killed right after durable step `n` (0:
// never); unless `mustEnd`, a child may end with any status.
ChildRun runChild(const std::function<void()>& work, std::uint64_t n, bool mustEnd = true) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    g_notes = fds[1];
    crash::crashAfterStep(n);
    work();
    _exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  std::string text;
  char buf[4096];
  ssize_t got;
  while ((got = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (!run.killed && mustEnd) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.notes.push_back(line);
  return run;
}

MQMD persistentMd() {
  MQMD md = mqi::defaultMd();
  md.Version = MQMD_VERSION_2;
  md.Persistence = MQPER_PERSISTENT;
  return md;
}

constexpr MQLONG kPut = MQPMO_SYNCPOINT;
constexpr MQLONG kGet = MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_BROWSE;

// A queue manager root for one run: QM1 with the queues and messages of
// `initial`, each under a name that sorts before every generated name. A
// body beginning with "E" is a persistent message long expired (Expiry 1,
// accepted when its name says: at the clock's start); of the others, the
// first, third, ... of a queue have a persistent descriptor, the rest none
// (so not persistent, as any file copied in).
class Root {
 public:
  explicit Root(const Contents& initial) {
    setenv("SIPHON_QM_ROOT", dir_.path().c_str(), 1);
    for (const auto& [queue, bodies] : initial) {
      stdfs::create_directories(qm() / queue);
      int i = 0, live = 0;
      for (const std::string& body : bodies) {
        char name[32];
        std::snprintf(name, sizeof name, "%020d.CAP", ++i);
        std::string bytes = body;
        const bool expired = body[0] == 'E';
        if (expired || ++live % 2 == 1) {
          Mqmd d = defaultDescriptor();
          mdSetInt(d, md::Persistence, MQPER_PERSISTENT);
          if (expired) mdSetInt(d, md::Expiry, 1);
          bytes = std::string(mdView(d).chars()) + body;
        }
        cap::testing::writeFile(qm() / queue / name, bytes);
      }
    }
  }
  ~Root() { unsetenv("SIPHON_QM_ROOT"); }
  stdfs::path root() const { return dir_.path(); }
  stdfs::path qm() const { return dir_.path() / "QM1"; }

  Contents recoverAndRead(const Contents& shape) const;

 private:
  cap::testing::TempDir dir_{"localqm-crash"};
};

// Opens every queue of QM1 under the root SIPHON_QM_ROOT names (which
// recovers what the dead left) and reads what is on them. `names` gets
// the messages' file names.
Contents recoverAndReadAt(const stdfs::path& qm, const Contents& shape, std::vector<std::string>* names = nullptr) {
  {
    Session s;
    EXPECT_EQ(s.cc, MQCC_OK) << "MQCONN " << s.rc;
    for (const auto& [queue, bodies] : shape) s.open(queue, MQOO_BROWSE);
  }
  Contents now;
  for (const auto& [queue, bodies] : shape) {
    std::vector<std::string> files;
    for (const auto& e : stdfs::directory_iterator(qm / queue)) {
      std::string name = e.path().filename().string();
      EXPECT_FALSE(name.rfind(".w", 0) == 0) << "a work directory left in " << queue << ": " << name;
      if (name[0] != '.') files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    for (const std::string& name : files) {
      std::string bytes = cap::testing::readFile(qm / queue / name);
      std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
      CaptureParts parts = splitCapture(MutableBytes(raw.data(), raw.size()));
      now[queue].push_back(std::string(parts.body.view().chars()));
      if (names) names->push_back(name);
    }
    now.try_emplace(queue);
  }
  for (const auto& e : stdfs::directory_iterator(qm))
    EXPECT_FALSE(e.path().filename().string().rfind(".u", 0) == 0) << "a commit record left: " << e.path();
  return now;
}

Contents Root::recoverAndRead(const Contents& shape) const { return recoverAndReadAt(qm(), shape); }

std::string show(const Contents& c) {
  std::string out;
  for (const auto& [queue, bodies] : c) {
    out += queue + ":";
    for (const std::string& b : bodies) out += " " + b;
    out += ";";
  }
  return out;
}

bool noted(const Notes& notes, const std::string& line) {
  return std::find(notes.begin(), notes.end(), line) != notes.end();
}

// A unit of work: the messages its gets take and its puts add, and the
// note its child writes once MQCMIT has answered OK.
struct Unit {
  std::map<std::string, std::set<std::string>> takes;
  std::map<std::string, std::vector<std::string>> adds;
  std::string committed;
};

// Empty when `after` is `before` with some of the units applied whole and
// the others not at all, every unit whose commit answered OK among the
// applied and none whose commit answered MQRC_BACKED_OUT (noted as "not "
// and the unit's note); else what is wrong.
std::string allOrNothing(const Contents& before, const Contents& after, const std::vector<Unit>& units,
                         const Notes& notes) {
  for (unsigned mask = 0; mask < (1u << units.size()); ++mask) {
    bool fits = true;
    for (std::size_t u = 0; u < units.size(); ++u)
      if (!(mask & (1u << u)) && noted(notes, units[u].committed)) fits = false;
    for (std::size_t u = 0; u < units.size(); ++u)
      if ((mask & (1u << u)) && noted(notes, "not " + units[u].committed)) fits = false;
    if (!fits) continue;
    Contents want = before;
    for (std::size_t u = 0; u < units.size(); ++u) {
      if (!(mask & (1u << u))) continue;
      for (const auto& [queue, taken] : units[u].takes) {
        std::vector<std::string>& q = want[queue];
        q.erase(std::remove_if(q.begin(), q.end(), [&](const std::string& b) { return taken.count(b) > 0; }), q.end());
      }
      for (const auto& [queue, added] : units[u].adds)
        want[queue].insert(want[queue].end(), added.begin(), added.end());
    }
    if (want == after) return std::string();
  }
  return "no whole set of units gives " + show(after) + " from " + show(before);
}

struct Scenario {
  const char* name;
  Contents initial;
  std::function<void()> work;
  std::function<std::string(const Contents& before, const Contents& after, const Notes& notes)> check;
};

// The second connection of a thread: one any thread may use.
constexpr MQLONG kShared = MQCNO_HANDLE_SHARE_BLOCK;

const std::vector<Unit> kPutsUnit = {{{}, {{"Q1", {"P1", "P2"}}, {"Q2", {"P3"}}}, "committed"}};
const std::vector<Unit> kGetsUnit = {{{{"Q1", {"M1", "M2"}}}, {{"Q2", {"P1"}}}, "committed"}};
const std::vector<Unit> kGetsAloneUnit = {{{{"Q1", {"M1", "M2", "M3"}}}, {}, "committed"}};

std::vector<Scenario> scenarios() {
  return {
      {"puts under syncpoint and their commit",
       {{"Q1", {}}, {"Q2", {}}},
       [] {
         MQMD md = persistentMd();
         Session s;
         MQHOBJ q1 = s.open("Q1", MQOO_OUTPUT), q2 = s.open("Q2", MQOO_OUTPUT);
         s.put(q1, "P1", kPut, &md);
         s.put(q1, "P2", kPut, &md);
         s.put(q2, "P3", kPut, &md);
         cmit(s.h, &s.cc, &s.rc);
         if (s.cc == MQCC_OK) note("committed");
         if (s.rc == MQRC_BACKED_OUT) note("not committed");
       },
       [](const Contents& b, const Contents& a, const Notes& n) { return allOrNothing(b, a, kPutsUnit, n); }},
      {"a unit over two queues: gets and a put, and their commit",
       {{"Q1", {"M1", "M2", "M3"}}, {"Q2", {}}},
       [] {
         MQMD md = persistentMd();
         Session s;
         MQHOBJ q1 = s.open("Q1", kGet), q2 = s.open("Q2", MQOO_OUTPUT);
         if (s.get(q1, MQGMO_SYNCPOINT).body != "M1" || s.get(q1, MQGMO_SYNCPOINT).body != "M2") _exit(4);
         s.put(q2, "P1", kPut, &md);
         cmit(s.h, &s.cc, &s.rc);
         if (s.cc == MQCC_OK) note("committed");
         if (s.rc == MQRC_BACKED_OUT) note("not committed");
       },
       [](const Contents& b, const Contents& a, const Notes& n) { return allOrNothing(b, a, kGetsUnit, n); }},
      {"a backout of gets (with and without descriptor) and a put",
       {{"Q1", {"M1", "M2"}}},
       [] {
         MQMD md = persistentMd();
         Session s;
         MQHOBJ q1 = s.open("Q1", kGet);
         s.get(q1, MQGMO_SYNCPOINT);
         s.get(q1, MQGMO_SYNCPOINT);
         s.put(q1, "P1", kPut, &md);
         back(s.h, &s.cc, &s.rc);
         if (s.cc == MQCC_OK) note("backed out");
       },
       [](const Contents& b, const Contents& a, const Notes&) {
         return a == b ? std::string() : "after a backout " + show(a) + " from " + show(b);
       }},
      {"gets outside syncpoint",
       {{"Q1", {"M1", "M2", "M3"}}},
       [] {
         Session s;
         MQHOBJ q1 = s.open("Q1", kGet);
         for (int i = 0; i < 3; ++i) {
           Got g = s.get(q1, MQGMO_NO_SYNCPOINT);
           if (g.cc == MQCC_OK) note("got " + g.body);
         }
       },
       [](const Contents& b, const Contents& a, const Notes& n) {
         // At least once: every message is still there or was got (or both).
         std::vector<std::string> left = b.at("Q1");
         for (const std::string& body : b.at("Q1")) {
           bool there = std::count(a.at("Q1").begin(), a.at("Q1").end(), body) == 1;
           if (!there && !noted(n, "got " + body)) return "lost " + body;
           if (!there) left.erase(std::find(left.begin(), left.end(), body));
         }
         return a.at("Q1") == left ? std::string() : "made up or reordered: " + show(a);
       }},
      {"puts outside syncpoint",
       {{"Q1", {}}},
       [] {
         MQMD md = persistentMd();
         Session s;
         MQHOBJ q1 = s.open("Q1", MQOO_OUTPUT);
         for (const char* body : {"P1", "P2"}) {
           s.put(q1, body, MQPMO_NO_SYNCPOINT, &md);
           if (s.cc == MQCC_OK) note(std::string("put ") + body);
         }
       },
       [](const Contents&, const Contents& a, const Notes& n) {
         const std::vector<std::string>& q = a.at("Q1");
         std::vector<std::string> want;
         for (const char* body : {"P1", "P2"})
           if (std::count(q.begin(), q.end(), body) == 1) want.push_back(body);
         if (q != want) return "made up or reordered: " + show(a);
         for (const char* body : {"P1", "P2"})
           if (noted(n, std::string("put ") + body) && !std::count(q.begin(), q.end(), body))
             return std::string("lost ") + body;
         return std::string();
       }},
      {"two connections of one thread, interleaved",
       {{"Q1", {"M1", "M2"}}, {"Q2", {}}},
       [] {
         MQMD md = persistentMd();
         Session c1("", kShared), c2("", kShared);
         MQHOBJ a1 = c1.open("Q1", kGet), a2 = c1.open("Q2", MQOO_OUTPUT);
         MQHOBJ b1 = c2.open("Q1", kGet), b2 = c2.open("Q2", MQOO_OUTPUT);
         if (c1.get(a1, MQGMO_SYNCPOINT).body != "M1") _exit(4);
         c2.put(b2, "P1", kPut, &md);
         c1.put(a2, "P2", kPut, &md);
         if (c2.get(b1, MQGMO_SYNCPOINT).body != "M2") _exit(4);
         cmit(c1.h, &c1.cc, &c1.rc);
         if (c1.cc == MQCC_OK) note("c1 committed");
         if (c1.rc == MQRC_BACKED_OUT) note("not c1 committed");
         cmit(c2.h, &c2.cc, &c2.rc);
         if (c2.cc == MQCC_OK) note("c2 committed");
         if (c2.rc == MQRC_BACKED_OUT) note("not c2 committed");
       },
       [](const Contents& b, const Contents& a, const Notes& n) {
         return allOrNothing(b, a,
                             {{{{"Q1", {"M1"}}}, {{"Q2", {"P2"}}}, "c1 committed"},
                              {{{"Q1", {"M2"}}}, {{"Q2", {"P1"}}}, "c2 committed"}},
                             n);
       }},
      {"a get that meets an expired message first",
       {{"Q1", {"E1", "M1"}}},
       [] {
         Session s;
         MQHOBJ q1 = s.open("Q1", kGet);
         Got g = s.get(q1, MQGMO_NO_SYNCPOINT);
         if (g.cc == MQCC_OK) note("got " + g.body);
         if (g.body != "M1") _exit(4);
       },
       [](const Contents&, const Contents& a, const Notes& n) {
         if (noted(n, "got E1")) return std::string("the expired message was delivered");
         // The expired one is removed or still there, never delivered; the
         // live one is still there or was got.
         std::vector<std::string> q = a.at("Q1");
         if (!q.empty() && q.front() == "E1") q.erase(q.begin());
         if (q == std::vector<std::string>{"M1"} || (q.empty() && noted(n, "got M1"))) return std::string();
         return "lost or made up: " + show(a);
       }},
      {"gets under syncpoint and their commit",
       {{"Q1", {"M1", "M2", "M3", "M4"}}},
       [] {
         Session s;
         MQHOBJ q1 = s.open("Q1", kGet);
         for (const char* body : {"M1", "M2", "M3"})
           if (s.get(q1, MQGMO_SYNCPOINT).body != body) _exit(4);
         cmit(s.h, &s.cc, &s.rc);
         if (s.cc == MQCC_OK) note("committed");
         if (s.rc == MQRC_BACKED_OUT) note("not committed");
       },
       [](const Contents& b, const Contents& a, const Notes& n) { return allOrNothing(b, a, kGetsAloneUnit, n); }},
  };
}

constexpr std::uint64_t kMostSteps = 2000;

TEST(CrashPoints, EveryStepOfEveryScenarioLeavesWholeUnitsAndNoLostMessage) {
  for (const Scenario& sc : scenarios()) {
    SCOPED_TRACE(sc.name);
    std::uint64_t n = 1;
    for (; n <= kMostSteps; ++n) {
      Root root(sc.initial);
      ChildRun run = runChild(sc.work, n);
      Contents after = root.recoverAndRead(sc.initial);
      std::string why = sc.check(sc.initial, after, run.notes);
      ASSERT_EQ(why, "") << "killed after step " << n;
      if (!run.killed) break;
    }
    ASSERT_LE(n, kMostSteps) << "the scenario never ran to its end";
    std::cout << "[ crash points ] " << sc.name << ": " << n - 1 << "\n";
  }
}

// The steps of a run, as "what path".
std::vector<std::string> stepsOf(const std::function<void()>& work) {
  Notes notes = runChild(
                    [&] {
                      crash::recordSteps(true);
                      work();
                      for (const std::string& step : crash::recordedSteps()) note("step " + step);
                    },
                    0)
                    .notes;
  std::vector<std::string> steps;
  for (const std::string& line : notes)
    if (line.rfind("step ", 0) == 0) steps.push_back(line.substr(5));
  return steps;
}

TEST(CrashPoints, ARecoveryKilledAtAnyStepIsFinishedByTheNext) {
  // A unit of gets and a put killed twice over: once with its record made
  // but empty (the unit is taken back), once half carried out (the unit
  // goes forward); then the recovery itself is killed after each of its
  // steps, and a last one finishes.
  const Scenario sc = scenarios()[1];
  std::vector<std::string> steps;
  {
    Root root(sc.initial);
    steps = stepsOf(sc.work);
  }
  auto stepOf = [&](const std::string& prefix, std::size_t from) -> std::uint64_t {
    for (std::size_t i = from; i < steps.size(); ++i)
      if (steps[i].rfind(prefix, 0) == 0) return i + 1;
    ADD_FAILURE() << "no step " << prefix;
    return 0;
  };
  std::uint64_t recordMade = 0;
  for (std::size_t i = 0; i < steps.size() && !recordMade; ++i)
    if (steps[i].rfind("create ", 0) == 0 && steps[i].find("/.u") != std::string::npos) recordMade = i + 1;
  ASSERT_NE(recordMade, 0u);
  const std::uint64_t halfCarriedOut = stepOf("rename ", recordMade);
  for (std::uint64_t k : {recordMade, halfCarriedOut}) {
    SCOPED_TRACE("unit killed after step " + std::to_string(k));
    std::uint64_t m = 1;
    for (; m <= kMostSteps; ++m) {
      Root root(sc.initial);
      ChildRun unit = runChild(sc.work, k);
      ASSERT_TRUE(unit.killed);
      ChildRun recovery = runChild(
          [] {
            Session s;
            s.open("Q1", MQOO_BROWSE);
            s.open("Q2", MQOO_BROWSE);
          },
          m);
      Contents after = root.recoverAndRead(sc.initial);
      ASSERT_EQ(sc.check(sc.initial, after, unit.notes), "") << "recovery killed after step " << m;
      if (k == halfCarriedOut) {
        EXPECT_EQ(after, (Contents{{"Q1", {"M3"}}, {"Q2", {"P1"}}})) << "carried forward";
      } else {
        EXPECT_EQ(after, sc.initial) << "taken back";
      }
      if (!recovery.killed) break;
    }
    ASSERT_LE(m, kMostSteps);
    std::cout << "[ crash points ] recovery after a unit killed after step " << k << ": " << m - 1 << "\n";
  }
}

// Power cuts. A cut right after step N keeps the metadata steps (creates,
// renames, links, unlinks, folders made and removed) up to some step K
// between the last sync before N and N, as the journals of ext4 and XFS
// keep them in order; of each file written since its last sync the new
// bytes may be lost, zero-filled to the file's length, kept in part or
// whole. Each scenario runs once in a child that pictures the root after
// every step (its folders, its files with their inodes, every file's
// bytes); the states a cut allows are built from the pictures in fresh
// folders and each is started with a new boot id (a restart of the
// machine), recovered and checked. The same again with the syncs failing
// from the first, the second ... one on, cut at every step after the
// first failure.

struct Picture {
  std::map<std::string, std::uint64_t> files;  // path under the root: inode
  std::set<std::string> folders;
  std::map<std::uint64_t, std::string> bytes;  // by inode
};

std::string unhex(const std::string& h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

std::string g_pictureRoot;

Picture takePicture(const stdfs::path& root) {
  Picture p;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (lstat(it->path().c_str(), &st) != 0) continue;
    const std::string rel = it->path().lexically_relative(root).string();
    if (S_ISDIR(st.st_mode)) {
      p.folders.insert(rel);
    } else if (S_ISREG(st.st_mode)) {
      p.files[rel] = st.st_ino;
      p.bytes[st.st_ino] = cap::testing::readFile(it->path());
    }
  }
  return p;
}

// The child's log: "E S what inode" and the picture after the step ("F
// path inode", "D path", "B inode bytes", hexadecimal), "E N note", "E X"
// for a sync that failed.
void writePicture(const char* what, std::uint64_t inode) {
  Picture p = takePicture(g_pictureRoot);
  writeLine(std::string("E S ") + what + " " + std::to_string(inode));
  for (const auto& [path, ino] : p.files) writeLine("F " + hexOf(path) + " " + std::to_string(ino));
  for (const std::string& f : p.folders) writeLine("D " + hexOf(f));
  for (const auto& [ino, bytes] : p.bytes) writeLine("B " + std::to_string(ino) + " " + hexOf(bytes));
}

void watchStep(const char* what, const std::string& path, std::uint64_t inode) {
  if (std::string(what) == "failed-sync") {
    writeLine("E X");
    return;
  }
  // A sync of a whole file system, or of a folder's names (its path), or
  // of one file (its inode).
  std::string kind = what;
  if (kind == "sync" && inode == 0) kind = path.empty() ? "syncfs" : "syncdir";
  writePicture(kind.c_str(), inode);
}

struct Event {
  enum Kind { Step, Note, FailedSync } kind = Step;
  std::string what;  // the step's kind, or the note
  std::uint64_t inode = 0;
  Picture picture;
};

std::vector<Event> parseLog(const Notes& lines) {
  std::vector<Event> events;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string tag;
    in >> tag;
    if (tag == "E") {
      std::string kind;
      in >> kind;
      Event e;
      if (kind == "S") {
        in >> e.what >> e.inode;
      } else if (kind == "N") {
        std::string text;
        in >> text;
        e.kind = Event::Note;
        e.what = unhex(text);
      } else {
        e.kind = Event::FailedSync;
      }
      events.push_back(std::move(e));
    } else if (!events.empty()) {
      Picture& p = events.back().picture;
      std::string a, b;
      in >> a >> b;
      if (tag == "F") p.files[unhex(a)] = std::stoull(b);
      if (tag == "D") p.folders.insert(unhex(a));
      if (tag == "B") p.bytes[std::stoull(a)] = unhex(b);
    }
  }
  return events;
}

// One scenario's run as the model sees it.
struct PictureRun {
  std::vector<const Event*> steps;                   // steps[0]: the picture before the first step
  std::vector<std::vector<std::string>> notesAfter;  // the notes written after each step
  std::size_t firstFailure = 0;                      // the step after which a sync first failed (0: none)
};

// Inode numbers are given again once free: a file keeps its identity
// while a name holds it, and one that comes back after a step without
// any name is another file.
void tellReusedInodesApart(std::vector<Event>& events) {
  std::map<std::uint64_t, std::uint64_t> generation;
  std::set<std::uint64_t> before;
  auto id = [&](std::uint64_t ino) { return ino * 1024 + generation[ino]; };
  for (Event& e : events) {
    if (e.kind != Event::Step) continue;
    std::set<std::uint64_t> now;
    for (const auto& [path, ino] : e.picture.files) now.insert(ino);
    for (std::uint64_t ino : now)
      if (!before.count(ino) && generation.count(ino)) ++generation[ino];
    for (std::uint64_t ino : now) generation.try_emplace(ino, 0);
    for (auto& [path, ino] : e.picture.files) ino = id(ino);
    std::map<std::uint64_t, std::string> bytes;
    for (auto& [ino, b] : e.picture.bytes) bytes[id(ino)] = std::move(b);
    e.picture.bytes = std::move(bytes);
    if (e.inode != 0) e.inode = id(e.inode);
    before = std::move(now);
  }
}

PictureRun modelOf(std::vector<Event>& events) {
  tellReusedInodesApart(events);
  PictureRun run;
  for (const Event& e : events) {
    if (e.kind == Event::Step) {
      run.steps.push_back(&e);
      run.notesAfter.emplace_back();
    } else if (!run.steps.empty() && e.kind == Event::Note) {
      run.notesAfter.back().push_back(e.what);
    } else if (!run.steps.empty() && e.kind == Event::FailedSync && run.firstFailure == 0) {
      run.firstFailure = run.steps.size() - 1;
    }
  }
  return run;
}

bool isSync(const std::string& what) { return what == "sync" || what == "syncdir" || what == "syncfs"; }

// A state on the disk after a cut: folders, and files with their bytes
// (names of one inode are links of one file).
struct DiskState {
  std::size_t kept = 0;  // the metadata steps kept
  std::set<std::string> folders;
  std::map<std::string, std::uint64_t> files;
  std::map<std::uint64_t, std::string> bytes;
  std::string key() const {
    std::string k;
    for (const std::string& f : folders) k += "D" + f + "\n";
    for (const auto& [path, ino] : files) k += "F" + path + " " + std::to_string(ino) + "\n";
    for (const auto& [ino, b] : bytes) k += "B" + std::to_string(ino) + " " + hexOf(b) + "\n";
    return k;
  }
};

// What may stand of a file written since its last sync: `durable` its
// bytes as of that sync, `now` as of the cut.
std::vector<std::string> dataVariants(const std::string& durable, const std::string& now) {
  std::vector<std::string> out = {durable, now};
  if (now.size() > durable.size()) {
    out.push_back(durable + std::string(now.size() - durable.size(), '\0'));
    out.push_back(now.substr(0, durable.size() + (now.size() - durable.size()) / 2));
  }
  return out;
}

// Every state a cut after step n allows. Of the files written since their
// last sync, every combination of variants when there are at most three;
// with more, each file's variants beside all the others kept and all the
// others lost, and all alike.
std::vector<DiskState> statesAfterCut(const PictureRun& run, std::size_t n) {
  std::map<std::uint64_t, std::string> durable = run.steps[0]->picture.bytes, last = durable;
  std::size_t barrier = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    const Event& e = *run.steps[i];
    for (const auto& [ino, b] : e.picture.bytes) last[ino] = b;
    if (!isSync(e.what)) continue;
    barrier = i;
    if (e.what == "syncfs") durable = last;
    if (e.what == "sync") durable[e.inode] = last[e.inode];
  }
  std::vector<DiskState> out;
  for (std::size_t k = barrier; k <= n; ++k) {
    const Picture& names = run.steps[k]->picture;
    DiskState base;
    base.kept = k;
    base.folders = names.folders;
    base.files = names.files;
    std::vector<std::uint64_t> dirty;
    for (const auto& [path, ino] : names.files) {
      if (base.bytes.count(ino)) continue;
      const std::string d = durable.count(ino) ? durable[ino] : std::string();
      base.bytes[ino] = last[ino];
      if (d != last[ino]) dirty.push_back(ino);
    }
    auto variantsOf = [&](std::uint64_t ino) {
      return dataVariants(durable.count(ino) ? durable[ino] : std::string(), last[ino]);
    };
    if (dirty.size() <= 3) {
      std::vector<DiskState> partial = {base};
      for (std::uint64_t ino : dirty) {
        std::vector<DiskState> grown;
        for (const DiskState& st : partial)
          for (const std::string& v : variantsOf(ino)) {
            grown.push_back(st);
            grown.back().bytes[ino] = v;
          }
        partial = std::move(grown);
      }
      out.insert(out.end(), partial.begin(), partial.end());
      continue;
    }
    for (std::size_t choice = 0; choice < 4; ++choice) {
      DiskState st = base;
      for (std::uint64_t ino : dirty) {
        std::vector<std::string> v = variantsOf(ino);
        st.bytes[ino] = v[std::min(choice, v.size() - 1)];
      }
      out.push_back(std::move(st));
    }
    for (std::uint64_t one : dirty)
      for (const std::string& v : variantsOf(one))
        for (bool othersLost : {false, true}) {
          DiskState st = base;
          for (std::uint64_t ino : dirty) st.bytes[ino] = othersLost ? variantsOf(ino)[0] : last[ino];
          st.bytes[one] = v;
          out.push_back(std::move(st));
        }
  }
  return out;
}

void buildState(const DiskState& st, const stdfs::path& root) {
  for (const std::string& f : st.folders) stdfs::create_directories(root / f);
  std::map<std::uint64_t, std::string> first;
  for (const auto& [path, ino] : st.files) {
    if (auto it = first.find(ino); it != first.end()) {
      stdfs::create_hard_link(root / it->second, root / path);
      continue;
    }
    first[ino] = path;
    cap::testing::writeFile(root / path, st.bytes.at(ino));
  }
}

// A file holding a boot id, for the queue manager to read as the
// machine's.
void bootIdIs(const stdfs::path& file, const std::string& id) {
  cap::testing::writeFile(file, id + "\n");
  platform::readBootIdFrom(file.string());
}

std::vector<Scenario> powerScenarios() {
  std::vector<Scenario> all = scenarios();
  MQMD transient = mqi::defaultMd();
  transient.Version = MQMD_VERSION_2;
  transient.Persistence = MQPER_NOT_PERSISTENT;
  all.push_back({"non-persistent puts outside syncpoint beside a persistent one",
                 {{"Q1", {}}},
                 [transient] {
                   MQMD np = transient, p = persistentMd();
                   Session s;
                   MQHOBJ q1 = s.open("Q1", MQOO_OUTPUT);
                   s.put(q1, "N1", MQPMO_NO_SYNCPOINT, &np);
                   s.put(q1, "P1", MQPMO_NO_SYNCPOINT, &p);
                   if (s.cc == MQCC_OK) note("put P1");
                   np = transient;
                   s.put(q1, "N2", MQPMO_NO_SYNCPOINT, &np);
                 },
                 [](const Contents&, const Contents& a, const Notes& n) {
                   const std::vector<std::string>& q = a.at("Q1");
                   if (q == std::vector<std::string>{"P1"}) return std::string();
                   if (q.empty() && !noted(n, "put P1")) return std::string();
                   return "after a restart " + show(a);
                 }});
  all.push_back({"a unit of a persistent get and a non-persistent put",
                 {{"Q1", {"M1", "M2"}}, {"Q2", {}}},
                 [transient] {
                   MQMD np = transient;
                   Session s;
                   MQHOBJ q1 = s.open("Q1", kGet), q2 = s.open("Q2", MQOO_OUTPUT);
                   if (s.get(q1, MQGMO_SYNCPOINT).body != "M1") _exit(4);
                   s.put(q2, "N1", kPut, &np);
                   cmit(s.h, &s.cc, &s.rc);
                   if (s.cc == MQCC_OK) note("committed");
                   if (s.rc == MQRC_BACKED_OUT) note("not committed");
                 },
                 [](const Contents& b, const Contents& a, const Notes& n) {
                   // The put is gone with the restart either way; the get
                   // is all or nothing with its commit.
                   return allOrNothing(b, a, {{{{"Q1", {"M1"}}}, {}, "committed"}}, n);
                 }});
  all.push_back({"a unit of non-persistent puts",
                 {{"Q1", {}}},
                 [transient] {
                   MQMD np = transient;
                   Session s;
                   MQHOBJ q1 = s.open("Q1", MQOO_OUTPUT);
                   s.put(q1, "N1", kPut, &np);
                   np = transient;
                   s.put(q1, "N2", kPut, &np);
                   cmit(s.h, &s.cc, &s.rc);
                 },
                 [](const Contents&, const Contents& a, const Notes&) {
                   return a.at("Q1").empty() ? std::string() : "after a restart " + show(a);
                 }});
  return all;
}

// Records a run of the scenario (syncs failing from sync `failFrom` on,
// 0: none) with a picture after every step.
std::vector<Event> recordRun(const Scenario& sc, const stdfs::path& bootFile, std::uint64_t failFrom) {
  Root root(sc.initial);
  // The queue manager ran on this start of the machine before.
  cap::testing::writeFile(root.qm() / ".boot", "before\n");
  bootIdIs(bootFile, "before");
  g_pictureRoot = root.root().string();
  ChildRun run = runChild(
      [&] {
        g_picturing = true;
        // The steps are what counts, not the disk.
        crash::skipSyncs(true);
        crash::failSync(failFrom);
        writePicture("start", 0);
        crash::watchSteps(watchStep);
        sc.work();
        crash::watchSteps(nullptr);
      },
      0, false);
  return parseLog(run.notes);
}

// Builds, restarts and checks every state of cuts after steps `from` to
// the last; returns how many distinct states there were.
std::size_t checkCuts(const Scenario& sc, const PictureRun& run, std::size_t from, const stdfs::path& bootFile) {
  bootIdIs(bootFile, "after");
  // What recovery makes durable is not under test here: its syncs are
  // skipped, and each state is checked in a few milliseconds.
  crash::skipSyncs(true);
  struct Resume {
    ~Resume() { crash::skipSyncs(false); }
  } resume;
  std::set<std::string> seen;
  Notes notes;
  for (std::size_t i = 0; i < from && i < run.notesAfter.size(); ++i)
    notes.insert(notes.end(), run.notesAfter[i].begin(), run.notesAfter[i].end());
  for (std::size_t n = from; n < run.steps.size(); ++n) {
    notes.insert(notes.end(), run.notesAfter[n].begin(), run.notesAfter[n].end());
    std::string noteKey;
    for (const std::string& line : notes) noteKey += line + "\n";
    for (const DiskState& st : statesAfterCut(run, n)) {
      if (!seen.insert(st.key() + noteKey).second) continue;
      cap::testing::TempDir dir("localqm-power");
      buildState(st, dir.path());
      setenv("SIPHON_QM_ROOT", dir.path().c_str(), 1);
      std::vector<std::string> names;
      Contents after = recoverAndReadAt(dir.path() / "QM1", sc.initial, &names);
      unsetenv("SIPHON_QM_ROOT");
      for (const std::string& name : names)
        EXPECT_FALSE(isTransientName(name)) << "a non-persistent message outlived the restart: " << name;
      std::string why = sc.check(sc.initial, after, notes);
      if (!why.empty()) {
        std::string steps;
        for (std::size_t i = 1; i < run.steps.size(); ++i) {
          steps += " " + std::to_string(i) + ":" + run.steps[i]->what;
          for (const std::string& line : run.notesAfter[i]) steps += " [" + line + "]";
        }
        std::string files;
        for (const auto& [path, ino] : st.files)
          files += "\n  " + path + " (" + std::to_string(st.bytes.at(ino).size()) + " bytes)";
        ADD_FAILURE() << "cut after step " << n << " (" << run.steps[n]->what << "), steps up to " << st.kept
                      << " kept: " << why << "\nsteps:" << steps << "\nfiles:" << files
                      << (run.firstFailure ? "\nsyncs failing after step " + std::to_string(run.firstFailure) : "");
        return seen.size();
      }
    }
  }
  return seen.size();
}

TEST(CrashPoints, EveryStateAPowerCutLeavesRestartsWithWholeUnitsAndNoLostMessage) {
  cap::testing::TempDir boot("localqm-boot");
  const stdfs::path bootFile = boot.path() / "boot_id";
  for (const Scenario& sc : powerScenarios()) {
    SCOPED_TRACE(sc.name);
    std::vector<Event> events = recordRun(sc, bootFile, 0);
    PictureRun run = modelOf(events);
    ASSERT_GT(run.steps.size(), 1u);
    std::size_t syncs = 0;
    for (const Event* e : run.steps) syncs += isSync(e->what) ? 1 : 0;
    std::size_t states = checkCuts(sc, run, 0, bootFile);
    std::cout << "[ power cuts ] " << sc.name << ": " << run.steps.size() - 1 << " steps, " << states << " states";
    // The same with the syncs failing from each one on.
    for (std::uint64_t j = 1; j <= syncs && !::testing::Test::HasFailure(); ++j) {
      std::vector<Event> failing = recordRun(sc, bootFile, j);
      PictureRun f = modelOf(failing);
      if (f.firstFailure == 0) continue;
      std::size_t more = checkCuts(sc, f, f.firstFailure, bootFile);
      std::cout << "; syncs failing from the " << j << ". on: " << more;
    }
    std::cout << "\n";
    if (::testing::Test::HasFailure()) break;
  }
  platform::readBootIdFrom("");
}

}  // namespace
}  // namespace cap::localqm
