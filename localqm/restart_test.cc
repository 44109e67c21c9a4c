// A restart of the machine as the queue manager sees it (a new boot id),
// the names of non-persistent messages, and what the calls answer when
// the disk fails a sync.
#include "localqm/restart.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "localqm/explain.h"
#include "localqm/queue_store.h"
#include "localqm/test_session.h"
#include "platform/crash_points.h"
#include "platform/process.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;
namespace crash = cap::platform::crash_points;

const std::string kDeadOwner = "00000001000000000000000000abcd";

class Restarts : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SIPHON_QM_ROOT", temp.path().c_str(), 1);
    stdfs::create_directories(queue());
    bootIs("this start");
  }
  void TearDown() override {
    unsetenv("SIPHON_QM_ROOT");
    platform::readBootIdFrom("");
    crash::failSync(0);
    crash::watchSteps(nullptr);
  }
  stdfs::path qm() const { return temp.path() / "QM1"; }
  stdfs::path queue() const { return qm() / "Q1"; }
  // The machine's boot id as the queue manager reads it.
  void bootIs(const std::string& id) {
    cap::testing::writeFile(temp.path() / "boot_id", id + "\n");
    platform::readBootIdFrom((temp.path() / "boot_id").string());
  }
  // The queue's message names and the names in its work directories.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(queue())) {
      std::string rel = e.path().lexically_relative(queue()).string();
      if (!e.is_directory() && rel != ".seq") out.push_back(rel);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  cap::testing::TempDir temp{"localqm-restart"};
};

constexpr const char* kOldTransient = "00000000000000000001.np.CAP";

// While it lives, this process is refused what the permission bits of a
// file refuse, even when it runs as root: it leaves the overriding
// capabilities out of its effective set and takes them back at the end.
class PermissionBitsHold {
 public:
  PermissionBitsHold() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    held_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~PermissionBitsHold() {
    if (held_) syscall(SYS_capset, &header_, saved_);
  }
  PermissionBitsHold(const PermissionBitsHold&) = delete;
  PermissionBitsHold& operator=(const PermissionBitsHold&) = delete;
  bool held() const { return held_; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool held_ = false;
};

TEST_F(Restarts, ANewBootIdRemovesExactlyTheMarkedMessagesOnceAndIsRecorded) {
  const std::string work = ".w" + kDeadOwner + "/";
  // clang-format off
  const struct { std::string name; bool stays; } files[] = {
      {kOldTransient,                        false},
      {"00000000000000000002.CAP",           true},
      {"copied.np.CAP",                      true},   // not the shape the queue manager gives
      {"0000000000000000003.np.CAP",         true},   // 19 digits
      {"0000000000000000000x.np.CAP",        true},
      {work + "00000000000000000004.np.CAP", false},  // a claim
      {work + "00000000000000000005.CAP",    true},
      {work + ".n0000000000a1",              false},  // a put
      {work + ".p0000000000a2",              true},
  };
  // clang-format on
  std::vector<std::string> staying;
  for (const auto& f : files) {
    stdfs::create_directories((queue() / f.name).parent_path());
    cap::testing::writeFile(queue() / f.name, "message");
    if (f.stays) staying.push_back(f.name);
  }
  std::sort(staying.begin(), staying.end());
  cap::testing::writeFile(qm() / ".boot", "the start before\n");
  {
    Session s;
    ASSERT_EQ(s.cc, MQCC_OK) << s.rc;
  }
  EXPECT_EQ(names(), staying);
  EXPECT_EQ(cap::testing::readFile(qm() / ".boot"), "this start\n");
  struct stat st {};
  ASSERT_EQ(stat((qm() / ".boot").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);

  // The same start: nothing more goes.
  cap::testing::writeFile(queue() / kOldTransient, "put on this start");
  {
    Session s;
    ASSERT_EQ(s.cc, MQCC_OK);
  }
  EXPECT_TRUE(stdfs::exists(queue() / kOldTransient));
}

TEST_F(Restarts, TwoProcessesConnectingTogetherSweepOnceAndKeepWhatTheOtherPutAfterItsConnect) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    stdfs::remove_all(queue());
    stdfs::create_directories(queue());
    cap::testing::writeFile(queue() / kOldTransient, "from the start before");
    cap::testing::writeFile(qm() / ".boot", "the start before\n");
    int start[2], counts[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(counts), 0);
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = fork();
      if (children[i] == 0) {
        ::close(start[1]);
        char go;
        if (read(start[0], &go, 1) < 0) _exit(3);
        crash::recordSteps(true);
        MQMD md = mqi::defaultMd();
        md.Persistence = MQPER_NOT_PERSISTENT;
        Session s;
        if (s.cc != MQCC_OK) _exit(4);
        MQHOBJ q = s.open("Q1", MQOO_OUTPUT);
        s.put(q, "put by " + std::to_string(i), MQPMO_NO_SYNCPOINT, &md);
        if (s.cc != MQCC_OK) _exit(5);
        // How many times this process wrote .boot: once per sweep.
        char sweeps = 0;
        for (const std::string& step : crash::recordedSteps())
          if (step == "rename " + qm().string() + "/.boot") ++sweeps;
        if (write(counts[1], &sweeps, 1) != 1) _exit(6);
        _exit(0);
      }
    }
    ::close(start[0]);
    ::close(counts[1]);
    ::close(start[1]);  // both go
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    char sweeps[2] = {};
    EXPECT_EQ(read(counts[0], sweeps, 2), 2);
    ::close(counts[0]);
    EXPECT_EQ(sweeps[0] + sweeps[1], 1);
    std::vector<std::string> bodies;
    for (const stdfs::path& p : cap::testing::visibleFiles(queue())) {
      std::string bytes = cap::testing::readFile(p);
      bodies.push_back(bytes.substr(std::min<std::size_t>(bytes.size(), 364)));
    }
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"put by 0", "put by 1"}));
  }
}

// A queue whose folder cannot be opened keeps its marked files for now:
// the restart is not recorded, and a later MQCONN sweeps again.
TEST_F(Restarts, AQueueFolderTheSweepCannotOpenLeavesTheRestartUnrecorded) {
  cap::testing::writeFile(queue() / kOldTransient, "from the start before");
  cap::testing::writeFile(qm() / ".boot", "the start before\n");
  stdfs::permissions(queue(), stdfs::perms::none);
  {
    PermissionBitsHold hold;
    if (!hold.held()) {
      stdfs::permissions(queue(), stdfs::perms::owner_all);
      GTEST_SKIP() << "this process cannot give up reading folders its permission bits refuse";
    }
    int fd = ::open(queue().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    ASSERT_LT(fd, 0) << "the folder can still be opened";
    Session s;
    EXPECT_EQ(s.cc, MQCC_OK) << s.rc;
  }
  stdfs::permissions(queue(), stdfs::perms::owner_all);
  EXPECT_EQ(cap::testing::readFile(qm() / ".boot"), "the start before\n");
  EXPECT_TRUE(stdfs::exists(queue() / kOldTransient));

  Session s;
  ASSERT_EQ(s.cc, MQCC_OK) << s.rc;
  EXPECT_FALSE(stdfs::exists(queue() / kOldTransient));
  EXPECT_EQ(cap::testing::readFile(qm() / ".boot"), "this start\n");
}

TEST_F(Restarts, ABootFileThatCannotBeReadRefusesTheConnectionAndRemovesNothing) {
  stdfs::create_directories(qm() / ".boot");
  cap::testing::writeFile(queue() / kOldTransient, "stays");
  Session s;
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_Q_MGR_NOT_AVAILABLE);
  EXPECT_NE(explainReason(s.rc, "", "").find((qm() / ".boot").string()), std::string::npos)
      << explainReason(s.rc, "", "");
  EXPECT_TRUE(stdfs::exists(queue() / kOldTransient));
  EXPECT_TRUE(stdfs::is_empty(qm() / ".owners")) << "no lock file stays";
}

// The names puts and give-backs get, and whether a non-persistent put is
// synced: only when the machine's boot id cannot be read, and then nothing
// is removed either.
TEST_F(Restarts, NonPersistentMessagesAreKnownByTheirNamesAndSyncedOnlyWithoutABootId) {
  const std::regex persistentName("[0-9]{20}\\.CAP"), transientName("[0-9]{20}\\.np\\.CAP");
  for (bool bootIdKnown : {true, false}) {
    SCOPED_TRACE(bootIdKnown ? "boot id known" : "no boot id");
    stdfs::remove_all(queue());
    stdfs::create_directories(queue());
    cap::testing::writeFile(qm() / ".boot", "the start before\n");
    cap::testing::writeFile(queue() / kOldTransient, "from the start before");
    if (!bootIdKnown) platform::readBootIdFrom((temp.path() / "missing").string());
    Session s;
    ASSERT_EQ(s.cc, MQCC_OK);
    EXPECT_EQ(stdfs::exists(queue() / kOldTransient), !bootIdKnown);
    stdfs::remove(queue() / kOldTransient);
    MQHOBJ q = s.open("Q1", MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF);
    MQMD np = mqi::defaultMd();
    np.Persistence = MQPER_NOT_PERSISTENT;
    crash::recordSteps(true);
    s.put(q, "transient", MQPMO_NO_SYNCPOINT, &np);
    std::vector<std::string> steps = crash::recordedSteps();
    crash::recordSteps(false);
    ASSERT_EQ(s.cc, MQCC_OK);
    const bool synced =
        std::any_of(steps.begin(), steps.end(), [](const std::string& x) { return x.rfind("sync", 0) == 0; });
    EXPECT_EQ(synced, !bootIdKnown);
    MQMD p = mqi::defaultMd();
    p.Persistence = MQPER_PERSISTENT;
    s.put(q, "persistent", MQPMO_NO_SYNCPOINT, &p);
    std::vector<stdfs::path> files = cap::testing::visibleFiles(queue());
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    // Without a boot id it is named as a persistent one: another process
    // of this boot that can read the id may still sweep.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), bootIdKnown ? transientName : persistentName))
        << files[0];
    EXPECT_TRUE(std::regex_match(files[1].filename().string(), persistentName)) << files[1];

    // Taken under syncpoint, its name taken meanwhile, backed out: it
    // comes back under a new name, with the mark when it had one.
    np = mqi::defaultMd();
    Got g = s.get(q, MQGMO_SYNCPOINT);
    ASSERT_EQ(g.body, "transient");
    cap::testing::writeFile(files[0], "copied in under that name");
    back(s.h, &s.cc, &s.rc);
    EXPECT_EQ(s.cc, MQCC_OK);
    int marked = 0;
    for (const stdfs::path& f : cap::testing::visibleFiles(queue()))
      marked += std::regex_match(f.filename().string(), transientName) ? 1 : 0;
    EXPECT_EQ(marked, bootIdKnown ? 2 : 0) << "the copy under the old name and the message under a new one";
    EXPECT_EQ(cap::testing::visibleFiles(queue()).size(), 3u);
  }
}

// A connection that cannot read the boot id, and a later one of the same
// boot that can and finds .boot from before: the later one sweeps, and
// what the first put meanwhile, on the queue or waiting for its unit,
// stays.
TEST_F(Restarts, ASweepLeavesTheNonPersistentPutsOfAConnectionWithoutABootId) {
  cap::testing::writeFile(qm() / ".boot", "the start before\n");
  cap::testing::writeFile(queue() / kOldTransient, "from the start before");
  platform::readBootIdFrom((temp.path() / "missing").string());
  Session a("", MQCNO_HANDLE_SHARE_BLOCK);
  ASSERT_EQ(a.cc, MQCC_OK) << a.rc;
  MQHOBJ q = a.open("Q1", MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF);
  MQMD np = mqi::defaultMd();
  np.Persistence = MQPER_NOT_PERSISTENT;
  a.put(q, "on the queue", MQPMO_NO_SYNCPOINT, &np);
  ASSERT_EQ(a.cc, MQCC_OK) << a.rc;
  np = mqi::defaultMd();
  np.Persistence = MQPER_NOT_PERSISTENT;
  a.put(q, "in the unit", MQPMO_SYNCPOINT, &np);
  ASSERT_EQ(a.cc, MQCC_OK) << a.rc;

  bootIs("this start");
  {
    Session b("", MQCNO_HANDLE_SHARE_BLOCK);
    ASSERT_EQ(b.cc, MQCC_OK) << b.rc;
  }
  EXPECT_FALSE(stdfs::exists(queue() / kOldTransient)) << "the sweep was made";
  cmit(a.h, &a.cc, &a.rc);
  EXPECT_EQ(a.cc, MQCC_OK) << a.rc;
  EXPECT_EQ(a.get(q).body, "on the queue");
  EXPECT_EQ(a.get(q).body, "in the unit");
}

// The answers when the disk fails a sync (this one and every later one),
// to a put, to MQCMIT, and to MQDISC for the commit it makes itself (a
// warning: the connection ends either way, and its reason says whether the
// unit is known to be backed out).
TEST_F(Restarts, CallsAnswerWhatADiskThatFailsSyncsAllows) {
  enum class End { None, Commit, Disconnect };
  struct Case {
    const char* what;
    MQLONG putOptions;
    End end;
    std::uint64_t failFrom;
    MQLONG cc;
    MQLONG reason;  // of the put, the commit or the disconnect
  };
  // clang-format off
  const Case cases[] = {
      {"a put: the file's sync",                 MQPMO_NO_SYNCPOINT, End::None,   1, MQCC_FAILED, MQRC_RESOURCE_PROBLEM},
      {"a put: the queue's sync after its name", MQPMO_NO_SYNCPOINT, End::None,   2, MQCC_FAILED, MQRC_RESOURCE_PROBLEM},
      {"a commit: before the record",            MQPMO_SYNCPOINT,    End::Commit, 1, MQCC_FAILED, MQRC_BACKED_OUT},
      {"a commit: the record's, then its removal's", MQPMO_SYNCPOINT, End::Commit, 2, MQCC_FAILED, MQRC_RESOURCE_PROBLEM},
      {"a commit: the folder's, then its removal's", MQPMO_SYNCPOINT, End::Commit, 3, MQCC_FAILED, MQRC_RESOURCE_PROBLEM},
      {"a disconnect: before the record",        MQPMO_SYNCPOINT,    End::Disconnect, 1, MQCC_WARNING, MQRC_BACKED_OUT},
      {"a disconnect: the record's, then its removal's", MQPMO_SYNCPOINT, End::Disconnect, 2, MQCC_WARNING,
       MQRC_RESOURCE_PROBLEM},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stdfs::remove_all(qm());
    stdfs::create_directories(queue());
    Session s;
    ASSERT_EQ(s.cc, MQCC_OK);
    MQHOBJ q = s.open("Q1", MQOO_OUTPUT);
    MQMD md = mqi::defaultMd();
    md.Persistence = MQPER_PERSISTENT;
    crash::failSync(c.end != End::None ? 0 : c.failFrom);
    s.put(q, "message", c.putOptions, &md);
    if (c.end != End::None) {
      ASSERT_EQ(s.cc, MQCC_OK);
      crash::failSync(c.failFrom);
      if (c.end == End::Commit) cmit(s.h, &s.cc, &s.rc);
      if (c.end == End::Disconnect) disc(&s.h, &s.cc, &s.rc);
    }
    crash::failSync(0);
    EXPECT_EQ(s.cc, c.cc);
    EXPECT_EQ(s.rc, c.reason);
    // Taken back either way: nothing on the queue, no record.
    EXPECT_TRUE(cap::testing::visibleFiles(queue()).empty());
    for (const auto& e : stdfs::directory_iterator(qm()))
      EXPECT_NE(e.path().filename().string().rfind(".u", 0), 0u) << e.path();
  }
}

// A getter in another process, as a watch of the steps plays it: takes
// each message that arrives in g_takenFrom, as soon as it arrives.
std::string g_takenFrom, g_takenTo;
void takeOnArrival(const char* what, const std::string& path, std::uint64_t) {
  const stdfs::path p(path);
  if ((std::string(what) == "rename" || std::string(what) == "link") && p.parent_path() == g_takenFrom &&
      p.filename().string()[0] != '.')
    stdfs::rename(p, stdfs::path(g_takenTo) / p.filename());
}

// When the queue's sync after a put fails but a getter took the message
// first, the put stands and is answered as any other: the queue it
// resolved to and the warning for a Priority above 9.
TEST_F(Restarts, APutWhoseMessageWasTakenBeforeItsFailedSyncIsAnsweredInFull) {
  Session s;
  ASSERT_EQ(s.cc, MQCC_OK) << s.rc;
  MQHOBJ q = s.open("Q1", MQOO_OUTPUT);
  const stdfs::path taken = temp.path() / "taken";
  stdfs::create_directories(taken);
  g_takenFrom = queue().string();
  g_takenTo = taken.string();
  MQMD md = mqi::defaultMd();
  md.Persistence = MQPER_PERSISTENT;
  md.Priority = 10;
  MQPMO pmo = mqi::defaultPmo();
  pmo.Options = MQPMO_NO_SYNCPOINT;
  std::string body = "taken at once";
  crash::watchSteps(takeOnArrival);
  crash::failSync(2);  // the file's sync passes, the queue's fails
  put(s.h, q, &md, &pmo, static_cast<MQLONG>(body.size()), body.data(), &s.cc, &s.rc);
  crash::failSync(0);
  crash::watchSteps(nullptr);
  EXPECT_EQ(s.cc, MQCC_WARNING);
  EXPECT_EQ(s.rc, MQRC_PRIORITY_EXCEEDS_MAXIMUM);
  EXPECT_EQ(std::string(pmo.ResolvedQName, 48), "Q1" + std::string(46, ' '));
  EXPECT_EQ(std::string(pmo.ResolvedQMgrName, 48), "QM1" + std::string(45, ' '));
  EXPECT_TRUE(cap::testing::visibleFiles(queue()).empty());
  EXPECT_EQ(cap::testing::visibleFiles(taken).size(), 1u) << "the getter has it";
}

TEST_F(Restarts, ABackoutAnswersOkWhenOnlyTheBackoutCountCouldNotBeRaised) {
  // Without a descriptor, the count is raised in a file written anew and
  // synced: that sync fails.
  cap::testing::writeFile(queue() / "copied", "no descriptor");
  Session s;
  MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF);
  ASSERT_EQ(s.get(q, MQGMO_SYNCPOINT).body, "no descriptor");
  crash::failSync(1);
  back(s.h, &s.cc, &s.rc);
  crash::failSync(0);
  EXPECT_EQ(s.cc, MQCC_OK);
  EXPECT_EQ(s.rc, MQRC_NONE);
  Got g = s.get(q);
  EXPECT_EQ(g.body, "no descriptor");
}

}  // namespace
}  // namespace cap::localqm
