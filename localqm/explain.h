// Why a call of the built-in local queue manager failed: a hint for the
// person at the console, written beside the call's reason code. What the
// call itself recorded comes first (failure.h: the path and the system's
// reason, "unable to write …/ORDERS.IN/.w…/.p…: No space left on device",
// or a name of its own of the wrong kind, "…/QM1/.owners is a symbolic
// link, not a folder the queue manager made"); without such a record, the
// directory the queue manager's layout gives the names (README.md, "The
// local queue manager") under the root it uses ("no queue directory
// /home/u/.local/share/siphon-qm/QM1/ORDERS.IN; create it with mkdir"). It
// looks at no file.
#pragma once

#include <string>

#include "mqi/mqi.h"

namespace cap::localqm {

// The hint for `reason` from the calling thread's last call, about
// `queueManager` (as the program named it: "" or blanks for the default)
// and `queue` ("" for a call about no queue); "" when there is none.
std::string explainReason(MQLONG reason, const std::string& queueManager, const std::string& queue);

}  // namespace cap::localqm
