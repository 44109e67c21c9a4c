// siphon's run against a queue manager in memory: what each call is given,
// the console lines, the units of work and the exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "idoc/definition_store.h"
#include "mqi/fake_mq.h"
#include "platform/signals.h"
#include "siphon/siphon.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

std::string idText(const MQBYTE (&id)[24]) { return std::string(std::begin(id), std::end(id)); }
void setId(MQBYTE (&id)[24], const std::string& text) {
  std::memset(id, 0, sizeof id);
  std::memcpy(id, text.data(), std::min(text.size(), sizeof id));
}

// Whether the fields siphon sets before every get hold their reset values.
bool resetForGet(const MQMD& md) {
  return idText(md.MsgId) == std::string(24, '\0') && idText(md.CorrelId) == std::string(24, '\0') &&
         md.Encoding == MQENC_NATIVE && md.CodedCharSetId == -1;
}

class SiphonRun : public ::testing::Test {
 protected:
  int run(std::vector<std::string> args, BatchLimits limits = BatchLimits()) {
    return runSiphon(args, qm.source(), SiphonIo{console, error}, definitions, limits);
  }
  // Messages as a queue manager hands them back: each get changes the
  // fields that the next get must reset.
  void add(const std::string& body) {
    mqi::FakeMq::Message m;
    m.md.Version = MQMD_VERSION_2;
    std::memcpy(m.md.PutDate, "20010702", 8);
    std::memcpy(m.md.PutTime, "13454512", 8);
    setId(m.md.MsgId, "ID" + std::to_string(qm.queue.size() + 1));
    setId(m.md.CorrelId, "CORREL");
    m.md.Encoding = 273;
    m.md.CodedCharSetId = 500;
    m.body = body;
    qm.queue.push_back(m);
  }
  void fill(int n, const std::string& prefix = "message ") {
    for (int i = 0; i < n; ++i) add(prefix + std::to_string(i));
  }
  // The calls made, a get whose descriptor siphon did not reset marked.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    for (const mqi::FakeMq::Call& c : qm.calls)
      out.push_back(c.line + (c.kind == mqi::MqCall::Get && !resetForGet(c.md) ? " NOT RESET" : ""));
    return out;
  }
  std::vector<std::string> callsNamed(const std::string& name) const {
    std::vector<std::string> out;
    for (const std::string& c : calls())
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

  mqi::FakeMq qm;
  StringSink console, error;
  DefinitionStore definitions{""};
  testing::TempDir temp{"siphon-run"};
  std::string dir = temp.path().string();
};

const std::string kBanner = "MQSeries Message Get Utility Jul  2 2001\n";
// The usage text from its "Syntax:" line on.
const std::string kSyntax =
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
    "\n";

TEST_F(SiphonRun, UsageWithoutArguments) {
  EXPECT_EQ(run({}), 99);
  EXPECT_EQ(console.text, kBanner + "Required parameter missing!\n" + kSyntax);
  EXPECT_TRUE(qm.calls.empty());
}

// A mistyped command line would otherwise drop the whole queue: each is
// refused before any MQ call, and every message stays.
TEST_F(SiphonRun, ARefusedCommandLineTakesNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string line, hint;
  } cases[] = {
      {{"Q1", "--browse"}, "Unknown option --browse\n", ""},
      {{"Q1", "-v"}, "Unknown option -v\n", ""},
      {{"Q1", "-c"}, "Invalid count -c\n", ""},
      {{"Q1", "-c", "abc"}, "Invalid count abc\n", ""},
      {{"Q1", "-dry-run"}, "Unknown option -dry-run\n", "long options begin with --\n"},
      {{"Q1", dir, "-c:2", "-forward"}, "Unknown option -forward\n", "long options begin with --\n"},
  };
  fill(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    console.text.clear();
    error.text.clear();
    EXPECT_EQ(run(c.args), 99);
    EXPECT_EQ(console.text, kBanner + c.line + kSyntax);
    EXPECT_EQ(error.text, c.hint);
  }
  EXPECT_TRUE(qm.calls.empty());
  EXPECT_EQ(qm.queue.size(), 3u);
  EXPECT_EQ(filesIn(dir), 0u);
}

TEST_F(SiphonRun, HelpAndVersionAnswerWithoutAnyCall) {
  fill(1);
  EXPECT_EQ(run({"--help"}), 0);
  EXPECT_EQ(console.text,
            kBanner + kSyntax +
                "         --body              With -f: after each report, the body behind its MQ headers as text\n"
                "         --hex               With -f: after each report, the whole body as a hex dump\n"
                "         --json              With -b or a target: one line of JSON per message\n"
                "         --stats             With -b or a target: counts and histograms at the end\n"
                "         --convert[=CCSID]   With -f: show the body in its character set (or CCSID's)\n"
                "         --older-than=AGE    Only messages put more than AGE before the start (90s, 15m, 2h, 7d)\n"
                "         --newer-than=AGE    Only messages put less than AGE before the start\n"
                "         --contains=TEXT     Only messages whose body behind the MQ headers holds TEXT\n"
                "         --contains-hex=HEX  Only messages whose body behind the MQ headers holds these bytes\n"
                "         --reason=CODE       Only dead letters of this reason (a number, MQRC_ or MQFB_ name)\n"
                "         --dest=QUEUE        Only dead letters for this destination queue\n"
                "         --appl=NAME         Only messages whose PutApplName is NAME\n"
                "         --backout-min=N     Only messages whose BackoutCount is N or more\n"
                "         --move-to=QUEUE     Move the selected messages to QUEUE, unit by unit\n"
                "         --forward           Send dead letters back to their destinations, headers off\n"
                "         --dry-run           With --move-to or --forward: say where each message would go\n"
                "         --help              Write this text and end\n"
                "         --version           Write the program's version and end\n");
  console.text.clear();
  EXPECT_EQ(run({"Q1", "-c", "--version", "-zap"}), 0);
  EXPECT_EQ(console.text, kBanner + "siphon 1.0.0\n");
  EXPECT_EQ(error.text, "");
  EXPECT_TRUE(qm.calls.empty());
  EXPECT_EQ(qm.queue.size(), 1u);
}

TEST_F(SiphonRun, InvalidFilenameBeforeAnyConnection) {
  EXPECT_EQ(run({"Q1", "-o"}), 99);
  EXPECT_EQ(console.text, kBanner + "Invalid filename\n");
  EXPECT_TRUE(qm.calls.empty());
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
  EXPECT_TRUE(qm.queue.empty());
  EXPECT_TRUE(qm.gotInUnit.empty());
  const std::string get = "GET 9 opt 3 wait 10 md v2";  // MQGMO_WAIT + MQGMO_SYNCPOINT
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"CONN ", "OPEN Q1 8193 v1", get, get, get, get, "CMIT 3", "CLOSE 0", "DISC"}));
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
  EXPECT_EQ(qm.queue.size(), 2u);
  EXPECT_NE(console.text.find("3 Messages pulled from queue.\n"), std::string::npos);
  EXPECT_EQ(console.text.find("no more messages"), std::string::npos);
}

// A message larger than the buffer: the get is made again with a buffer
// one byte longer than the message, and no reason line is written.
TEST_F(SiphonRun, ALargeFirstMessageGrowsTheBufferSilently) {
  add(std::string(5000, 'x'));
  add("small");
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
  EXPECT_EQ(calls()[qm.calls.size() - 3], "CMIT 50");
  EXPECT_EQ(filesIn(dir), 450u);
  EXPECT_NE(console.text.find("450 Messages pulled from queue.\n"), std::string::npos);
}

TEST_F(SiphonRun, ABatchIsCommittedAfterItsTimeRunsOut) {
  fill(3);
  EXPECT_EQ(run({"Q1", dir}, BatchLimits{200, 0}), 0);
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 1", "CMIT 1", "CMIT 1"}));
}

// A target that cannot be written is refused before any MQ call: nothing
// is taken, whichever queue manager serves the calls.
TEST_F(SiphonRun, ATargetThatCannotBeWrittenIsRefusedBeforeConnecting) {
  fill(5);
  testing::writeFile(dir + "/plain", "a regular file");
  EXPECT_EQ(run({"Q1", dir + "/plain/sub"}), 99);
  EXPECT_TRUE(qm.calls.empty());
  EXPECT_EQ(console.text, kBanner + "Target dir " + dir + "/plain/sub\n");
  EXPECT_EQ(error.text, "Unable to write " + dir + "/plain/sub: Not a directory\n");
  EXPECT_EQ(qm.queue.size(), 5u);
}

// A target that fails once the drain is under way (the folder, held open
// since the start, is removed and a regular file put in its place before
// the first get): nothing is committed, the batch is backed out, and its
// messages stay on the queue.
TEST_F(SiphonRun, AWriteThatFailsBacksTheBatchOut) {
  fill(5);
  const std::string target = dir + "/captures";
  fs::create_directories(target);
  qm.answer = [&](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
    if (c.kind == mqi::MqCall::Get && c.nth == 0) {
      fs::remove(target);
      testing::writeFile(target, "a regular file");
    }
    return std::nullopt;
  };
  EXPECT_EQ(run({"Q1", target}), 1);
  EXPECT_EQ(qm.queue.size(), 5u);
  EXPECT_EQ(callsNamed("CMIT").size(), 0u);
  // The failure is seen when the writer thread reports it: by then more
  // messages of the batch may have been got, and all of them go back. The
  // file has no name yet: the folder is named, with the system's reason.
  ASSERT_EQ(callsNamed("BACK").size(), 1u);
  const std::string count = callsNamed("BACK")[0].substr(5);
  const std::string tail = "; " + count + " message" + (count == "1" ? "" : "s") + " left on the queue\n";
  EXPECT_EQ(error.text.rfind("Unable to write " + target + ": ", 0), 0u) << error.text;
  ASSERT_GT(error.text.size(), tail.size());
  EXPECT_EQ(error.text.substr(error.text.size() - tail.size()), tail) << error.text;
  EXPECT_NE(console.text.find("0 Messages pulled from queue.\n"), std::string::npos);
  EXPECT_EQ(calls().back(), "DISC");
}

// SIGTERM while a message is got (the third): siphon takes no further
// message, commits the batch in hand once its files are whole, writes its
// closing lines and ends with 128 + 15. It runs in a child process, with
// the programs' own handler installed there.
TEST_F(SiphonRun, ASignalFinishesTheBatchInHand) {
  fill(6);
  auto stopped = [&] {
    platform::catchTerminationSignals();
    qm.answer = [](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
      if (c.kind == mqi::MqCall::Get && c.nth == 2) raise(SIGTERM);
      return std::nullopt;
    };
    const int code = run({"Q1", dir});
    std::string got = std::to_string(code) + " " + std::to_string(filesIn(dir)) + " files\n";
    for (const std::string& line : calls()) got += line.substr(0, line.find(' ')) + "\n";
    got += callsNamed("CMIT").at(0) + "\n" + console.text.substr(console.text.rfind('\n', console.text.size() - 2));
    const std::string want =
        "143 3 files\nCONN\nOPEN\nGET\nGET\nGET\nCMIT\nCLOSE\nDISC\nCMIT 3\n"
        "\n3 Messages pulled from queue.\n";
    if (got != want || qm.queue.size() != 3)
      std::fprintf(stderr, "got:\n%swanted:\n%s%zu left\n", got.c_str(), want.c_str(), qm.queue.size());
    std::_Exit(got == want && qm.queue.size() == 3 ? 0 : 1);
  };
  EXPECT_EXIT(stopped(), ::testing::ExitedWithCode(0), "");
}

TEST_F(SiphonRun, AFailedCommitKeepsTheFilesAndEndsWithItsReason) {
  fill(2);
  qm.script(mqi::MqCall::Cmit, MQCC_FAILED, 2009);
  EXPECT_EQ(run({"Q1", dir}), 2009 & 0xff);
  EXPECT_EQ(filesIn(dir), 2u);
  EXPECT_NE(console.text.find("MQCMIT ended with reason code 2009\n"), std::string::npos);
  EXPECT_NE(console.text.find("0 Messages pulled from queue.\n"), std::string::npos);
}

// A get that fails ends the loop; what was got before is committed, and the
// reason becomes the exit code.
TEST_F(SiphonRun, AFailedGetCommitsWhatCameBeforeAndEndsWithItsReason) {
  fill(5);
  qm.script(mqi::MqCall::Get, MQCC_FAILED, 2009, 2);
  EXPECT_EQ(run({"Q1", dir}), 217);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2009\n2 Messages pulled from queue.\n"), std::string::npos)
      << console.text;
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 2"}));
}

TEST_F(SiphonRun, AWarningIsReportedAndTheMessageKept) {
  fill(1);
  qm.script(mqi::MqCall::Get, MQCC_WARNING, 2110);
  EXPECT_EQ(run({"Q1", "-c1", dir}), 0);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2110\n"), std::string::npos);
  EXPECT_EQ(filesIn(dir), 1u);
}

TEST_F(SiphonRun, ATruncationThatAsksForNoMoreRoomEndsTheLoop) {
  fill(1);
  // A 2080 that does not ask for more room (a broken queue manager).
  qm.answer = [](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
    if (c.kind != mqi::MqCall::Get) return std::nullopt;
    return mqi::FakeMq::Reply{MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED, mqi::FakeMq::Handed{c.bufferLength, "", ""}};
  };
  EXPECT_EQ(run({"Q1", dir}), 2080 & 0xff);
  EXPECT_EQ(callsNamed("GET").size(), 1u);
  EXPECT_NE(console.text.find("MQGET ended with reason code 2080\n"), std::string::npos);
  EXPECT_EQ(qm.queue.size(), 1u);
}

TEST_F(SiphonRun, AnUnknownQueue) {
  qm.script(mqi::MqCall::Open, MQCC_FAILED, 2085);
  EXPECT_EQ(run({"NOPE"}), 37);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager \n"
                              "target get queue is NOPE\n"
                              "MQOPEN ended with reason code 2085\n"
                              "unable to open queue for input\n"
                              "0 Messages pulled from queue.\n");
  EXPECT_EQ(calls(), (std::vector<std::string>{"CONN ", "OPEN NOPE 8193 v1", "DISC"}));
}

TEST_F(SiphonRun, AConnectionThatFailsEndsWithItsReason) {
  qm.script(mqi::MqCall::Conn, MQCC_FAILED, 2059);
  EXPECT_EQ(run({"Q1", "-m", "QMX"}), 11);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager QMX\n"
                              "MQCONN ended with reason code 2059\n");
}

TEST_F(SiphonRun, AConnectionThatWasAlreadyThereIsNotEnded) {
  qm.script(mqi::MqCall::Conn, MQCC_WARNING, 2002);
  EXPECT_EQ(run({"Q1"}), 0);
  EXPECT_EQ(callsNamed("DISC").size(), 0u);
}

TEST_F(SiphonRun, ALibraryThatCannotBeLoadedEndsBeforeAnyConnection) {
  qm.unavailable = "Unable to load /no/lib.so: not found";
  EXPECT_EQ(run({"Q1"}), 1);
  EXPECT_EQ(error.text, "Unable to load /no/lib.so: not found\n");
  EXPECT_TRUE(qm.calls.empty());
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

// --convert: the body shown in the character set of the descriptor (the
// messages here are in EBCDIC 500), or in the one given.
TEST_F(SiphonRun, ReportsShowTheBodyInItsCharacterSet) {
  add("\xC8\x85\x93\x93\x96");      // Hello
  add("\xC7\x99\xDC\x59\x85\x15");  // Grüße and a new line
  EXPECT_EQ(run({"Q1", "-f", "-c:0", "--convert"}), 0);
  EXPECT_EQ(console.text, kBanner +
                              "Target dir (null)\n"
                              "Connect to queue manager \n"
                              "target get queue is Q1\n"
                              "Unknown Message Type:  'Hello'\n"
                              "Unknown Message Type:  'Gr\xC3\xBC\xC3\x9F"
                              "e\n'\n"
                              "no more messages\n"
                              "2 Messages pulled from queue.\n");
  console.text.clear();
  add("\xC8\x85\x93\x93\x96");
  EXPECT_EQ(run({"Q1", "-f", "-x", "--convert=500"}), 0);  // no descriptor: the CCSID given
  EXPECT_NE(console.text.find("Unknown Message Type:  'Hello'\n"), std::string::npos) << console.text;
}

TEST_F(SiphonRun, AReportFileTakesOneMessage) {
  fill(2, "Hello");
  const std::string report = dir + "/REPORT.TXT";
  EXPECT_EQ(run({"Q1", "-f", "-o", report}), 0);
  EXPECT_EQ(read(report), "Unknown Message Type:  'Hello0'\n");
  EXPECT_EQ(filesIn(dir), 1u);
  EXPECT_EQ(qm.queue.size(), 1u);
  EXPECT_NE(console.text.find("Target file " + report + "\n"), std::string::npos);
}

// Browse: the queue is opened for browsing, read with a browse cursor and
// no syncpoint, and nothing is committed or taken.
TEST_F(SiphonRun, BrowseLeavesTheQueueAsItWas) {
  fill(3);
  EXPECT_EQ(run({"Q1", "-b", dir}), 0);
  EXPECT_EQ(qm.queue.size(), 3u);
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
    qm = mqi::FakeMq();
    fill(2);
    console.text.clear();
    EXPECT_EQ(run(c.args), 0);
    std::vector<GetSetUp> seen;
    for (const mqi::FakeMq::Call& get : qm.calls)
      if (get.kind == mqi::MqCall::Get)
        seen.push_back({get.gmo.Version, get.gmo.Version >= MQGMO_VERSION_2 ? get.gmo.MatchOptions : -1,
                        idText(get.md.MsgId), idText(get.md.CorrelId)});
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
      // clang-format off
      {{"Q1", "-i", "x'" + std::string(48, '0')}, "Invalid message id\n"},  // a quote left open
      {{"Q1", "-r:"}, "Invalid correlation id\n"},
      {{"Q1", "-r", "y" + std::string(48, '0')}, "Invalid correlation id\n"},
      {{"Q1", "-r", "X'" + std::string(48, '0') + "'"}, "Invalid correlation id\n"},  // the dump's x only
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    console.text.clear();
    EXPECT_EQ(run(c.args), 99);
    EXPECT_EQ(console.text, kBanner + c.line);
    EXPECT_TRUE(qm.calls.empty());
  }
}

std::string scriptedHint(MQLONG reason, const std::string& queueManager, const std::string& queue) {
  return "hint " + std::to_string(reason) + " [" + queueManager + "] [" + queue + "]";
}

// Beside each described reason line on standard output, standard error
// gets the reason's name and what the queue manager has to say about it.
TEST_F(SiphonRun, ReasonNamesAndHintsGoToStandardError) {
  qm.hints = scriptedHint;
  qm.script(mqi::MqCall::Open, MQCC_FAILED, 2085);
  EXPECT_EQ(run({"NOPE", "-m", "QMX"}), 37);
  EXPECT_NE(console.text.find("MQOPEN ended with reason code 2085\nunable to open queue for input\n"),
            std::string::npos);
  EXPECT_EQ(error.text, "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME (hint 2085 [QMX] [NOPE])\n");

  qm = mqi::FakeMq();  // no hints, as from a loaded library: the name alone
  error.text.clear();
  fill(3);
  qm.script(mqi::MqCall::Get, MQCC_FAILED, 2009, 1);
  qm.script(mqi::MqCall::Cmit, MQCC_FAILED, 2071);
  EXPECT_EQ(run({"Q1"}), 2071 & 0xff);
  EXPECT_EQ(error.text,
            "MQGET reason code 2009: MQRC_CONNECTION_BROKEN\n"
            "MQCMIT reason code 2071: MQRC_STORAGE_NOT_AVAILABLE\n");

  qm = mqi::FakeMq();
  error.text.clear();
  qm.script(mqi::MqCall::Conn, MQCC_FAILED, 7777);
  EXPECT_EQ(run({"Q1"}), 7777 & 0xff);
  EXPECT_EQ(error.text, "MQCONN reason code 7777: (no name)\n");
}

// A move whose get from under the cursor fails after the put: the put goes
// back with the unit, and unless another program took the message first
// (2034), the message stays and the run says so with exit code 2. A back
// out that fails too ends the run: the unit may still hold the put, and
// nothing is committed after it.
TEST_F(SiphonRun, AMoveWhoseGetFailsAfterItsPutBacksTheUnitOut) {
  struct Case {
    const char* what;
    MQLONG getReason;
    MQLONG backCc, backReason;
    int exit;
    std::vector<std::string> backs;
    std::size_t commits;
  } cases[] = {
      {"taken by another program", MQRC_NO_MSG_UNDER_CURSOR, MQCC_OK, MQRC_NONE, 0, {"BACK 1"}, 1},
      {"a get that fails", 2102, MQCC_OK, MQRC_NONE, 2, {"BACK 1"}, 1},
      {"a back out that fails too", 2102, MQCC_FAILED, 2009, 2009 & 0xff, {"BACK 1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qm = mqi::FakeMq();
    console.text.clear();
    error.text.clear();
    fill(2);
    const MQLONG getReason = c.getReason;
    qm.answer = [getReason, done = false](const mqi::FakeMq::Call& call) mutable -> std::optional<mqi::FakeMq::Reply> {
      if (call.kind != mqi::MqCall::Get || !(call.gmo.Options & MQGMO_MSG_UNDER_CURSOR) || done) return std::nullopt;
      done = true;
      return mqi::FakeMq::Reply{MQCC_FAILED, getReason, std::nullopt};
    };
    qm.script(mqi::MqCall::Back, c.backCc, c.backReason);
    EXPECT_EQ(run({"Q1", "--move-to=Q2"}), c.exit);
    EXPECT_EQ(callsNamed("BACK"), c.backs);
    EXPECT_EQ(callsNamed("CMIT").size(), c.commits) << console.text;
    const bool told = console.text.find("MQGET ended with reason code 2102\n") != std::string::npos;
    EXPECT_EQ(told, getReason == 2102) << console.text;
    if (c.backCc == MQCC_FAILED) {
      EXPECT_NE(console.text.find("MQBACK ended with reason code 2009\n"), std::string::npos) << console.text;
      // Nothing more is got, put or committed once the unit could not be
      // backed out: the two queues are closed and the connection ended.
      const std::vector<std::string> all = calls();
      const auto back = std::find(all.begin(), all.end(), "BACK 1");
      EXPECT_EQ(std::vector<std::string>(back + 1, all.end()),
                (std::vector<std::string>{"CLOSE 0", "CLOSE 0", "DISC"}));
    }
  }
}

// A dry run reports every message it would move, also messages that share
// one MsgId (as messages loaded back from capture files do).
TEST_F(SiphonRun, ADryRunReportsEachMessageOfOneMsgId) {
  fill(3);
  for (mqi::FakeMq::Message& m : qm.queue) setId(m.md.MsgId, "SAME");
  EXPECT_EQ(run({"Q1", "--move-to=Q2", "--dry-run"}), 0);
  const std::string line = "Message 53414d45" + std::string(40, '0') + " would go to Q2 at \n";
  EXPECT_NE(console.text.find(line + line + line + "no more messages\n3 Messages pulled from queue.\n"),
            std::string::npos)
      << console.text;
  EXPECT_EQ(qm.queue.size(), 3u);
  EXPECT_TRUE(callsNamed("PUT").empty());
}

// A selection takes what it selects from under the cursor: when that get
// answers a reason, the files written before it are named first, their
// name lines standing before the reason line.
TEST_F(SiphonRun, AReasonFromUnderTheCursorFollowsTheNamesOfTheFilesInHand) {
  fill(3);
  qm.answer = [n = 0](const mqi::FakeMq::Call& c) mutable -> std::optional<mqi::FakeMq::Reply> {
    if (c.kind != mqi::MqCall::Get || !(c.gmo.Options & MQGMO_MSG_UNDER_CURSOR) || n++ != 2) return std::nullopt;
    return mqi::FakeMq::Reply{MQCC_FAILED, 2009, std::nullopt};
  };
  EXPECT_EQ(run({"Q1", dir, "--contains=message"}), 2009 & 0xff);
  const std::size_t reasonLine = console.text.find("MQGET ended with reason code 2009\n");
  ASSERT_NE(reasonLine, std::string::npos) << console.text;
  ASSERT_EQ(filesIn(dir), 2u);
  for (const fs::directory_entry& f : fs::directory_iterator(dir)) {
    const std::size_t nameLine = console.text.find(f.path().filename().string());
    EXPECT_LT(nameLine, reasonLine) << console.text;
  }
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 2"}));
}

// A get that answers a warning has taken its message under syncpoint
// before the files in hand are named: when naming them fails, that message
// goes back with the batch and is counted among those left.
TEST_F(SiphonRun, AFailureBeforeAWarningLineCountsTheMessageJustGot) {
  fill(3);
  const std::string target = dir + "/captures";
  fs::create_directories(target);
  qm.answer = [&](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
    if (c.kind != mqi::MqCall::Get || c.nth != 1) return std::nullopt;
    fs::remove_all(target);
    testing::writeFile(target, "a regular file");
    return mqi::FakeMq::Reply{MQCC_WARNING, 2110, std::nullopt};
  };
  EXPECT_EQ(run({"Q1", target}), 1);
  EXPECT_EQ(callsNamed("BACK"), (std::vector<std::string>{"BACK 2"}));
  EXPECT_NE(error.text.find("; 2 messages left on the queue\nMQGET reason code 2110: "), std::string::npos)
      << error.text;
  EXPECT_EQ(qm.queue.size(), 3u);
  EXPECT_TRUE(callsNamed("CMIT").empty());
}

// With --json beside a target a message's line waits for its file's name;
// the bodies kept for those lines stay bounded: past the bound (10 bytes
// here, two messages of 9) the files in hand are named and their lines
// written, while the unit goes on to one commit.
TEST_F(SiphonRun, JsonLinesWaitingForNamesStayBounded) {
  fill(4);
  std::vector<long> linesAtGet;
  qm.answer = [&](const mqi::FakeMq::Call& c) -> std::optional<mqi::FakeMq::Reply> {
    if (c.kind == mqi::MqCall::Get) linesAtGet.push_back(std::count(console.text.begin(), console.text.end(), '\n'));
    return std::nullopt;
  };
  EXPECT_EQ(run({"Q1", dir, "--json"}, BatchLimits{200, 60000, 10}), 0);
  EXPECT_EQ(linesAtGet, (std::vector<long>{0, 0, 2, 2, 4}));
  EXPECT_EQ(callsNamed("CMIT"), (std::vector<std::string>{"CMIT 4"}));
  EXPECT_EQ(filesIn(dir), 4u);
  for (const fs::directory_entry& f : fs::directory_iterator(dir))
    EXPECT_NE(console.text.find(f.path().string()), std::string::npos) << console.text;
}

}  // namespace
}  // namespace cap
