// Recovery: what connections that are gone (their process died) left in
// the queue manager. Part of the queue store; what a crash leaves at each
// of its steps is written down at the top of queue_store.cc.
#pragma once

#include <string>

#include "localqm/queue_store.h"

namespace cap::localqm {

// Run when `self` opens queue `q`: every commit record a dead connection
// left (of any queue) is carried forward, then what dead connections left
// in this queue's work directories is taken back: claimed messages return
// with BackoutCount raised, puts never committed are removed.
void recoverDeadOwners(const std::string& qmDir, const std::string& self, QueueState& q);

// Removes the lock files of connections that are gone. A lock file is
// given its visible name only once it is locked, so a visible one that can
// be locked belongs to no live connection.
void pruneOwners(const std::string& owners, const std::string& self);

}  // namespace cap::localqm
