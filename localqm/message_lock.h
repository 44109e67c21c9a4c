// Locked messages (MQGMO_LOCK): a browse may lock the message it returns,
// so that no other handle gets or browses it until the lock is released.
// A handle holds at most one lock; it is released when the message is got,
// by MQGMO_UNLOCK, by the handle's next locked browse, and by MQCLOSE (the
// lock lives in the handle's state, which the close drops).
//
// The lock is kept in the memory of the connection that holds it: other
// handles of the process's connections pass the message over, a program of
// another process does not see the lock (a get from there takes the
// message, and the holder's get under the cursor then answers 2034, as
// after any message taken first).
#pragma once

#include <string>

#include "localqm/connections.h"

namespace cap::localqm {

// Whether message `name` of obj's queue is locked by a handle other than
// `obj`, of this connection or of another one of this process.
bool lockedByAnother(const ObjectState& obj, const std::string& name);

// obj locks message `name` of its queue, releasing the lock it held.
void lockMessage(ObjectState& obj, const std::string& name);

// Releases obj's lock, if it holds one.
void releaseLock(ObjectState& obj);

// MQGMO_UNLOCK: releases obj's lock; a warning with MQRC_NO_MSG_LOCKED
// when it holds none.
mqi::CallResult unlockMessage(ObjectState& obj);

}  // namespace cap::localqm
