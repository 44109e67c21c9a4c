// Where the local queue manager keeps its queues: the root that holds the
// queue managers, the default queue manager's name, and which names can be
// the folders of queue managers and queues (README.md, "The local queue
// manager").
#pragma once

#include <string>

namespace cap::localqm {

// The queue manager an empty (or blank) name means.
inline constexpr const char* kDefaultQueueManager = "QM1";

// The directory that holds the queue managers: $SIPHON_QM_ROOT, else
// $XDG_DATA_HOME/siphon-qm, else ~/.local/share/siphon-qm.
std::string rootFromEnvironment();

// A queue or queue manager name that can be a directory name: not empty,
// not beginning with "." (the queue manager's own names), without "/".
bool usableAsDirectory(const std::string& name);

}  // namespace cap::localqm
