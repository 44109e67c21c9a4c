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
#include "localqm/test_session.h"
#include "mq/mqmd.h"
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
void note(const std::string& line) {
  std::string text = line + "\n";
  if (write(g_notes, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

struct ChildRun {
  bool killed = false;
  Notes notes;
};

// Runs `work` in a child process killed right after durable step `n` (0:
// never).
ChildRun runChild(const std::function<void()>& work, std::uint64_t n) {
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
  if (!run.killed) {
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
// `initial`, each message a persistent one under a name that sorts before
// every generated name; every other one without a descriptor.
class Root {
 public:
  explicit Root(const Contents& initial) {
    setenv("SIPHON_QM_ROOT", dir_.path().c_str(), 1);
    for (const auto& [queue, bodies] : initial) {
      stdfs::create_directories(qm() / queue);
      int i = 0;
      for (const std::string& body : bodies) {
        char name[32];
        std::snprintf(name, sizeof name, "%020d.CAP", ++i);
        std::string bytes = body;
        if (i % 2 == 1) {
          Mqmd d = defaultDescriptor();
          mdSetInt(d, md::Persistence, MQPER_PERSISTENT);
          bytes = std::string(mdView(d).chars()) + body;
        }
        cap::testing::writeFile(qm() / queue / name, bytes);
      }
    }
  }
  ~Root() { unsetenv("SIPHON_QM_ROOT"); }
  stdfs::path qm() const { return dir_.path() / "QM1"; }

  // Opens every queue (which recovers what the dead left) and reads what
  // is on them.
  Contents recoverAndRead(const Contents& shape) const {
    {
      Session s;
      for (const auto& [queue, bodies] : shape) s.open(queue, MQOO_BROWSE);
    }
    Contents now;
    for (const auto& [queue, bodies] : shape) {
      std::vector<std::string> names;
      for (const auto& e : stdfs::directory_iterator(qm() / queue)) {
        std::string name = e.path().filename().string();
        EXPECT_FALSE(name.rfind(".w", 0) == 0) << "a work directory left in " << queue << ": " << name;
        if (name[0] != '.') names.push_back(name);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        std::string bytes = cap::testing::readFile(qm() / queue / name);
        std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
        CaptureParts parts = splitCapture(MutableBytes(raw.data(), raw.size()));
        now[queue].push_back(std::string(parts.body.view().chars()));
      }
      now.try_emplace(queue);
    }
    for (const auto& e : stdfs::directory_iterator(qm()))
      EXPECT_FALSE(e.path().filename().string().rfind(".u", 0) == 0) << "a commit record left: " << e.path();
    return now;
  }

 private:
  cap::testing::TempDir dir_{"localqm-crash"};
};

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
// applied; else what is wrong.
std::string allOrNothing(const Contents& before, const Contents& after, const std::vector<Unit>& units,
                         const Notes& notes) {
  for (unsigned mask = 0; mask < (1u << units.size()); ++mask) {
    bool fits = true;
    for (std::size_t u = 0; u < units.size(); ++u)
      if (!(mask & (1u << u)) && noted(notes, units[u].committed)) fits = false;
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
         cmit(c2.h, &c2.cc, &c2.rc);
         if (c2.cc == MQCC_OK) note("c2 committed");
       },
       [](const Contents& b, const Contents& a, const Notes& n) {
         return allOrNothing(b, a,
                             {{{{"Q1", {"M1"}}}, {{"Q2", {"P2"}}}, "c1 committed"},
                              {{{"Q1", {"M2"}}}, {{"Q2", {"P1"}}}, "c2 committed"}},
                             n);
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

}  // namespace
}  // namespace cap::localqm
