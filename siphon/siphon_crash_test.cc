// Every crash point of a drain: siphon runs against the built-in queue
// manager in a child process that is killed right after its durable step
// N (a capture file written, the batch's sync, a name given, the folder's
// sync, a claim, a commit record ...), for N = 1, 2, ... until the drain
// runs to its end. After each kill the queue is opened again (recovery)
// and every message must be on the queue, in a whole capture file, or
// both: never lost, never half written. What a run leaves beside its files
// (a named file's temporary, the hidden names of a file system without
// unnamed files) is gone once the next run is done.
//
// A power cut keeps, of the steps made, the names in the order they were
// made but only the data that a sync wrote out: the steps of a whole drain
// are recorded, and no capture file may get its name while bytes written
// since the last sync of the folder's file system wait, nor the queue
// manager commit before the names are synced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_file.h"
#include "idoc/definition_store.h"
#include "localqm/select_api.h"
#include "localqm/test_session.h"
#include "mq/mqmd.h"
#include "platform/crash_points.h"
#include "platform/unnamed_file.h"
#include "siphon/siphon.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;
namespace crash = cap::platform::crash_points;

constexpr int kMessages = 5;

std::string bodyOf(const std::string& bytes) {
  std::vector<std::uint8_t> raw(bytes.begin(), bytes.end());
  CaptureParts parts = splitCapture(MutableBytes(raw.data(), raw.size()));
  return std::string(parts.body.view().chars());
}

// A root with QM1/Q1 holding kMessages persistent messages, and a target
// folder.
class DrainRoot {
 public:
  DrainRoot() {
    setenv("SIPHON_QM_ROOT", (dir_.path() / "root").c_str(), 1);
    fs::create_directories(queue());
    fs::create_directories(target());
    Mqmd md = defaultDescriptor();
    mdSetInt(md, md::Version, 2);
    mdSetInt(md, md::Persistence, MQPER_PERSISTENT);
    for (int i = 0; i < kMessages; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "m%02d", i);
      testing::writeFile(queue() / name, std::string(mdView(md).chars()) + "message " + std::to_string(i));
    }
  }
  ~DrainRoot() { unsetenv("SIPHON_QM_ROOT"); }
  fs::path queue() const { return dir_.path() / "root" / "QM1" / "Q1"; }
  fs::path target() const { return dir_.path() / "target"; }

  // Opens the queue (recovery), then counts each body over the queue and
  // the capture files; "" when every message is in one place or both and
  // nothing else is there.
  std::string check(const std::vector<fs::path>& captures) const {
    {
      localqm::Session s;
      s.open("Q1", MQOO_BROWSE);
    }
    std::map<std::string, int> seen;
    for (const fs::path& f : testing::visibleFiles(queue())) ++seen[bodyOf(testing::readFile(f))];
    for (const fs::path& f : captures) {
      std::string bytes = testing::readFile(f);
      if (bytes.size() < kMqmdLength || bytes.compare(0, 2, "MD") != 0)
        return "a capture file cut short: " + f.string();
      ++seen[bodyOf(bytes)];
    }
    for (int i = 0; i < kMessages; ++i)
      if (seen.erase("message " + std::to_string(i)) == 0) return "lost message " + std::to_string(i);
    return seen.empty() ? std::string() : "made up: " + seen.begin()->first;
  }

 private:
  testing::TempDir dir_{"siphon-crash"};
};

// Every name in a folder, hidden ones too.
std::size_t entriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// Whether a name in a folder is hidden (a temporary of a run).
std::size_t hiddenEntriesIn(const fs::path& dir) {
  std::size_t hidden = 0;
  for (const auto& e : fs::directory_iterator(dir)) hidden += e.path().filename().string()[0] == '.';
  return hidden;
}

// Runs siphon with `args` in a child killed after durable step `n` (0:
// not killed); whether it was killed. With `hiddenNames` the child makes
// its capture files as on a file system without unnamed files.
bool drainKilledAfter(const std::vector<std::string>& args, std::uint64_t n, bool hiddenNames = false) {
  pid_t pid = fork();
  if (pid == 0) {
    StringSink console, error;
    DefinitionStore definitions{""};
    platform::UnnamedFile::pretendNoUnnamedFiles(hiddenNames);
    crash::crashAfterStep(n);
    // Batches of two, so that a drain of five messages commits three times.
    int code = runSiphon(args, localqm::chosenMqApiSource(), SiphonIo{console, error}, definitions, {2, 60000});
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "siphon ended with status " << status;
  return false;
}

TEST(SiphonCrashPoints, ADrainKilledAtAnyStepLosesNoMessage) {
  struct Case {
    const char* what;
    std::vector<std::string> extra;  // after the queue name; "@" is the target folder
    bool oneFile;                    // -o: one named capture file, replaced each run
    bool hiddenNames;                // a file system without unnamed files
  } cases[] = {
      {"into a folder", {"@"}, false, false},
      {"into a folder without unnamed files", {"@"}, false, true},
      {"into one named file, replaced", {"-o", "@/ONE.CAP"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool leftATemporary = false;
    std::uint64_t n = 1;
    for (; n < 1000; ++n) {
      DrainRoot root;
      std::vector<std::string> args{"Q1"};
      for (const std::string& a : c.extra) args.push_back(a[0] == '@' ? root.target().string() + a.substr(1) : a);
      if (c.oneFile) {
        // A capture that was there before: replaced whole or left whole.
        testing::writeFile(root.target() / "ONE.CAP", std::string(mdView(defaultDescriptor()).chars()) + "before");
      }
      bool killed = drainKilledAfter(args, n, c.hiddenNames);
      std::vector<fs::path> captures = testing::visibleFiles(root.target());
      if (c.oneFile) {
        ASSERT_EQ(captures.size(), 1u) << "killed after step " << n;
        std::string body = bodyOf(testing::readFile(captures[0]));
        if (body == "before") captures.clear();  // the old file, whole
        // -o takes one message, the first: never another one.
        ASSERT_TRUE(body == "before" || body == "message 0") << body;
      }
      ASSERT_EQ(root.check(captures), "") << "killed after step " << n;
      if (c.oneFile) {
        // Whatever the killed run left beside the file (a hidden
        // temporary between its link and its rename), the next run into
        // that folder removes; then only the named file is there.
        leftATemporary |= entriesIn(root.target()) > 1;
        drainKilledAfter(args, 0);
        ASSERT_EQ(entriesIn(root.target()), 1u) << "killed after step " << n;
      }
      if (c.hiddenNames) {
        // Hidden names left by the kill (a file being written, or one
        // named whose hidden name was not yet removed) go with the next
        // run into the folder, which drains the rest.
        leftATemporary |= hiddenEntriesIn(root.target()) > 0;
        drainKilledAfter(args, 0, true);
        ASSERT_EQ(hiddenEntriesIn(root.target()), 0u) << "killed after step " << n;
        ASSERT_EQ(root.check(testing::visibleFiles(root.target())), "") << "killed after step " << n;
      }
      if (!killed) break;
    }
    ASSERT_LT(n, 1000u);
    if (c.oneFile || c.hiddenNames) {
      EXPECT_TRUE(leftATemporary) << "no step left a temporary file to be removed";
    }
    std::cout << "[ crash points ] siphon " << c.what << ": " << n - 1 << "\n";
  }
}

// The steps of whole drains, in the order they were made, as a power cut
// would keep them: the data of a capture file is synced before any name
// leads to it, and the names before the queue manager commits.
TEST(SiphonCrashPoints, ACaptureFileIsNamedOnlyOnceItsBytesAreSynced) {
  for (bool hiddenNames : {false, true}) {
    SCOPED_TRACE(hiddenNames ? "without unnamed files" : "unnamed files");
    DrainRoot root;
    const std::string target = root.target().string();
    const std::string qmRoot = root.queue().parent_path().parent_path().string();
    platform::UnnamedFile::pretendNoUnnamedFiles(hiddenNames);
    crash::recordSteps(true);
    StringSink console, error;
    DefinitionStore definitions{""};
    const int code =
        runSiphon({"Q1", target}, localqm::chosenMqApiSource(), SiphonIo{console, error}, definitions, {2, 60000});
    std::vector<std::string> steps = crash::recordedSteps();
    crash::recordSteps(false);
    platform::UnnamedFile::pretendNoUnnamedFiles(false);
    ASSERT_EQ(code, 0) << error.text;

    auto startsWith = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
    bool unsyncedData = false;   // bytes written since the last sync of the file system
    bool unsyncedNames = false;  // capture files named since the last sync of the folder
    int named = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const std::string& step = steps[i];
      const std::string at = "step " + std::to_string(i + 1) + " " + step;
      if (startsWith(step, "write")) unsyncedData = true;
      if (step == "syncfs " + target) unsyncedData = false;
      if (step == "sync " + target) unsyncedNames = false;
      if (startsWith(step, "link " + target + "/") && step.find(".CAP", step.size() - 4) != std::string::npos) {
        EXPECT_FALSE(unsyncedData) << "named before its bytes were synced: " << at;
        unsyncedNames = true;
        ++named;
      }
      if (step.find(" " + qmRoot + "/") != std::string::npos) {
        EXPECT_FALSE(unsyncedNames) << "the queue manager went on before the names were synced: " << at;
      }
    }
    EXPECT_EQ(named, kMessages);
    EXPECT_FALSE(unsyncedNames);
    EXPECT_EQ(testing::visibleFiles(root.target()).size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(hiddenEntriesIn(root.target()), 0u);
  }
}

}  // namespace
}  // namespace cap
