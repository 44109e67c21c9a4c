// A queue manager in memory for the tests of the programs that make MQ
// calls (siphon's and capload's, and the fuzz harness of siphon's get
// loop): one queue of messages with a unit of work, answers a test scripts,
// and a record of every call made. It serves the calls as those programs
// make them; it is not a queue manager for any other use.
//
//   mqi::FakeMq qm;
//   qm.queue.push_back({mqi::defaultMd(), "hello"});
//   qm.script(mqi::MqCall::Cmit, MQCC_FAILED, MQRC_BACKED_OUT);
//   runSiphon({"Q1"}, qm.source(), ...);
//   EXPECT_EQ(qm.lines(mqi::MqCall::Cmit), (std::vector<std::string>{"CMIT 1"}));
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mqi/mq_api.h"

namespace cap::mqi {

enum class MqCall { Conn, Open, Get, Put, Cmit, Back, Close, Disc };

class FakeMq final : public MqApi {
 public:
  // A message: its descriptor and its body.
  struct Message {
    MQMD md = defaultMd();
    std::string body;
  };

  // One call as it was made: a line for comparing sequences of calls,
  //   "CONN QM1"                 the queue manager's name
  //   "OPEN Q1 8193 v1"          the queue, the open options, the MQOD's Version
  //   "GET 9 opt 3 wait 10 md v2"  the buffer's length, the MQGMO's Options and
  //                              WaitInterval, the MQMD's Version
  //   "PUT hello opt 8226 md v2" the body, the MQPMO's Options, the MQMD's Version
  //   "CMIT 3"  "BACK 3"         the messages in the unit of work
  //   "CLOSE 0"                  the close options
  //   "DISC"
  // and what it was given, before the call changed it.
  struct Call {
    MqCall kind = MqCall::Conn;
    long nth = 0;  // the calls of its kind before it
    std::string line;
    MQOD od{};                // Open
    MQMD md{};                // Get, Put: within its Version, the rest zero
    MQGMO gmo{};              // Get
    MQPMO pmo{};              // Put
    MQLONG bufferLength = 0;  // Get: the room offered; Put: the body's length
  };

  // What a get hands back in place of the queue's message: the data length
  // it claims (also beyond the buffer), bytes written over the front of the
  // MQMD and the body, each cut at what the caller gave.
  struct Handed {
    MQLONG dataLength = 0;
    std::string descriptor;
    std::string body;
  };

  // An answer a test scripts in place of the queue's. A get or put that
  // fails (MQCC_FAILED) moves no message; one with a warning moves its
  // message as the queue would and answers the warning (unless the queue
  // answers a failure or a truncation of its own). A failed commit backs
  // the unit of work out. The other calls answer it and act as always.
  // With `handed`, a get hands that back, whatever its completion code.
  struct Reply {
    MQLONG cc = MQCC_OK;
    MQLONG reason = MQRC_NONE;
    std::optional<Handed> handed;
  };

  // The queue, first message first; a get takes the first (a browse the one
  // under its cursor, a get with MQGMO_MSG_UNDER_CURSOR the one browsed
  // last).
  std::deque<Message> queue;
  // The unit of work: messages got under syncpoint (they go back to the
  // front of the queue when it is backed out, their BackoutCount raised),
  // and messages put under syncpoint (onto the queue at the commit).
  std::vector<Message> gotInUnit, putInUnit;
  // Every call made, in order.
  std::vector<Call> calls;

  // Answers worked out as the calls come (the fuzz harness answers from its
  // input): a reply, or none to leave the call to the scripts and the
  // queue. Asked before every call.
  std::function<std::optional<Reply>(const Call&)> answer;
  // The queue manager's hint about a reason (see MqApi::hint); none when
  // unset, as from a library loaded from a file.
  std::function<std::string(MQLONG reason, const std::string& queueManager, const std::string& queueName)> hints;
  // When not empty, source() gives no calls, with this as the reason (a
  // library that cannot be loaded).
  std::string unavailable;

  // From the `from`-th call of `call` on (counted from 0), that call
  // answers `cc` and `reason` (see Reply); a later script for the same call
  // takes over from its own `from`.
  void script(MqCall call, MQLONG cc, MQLONG reason, long from = 0);

  // A source of calls that hands out this queue manager (or none; see
  // `unavailable`).
  MqApiSource source();

  // The lines of the calls made (of one kind).
  std::vector<std::string> lines() const;
  std::vector<std::string> lines(MqCall call) const;
  // The bodies of the messages on the queue, first first.
  std::vector<std::string> bodies() const;

  void conn(MQCHAR* queueManager, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) override;
  void open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason) override;
  void get(MQHCONN hconn, MQHOBJ hobj, void* md, MQGMO* gmo, MQLONG bufferLength, void* buffer, MQLONG* dataLength,
           MQLONG* cc, MQLONG* reason) override;
  void put(MQHCONN hconn, MQHOBJ hobj, void* md, MQPMO* pmo, MQLONG bufferLength, const void* buffer, MQLONG* cc,
           MQLONG* reason) override;
  void cmit(MQHCONN hconn, MQLONG* cc, MQLONG* reason) override;
  void back(MQHCONN hconn, MQLONG* cc, MQLONG* reason) override;
  void close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) override;
  void disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) override;
  std::string hint(MQLONG reason, const std::string& queueManager, const std::string& queueName) const override;

 private:
  struct Rule {
    MqCall call;
    long from;
    Reply reply;
  };

  Call& record(MqCall kind, std::string line);
  // The answer a test gives to `call`: from `answer`, else from a script.
  std::optional<Reply> scripted(const Call& call) const;
  // The answer to `call` other than the queue's: the test's, else a
  // failure for a handle this queue manager did not give (2018, 2019);
  // none when the queue is to answer.
  std::optional<Reply> verdict(const Call& call, MQHCONN hconn, MQHOBJ hobj) const;
  void commitUnit();
  void backOutUnit();
  long unitSize() const { return static_cast<long>(gotInUnit.size() + putInUnit.size()); }

  std::vector<Rule> rules_;
  long counts_[8] = {};
  std::size_t cursor_ = 0;  // the browse cursor: the next message to browse
};

}  // namespace cap::mqi
