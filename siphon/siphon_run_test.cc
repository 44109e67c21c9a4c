// siphon's run against a scripted queue manager: what each call is given,
// the console lines, the units of work and the exit codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "idoc/definition_store.h"
#include "mq/mqmd.h"
#include "siphon/siphon.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

// A queue manager with one queue, kept in memory, that records every call.
struct ScriptedQm {
  std::deque<std::string> queue;
  std::vector<std::string> taken;  // got under syncpoint, not yet committed
  std::vector<std::string> calls;
  MQLONG connCc = MQCC_OK, connReason = MQRC_NONE;
  MQLONG openCc = MQCC_OK, openReason = MQRC_NONE;
  MQLONG cmitReason = MQRC_NONE;
  // After this many messages every get fails with `failReason`.
  long failAfter = -1;
  MQLONG failReason = 0, failCc = MQCC_FAILED;
  // A 2080 that does not ask for more room (a broken queue manager).
  bool stuckTruncation = false;
  long gets = 0;
  bool browsing = false;
  std::size_t cursor = 0;
};
ScriptedQm* qm = nullptr;

void fakeConn(MQCHAR* name, MQHCONN* h, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("CONN " + std::string(name, strnlen(name, MQ_Q_MGR_NAME_LENGTH)));
  *h = 7;
  *cc = qm->connCc;
  *reason = qm->connReason;
}
void fakeOpen(MQHCONN, void* od, MQLONG options, MQHOBJ* h, MQLONG* cc, MQLONG* reason) {
  const MQOD* d = static_cast<const MQOD*>(od);
  qm->calls.push_back("OPEN " + std::string(d->ObjectName, strnlen(d->ObjectName, 48)) + " " +
                      std::to_string(options) + " v" + std::to_string(d->Version));
  qm->browsing = (options & MQOO_BROWSE) != 0;
  *h = 9;
  *cc = qm->openCc;
  *reason = qm->openReason;
}
// Whether the fields siphon sets before every get hold their reset values.
bool resetForGet(const Mqmd& md) {
  return mdBytes(md, md::MsgId).chars() == std::string(24, '\0') &&
         mdBytes(md, md::CorrelId).chars() == std::string(24, '\0') && mdInt(md, md::Encoding) == MQENC_NATIVE &&
         mdInt(md, md::CodedCharSetId) == -1;
}

void fakeGet(MQHCONN, MQHOBJ, void* mdBytes, void* gmoBytes, MQLONG length, void* buffer, MQLONG* dataLength,
             MQLONG* cc, MQLONG* reason) {
  const MQGMO* gmo = static_cast<const MQGMO*>(gmoBytes);
  Mqmd md;
  std::memcpy(md.data(), mdBytes, md.size());
  const bool reset = resetForGet(md);
  qm->calls.push_back("GET " + std::to_string(length) + " opt " + std::to_string(gmo->Options) + " wait " +
                      std::to_string(gmo->WaitInterval) + " md v" + std::to_string(mdInt(md, md::Version)) +
                      (reset ? "" : " NOT RESET"));
  *dataLength = 0;
  if (qm->failAfter >= 0 && qm->gets >= qm->failAfter) {
    *cc = qm->failCc;
    *reason = qm->failReason;
    if (qm->failCc == MQCC_FAILED) return;
  } else {
    *cc = MQCC_OK;
    *reason = MQRC_NONE;
  }
  std::size_t at = qm->browsing ? qm->cursor : 0;
  if (at >= qm->queue.size()) {
    *cc = MQCC_FAILED;
    *reason = MQRC_NO_MSG_AVAILABLE;
    return;
  }
  const std::string body = qm->queue[at];
  if (body.size() > static_cast<std::size_t>(length) || qm->stuckTruncation) {
    *cc = MQCC_WARNING;
    *reason = MQRC_TRUNCATED_MSG_FAILED;
    *dataLength = qm->stuckTruncation ? length : static_cast<MQLONG>(body.size());
    return;
  }
  ++qm->gets;
  std::memcpy(buffer, body.data(), body.size());
  *dataLength = static_cast<MQLONG>(body.size());
  mdSetChars(md, md::PutDate, "20010702");
  mdSetChars(md, md::PutTime, "13454512");
  // What a get returns changes the fields that the next get must reset.
  mdSetChars(md, md::MsgId, "ID" + std::to_string(qm->gets));
  mdSetChars(md, md::CorrelId, "CORREL");
  mdSetInt(md, md::Encoding, 273);
  mdSetInt(md, md::CodedCharSetId, 500);
  std::memcpy(mdBytes, md.data(), md.size());
  if (qm->browsing) {
    ++qm->cursor;
    return;
  }
  qm->queue.pop_front();
  if (gmo->Options & MQGMO_SYNCPOINT) qm->taken.push_back(body);
}
void fakeCmit(MQHCONN, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("CMIT " + std::to_string(qm->taken.size()));
  *reason = qm->cmitReason;
  *cc = qm->cmitReason ? MQCC_FAILED : MQCC_OK;
  if (*cc == MQCC_OK) qm->taken.clear();
}
void fakeBack(MQHCONN, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("BACK " + std::to_string(qm->taken.size()));
  for (auto it = qm->taken.rbegin(); it != qm->taken.rend(); ++it) qm->queue.push_front(*it);
  qm->taken.clear();
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void fakeClose(MQHCONN, MQHOBJ*, MQLONG options, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("CLOSE " + std::to_string(options));
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void fakeDisc(MQHCONN*, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("DISC");
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}

class SiphonRun : public ::testing::Test {
 protected:
  void SetUp() override { qm = &state; }
  void TearDown() override { qm = nullptr; }

  int run(std::vector<std::string> args, BatchLimits limits = BatchLimits()) {
    mqi::MqApiSource source = [this](std::string& why) -> const mqi::MqApi* {
      if (!apiError.empty()) {
        why = apiError;
        return nullptr;
      }
      return &api;
    };
    return runSiphon(args, source, SiphonIo{console, error}, definitions, limits);
  }
  void fill(int n, const std::string& prefix = "message ") {
    for (int i = 0; i < n; ++i) state.queue.push_back(prefix + std::to_string(i));
  }
  std::vector<std::string> callsNamed(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& c : state.calls)
      if (c.rfind(name, 0) == 0) out.push_back(c);
    return out;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t filesIn(const std::string& d) const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
  }

  ScriptedQm state;
  mqi::MqApi api{fakeConn, fakeOpen, fakeGet, fakeCmit, fakeBack, fakeClose, fakeDisc, nullptr};
  std::string apiError;
  StringSink console, error;
  DefinitionStore definitions{""};
  testing::TempDir temp{"siphon-run"};
  std::string dir = temp.path().string();
};

const std::string kBanner = "MQSeries Message Get Utility Jul  2 2001\n";

TEST_F(SiphonRun, UsageWithoutArguments) {
  EXPECT_EQ(run({}), 99);
  EXPECT_EQ(console.text, kBanner +
                              "Required parameter missing!\n"
                              "\nSyntax:  Siphon QueueName [TempDir] [-c:Count] [-o:FileName.cap] "
                              "[-m:QueueManager] [-x] [-f] [-d]"
                              "\n         QueueName Queue to read the messages from."
                              "\n         TempDir Random file names created for each message."
                              "\n         -c  Count - Extract only count number of files."
                              "\n         -o  FileName - Extract one message as FileName."
                              "\n         -m  QueueManager"
                              "\n         -x  NOMQHeader"
                              "\n         -f  Format Message"
                              "\n         -b  Browse, leave the messages on the queue"
                              "\n         -i  MsgId - Only the message with this id (48 hex digits)"
                              "\n         -r  CorrelId - Only messages with this correlation id"
                              "\n");
  EXPECT_TRUE(state.calls.empty());
}

TEST_F(SiphonRun, InvalidFilenameBeforeAnyConnection) {
  EXPECT_EQ(run({"Q1", "-o"}), 99);
  EXPECT_EQ(console.text, kBanner + "Invalid filename\n");
  EXPECT_TRUE(state.calls.empty());
}

// Only a queue name: every message is taken and dropped, under syncpoint,
// and committed; the calls are given what the queue manager relies on.
TEST_F(SiphonRun, OnlyAQueueNameEmptiesTheQueue) {
  fill(3);
  EXPECT_EQ(run({"Q1"}), 0);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager \n"
                              "target get queue is Q1\n"
                              "no more messages\n"
                              "3 Messages pulled from queue.\n");
  EXPECT_TRUE(state.queue.empty());
  EXPECT_TRUE(state.taken.empty());
  const std::string get = "GET 9 opt 3 wait 10 md v2";  // MQGMO_WAIT + MQGMO_SYNCPOINT
  EXPECT_EQ(state.calls, (std::vector<std::string>{"CONN ", "OPEN Q1 8193 v1", get, get, get, get, "CMIT 3",
                                                   "CLOSE 0", "DISC"}));
}

TEST_F(SiphonRun, ADirectoryGetsOneCaptureFilePerMessageStampedWithThePutTime) {
  fill(3);
  EXPECT_EQ(run({"Q1", dir, "/ignored"}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().string());
  ASSERT_EQ(names.size(), 3u);
  std::sort(names.begin(), names.end());
  EXPECT_NE(console.text.find("Target dir " + dir + "\n"), std::string::npos);
  for (const std::string& n : names) EXPECT_NE(console.text.find(n + "\n"), std::string::npos) << n;
  std::string bytes = read(names[0]);
  ASSERT_EQ(bytes.size(), 364u + 9u);
  EXPECT_EQ(bytes.substr(0, 4), "MD  ");
  EXPECT_EQ(bytes.substr(364), "message 0");
  struct stat st {};
  ASSERT_EQ(stat(names[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 994081545);  // 2001-07-02 13:45:45 UTC
}

TEST_F(SiphonRun, CountLimitLeavesTheRestOnTheQueue) {
  fill(5);
  EXPECT_EQ(run({"Q1", "-c:3", dir}), 0);
  EXPECT_EQ(filesIn(dir), 3u);
  EXPECT_EQ(state.queue.size(), 2u);
  EXPECT_NE(console.text.find("3 Messages pulled from queue.\n"), std::string::npos);
  EXPECT_EQ(console.text.find("no more messages"), std::string::npos);
}

// A message larger than the buffer: the get is made again with a buffer
// one byte longer than the message, and no reason line is written.
TEST_F(SiphonRun, ALargeFirstMessageGrowsTheBufferSilently) {
  state.queue.push_back(std::string(5000, 'x'));
  state.queue.push_back("small");
  EXPECT_EQ(run({"Q1", "-x", dir}), 0);
  auto gets = callsNamed("GET");
  ASSERT_EQ(gets.size(), 4u);
  EXPECT_EQ(gets[0].substr(0, 7), "GET 9 o");
  EXPECT_EQ(gets[1].substr(0, 10), "GET 5000 o");
  EXPECT_EQ(gets[2].substr(0, 10), "GET 5000 o");
  EXPECT_EQ(console.text.find("MQGET ended"), std::string::npos);
  EXPECT_NE(console.text.find("2 Messages pulled from queue.\n"), std::string::npos);
}

// Units of work of at most 200 messages; the last one when the queue is
// empty, before the close.
TEST_F(SiphonRun, CommitsInBatchesOfAtMost200) {
  fill(450);
  EXPECT_EQ(run({"Q1", dir}), 0);
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 200", "CMIT 200", "CMIT 50"}));
  EXPECT_EQ(state.calls[state.calls.size() - 3], "CMIT 50");
  EXPECT_EQ(filesIn(dir), 450u);
  EXPECT_NE(console.text.find("450 Messages pulled from queue.\n"), std::string::npos);
}

TEST_F(SiphonRun, ABatchIsCommittedAfterItsTimeRunsOut) {
  fill(3);
  EXPECT_EQ(run({"Q1", dir}, BatchLimits{200, 0}), 0);
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 1", "CMIT 1", "CMIT 1"}));
}

// A target that cannot be written: nothing is committed, the batch is
// backed out, and its messages stay on the queue.
TEST_F(SiphonRun, AWriteThatFailsBacksTheBatchOut) {
  fill(5);
  testing::writeFile(dir + "/plain", "a regular file");
  EXPECT_EQ(run({"Q1", dir + "/plain/sub"}), 1);
  EXPECT_EQ(state.queue.size(), 5u);
  EXPECT_EQ(callsNamed("CMIT").size(), 0u);
  EXPECT_EQ(callsNamed("BACK"), (std::vector<std::string>{"BACK 1"}));
  EXPECT_NE(error.text.find(dir + "/plain/sub/"), std::string::npos) << error.text;
  EXPECT_NE(error.text.find("Not a directory"), std::string::npos) << error.text;
  EXPECT_NE(console.text.find("0 Messages pulled from queue.\n"), std::string::npos);
  EXPECT_EQ(state.calls.back(), "DISC");
}

TEST_F(SiphonRun, AFailedCommitKeepsTheFilesAndEndsWithItsReason) {
  fill(2);
  state.cmitReason = 2009;
  EXPECT_EQ(run({"Q1", dir}), 2009 & 0xff);
  EXPECT_EQ(filesIn(dir), 2u);
  EXPECT_NE(console.text.find("MQCMIT ended with reason code 2009\n"), std::string::npos);
  EXPECT_NE(console.text.find("0 Messages pulled from queue.\n"), std::string::npos);
}

// A get that fails ends the loop; what was got before is committed, and the
// reason becomes the exit code.
TEST_F(SiphonRun, AFailedGetCommitsWhatCameBeforeAndEndsWithItsReason) {
  fill(5);
  state.failAfter = 2;
  state.failReason = 2009;
  EXPECT_EQ(run({"Q1", dir}), 217);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2009\n2 Messages pulled from queue.\n"),
            std::string::npos)
      << console.text;
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 2"}));
}

TEST_F(SiphonRun, AWarningIsReportedAndTheMessageKept) {
  fill(1);
  state.failAfter = 0;
  state.failCc = MQCC_WARNING;
  state.failReason = 2110;
  EXPECT_EQ(run({"Q1", "-c1", dir}), 0);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2110\n"), std::string::npos);
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST_F(SiphonRun, ATruncationThatAsksForNoMoreRoomEndsTheLoop) {
  fill(1);
  state.stuckTruncation = true;
  EXPECT_EQ(run({"Q1", dir}), 2080 & 0xff);
  EXPECT_EQ(callsNamed("GET").size(), 1u);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2080\n"), std::string::npos);
  EXPECT_EQ(state.queue.size(), 1u);
}

TEST_F(SiphonRun, AnUnknownQueue) {
  state.openCc = MQCC_FAILED;
  state.openReason = 2085;
  EXPECT_EQ(run({"NOPE"}), 37);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager \n"
                              "target get queue is NOPE\n"
                              "MQOPEN ended with reason code 2085\n"
                              "unable to open queue for input\n"
                              "0 Messages pulled from queue.\n");
  EXPECT_EQ(state.calls, (std::vector<std::string>{"CONN ", "OPEN NOPE 8193 v1", "DISC"}));
}

TEST_F(SiphonRun, AConnectionThatFailsEndsWithItsReason) {
  state.connCc = MQCC_FAILED;
  state.connReason = 2059;
  EXPECT_EQ(run({"Q1", "-m", "QMX"}), 11);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager QMX\n"
                              "MQCONN ended with reason code 2059\n");
}

TEST_F(SiphonRun, AConnectionThatWasAlreadyThereIsNotEnded) {
  state.connCc = MQCC_WARNING;
  state.connReason = 2002;
  EXPECT_EQ(run({"Q1"}), 0);
  EXPECT_EQ(callsNamed("DISC").size(), 0u);
}

TEST_F(SiphonRun, ALibraryThatCannotBeLoadedEndsBeforeAnyConnection) {
  apiError = "Unable to load /no/lib.so: not found";
  EXPECT_EQ(run({"Q1"}), 1);
  EXPECT_EQ(error.text, "Unable to load /no/lib.so: not found\n");
  EXPECT_TRUE(state.calls.empty());
}

// -f: each report is written and flushed before its message is committed.
TEST_F(SiphonRun, ReportsAreCommittedOneByOne) {
  fill(3, "Hello");
  EXPECT_EQ(run({"Q1", "-f", "-c:0", "-x"}), 0);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager \n"
                              "target get queue is Q1\n"
                              "Unknown Message Type:  'Hello0'\n"
                              "Unknown Message Type:  'Hello1'\n"
                              "Unknown Message Type:  'Hello2'\n"
                              "no more messages\n"
                              "3 Messages pulled from queue.\n");
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 1", "CMIT 1", "CMIT 1"}));
}

TEST_F(SiphonRun, AReportFileTakesOneMessage) {
  fill(2, "Hello");
  const std::string report = dir + "/REPORT.TXT";
  EXPECT_EQ(run({"Q1", "-f", "-o", report}), 0);
  EXPECT_EQ(read(report), "Unknown Message Type:  'Hello0'\n");
  EXPECT_EQ(filesIn(dir), 1u);
  EXPECT_EQ(state.queue.size(), 1u);
  EXPECT_NE(console.text.find("Target file " + report + "\n"), std::string::npos);
}

// Browse: the queue is opened for browsing, read with a browse cursor and
// no syncpoint, and nothing is committed or taken.
TEST_F(SiphonRun, BrowseLeavesTheQueueAsItWas) {
  fill(3);
  EXPECT_EQ(run({"Q1", "-b", dir}), 0);
  EXPECT_EQ(state.queue.size(), 3u);
  EXPECT_EQ(filesIn(dir), 3u);
  EXPECT_EQ(callsNamed("OPEN"), (std::vector<std::string>{"OPEN Q1 8200 v1"}));
  EXPECT_EQ(callsNamed("GET")[0], "GET 9 opt 33 wait 10 md v2");  // MQGMO_BROWSE_NEXT + MQGMO_WAIT
  EXPECT_TRUE(callsNamed("CMIT").empty());
  EXPECT_NE(console.text.find("3 Messages pulled from queue.\n"), std::string::npos);
}

// What each get was given besides the buffer: the MQGMO's version and
// MatchOptions, and the ids of the MQMD.
struct GetSetUp {
  MQLONG version, matchOptions;
  std::string msgId, correlId;
  bool operator==(const GetSetUp&) const = default;
};
std::vector<GetSetUp>* getSetUps = nullptr;
void recordingGet(MQHCONN h, MQHOBJ o, void* mdp, void* gmoBytes, MQLONG length, void* buffer, MQLONG* dataLength,
                  MQLONG* cc, MQLONG* reason) {
  const MQGMO* gmo = static_cast<const MQGMO*>(gmoBytes);
  Mqmd md;
  std::memcpy(md.data(), mdp, md.size());
  getSetUps->push_back({gmo->Version, gmo->Version >= MQGMO_VERSION_2 ? gmo->MatchOptions : -1,
                        std::string(mdBytes(md, md::MsgId).chars()), std::string(mdBytes(md, md::CorrelId).chars())});
  fakeGet(h, o, mdp, gmoBytes, length, buffer, dataLength, cc, reason);
}

// -i and -r: a version-2 MQGMO that matches on the ids given, and those ids
// set before every get (the get overwrites them); without them, version 1
// and no ids, as always.
TEST_F(SiphonRun, IdsAreMatchedByAVersion2GetOnlyWhenGiven) {
  const std::string id(24, '\xab');
  const std::string hex(48, 'A');  // upper case: 0xaa
  const std::string none(24, '\0');
  const std::string aa(24, '\xaa');
  struct Case {
    std::vector<std::string> args;
    GetSetUp expected;
  };
  const Case cases[] = {
      {{"Q1", "-x"}, {MQGMO_VERSION_1, -1, none, none}},
      {{"Q1", "-x", "-i", "x'" + std::string(48, 'b').replace(0, 47, std::string(47, 'a')) + "'"},
       {MQGMO_VERSION_2, MQMO_MATCH_MSG_ID, std::string(23, '\xaa') + "\xab", none}},
      {{"Q1", "-x", "-r" + hex}, {MQGMO_VERSION_2, MQMO_MATCH_CORREL_ID, none, aa}},
      {{"Q1", "-x", "-I:" + hex, "-R", "x" + std::string(48, 'b')},
       {MQGMO_VERSION_2, MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID, aa, std::string(24, '\xbb')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    state = ScriptedQm();
    fill(2);
    std::vector<GetSetUp> seen;
    getSetUps = &seen;
    api.get = recordingGet;
    console.text.clear();
    EXPECT_EQ(run(c.args), 0);
    getSetUps = nullptr;
    ASSERT_EQ(seen.size(), 3u);  // two messages and the empty queue
    for (const GetSetUp& s : seen) EXPECT_EQ(s, c.expected);
  }
}

// An id that is not 48 hexadecimal digits ends siphon before it connects.
TEST_F(SiphonRun, AnInvalidIdEndsBeforeAnyConnection) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  const Case cases[] = {
      {{"Q1", "-i"}, "Invalid message id\n"},
      {{"Q1", "-i", "-x"}, "Invalid message id\n"},
      {{"Q1", "-i" + std::string(46, '0')}, "Invalid message id\n"},
      {{"Q1", "-i" + std::string(50, '0')}, "Invalid message id\n"},
      {{"Q1", "-i" + std::string(47, '0') + "g"}, "Invalid message id\n"},
      {{"Q1", "-i", "x'" + std::string(48, '0')}, "Invalid message id\n"},  // a quote left open
      {{"Q1", "-r:"}, "Invalid correlation id\n"},
      {{"Q1", "-r", "y" + std::string(48, '0')}, "Invalid correlation id\n"},
      {{"Q1", "-r", "X'" + std::string(48, '0') + "'"}, "Invalid correlation id\n"},  // the dump's x only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    console.text.clear();
    EXPECT_EQ(run(c.args), 99);
    EXPECT_EQ(console.text, kBanner + c.line);
    EXPECT_TRUE(state.calls.empty());
  }
}

std::string scriptedHint(MQLONG reason, const std::string& queueManager, const std::string& queue) {
  return "hint " + std::to_string(reason) + " [" + queueManager + "] [" + queue + "]";
}

// Beside each described reason line on standard output, standard error
// gets the reason's name and what the queue manager has to say about it.
TEST_F(SiphonRun, ReasonNamesAndHintsGoToStandardError) {
  api.hint = scriptedHint;
  state.openCc = MQCC_FAILED;
  state.openReason = 2085;
  EXPECT_EQ(run({"NOPE", "-m", "QMX"}), 37);
  EXPECT_NE(console.text.find("MQOPEN ended with reason code 2085\nunable to open queue for input\n"),
            std::string::npos);
  EXPECT_EQ(error.text, "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME (hint 2085 [QMX] [NOPE])\n");

  state = ScriptedQm();
  error.text.clear();
  fill(3);
  state.failAfter = 1;
  state.failReason = 2009;
  state.cmitReason = 2071;
  api.hint = nullptr;  // a loaded library: the name alone
  EXPECT_EQ(run({"Q1"}), 2071 & 0xff);
  EXPECT_EQ(error.text,
            "MQGET reason code 2009: MQRC_CONNECTION_BROKEN\n"
            "MQCMIT reason code 2071: MQRC_STORAGE_NOT_AVAILABLE\n");

  state = ScriptedQm();
  error.text.clear();
  state.connCc = MQCC_FAILED;
  state.connReason = 7777;
  EXPECT_EQ(run({"Q1"}), 7777 & 0xff);
  EXPECT_EQ(error.text, "MQCONN reason code 7777: (no name)\n");
}

}  // namespace
}  // namespace cap
