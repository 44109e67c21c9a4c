// Every failure of the built-in queue manager says why: the system's
// reason and the path beside MQ's reason code, and MQ's own code where it
// has one (no space for a put: 2056). A queue manager on a small file
// system of its own (tmpfs) that fills up or turns read-only; skipped
// where the test may not mount one.
#include "localqm/failure.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "localqm/explain.h"
#include "localqm/test_session.h"
#include "platform/crash_points.h"
#include "tests/run_program.h"
#include "tests/temp_files.h"
#include "tests/test_files.h"

namespace cap::localqm {
namespace {

namespace stdfs = std::filesystem;

// The recorded why goes with the reason of the call that recorded it, and
// only while no other call has come since.
TEST(FailureHints, TheHintOfACallIsItsOwnRecord) {
  setenv("SIPHON_QM_ROOT", "/srv/qm", 1);
  beginCall();
  noteWhy("unable to write /srv/qm/QM1/Q1/x: No space left on device");
  noteWhy("a later step's trouble");
  endCall(failed(MQRC_Q_SPACE_NOT_AVAILABLE));
  EXPECT_EQ(explainReason(MQRC_Q_SPACE_NOT_AVAILABLE, "", "Q1"),
            "unable to write /srv/qm/QM1/Q1/x: No space left on device");
  EXPECT_EQ(explainReason(MQRC_UNKNOWN_OBJECT_NAME, "", "Q1"),
            "no queue directory /srv/qm/QM1/Q1; create it with mkdir");
  beginCall();
  noteWhy("cleaned up");
  endCall(mqi::CallResult{});
  EXPECT_EQ(explainReason(MQRC_Q_SPACE_NOT_AVAILABLE, "", "Q1"), "") << "a call that went well keeps nothing";
  unsetenv("SIPHON_QM_ROOT");
}

// A disk that fails one read: the message that could not be read goes
// back as it was, the get fails with the system's reason in its hint, and
// the next get has the message (it is not passed over as unusable, and its
// BackoutCount is not raised), under syncpoint or not.
TEST(ReadFailure, AMessageThatCouldNotBeReadIsGotByTheNextGet) {
  cap::testing::TempDir root{"read-failure"};
  setenv("SIPHON_QM_ROOT", root.path().c_str(), 1);
  stdfs::create_directories(root.path() / "QM1" / "Q1");
  for (MQLONG syncpoint : {MQGMO_NO_SYNCPOINT, MQGMO_SYNCPOINT}) {
    SCOPED_TRACE(syncpoint);
    Session s;
    MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT | MQOO_INQUIRE);
    s.put(q, "first");
    s.put(q, "second");
    platform::crash_points::failReads(1);
    Got failedGet = s.get(q, syncpoint);
    platform::crash_points::failReads(0);
    EXPECT_EQ(failedGet.cc, MQCC_FAILED);
    EXPECT_EQ(failedGet.rc, MQRC_RESOURCE_PROBLEM);
    const std::string hint = explainReason(MQRC_RESOURCE_PROBLEM, "", "Q1");
    EXPECT_NE(hint.find("unable to read"), std::string::npos) << hint;
    EXPECT_NE(hint.find("Input/output error"), std::string::npos) << hint;
    EXPECT_EQ(s.depth(q), 2);
    Got first = s.get(q, syncpoint);
    EXPECT_EQ(first.body, "first");
    EXPECT_EQ(first.md.BackoutCount, 0);
    EXPECT_EQ(s.get(q, syncpoint).body, "second");
    EXPECT_EQ(s.get(q, syncpoint).rc, MQRC_NO_MSG_AVAILABLE);
    cmit(s.h, &s.cc, &s.rc);
    EXPECT_EQ(s.cc, MQCC_OK);
  }
  unsetenv("SIPHON_QM_ROOT");
}

// A queue manager root on a tmpfs of its own.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    stdfs::create_directories(mountPoint());
    if (mount("tmpfs", mountPoint().c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
    stdfs::create_directories(queue());
    setenv("SIPHON_QM_ROOT", root().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("SIPHON_QM_ROOT");
    if (mounted_) umount2(mountPoint().c_str(), MNT_DETACH);
  }
  stdfs::path mountPoint() const { return temp.path() / "disk"; }
  stdfs::path root() const { return mountPoint() / "root"; }
  stdfs::path qm() const { return root() / "QM1"; }
  stdfs::path queue() const { return qm() / "Q1"; }

  // Writes a file until the file system has no room left.
  void fill() {
    std::ofstream filler(mountPoint() / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  void makeRoom() { stdfs::remove(mountPoint() / "filler"); }
  // Only while no file of it is open for writing.
  void readOnly(bool on) {
    EXPECT_EQ(mount("tmpfs", mountPoint().c_str(), "tmpfs", MS_REMOUNT | (on ? MS_RDONLY : 0), "size=1m"), 0)
        << std::strerror(errno);
  }
  std::vector<std::string> names(const stdfs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  cap::testing::TempDir temp{"localqm-disk"};
  bool mounted_ = false;
};

bool startsAndEnds(const std::string& s, const std::string& start, const std::string& end) {
  return s.size() >= start.size() + end.size() && s.compare(0, start.size(), start) == 0 &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST_F(SmallDisk, AFullDiskIsNoSpaceForAPutAndBacksOutACommitWithTheSystemsReason) {
  cap::testing::writeFile(queue() / "0", "already there");  // before every generated name
  Session s;
  MQHOBJ q = s.open("Q1", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
  ASSERT_EQ(s.cc, MQCC_OK);
  s.put(q, "under syncpoint", MQPMO_SYNCPOINT);
  ASSERT_EQ(s.cc, MQCC_OK);
  fill();

  // The commit record cannot be written: the unit is backed out.
  cmit(s.h, &s.cc, &s.rc);
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_BACKED_OUT);
  EXPECT_PRED3(startsAndEnds, explainReason(s.rc, "", "Q1"), "unable to write " + qm().string() + "/.u",
               ": No space left on device");

  // The unit backed out made room: filled again.
  fill();
  std::string body(2000, 'b');
  s.put(q, body);
  EXPECT_EQ(s.cc, MQCC_FAILED);
  EXPECT_EQ(s.rc, MQRC_Q_SPACE_NOT_AVAILABLE);
  EXPECT_PRED3(startsAndEnds, explainReason(s.rc, "", "Q1"), "unable to write " + queue().string() + "/.w",
               ": No space left on device");
  EXPECT_EQ(cap::testing::visibleFiles(queue()).size(), 1u) << "no message was added";
  for (const std::string& n : names(queue())) {
    if (n.rfind(".w", 0) == 0) {
      EXPECT_TRUE(names(queue() / n).empty()) << "a put file was left";
    }
  }

  makeRoom();
  s.put(q, body);
  EXPECT_EQ(s.rc, MQRC_NONE);
  EXPECT_EQ(explainReason(MQRC_Q_SPACE_NOT_AVAILABLE, "", "Q1"), "");
  EXPECT_EQ(s.get(q).body, "already there");
  EXPECT_EQ(s.get(q, 0, 0, 4000).body, body);
}

TEST_F(SmallDisk, AReadOnlyFileSystemIsNamedInTheHint) {
  stdfs::create_directories(qm() / ".owners");
  readOnly(true);
  {
    Session s;
    EXPECT_EQ(s.rc, MQRC_RESOURCE_PROBLEM);
    EXPECT_PRED3(startsAndEnds, explainReason(s.rc, "", ""),
                 "unable to make the lock file " + qm().string() + "/.owners/.", ": Read-only file system");
  }
  readOnly(false);
}

// capload's reason line carries the hint from the built-in queue manager,
// and only the reason's name through a library loaded by name.
TEST_F(SmallDisk, CaploadSaysWhyThroughTheBuiltInQueueManagerOnly) {
  const stdfs::path captures = temp.path() / "captures";
  stdfs::create_directories(captures);
  cap::testing::writeFile(captures / "c1.CAP", std::string(3000, 'c'));
  fill();
  for (bool library : {false, true}) {
    SCOPED_TRACE(library ? "through libmqm_r.so" : "built in");
    cap::testing::RunOptions o;
    o.program = cap::testing::builtProgram("capload");
    o.args = {"Q1", (captures / "*.CAP").string()};
    o.env = {"SIPHON_QM_ROOT=" + root().string(), "TZ=UTC"};
    if (library) o.env.push_back("SIPHON_MQI_LIBRARY=" + cap::testing::builtProgram("libmqm_r.so"));
    o.workDir = temp.path().string();
    cap::testing::RunResult r = cap::testing::runProgram(o);
    EXPECT_EQ(r.exitCode, MQRC_Q_SPACE_NOT_AVAILABLE & 0xff);
    const std::string line = "MQPUT reason code 2056: MQRC_Q_SPACE_NOT_AVAILABLE";
    std::size_t at = r.err.find(line);
    ASSERT_NE(at, std::string::npos) << r.err;
    std::string rest = r.err.substr(at + line.size(), r.err.find('\n', at) - at - line.size());
    if (library) {
      EXPECT_EQ(rest, "");
    } else {
      EXPECT_PRED3(startsAndEnds, rest, " (unable to write " + queue().string() + "/.w", ": No space left on device)");
    }
    EXPECT_TRUE(cap::testing::visibleFiles(queue()).empty());
  }
}

}  // namespace
}  // namespace cap::localqm
