// A restart of the machine is a restart of the queue manager: its
// non-persistent messages do not outlive it. The boot id the queue
// manager last saw is kept in QMGR/.boot; the first MQCONN that finds
// another one removes every non-persistent message (known by the mark in
// its name, isTransientName) and only then records the new id. Part of
// the queue store; what a crash leaves at each step is written down at
// the top of queue_store.cc.
#pragma once

#include "platform/directory.h"
#include "platform/status.h"

namespace cap::localqm {

// Run by MQCONN before its lock file is made (`owners` is QMGR/.owners).
// When the machine's boot id cannot be read, `syncAll` is set: the
// connection then syncs non-persistent messages as persistent ones, and
// nothing is removed. Fails (noted for the hint) when .boot cannot be
// read, the sweep cannot remove a message, or the new .boot cannot be
// written: the connection is refused, and the next MQCONN tries again.
platform::Status checkRestart(const platform::Directory& qm, const platform::Directory& owners, bool& syncAll);

}  // namespace cap::localqm
