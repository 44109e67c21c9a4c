// The connection steps siphon and capload share, with their console lines:
// "Connect to queue manager %s" and MQCONN, and at the end MQCLOSE and
// MQDISC (not for a connection that was already there, reason 2002), each
// reporting a reason other than none as "<CALL> ended with reason code %ld".
#pragma once

#include <string>

#include "base/report.h"
#include "mqi/mq_api.h"

namespace cap::mqi {

struct Connection {
  MQHCONN hconn = MQHC_DEF_HCONN;
  MQLONG cc = MQCC_OK;
  MQLONG reason = MQRC_NONE;
  bool failed() const { return cc == MQCC_FAILED; }
};

Connection connectQueueManager(const MqApi& api, Sink& console, const std::string& queueManager);
void closeQueue(const MqApi& api, Sink& console, Connection& c, MQHOBJ& hobj);
void disconnect(const MqApi& api, Sink& console, Connection& c);

}  // namespace cap::mqi
