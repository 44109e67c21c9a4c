// What the built-in local queue manager looked for when a call failed: a
// hint for the person at the console, written beside the call's reason
// code ("no queue directory /home/u/.local/share/siphon-qm/QM1/ORDERS.IN;
// create it with mkdir"). It names the directories the queue manager's
// layout gives the names (README.md, "The local queue manager") under the
// root it uses; it looks at no file.
#pragma once

#include <string>

#include "mqi/mqi.h"

namespace cap::localqm {

// The hint for `reason` from a call about `queueManager` (as the program
// named it: "" or blanks for the default) and `queue` ("" for a call about
// no queue); "" when the reason has none.
std::string explainReason(MQLONG reason, const std::string& queueManager, const std::string& queue);

}  // namespace cap::localqm
