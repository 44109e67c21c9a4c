#include "mqi/session.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mqi/fake_mq.h"

namespace cap::mqi {
namespace {

TEST(ExitStatus, LowEightBitsAndNeverZeroForAFailure) {
  EXPECT_EQ(exitStatusOf(0), 0);
  EXPECT_EQ(exitStatusOf(99), 99);
  EXPECT_EQ(exitStatusOf(2085), 37);
  EXPECT_EQ(exitStatusOf(2059), 11);
  EXPECT_EQ(exitStatusOf(2048), 1);  // low 8 bits 0
  EXPECT_EQ(exitStatusOf(256), 1);
}

class QueueSessionRun : public ::testing::Test {
 protected:
  // A run on Q1 of queue manager QM1 whose work is one commit; the summary
  // line is "done".
  int run(QueueUse use, MQLONG options = 8193) {
    QueueSession session(qm.source(), {console, error}, "QM1", "Q1");
    return session.run(
        use, options, [&] { session.commit(); }, [&] { console.write("done\n"); });
  }

  FakeMq qm;
  StringSink console, error;
};

// The frame of every run: connect, open, the work, close, disconnect, the
// summary; the console words follow the queue's use.
TEST_F(QueueSessionRun, TheStepsOfARunAndTheirLines) {
  EXPECT_EQ(run(QueueUse::Input, 8193), 0);
  EXPECT_EQ(console.text, "Connect to queue manager QM1\ntarget get queue is Q1\ndone\n");
  EXPECT_EQ(qm.lines(), (std::vector<std::string>{"CONN QM1", "OPEN Q1 8193 v1", "CMIT 0", "CLOSE 0", "DISC"}));
  EXPECT_EQ(error.text, "");

  qm = FakeMq();
  console.text.clear();
  qm.script(MqCall::Open, MQCC_FAILED, MQRC_UNKNOWN_OBJECT_NAME);
  EXPECT_EQ(run(QueueUse::Output, 8208), 37);
  EXPECT_EQ(console.text,
            "Connect to queue manager QM1\ntarget put queue is Q1\n"
            "MQOPEN ended with reason code 2085\nunable to open queue for output\ndone\n");
  EXPECT_EQ(qm.lines(), (std::vector<std::string>{"CONN QM1", "OPEN Q1 8208 v1", "DISC"}));
}

// The reasons of MQCLOSE and MQDISC are reported, with a hint about the
// queue manager (no queue); those of the calls on the queue name it.
TEST_F(QueueSessionRun, CloseAndDisconnectReasonsAreAboutTheQueueManager) {
  qm.hints = [](MQLONG reason, const std::string& queueManager, const std::string& queue) {
    return std::to_string(reason) + " [" + queueManager + "] [" + queue + "]";
  };
  qm.script(MqCall::Cmit, MQCC_FAILED, MQRC_BACKED_OUT);
  qm.script(MqCall::Close, MQCC_WARNING, MQRC_HOBJ_ERROR);
  qm.script(MqCall::Disc, MQCC_FAILED, MQRC_CONNECTION_BROKEN);
  EXPECT_EQ(run(QueueUse::Input), 2003 & 0xff);
  EXPECT_EQ(console.text,
            "Connect to queue manager QM1\ntarget get queue is Q1\n"
            "MQCMIT ended with reason code 2003\n"
            "MQCLOSE ended with reason code 2019\n"
            "MQDISC ended with reason code 2009\n"
            "done\n");
  EXPECT_EQ(error.text,
            "MQCMIT reason code 2003: MQRC_BACKED_OUT (2003 [QM1] [Q1])\n"
            "MQCLOSE reason code 2019: MQRC_HOBJ_ERROR (2019 [QM1] [])\n"
            "MQDISC reason code 2009: MQRC_CONNECTION_BROKEN (2009 [QM1] [])\n");
}

// A failed MQCONN ends the run at once, with its reason; one without a
// reason still fails.
TEST_F(QueueSessionRun, AFailedConnectionEndsTheRun) {
  struct Case {
    MQLONG reason;
    int status;
  };
  for (const Case c : {Case{MQRC_Q_MGR_NOT_AVAILABLE, 11}, Case{MQRC_NONE, 1}}) {
    SCOPED_TRACE(c.reason);
    qm = FakeMq();
    console.text.clear();
    qm.script(MqCall::Conn, MQCC_FAILED, c.reason);
    EXPECT_EQ(run(QueueUse::Input), c.status);
    EXPECT_EQ(console.text,
              "Connect to queue manager QM1\nMQCONN ended with reason code " + std::to_string(c.reason) + "\n");
    EXPECT_EQ(qm.lines(), (std::vector<std::string>{"CONN QM1"}));
  }
}

TEST_F(QueueSessionRun, CallsThatCannotBeHadEndTheRunBeforeAnyLine) {
  qm.unavailable = "MQ library /x.so has no call MQGET";
  EXPECT_EQ(run(QueueUse::Input), 1);
  EXPECT_EQ(console.text, "");
  EXPECT_EQ(error.text, "MQ library /x.so has no call MQGET\n");
  EXPECT_TRUE(qm.calls.empty());
}

}  // namespace
}  // namespace cap::mqi
