// The connection steps siphon and capload share, with their console lines:
// "Connect to queue manager %s" and MQCONN, and at the end MQCLOSE and
// MQDISC (not for a connection that was already there, reason 2002), each
// reporting a reason other than none as "<CALL> ended with reason code %ld"
// on standard output, with the reason's name on standard error.
#pragma once

#include <string>

#include "base/report.h"
#include "mqi/mq_api.h"

namespace cap::mqi {

struct Connection {
  MQHCONN hconn = MQHC_DEF_HCONN;
  MQLONG cc = MQCC_OK;
  MQLONG reason = MQRC_NONE;
  std::string queueManager;  // as the program named it
  bool failed() const { return cc == MQCC_FAILED; }
};

// Where the steps write: `console` (standard output) gets the described
// lines, `error` (standard error) the name of each reason beside them.
struct ReasonSinks {
  Sink& console;
  Sink& error;
};

// Writes "<call> ended with reason code %ld\n" to standard output and,
// for a reason other than none, a line to standard error with its
// published name and, from the built-in queue manager, what it looked for:
//   "MQOPEN reason code 2085: MQRC_UNKNOWN_OBJECT_NAME (no queue directory
//    /home/u/.local/share/siphon-qm/QM1/ORDERS.IN; create it with mkdir)"
// `queue` is the queue the call was about ("" for none).
void reportReason(const MqApi& api, ReasonSinks sinks, const char* call, MQLONG reason, const std::string& queueManager,
                  const std::string& queue);

Connection connectQueueManager(const MqApi& api, ReasonSinks sinks, const std::string& queueManager);
void closeQueue(const MqApi& api, ReasonSinks sinks, Connection& c, MQHOBJ& hobj);
void disconnect(const MqApi& api, ReasonSinks sinks, Connection& c);

}  // namespace cap::mqi
