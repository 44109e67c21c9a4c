// Which MQ library a program talks to.
#pragma once

#include "mqi/mq_api.h"

namespace cap::localqm {

// The built-in local queue manager's calls.
mqi::MqApi localMqApi();

// When the environment variable SIPHON_MQI_LIBRARY is set and not empty,
// the calls of the library it names (or why it cannot be used); otherwise
// the built-in local queue manager's.
mqi::MqApiLoad chooseMqApi();

}  // namespace cap::localqm
