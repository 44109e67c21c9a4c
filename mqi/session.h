// The shell of a program that works on one queue through the MQ calls
// (siphon gets from it, capload puts onto it): it takes the calls, connects,
// opens the queue, closes it and disconnects, each step with its console
// lines on standard output,
//
//   Connect to queue manager QM1
//   target get queue is ORDERS.IN         (target put queue is ... for output)
//   MQOPEN ended with reason code 2085
//   unable to open queue for input        (... for output)
//
// writes the reason line of any call that reports one, with the reason's
// name (and the queue manager's hint) beside it on standard error, and keeps
// the run's exit status: the reason that ended it in its low 8 bits.
#pragma once

#include <functional>
#include <string>

#include "base/report.h"
#include "mqi/call_result.h"
#include "mqi/mq_api.h"

namespace cap::mqi {

// Where the shell writes: `console` (standard output) gets the described
// lines, `error` (standard error) the name of each reason beside them.
struct SessionSinks {
  Sink& console;
  Sink& error;
};

// What the program does on its queue: gets from it (opened for input or
// browse) or puts onto it.
enum class QueueUse { Input, Output };

// The exit status of a run that ended with `code` (0, a reason code, or 1
// for a failure without one): its low 8 bits, 1 when a code that is not 0
// would become 0 that way (2085 gives 37, 2048 gives 1).
int exitStatusOf(long code);

class QueueSession {
 public:
  // `queueManager` and `queue` as the program's command line names them
  // ("" the default queue manager).
  QueueSession(const MqApiSource& source, SessionSinks sinks, std::string queueManager, std::string queue);

  // The run: takes the calls from the source (none: the source's reason on
  // standard error, exit status 1); "Connect to queue manager %s" and
  // MQCONN (a failure: its reason line, and its reason is the exit status);
  // "target get|put queue is %s" and MQOPEN with `openOptions` (a reason:
  // its line; a failure: "unable to open queue for input|output", and the
  // reason ends the run); `work` while the queue is open, then MQCLOSE;
  // MQDISC, unless MQCONN found the connection there already (2002: not
  // ours to end); then `summary` (the program's count line). Returns the
  // exit status.
  int run(QueueUse use, MQLONG openOptions, const std::function<void()>& work, const std::function<void()>& summary);

  // The calls on the open queue, for `work`. A get or put writes no reason
  // line of its own: what a reason means is the program's to say.
  CallResult get(void* md, MQGMO& gmo, MQLONG bufferLength, void* buffer, MQLONG& dataLength);
  CallResult put(void* md, MQPMO& pmo, MQLONG bufferLength, const void* buffer);
  // Another queue on the same connection (the queue siphon moves or
  // forwards messages to), opened with `od` as the caller fills it; no
  // line of its own. putTo puts onto it, closeQueue closes it (a reason:
  // its line, about the queue manager).
  CallResult openQueue(MQOD& od, MQLONG options, MQHOBJ& hobj);
  CallResult putTo(MQHOBJ hobj, void* md, MQPMO& pmo, MQLONG bufferLength, const void* buffer);
  void closeQueue(MQHOBJ& hobj);

  // MQCMIT; when it does not succeed, its reason line, the reason ends the
  // run, and false (`reason`, when given, gets the reason).
  bool commit(MQLONG* reason = nullptr);
  // MQBACK, with its reason line when it gives a reason; false when it
  // failed, and the unit of work may still hold its gets and puts: the
  // caller must commit nothing after it (`reason`, when given, gets the
  // reason).
  bool backOut(MQLONG* reason = nullptr);

  // Writes "<call> ended with reason code %ld\n" to standard output and,
  // for a reason other than none, a line to standard error with its
  // published name and, from the built-in queue manager, what it looked for:
  //   "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME (no queue directory
  //    /home/u/.local/share/siphon-qm/QM1/ORDERS.IN; create it with mkdir)"
  void reportReason(const char* call, MQLONG reason);

  // The run ends as failed: with `reason` as its exit code, or 1 when the
  // call gave none (a failure without a reason still fails). A later
  // failure takes the place of an earlier one.
  void failWith(MQLONG reason);
  // The run ends as failed without a reason code (a file that could not be
  // read or written): exit code 1.
  void fail();

 private:
  // A reason line about the queue manager rather than the queue (MQCONN,
  // MQCLOSE, MQDISC), for a reason other than none.
  void reportConnectionReason(const char* call, MQLONG reason);
  void reportReasonAbout(const char* call, MQLONG reason, const std::string& queue);
  int exitStatus() const { return exitStatusOf(exitCode_); }

  MqApiSource source_;
  SessionSinks sinks_;
  std::string queueManager_, queue_;
  MqApi* api_ = nullptr;
  MQHCONN hconn_ = MQHC_DEF_HCONN;
  MQHOBJ hobj_ = MQHO_NONE;
  long exitCode_ = 0;
};

}  // namespace cap::mqi
