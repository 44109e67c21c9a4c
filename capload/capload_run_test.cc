// capload's run against a scripted queue manager: what each call is given,
// the console lines, the units of work and the exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capload/capload.h"
#include "mq/mqmd.h"
#include "tests/temp_files.h"

namespace cap {
namespace {

namespace fs = std::filesystem;

// A queue manager that records every call and keeps the puts of the open
// unit of work apart from the committed ones.
struct ScriptedQm {
  std::vector<std::string> calls;
  std::vector<std::string> pending, committed;  // bodies
  MQLONG connCc = MQCC_OK, connReason = MQRC_NONE;
  MQLONG openCc = MQCC_OK, openReason = MQRC_NONE;
  long failPutAt = -1;  // the put (counted from 0) that fails
  MQLONG putReason = 0;
  MQLONG cmitReason = MQRC_NONE;
  long puts = 0;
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
  qm->calls.push_back("OPEN " + std::string(d->ObjectName, strnlen(d->ObjectName, 48)) + " " + std::to_string(options));
  *h = 9;
  *cc = qm->openCc;
  *reason = qm->openReason;
}
void fakePut(MQHCONN, MQHOBJ, void* md, void* pmo, MQLONG length, void* buffer, MQLONG* cc, MQLONG* reason) {
  Mqmd d;
  std::memcpy(d.data(), md, d.size());
  const MQPMO* p = static_cast<const MQPMO*>(pmo);
  std::string body(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
  qm->calls.push_back("PUT " + body + " opt " + std::to_string(p->Options) + " md v" +
                      std::to_string(mdInt(d, md::Version)));
  if (qm->puts++ == qm->failPutAt) {
    *cc = MQCC_FAILED;
    *reason = qm->putReason;
    return;
  }
  qm->pending.push_back(body);
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void fakeCmit(MQHCONN, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("CMIT " + std::to_string(qm->pending.size()));
  *reason = qm->cmitReason;
  *cc = qm->cmitReason ? MQCC_FAILED : MQCC_OK;
  if (*cc == MQCC_OK) qm->committed.insert(qm->committed.end(), qm->pending.begin(), qm->pending.end());
  qm->pending.clear();
}
void fakeBack(MQHCONN, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("BACK " + std::to_string(qm->pending.size()));
  qm->pending.clear();
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void fakeClose(MQHCONN, MQHOBJ*, MQLONG, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("CLOSE");
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void fakeDisc(MQHCONN*, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("DISC");
  *cc = MQCC_OK;
  *reason = MQRC_NONE;
}
void unusedGet(MQHCONN, MQHOBJ, void*, void*, MQLONG, void*, MQLONG*, MQLONG* cc, MQLONG* reason) {
  qm->calls.push_back("GET");
  *cc = MQCC_FAILED;
  *reason = MQRC_FUNCTION_NOT_SUPPORTED;
}

class CaploadRun : public ::testing::Test {
 protected:
  void SetUp() override {
    qm = &scripted;
    api.conn = fakeConn;
    api.open = fakeOpen;
    api.get = unusedGet;
    api.put = fakePut;
    api.cmit = fakeCmit;
    api.back = fakeBack;
    api.close = fakeClose;
    api.disc = fakeDisc;
  }
  void TearDown() override { qm = nullptr; }

  // Capture files a.CAP, b.CAP, ... holding bodies "a", "b", ... (a body
  // alone); a name in `directories` is made a directory, which cannot be
  // read.
  void files(const std::string& names, const std::string& directories = "") {
    for (char c : names) testing::writeFile(dir / (std::string(1, c) + ".CAP"), std::string(1, c));
    for (char c : directories) fs::create_directories(dir / (std::string(1, c) + ".CAP"));
  }
  std::string path(char c) const { return (dir / (std::string(1, c) + ".CAP")).string(); }

  int run(std::vector<std::string> args, PutBatchLimits limits = PutBatchLimits{2, 60000, 1 << 20}) {
    auto source = [this](std::string& why) -> const mqi::MqApi* {
      if (!loadError.empty()) {
        why = loadError;
        return nullptr;
      }
      return &api;
    };
    return runCapload(args, source, CaploadIo{out, err}, limits);
  }
  std::string pattern() const { return (dir / "*.CAP").string(); }

  static std::string head(const std::string& qmName = "", const std::string& q = "Q1") {
    return "MQSeries Message Put Utility Jul  2 2001\nConnect to queue manager " + qmName + "\ntarget put queue is " + q +
           "\n";
  }

  testing::TempDir temp{"capload-run"};
  fs::path dir = temp.path();
  ScriptedQm scripted;
  mqi::MqApi api;
  std::string loadError;
  StringSink out, err;
};

TEST_F(CaploadRun, PutsEveryFileInNameOrderInBatchesUnderSyncpoint) {
  files("cabde");
  EXPECT_EQ(run({"Q1", pattern(), "-mQMX"}), 0);
  const std::string opt = " opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING | MQPMO_DEFAULT_CONTEXT);
  EXPECT_EQ(scripted.calls,
            (std::vector<std::string>{"CONN QMX", "OPEN Q1 8208", "PUT a" + opt + " md v2", "PUT b" + opt + " md v2",
                                      "CMIT 2", "PUT c" + opt + " md v2", "PUT d" + opt + " md v2", "CMIT 2",
                                      "PUT e" + opt + " md v2", "CMIT 1", "CLOSE", "DISC"}));
  EXPECT_EQ(out.text, head("QMX") + path('a') + "\n" + path('b') + "\n" + path('c') + "\n" + path('d') + "\n" +
                            path('e') + "\n5 Messages put to queue.\n");
  EXPECT_EQ(err.text, "");
}

TEST_F(CaploadRun, AllContextOpensAndPutsWithSetAllContext) {
  files("a");
  EXPECT_EQ(run({"Q1", "-a", pattern()}), 0);
  EXPECT_EQ(scripted.calls[1], "OPEN Q1 " + std::to_string(8208 | MQOO_SET_ALL_CONTEXT));
  EXPECT_EQ(scripted.calls[2], "PUT a opt " + std::to_string(MQPMO_SYNCPOINT | MQPMO_FAIL_IF_QUIESCING |
                                                              MQPMO_SET_ALL_CONTEXT) + " md v2");
}

TEST_F(CaploadRun, PatternsAreTakenInTurnAndOneMatchingNothingCannotBeRead) {
  files("ab");
  const std::string missing = (dir / "none*.CAP").string();
  EXPECT_EQ(run({"Q1", path('b'), path('a'), missing}, PutBatchLimits{10, 60000, 1 << 20}), 1);
  // Both files were read before the missing one stopped the run: their
  // batch never reached the queue.
  EXPECT_EQ(scripted.calls, (std::vector<std::string>{"CONN ", "OPEN Q1 8208", "CLOSE", "DISC"}));
  EXPECT_EQ(out.text, head() + "0 Messages put to queue.\n");
  EXPECT_EQ(err.text, "Unable to read " + missing + ": it cannot be opened as a file; 2 messages of its batch not put\n");
}

TEST_F(CaploadRun, AFileThatCannotBeReadStopsTheRunAndEarlierBatchesStay) {
  files("abce", "d");
  EXPECT_EQ(run({"Q1", pattern()}), 1);
  EXPECT_EQ(scripted.committed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(scripted.calls.back(), "DISC");
  EXPECT_EQ(std::count(scripted.calls.begin(), scripted.calls.end(), "PUT c opt 8226 md v2"), 0);
  EXPECT_EQ(out.text, head() + path('a') + "\n" + path('b') + "\n2 Messages put to queue.\n");
  EXPECT_EQ(err.text, "Unable to read " + path('d') + ": it cannot be opened as a file; 1 message of its batch not put\n");
}

TEST_F(CaploadRun, AFailedPutBacksItsBatchOutAndEndsWithTheReason) {
  files("abcde");
  scripted.failPutAt = 3;  // d
  scripted.putReason = 2053;  // queue full: 0x805, low 8 bits 5
  EXPECT_EQ(run({"Q1", pattern()}), 5);
  EXPECT_EQ(scripted.committed, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::vector<std::string>(scripted.calls.end() - 4, scripted.calls.end()),
            (std::vector<std::string>{"PUT d opt 8226 md v2", "BACK 1", "CLOSE", "DISC"}));
  EXPECT_EQ(out.text, head() + path('a') + "\n" + path('b') + "\n" + path('c') +
                            "\nMQPUT ended with reason code 2053\n2 Messages put to queue.\n");
}

TEST_F(CaploadRun, AFailedCommitIsNotCounted) {
  files("a");
  scripted.cmitReason = MQRC_BACKED_OUT;  // 2003: low 8 bits 211
  EXPECT_EQ(run({"Q1", pattern()}), 2003 & 0xff);
  EXPECT_EQ(out.text, head() + path('a') + "\nMQCMIT ended with reason code 2003\n0 Messages put to queue.\n");
  // Backed out before the disconnect, which would commit it.
  EXPECT_EQ(std::vector<std::string>(scripted.calls.end() - 4, scripted.calls.end()),
            (std::vector<std::string>{"CMIT 1", "BACK 0", "CLOSE", "DISC"}));
}

TEST_F(CaploadRun, ABatchEndsAtItsByteBound) {
  files("abc");
  EXPECT_EQ(run({"Q1", pattern()}, PutBatchLimits{200, 60000, 2}), 0);
  EXPECT_EQ(std::count_if(scripted.calls.begin(), scripted.calls.end(),
                          [](const std::string& c) { return c.rfind("CMIT", 0) == 0; }),
            2);  // a+b reach two bytes; c alone
}

TEST_F(CaploadRun, ConnectionAndOpenFailuresEndWithTheirReason) {
  files("a");
  scripted.connCc = MQCC_FAILED;
  scripted.connReason = MQRC_Q_MGR_NOT_AVAILABLE;
  EXPECT_EQ(run({"Q1", pattern()}), 2059 & 0xff);
  EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\nConnect to queue manager \n"
                        "MQCONN ended with reason code 2059\n");

  scripted = ScriptedQm();
  out = StringSink();
  scripted.openCc = MQCC_FAILED;
  scripted.openReason = MQRC_UNKNOWN_OBJECT_NAME;
  EXPECT_EQ(run({"Q1", pattern()}), 37);
  EXPECT_EQ(out.text, head() + "MQOPEN ended with reason code 2085\nunable to open queue for output\n"
                                 "0 Messages put to queue.\n");
  EXPECT_EQ(scripted.calls, (std::vector<std::string>{"CONN ", "OPEN Q1 8208", "DISC"}));
}

TEST_F(CaploadRun, AConnectionThatWasThereBeforeIsNotEnded) {
  files("a");
  scripted.connCc = MQCC_WARNING;
  scripted.connReason = MQRC_ALREADY_CONNECTED;
  EXPECT_EQ(run({"Q1", pattern()}), 0);
  EXPECT_EQ(scripted.calls.back(), "CLOSE");
}

TEST_F(CaploadRun, AnMqLibraryThatCannotBeUsedIsReportedBeforeAnyConnection) {
  files("a");
  loadError = "MQ library /x.so has no call MQPUT";
  EXPECT_EQ(run({"Q1", pattern()}), 1);
  EXPECT_EQ(out.text, "MQSeries Message Put Utility Jul  2 2001\n");
  EXPECT_EQ(err.text, "MQ library /x.so has no call MQPUT\n");
  EXPECT_TRUE(scripted.calls.empty());
}

}  // namespace
}  // namespace cap
