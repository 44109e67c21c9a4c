// Which MQ library a program talks to.
#pragma once

#include "mqi/mq_api.h"

namespace cap::localqm {

// The built-in local queue manager's calls, and its hints about a failed
// call's reason (localqm/explain.h).
mqi::MqFunctions localMqApi();

// When the environment variable SIPHON_MQI_LIBRARY is set and not empty,
// the calls of the library it names (or why it cannot be used); otherwise
// the built-in local queue manager's.
mqi::MqApiLoad chooseMqApi();

// A source that makes that choice when a program first asks for its calls
// and serves them through mqi::MqFunctionsApi (the programs' mains hand it
// to siphon and capload).
mqi::MqApiSource chosenMqApiSource();

}  // namespace cap::localqm
