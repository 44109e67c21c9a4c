#include "mqi/session.h"

#include "mq/reason_names.h"

namespace cap::mqi {
namespace {

void reportIfAny(const MqApi& api, ReasonSinks sinks, const char* call, MQLONG reason, const std::string& queueManager) {
  if (reason != MQRC_NONE) reportReason(api, sinks, call, reason, queueManager, "");
}

}  // namespace

void reportReason(const MqApi& api, ReasonSinks sinks, const char* call, MQLONG reason, const std::string& queueManager,
                  const std::string& queue) {
  sinks.console.write(format("%s ended with reason code %ld\n", call, static_cast<long>(reason)));
  if (reason == MQRC_NONE) return;
  const char* name = reasonCodeName(reason);
  std::string line = format("%s reason code %ld: %s", call, static_cast<long>(reason), name ? name : kNoName);
  const std::string hint = api.hint ? api.hint(reason, queueManager, queue) : std::string();
  if (!hint.empty()) line += " (" + hint + ")";
  sinks.error.write(line + "\n");
}

Connection connectQueueManager(const MqApi& api, ReasonSinks sinks, const std::string& queueManager) {
  sinks.console.write(format("Connect to queue manager %s\n", queueManager.c_str()));
  MQCHAR name[MQ_Q_MGR_NAME_LENGTH] = {};
  setName(name, sizeof name, queueManager);
  Connection c;
  c.queueManager = queueManager;
  api.conn(name, &c.hconn, &c.cc, &c.reason);
  if (c.failed()) reportReason(api, sinks, "MQCONN", c.reason, queueManager, "");
  return c;
}

void closeQueue(const MqApi& api, ReasonSinks sinks, Connection& c, MQHOBJ& hobj) {
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api.close(c.hconn, &hobj, MQCO_NONE, &cc, &reason);
  reportIfAny(api, sinks, "MQCLOSE", reason, c.queueManager);
}

void disconnect(const MqApi& api, ReasonSinks sinks, Connection& c) {
  if (c.reason == MQRC_ALREADY_CONNECTED) return;  // the connection is not ours to end
  MQLONG cc = MQCC_OK, reason = MQRC_NONE;
  api.disc(&c.hconn, &cc, &reason);
  reportIfAny(api, sinks, "MQDISC", reason, c.queueManager);
}

}  // namespace cap::mqi
