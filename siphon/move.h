// siphon --move-to and --forward: selected messages go from the queue read
// to another queue within units of work, so that a kill at any instant
// leaves each on exactly one of the two.
//
// For each selected message, one at a time:
//   1 browsed with MQGMO_LOCK       no other handle gets it meanwhile
//   2 MQPUT under syncpoint, with set-all context: its whole descriptor
//     (for --forward the descriptor the headers give back, below)
//   3 MQGET MQGMO_MSG_UNDER_CURSOR under syncpoint, in the same unit
//   ... a batch of them (as the drain's), then MQCMIT
// A put that fails leaves the message untouched (MQGMO_UNLOCK: never got,
// its BackoutCount as it was) and the run goes on with the next match. A
// get that fails after its put (the message expired, or another program
// took it) backs the unit out, and the batch is done again without that
// message: no unit is committed with a put whose get failed. Nothing is
// written to files.
//
// --forward takes dead letters back where they were going: the MQDLH comes
// off, Format, Encoding and CodedCharSetId come back from it into the
// descriptor, an MQMDE behind it goes back into the version-2 descriptor's
// fields, and an MQXQH behind it comes off too (its MsgDesc becomes the
// descriptor, and the message goes to its RemoteQName at RemoteQMgrName,
// where routing gives it a fresh one); otherwise the message goes to the
// MQDLH's DestQName at DestQMgrName. A message that cannot go stays with
//   "Message %s not forwarded to %s at %s: reason %ld\n"
// (MsgId in hex, the reason's name on standard error); one whose
// destination is the queue read stays with reason 0. Messages without an
// MQDLH in front are not dead letters and are passed over.
//
// With --dry-run the queue is only browsed: each selected message writes
//   "Message %s would go to %s at %s\n"
// and nothing changes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/report.h"
#include "mq/mqmd.h"
#include "mqi/mq_api.h"
#include "siphon/selection.h"

namespace cap {

struct MoveRequest {
  std::string queue;         // the queue read
  std::string queueManager;  // "" the default
  std::optional<std::string> moveTo;
  bool forward = false;
  bool dryRun = false;
  Selection selection;
  std::optional<std::array<std::uint8_t, 24>> msgId;     // -i
  std::optional<std::array<std::uint8_t, 24>> correlId;  // -r
  long countLimit = 0;                                   // -c; 0 or less: no limit
  long batchMessages = 200;
  long batchMilliseconds = 1000;
};

// Runs the move or forward; returns the exit code as siphon's rule orders
// it (selection.h).
int runMove(const MoveRequest& request, const mqi::MqApiSource& api, Sink& console, Sink& error);

// A dead letter as it goes back: its descriptor, body and destination.
struct ForwardedMessage {
  Mqmd md{};
  std::vector<std::uint8_t> body;
  std::string queue;
  std::string queueManager;
};

// What --forward puts for a message with this descriptor and body; none
// when the body does not begin with a whole MQDLH.
std::optional<ForwardedMessage> forwardedMessage(const Mqmd& md, ByteView body);

}  // namespace cap
