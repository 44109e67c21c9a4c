// MQGET: options, matching on identifiers, the browse cursor in delivery
// order, expiry, waiting, and the claim of the message file.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <set>

#include "localqm/failure.h"
#include "localqm/message_conversion.h"
#include "localqm/message_lock.h"
#include "localqm/operations.h"
#include "mq/mqmd.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

// How long a get that follows a get may go without reading the directory
// watch (waitForMessage).
constexpr std::int64_t kIndexTrustMicros = 1000;
// How often a waiting get looks at a queue it cannot watch.
constexpr int kPollMilliseconds = 10;

struct GetRequest {
  bool browse = false;
  bool browseFirst = false;
  bool underCursor = false;  // the message under the browse cursor
  bool syncpoint = false;
  bool acceptTruncated = false;
  bool getUnder = false;  // a get of the message under the browse cursor
  bool lock = false;
  bool unlock = false;
  bool convert = false;
  bool wait = false;
  MQLONG interval = 0;
  std::optional<std::array<std::uint8_t, 24>> msgId;
  std::optional<std::array<std::uint8_t, 24>> correlId;
};

bool matches(const GetRequest& r, const Mqmd& d) {
  if (r.msgId && std::memcmp(r.msgId->data(), d.data() + md::MsgId.offset, 24) != 0) return false;
  if (r.correlId && std::memcmp(r.correlId->data(), d.data() + md::CorrelId.offset, 24) != 0) return false;
  return true;
}

// One attempt: the first message that fits the request, claimed unless
// browsed. Fills `out` and tells what was found.
enum class Found { Nothing, Message, Truncated, Failed, Damaged, NoMemory };

// A claimed file goes back to its queue unless the get keeps it, also when
// the get ends by an exception.
class ClaimGuard {
 public:
  ClaimGuard(QueueState& q, const fs::Directory& work, std::string name) : q_(q), work_(work), name_(std::move(name)) {}
  ClaimGuard(const ClaimGuard&) = delete;
  ClaimGuard& operator=(const ClaimGuard&) = delete;
  ~ClaimGuard() {
    // One that cannot go back stays in the work directory, out of sight,
    // until recovery takes it after the connection has ended.
    if (!kept_) restore(q_, work_, name_).ignore();
  }
  void keep() { kept_ = true; }

 private:
  QueueState& q_;
  const fs::Directory& work_;
  std::string name_;
  bool kept_ = false;
};

// Removes an expired message that this get holds claimed: it is never
// delivered. A claim that cannot be removed goes back with its guard and
// is met again.
void removeExpired(Connection& c, QueueState& q, const std::string& name, ClaimGuard& guard) {
  if (!fs::removeFileAt(workDirOf(q, c.owner), name).ok()) return;
  guard.keep();
  forgetName(q, name);
}

// MQGET 1, the claim: renames Q/NAME to the connection's work directory.
// Message when claimed (the guard then holds it), Nothing when another
// getter was first or the name waits in the work directory already.
Found claimMessage(Connection& c, QueueState& q, const std::string& name, std::optional<ClaimGuard>& guard) {
  platform::Status s = claim(q, c.owner, name);
  if (s.missing()) {  // another getter was first
    forgetName(q, name);
    return Found::Nothing;
  }
  // A file of that name waits in the work directory already (one that
  // could not be given back): this one is passed over meanwhile.
  if (s.alreadyExists()) return Found::Nothing;
  if (wrongKind(s)) return Found::Damaged;
  if (!s.ok()) {
    noteSystemFailure("claim", q.path(name), s);
    return Found::Failed;
  }
  guard.emplace(q, workDirOf(q, c.owner), name);
  return Found::Message;
}

// Claims a file that was read in place; Nothing when the name was given
// to another file between the read and the claim (it goes back).
Found claimReadInPlace(Connection& c, QueueState& q, const std::string& name, const fs::FileHandle& file,
                       std::optional<ClaimGuard>& guard) {
  Found f = claimMessage(c, q, name, guard);
  if (f != Found::Message) return f;
  std::optional<fs::FileInfo> read = fs::fileInfo(file);
  std::optional<fs::FileInfo> taken = fs::fileInfoAt(workDirOf(q, c.owner), name);
  if (!read || !taken || read->identity != taken->identity) return Found::Nothing;
  return Found::Message;
}

// Reads the message: the claimed file in the work directory, or the file
// in place in the queue (kept open in `file`, for the claim that may
// follow). Nothing when the file is to be passed over, NoMemory or Failed
// when the get ends, no value when the message was read.
std::optional<Found> readMessage(Connection& c, QueueState& q, const std::string& name, bool claimed, MessageFile& out,
                                 fs::FileHandle& file, std::optional<ClaimGuard>& guard) {
  Load load = loadMessage(claimed ? workDirOf(q, c.owner) : q.folder, name, out, claimed ? nullptr : &file);
  if (load == Load::NoMemory) return Found::NoMemory;
  if (load == Load::ReadFailed) {
    // The disk failed the read: the message goes back as it was (not
    // passed over as unusable) and the get fails.
    guard.reset();
    noteSystemFailure("read", q.path(name), platform::Status::error(EIO));
    return Found::Failed;
  }
  if (load == Load::Missing) {
    forgetName(q, name);
    return Found::Nothing;
  }
  if (load == Load::Unusable) {
    guard.reset();  // back first, so that the file is remembered as it stands in the queue
    rememberUnusable(q, name);
    return Found::Nothing;
  }
  return std::nullopt;
}

// A claim the get keeps: under syncpoint it waits in the work directory
// for the unit; outside, it is removed at the connection's next call,
// once the caller has the message.
void keepClaim(Connection& c, ObjectState& obj, const GetRequest& r, const std::string& name, const MessageFile& m,
               ClaimGuard& guard) {
  QueueState& q = *obj.queue;
  forgetName(q, name);
  if (r.syncpoint) {
    c.claims.push_back({obj.queue, name, m.persistent() || c.restart != Restart::Recorded});
  } else {
    c.delivered.push_back({obj.queue, name});
  }
  guard.keep();
}

Found findMessage(Connection& c, ObjectState& obj, const GetRequest& r, MQLONG bufferLength, MessageFile& out,
                  Place& found) {
  QueueState& q = *obj.queue;
  q.index.fill(q.folder);
  const std::set<Place>& order = q.index.order();
  std::optional<Place> after;
  if (r.browse && !r.browseFirst && !r.underCursor) after = obj.cursor;
  // Positions, not iterators: the order changes as messages are taken.
  auto next = [&](const std::optional<Place>& from) { return from ? order.upper_bound(*from) : order.begin(); };
  const std::optional<Place>& under = obj.unfit ? obj.unfit : obj.cursor;
  if (r.underCursor) {
    if (!under || !order.count(*under)) return Found::Nothing;
  }
  const std::int64_t now = fs::wallClockNanoseconds() / 1000;
  // A get that takes whatever comes first claims the file before it reads
  // it: the claimed file is this connection's alone. A browse, or a get
  // that matches identifiers, reads each file in place and claims only the
  // one it takes.
  const bool claimFirst = !r.browse && !r.msgId && !r.correlId;
  std::optional<Place> position = after;
  for (auto it = r.underCursor ? order.find(*under) : next(position); it != order.end(); it = next(position)) {
    if (r.underCursor && position) return Found::Nothing;  // only the one under the cursor
    position = *it;
    const std::string name = position->name;
    if (knownUnusable(q, name)) continue;
    if (lockedByAnother(obj, name)) continue;
    std::optional<ClaimGuard> guard;
    fs::FileHandle file;
    auto claimRead = [&]() { return claimReadInPlace(c, q, name, file, guard); };
    if (claimFirst) {
      Found f = claimMessage(c, q, name, guard);
      if (f != Found::Message) {
        if (f == Found::Failed || f == Found::Damaged) return f;
        continue;
      }
    }
    if (std::optional<Found> f = readMessage(c, q, name, claimFirst, out, file, guard)) {
      if (*f == Found::Nothing) continue;
      return *f;
    }
    if (!matches(r, out.parts.md)) continue;
    if (std::int32_t expiry = mdInt(out.parts.md, md::Expiry); expiry > 0) {
      std::int32_t left = remainingExpiry(expiry, out.acceptedMicros, now);
      if (left == 0) {
        Found f = claimFirst ? Found::Message : claimRead();
        if (f == Found::Failed || f == Found::Damaged) return f;
        if (f == Found::Message) removeExpired(c, q, name, *guard);
        continue;
      }
      mdSetInt(out.parts.md, md::Expiry, left);
    }
    const bool truncated = out.parts.body.size() > static_cast<std::size_t>(bufferLength);
    found = *position;
    // A message that does not fit stays on the queue.
    if (truncated && !r.acceptTruncated) return Found::Truncated;
    if (r.browse) return truncated ? Found::Truncated : Found::Message;
    if (!claimFirst) {
      Found f = claimRead();
      if (f == Found::Failed || f == Found::Damaged) return f;
      if (f != Found::Message) continue;
    }
    keepClaim(c, obj, r, name, out, *guard);
    return truncated ? Found::Truncated : Found::Message;
  }
  return Found::Nothing;
}

// Checks the get options against each other and against the open
// options, and fills the request.
mqi::CallResult checkGetOptions(const ObjectState& obj, const MQMD& md, const MQGMO& gmo, std::size_t gmoLength,
                                GetRequest& r) {
  MQLONG o = gmo.Options;
  bool browseFirst = o & MQGMO_BROWSE_FIRST, browseNext = o & MQGMO_BROWSE_NEXT;
  bool browseUnder = o & MQGMO_BROWSE_MSG_UNDER_CURSOR, getUnder = o & MQGMO_MSG_UNDER_CURSOR;
  if (browseFirst + browseNext + browseUnder + getUnder > 1) return failed(MQRC_OPTIONS_ERROR);
  // A browse may lock what it returns; an unlock is a call of its own.
  const bool lock = o & MQGMO_LOCK;
  if (o & MQGMO_UNLOCK) {
    if (lock || browseFirst || browseNext || browseUnder || getUnder) return failed(MQRC_OPTIONS_ERROR);
    r.unlock = true;
    return {};
  }
  if (lock && !(browseFirst || browseNext || browseUnder)) return failed(MQRC_OPTIONS_ERROR);
  if ((o & MQGMO_SYNCPOINT) && (o & MQGMO_NO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  r.browse = browseFirst || browseNext || browseUnder;
  if (r.browse && (o & MQGMO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  r.browseFirst = browseFirst;
  r.underCursor = browseUnder || getUnder;
  r.getUnder = getUnder;
  r.lock = lock;
  r.syncpoint = (o & MQGMO_SYNCPOINT) != 0;
  r.acceptTruncated = (o & MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
  r.convert = (o & MQGMO_CONVERT) != 0;
  if (r.browse || getUnder) {
    if (!(obj.options & MQOO_BROWSE)) return failed(MQRC_NOT_OPEN_FOR_BROWSE);
  }
  if (!r.browse && !(obj.options & (MQOO_INPUT_AS_Q_DEF | MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE)))
    return failed(MQRC_NOT_OPEN_FOR_INPUT);
  r.wait = (o & MQGMO_WAIT) != 0;
  r.interval = gmo.WaitInterval;
  if (r.wait && r.interval < MQWI_UNLIMITED) return failed(MQRC_WAIT_INTERVAL_ERROR);
  // Matching: a version 1 MQGMO matches on every non-zero identifier of the
  // MQMD; a later one only on those its MatchOptions name.
  MQLONG match = gmoLength >= MQGMO_LENGTH_2 ? gmo.MatchOptions : (MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID);
  std::array<std::uint8_t, 24> id;
  std::memcpy(id.data(), md.MsgId, 24);
  if ((match & MQMO_MATCH_MSG_ID) && !allZero(ByteView(id.data(), 24)) && !r.underCursor) r.msgId = id;
  std::memcpy(id.data(), md.CorrelId, 24);
  if ((match & MQMO_MATCH_CORREL_ID) && !allZero(ByteView(id.data(), 24)) && !r.underCursor) r.correlId = id;
  return {};
}

// Looks for a message until one is found or the wait ends.
Found waitForMessage(Connection& c, ObjectState& obj, const GetRequest& r, MQLONG bufferLength, MessageFile& message,
                     Place& place) {
  // The clock counts whole milliseconds: one more keeps a wait from ending
  // a fraction of a millisecond before its interval.
  std::int64_t deadline = r.wait && r.interval > 0 ? fs::steadyMilliseconds() + r.interval + 1 : 0;
  Found found = Found::Nothing;
  // A get that follows a get which found a message, with no other call of
  // the connection between them, trusts the index for up to a millisecond
  // after the watch was last read: what this connection does itself is in
  // the index already, and what other processes put or give back meanwhile
  // is seen within that millisecond (a message that sorts first comes at
  // the latest then). Draining a queue so reads the watch once a
  // millisecond rather than once a message. A get that finds nothing reads
  // it before it answers.
  bool trustIndex = c.gotAtCall + 1 == c.calls && fs::steadyMicroseconds() - c.watchReadMicros < kIndexTrustMicros;
  for (;;) {
    if (!trustIndex) {
      refresh(c.watch, c.queues);
      c.watchReadMicros = fs::steadyMicroseconds();
    }
    found = findMessage(c, obj, r, bufferLength, message, place);
    if (found == Found::Nothing && trustIndex) {
      trustIndex = false;
      continue;
    }
    if (found == Found::Message) c.gotAtCall = c.calls;
    if (found != Found::Nothing || !r.wait || r.interval == 0 || r.underCursor) break;
    int remaining = -1;
    if (r.interval != MQWI_UNLIMITED) {
      std::int64_t left = deadline - fs::steadyMilliseconds();
      if (left <= 0) break;
      remaining = static_cast<int>(left);
    }
    if (obj.queue->watch < 0) {
      fs::sleepMilliseconds(remaining < 0 || remaining > kPollMilliseconds ? kPollMilliseconds : remaining);
    } else {
      c.watch.wait(remaining);
    }
  }
  return found;
}

// The browse cursor moves onto a browsed message; a message that did not
// fit stays under it for the retry with a larger buffer. A message got
// from under the cursor leaves the cursor on its place: the next
// BROWSE_NEXT goes on after it. Locks follow.
void moveCursor(ObjectState& obj, const GetRequest& r, const Place& place, bool fitted) {
  if (r.browse && fitted) {
    obj.cursor = place;
    obj.unfit.reset();
  } else if (r.browse) {
    obj.unfit = place;
  }
  if (r.getUnder && fitted) {
    obj.cursor = place;
    obj.unfit.reset();
  }
  if (r.lock && fitted) lockMessage(obj, place.name);
  if (!r.browse && fitted && obj.locked == place.name) releaseLock(obj);
}

// Copies the descriptor and the body (converted when asked) out to the
// caller, with the queue's name and the length returned.
mqi::CallResult copyOut(const ObjectState& obj, const GetRequest& r, MessageFile& message, bool fitted, Found found,
                        void* mdp, const MQMD& mdIn, std::size_t mdLength, void* gmop, std::size_t gmoLength,
                        MQLONG bufferLength, void* buffer, MQLONG* dataLength) {
  GetConversion converted;
  if (r.convert && fitted)
    converted = convertOnGet(message.parts.md, message.parts.body.view(), mdIn, bufferLength, r.acceptTruncated);
  const ByteView data = converted.data ? ByteView::of(*converted.data) : message.parts.body.view();
  ByteView stored = mdView(message.parts.md);
  stored.sub(8, mdLength - 8).copyTo(static_cast<std::uint8_t*>(mdp) + 8, mdLength - 8);
  std::size_t bodyLength = data.size();
  std::size_t copied = data.copyTo(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(bufferLength));
  *dataLength = static_cast<MQLONG>(bodyLength);
  MQCHAR resolved[kNameLength];
  blankName(resolved, obj.queue->name);
  writeField(gmop, gmoLength, offsetof(MQGMO, ResolvedQName), resolved, kNameLength);
  MQLONG returned = static_cast<MQLONG>(copied);
  writeField(gmop, gmoLength, offsetof(MQGMO, ReturnedLength), &returned, sizeof returned);
  if (found == Found::Truncated)
    return warning(r.acceptTruncated ? MQRC_TRUNCATED_MSG_ACCEPTED : MQRC_TRUNCATED_MSG_FAILED);
  return converted.result;
}

}  // namespace

mqi::CallResult getMessage(Connection& c, ObjectState& obj, void* mdp, void* gmop, MQLONG bufferLength, void* buffer,
                           MQLONG* dataLength) {
  if (dataLength) *dataLength = 0;
  auto mdIn = readStruct<MQMD>(mdp, MQMD_STRUC_ID, kMdLengths, 2);
  if (!mdIn) return failed(MQRC_MD_ERROR);
  auto gmo = readStruct<MQGMO>(gmop, MQGMO_STRUC_ID, kGmoLengths, 4);
  if (!gmo) return failed(MQRC_GMO_ERROR);
  if (bufferLength < 0) return failed(MQRC_BUFFER_LENGTH_ERROR);
  if (bufferLength > 0 && !buffer) return failed(MQRC_BUFFER_ERROR);
  if (!dataLength) return failed(MQRC_DATA_LENGTH_ERROR);
  GetRequest r;
  if (mqi::CallResult checked = checkGetOptions(obj, mdIn->value, gmo->value, gmo->length, r); !checked.ok())
    return checked;
  if (r.unlock) return unlockMessage(obj);

  // The next locked browse releases the message locked before.
  if (r.lock) releaseLock(obj);

  MessageFile message;
  Place place;
  Found found = waitForMessage(c, obj, r, bufferLength, message, place);
  if (found == Found::Failed) return failed(MQRC_RESOURCE_PROBLEM);
  if (found == Found::Damaged) return failed(MQRC_OBJECT_DAMAGED);
  if (found == Found::NoMemory) return failed(MQRC_STORAGE_NOT_AVAILABLE);
  if (found == Found::Nothing) return failed(r.underCursor ? MQRC_NO_MSG_UNDER_CURSOR : MQRC_NO_MSG_AVAILABLE);

  const bool fitted = found == Found::Message || r.acceptTruncated;
  moveCursor(obj, r, place, fitted);
  return copyOut(obj, r, message, fitted, found, mdp, mdIn->value, mdIn->length, gmop, gmo->length, bufferLength,
                 buffer, dataLength);
}

}  // namespace cap::localqm
