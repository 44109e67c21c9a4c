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

// What MQCONN learnt of the machine's restarts.
enum class Restart {
  // .boot holds the machine's boot id (recorded now after a sweep, or
  // before).
  Recorded,
  // The boot id cannot be read, so a restart cannot be told: nothing is
  // removed, and the connection keeps what it puts as persistent messages
  // (named and synced as those), since another process of this same boot
  // that can read the id may still sweep.
  Unknown,
  // A restart whose sweep or new .boot could not be made (a full or
  // read-only disk): the next MQCONN sweeps again, so the connection keeps
  // what it puts as persistent messages (named and synced as those), which
  // no sweep removes.
  Unrecorded,
};

// Run by MQCONN once its lock file is made (`owners` is QMGR/.owners).
// Fails (noted for the hint) only when .boot cannot be read: the
// connection is refused.
platform::Status checkRestart(const platform::Directory& qm, const platform::Directory& owners, Restart& out);

}  // namespace cap::localqm
