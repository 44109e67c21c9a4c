/*
 * Runs one queue program's connect, open, work, close and disconnect sequence through the MqApi a
 * source supplies, turning each call's reason into console and error lines and into the run's exit
 * status. run must come first. It sets api_, hconn_ and hobj_, which get, put, openQueue, putTo,
 * closeQueue, commit and backOut then use from inside work. failWith and fail share exitCode_, and
 * exitStatusOf turns it into the status that run returns.
 */
#include "mqi/session.h"

#include <utility>

#include "mq/reason_names.h"

namespace cap::mqi {

// Keeps the low 8 bits: 2085 & 0xff is 37 and 2059 gives 11, but 2048 & 0xff is 0, which would
// read as success, so it becomes 1.
int exitStatusOf(long code) {
  if (code == 0) return 0;
  const int low = static_cast<int>(code & 0xff);
  return low == 0 ? 1 : low;
}

QueueSession::QueueSession(const MqApiSource& source, SessionSinks sinks, std::string queueManager, std::string queue)
    : source_(source), sinks_(sinks), queueManager_(std::move(queueManager)), queue_(std::move(queue)) {}

int QueueSession::run(QueueUse use, MQLONG openOptions, const std::function<void()>& work,
                      const std::function<void()>& summary) {
  std::string why;
  api_ = source_(why);
  if (!api_) {
    // Standard output is flushed first, so lines already written appear before the error line.
    sinks_.console.flush();
    sinks_.error.write(why + "\n");
    fail();
    return exitStatus();
  }

  sinks_.console.write(format("Connect to queue manager %s\n", queueManager_.c_str()));
  // The array is zeroed and then filled by setName, so a shorter name is padded with zero bytes
  // and "" leaves it all zeros.
  MQCHAR name[MQ_Q_MGR_NAME_LENGTH] = {};
  setName(name, sizeof name, queueManager_);
  MQLONG connCc = MQCC_OK, connReason = MQRC_NONE;
  api_->conn(name, &hconn_, &connCc, &connReason);
  // Only MQCC_FAILED stops the run; a warning such as MQRC_ALREADY_CONNECTED carries on with the
  // connection that already exists.
  if (connCc == MQCC_FAILED) {
    reportReasonAbout("MQCONN", connReason, "");
    failWith(connReason);
    return exitStatus();
  }

  MQOD od = defaultOd();
  setName(od.ObjectName, sizeof od.ObjectName, queue_);
  const bool input = use == QueueUse::Input;
  sinks_.console.write(
      format("target %s queue is %s\n", input ? "get" : "put", queue_.substr(0, sizeof od.ObjectName).c_str()));
  MQLONG openCc = MQCC_OK, openReason = MQRC_NONE;
  api_->open(hconn_, &od, openOptions, &hobj_, &openCc, &openReason);
  // A reason line is written even when the open succeeds with a warning.
  if (openReason != MQRC_NONE) reportReason("MQOPEN", openReason);
  if (openCc == MQCC_FAILED) {
    sinks_.console.write(input ? "unable to open queue for input\n" : "unable to open queue for output\n");
    failWith(openReason);
  } else {
    work();
    MQLONG cc = MQCC_OK, reason = MQRC_NONE;
    // MQCLOSE runs only after a successful open; its reason is written as a queue manager line and
    // leaves the exit code alone.
    api_->close(hconn_, &hobj_, MQCO_NONE, &cc, &reason);
    reportConnectionReason("MQCLOSE", reason);
  }

  // The reason MQCONN returned decides here: 2002 means the connection existed before the run, so
  // it is left open.
  if (connReason != MQRC_ALREADY_CONNECTED) {
    MQLONG cc = MQCC_OK, reason = MQRC_NONE;
    api_->disc(&hconn_, &cc, &reason);
    reportConnectionReason("MQDISC", reason);
  }
  summary();
  return exitStatus();
}

CallResult QueueSession::get(void* md, MQGMO& gmo, MQLONG bufferLength, void* buffer, MQLONG& dataLength) {
  CallResult r;
  // Uses hobj_ from run's MQOPEN, so it is valid only while work runs.
  api_->get(hconn_, hobj_, md, &gmo, bufferLength, buffer, &dataLength, &r.cc, &r.reason);
  return r;
}

CallResult QueueSession::put(void* md, MQPMO& pmo, MQLONG bufferLength, const void* buffer) {
  CallResult r;
  api_->put(hconn_, hobj_, md, &pmo, bufferLength, buffer, &r.cc, &r.reason);
  return r;
}

CallResult QueueSession::openQueue(MQOD& od, MQLONG options, MQHOBJ& hobj) {
  CallResult r;
  api_->open(hconn_, &od, options, &hobj, &r.cc, &r.reason);
  return r;
}

CallResult QueueSession::putTo(MQHOBJ hobj, void* md, MQPMO& pmo, MQLONG bufferLength, const void* buffer) {
  CallResult r;
  api_->put(hconn_, hobj, md, &pmo, bufferLength, buffer, &r.cc, &r.reason);
  return r;
}

void QueueSession::closeQueue(MQHOBJ& hobj) {
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api_->close(hconn_, &hobj, MQCO_NONE, &cc, &reason);
  reportConnectionReason("MQCLOSE", reason);
}

bool QueueSession::commit(MQLONG* why) {
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api_->cmit(hconn_, &cc, &reason);
  if (why) *why = reason;
  // Any code other than MQCC_OK, a warning included, counts as failure and sets the exit code.
  if (cc == MQCC_OK) return true;
  reportReason("MQCMIT", reason);
  failWith(reason);
  return false;
}

bool QueueSession::backOut(MQLONG* why) {
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api_->back(hconn_, &cc, &reason);
  if (why) *why = reason;
  // A back-out reason is written but leaves the exit code alone, and a warning still returns true.
  if (reason != MQRC_NONE) reportReason("MQBACK", reason);
  return cc != MQCC_FAILED;
}

void QueueSession::reportReason(const char* call, MQLONG reason) { reportReasonAbout(call, reason, queue_); }

void QueueSession::reportConnectionReason(const char* call, MQLONG reason) {
  if (reason != MQRC_NONE) reportReasonAbout(call, reason, "");
}

void QueueSession::reportReasonAbout(const char* call, MQLONG reason, const std::string& queue) {
  sinks_.console.write(format("%s ended with reason code %ld\n", call, static_cast<long>(reason)));
  // For MQRC_NONE only the standard output line is written.
  if (reason == MQRC_NONE) return;
  const char* name = reasonCodeName(reason);
  std::string line = format("%s reason code %ld: %s", call, static_cast<long>(reason), name ? name : kNoName);
  // A table loaded from a file has no hint function, so hint gives "" and the line ends at the
  // reason's name.
  const std::string hint = api_->hint(reason, queueManager_, queue);
  if (!hint.empty()) line += " (" + hint + ")";
  sinks_.error.write(line + "\n");
}

// Each call overwrites exitCode_, so the last failure decides the status.
void QueueSession::failWith(MQLONG reason) { exitCode_ = reason != MQRC_NONE ? reason : 1; }

void QueueSession::fail() { exitCode_ = 1; }

}  // namespace cap::mqi
