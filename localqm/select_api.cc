#include "localqm/select_api.h"

#include <memory>
#include <string>

#include "localqm/explain.h"
#include "localqm/local_qm.h"
#include "platform/process.h"

namespace cap::localqm {

mqi::MqApi localMqApi() {
  mqi::MqApi api;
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
  auto load = std::make_shared<mqi::MqApiLoad>();
  return [load](std::string& why) -> const mqi::MqApi* {
    *load = chooseMqApi();
    if (!load->api) {
      why = load->error;
      return nullptr;
    }
    return &*load->api;
  };
}

}  // namespace cap::localqm
