#include "mqi/session.h"

namespace cap::mqi {
namespace {

void reportReason(Sink& console, const char* call, MQLONG reason) {
  if (reason != MQRC_NONE) console.write(format("%s ended with reason code %ld\n", call, static_cast<long>(reason)));
}

}  // namespace

Connection connectQueueManager(const MqApi& api, Sink& console, const std::string& queueManager) {
  console.write(format("Connect to queue manager %s\n", queueManager.c_str()));
  MQCHAR name[MQ_Q_MGR_NAME_LENGTH] = {};
  setName(name, sizeof name, queueManager);
  Connection c;
  api.conn(name, &c.hconn, &c.cc, &c.reason);
  if (c.failed()) console.write(format("MQCONN ended with reason code %ld\n", static_cast<long>(c.reason)));
  return c;
}

void closeQueue(const MqApi& api, Sink& console, Connection& c, MQHOBJ& hobj) {
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api.close(c.hconn, &hobj, MQCO_NONE, &cc, &reason);
  reportReason(console, "MQCLOSE", reason);
}

void disconnect(const MqApi& api, Sink& console, Connection& c) {
  if (c.reason == MQRC_ALREADY_CONNECTED) return;  // the connection is not ours to end
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api.disc(&c.hconn, &cc, &reason);
  reportReason(console, "MQDISC", reason);
}

}  // namespace cap::mqi
