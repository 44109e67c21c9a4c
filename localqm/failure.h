// Why a call of the local queue manager failed, in words for the person at
// the console: recorded where a step fails, with the path it acted on and
// the system's reason, and read by the hint written beside the call's
// reason code (explain.h). Kept per thread: a thread's calls come one after
// the other, and the programs ask for the hint right after the call.
//
// Also the reasons MQ gives for what the file system answers: a name of
// the queue manager's own that is of the wrong kind (a link, a FIFO, a
// file where a folder belongs) is a damaged object; a full disk or quota
// is no space for the queue.
#pragma once

#include <string>

#include "localqm/mq_structures.h"
#include "mqi/mqi.h"
#include "platform/directory.h"
#include "platform/status.h"

namespace cap::localqm {

// A call begins: what an earlier one recorded is forgotten.
void beginCall();
// A call ends with `r`: a call that did not fail keeps no record; the
// record of one that did is kept with its reason.
void endCall(const mqi::CallResult& r);

// Records why the call fails. The first record of a call stands: what
// follows it is cleaning up.
void noteWhy(std::string why);
// "unable to <step> <path>: <the system's reason>"
void noteSystemFailure(const char* step, const std::string& path, const platform::Status& s);
// For a name the queue manager makes, found of the wrong kind: "<path> is
// a symbolic link, not a folder the queue manager made" (or "not a file").
void noteWrongKind(const platform::Directory& dir, const std::string& name, bool folder);

// The record of this thread's last call when that call answered `reason`;
// "" otherwise, or when it made none.
std::string lastWhy(MQLONG reason);

// Whether an open of a name the queue manager makes found it of the wrong
// kind: a symbolic link (ELOOP), not a directory (ENOTDIR), not a regular
// file (EINVAL).
bool wrongKind(const platform::Status& s);
// Whether the file system is full, or the user's quota used up.
bool noSpace(const platform::Status& s);

// Opens a directory or a regular file the queue manager made (`name` in
// `dir`), never following a link; one of the wrong kind is noted.
platform::Status openOwnDirectory(const platform::Directory& dir, const std::string& name, platform::Directory& out);
platform::Status openOwnFile(const platform::Directory& dir, const std::string& name, platform::Access access,
                             platform::FileHandle& out);

// The reason of a put that failed for `s`: 2101 for a name of the wrong
// kind, 2056 when there is no space, else 2102.
MQLONG putReason(const platform::Status& s);
// The reason of another call that failed for `s`: 2101 for a name of the
// wrong kind, else `otherwise`.
MQLONG callReason(const platform::Status& s, MQLONG otherwise);

}  // namespace cap::localqm
