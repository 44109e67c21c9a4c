/*
 * Chooses the MQ calls a program uses: the library named by SIPHON_MQI_LIBRARY when that is set
 * and not empty, otherwise the built-in local queue manager's functions. A source wraps that
 * choice in mqi::MqFunctionsApi and makes it again on each call.
 */
#include "localqm/select_api.h"

#include <memory>
#include <optional>
#include <string>

#include "localqm/explain.h"
#include "localqm/local_qm.h"
#include "platform/process.h"

namespace cap::localqm {

mqi::MqFunctions localMqApi() {
  mqi::MqFunctions api;
  api.conn = &conn;
  api.open = &open;
  api.get = &get;
  api.cmit = &cmit;
  api.back = &back;
  api.close = &close;
  api.disc = &disc;
  api.put = &put;
  api.hint = &explainReason;
  return api;
}

mqi::MqApiLoad chooseMqApi() {
  std::optional<std::string> path = platform::exactEnvironmentValue("SIPHON_MQI_LIBRARY");
  if (path && !path->empty()) return mqi::loadMqApi(*path);
  mqi::MqApiLoad load;
  load.api = localMqApi();
  return load;
}

mqi::MqApiSource chosenMqApiSource() {
  // All copies of the returned source share this slot. The pointer it hands out points into the
  // slot, which lives as long as any copy of the source does.
  auto calls = std::make_shared<std::optional<mqi::MqFunctionsApi>>();
  return [calls](std::string& why) -> mqi::MqApi* {
    mqi::MqApiLoad load = chooseMqApi();
    if (!load.api) {
      why = load.error;
      return nullptr;
    }
    // A failed load leaves the slot as it was. A good one replaces whatever an earlier call stored
    // there.
    calls->emplace(*load.api);
    return &**calls;
  };
}

}  // namespace cap::localqm
