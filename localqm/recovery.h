// Recovery: what connections that are gone (their process died) left in
// the queue manager. Part of the queue store; what a crash leaves at each
// of its steps is written down at the top of queue_store.cc.
#pragma once

#include <string>

#include "localqm/queue_store.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "platform/status.h"

namespace cap::localqm {

// Run when `self` opens queue `q` of the queue manager's directory `qm`
// (`owners` its .owners directory): every commit record a dead connection
// left (of any queue) is carried forward, then what dead connections left
// in this queue's work directories is taken back: claimed messages return
// with BackoutCount raised, puts never committed are removed. Fails only
// for a name of the queue manager's own that is of the wrong kind (noted,
// failure.h): what else fails is left for the next recovery.
platform::Status recoverDeadOwners(const platform::Directory& qm, const platform::Directory& owners,
                                   const std::string& self, QueueState& q);

// Takes the recoverers' lock (.owners/.recovery, made when missing),
// waiting for another recoverer; released as `lock` closes.
platform::Status takeRecoveryLock(const platform::Directory& owners, platform::FileHandle& lock);

// Removes the lock files of connections that are gone. A lock file is
// given its visible name only once it is locked, so a visible one that can
// be locked belongs to no live connection. Only names of a lock file's
// shape are looked at; one of them (or the recovery lock) that is not a
// regular file is noted and refused (nothing is removed then).
platform::Status pruneOwners(const platform::Directory& owners, const std::string& self);

}  // namespace cap::localqm
