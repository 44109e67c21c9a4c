/*
 * Serves each MQ call from an in-memory queue. Every call is first logged as a Call with its
 * kind's running count. It is then answered by the test's `answer` callback, else by the newest
 * matching script, else, for every call but the connect, by a handle check, else by the queue
 * itself. Gets take from the front or the browse cursor, and puts append at the back. Under
 * syncpoint they pass through gotInUnit and putInUnit, which a commit or disconnect settles and a
 * back-out or failed commit undoes.
 */
#include "mqi/fake_mq.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace cap::mqi {
namespace {

// The only handles this queue manager hands out; verdict fails any other with MQRC_HCONN_ERROR or
// MQRC_HOBJ_ERROR.
constexpr MQHCONN kHconn = 7;
constexpr MQHOBJ kHobj = 9;

// The bytes of a caller's MQMD: as many as its Version says (the programs
// pass a whole Version-2 descriptor; a Version 1 one is shorter).
std::size_t descriptorLength(const void* md) {
  // memcpy reads the Version at its offset without assuming the caller's buffer is aligned as an
  // MQMD.
  MQLONG version = 0;
  std::memcpy(&version, static_cast<const char*>(md) + offsetof(MQMD, Version), sizeof version);
  return version == MQMD_VERSION_1 ? MQMD_LENGTH_1 : MQMD_LENGTH_2;
}

MQLONG versionOf(const MQMD& md) { return md.Version; }

// Stops at the first zero byte or at `width`, so a name that fills its field with no terminator is
// still read only within the field.
std::string fixedText(const MQCHAR* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

// A negative length counts as no room and no body.
std::size_t clip(MQLONG length) { return length < 0 ? 0 : static_cast<std::size_t>(length); }

// Copies at most `room` bytes of `from` to `to`.
void copyInto(void* to, std::size_t room, const std::string& from) {
  const std::size_t n = std::min(from.size(), room);
  if (n > 0) std::memcpy(to, from.data(), n);
}

void answerWith(const FakeMq::Reply& r, MQLONG* cc, MQLONG* reason) {
  *cc = r.cc;
  *reason = r.reason;
}

}  // namespace

// Rules are only appended, and scripted searches them newest first, so a later rule for the same
// call wins from its own `from` on.
void FakeMq::script(MqCall call, MQLONG cc, MQLONG reason, long from) {
  rules_.push_back({call, from, Reply{cc, reason, std::nullopt}});
}

MqApiSource FakeMq::source() {
  // The lambda holds `this`, so the FakeMq must outlive every use of the source. `unavailable` is
  // read at each call, not when source() is made.
  return [this](std::string& why) -> MqApi* {
    if (!unavailable.empty()) {
      why = unavailable;
      return nullptr;
    }
    return this;
  };
}

std::vector<std::string> FakeMq::lines() const {
  std::vector<std::string> out;
  for (const Call& c : calls) out.push_back(c.line);
  return out;
}

std::vector<std::string> FakeMq::lines(MqCall call) const {
  std::vector<std::string> out;
  for (const Call& c : calls)
    if (c.kind == call) out.push_back(c.line);
  return out;
}

std::vector<std::string> FakeMq::bodies() const {
  std::vector<std::string> out;
  for (const Message& m : queue) out.push_back(m.body);
  return out;
}

// nth is this kind's count before the call, so the first call of a kind is 0. The returned
// reference points into `calls`, so callers use it only until the next record.
FakeMq::Call& FakeMq::record(MqCall kind, std::string line) {
  Call c;
  c.kind = kind;
  c.nth = counts_[static_cast<int>(kind)]++;
  c.line = std::move(line);
  calls.push_back(std::move(c));
  return calls.back();
}

std::optional<FakeMq::Reply> FakeMq::scripted(const Call& call) const {
  if (answer) {
    std::optional<Reply> r = answer(call);
    if (r) return r;
  }
  // Example: script(Cmit, FAILED, r, 0) then script(Cmit, OK, NONE, 2). Commits 0 and 1 fail; from
  // the third on, the later rule matches first.
  for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule)
    if (rule->call == call.kind && call.nth >= rule->from) return rule->reply;
  return std::nullopt;
}

std::optional<FakeMq::Reply> FakeMq::verdict(const Call& call, MQHCONN hconn, MQHOBJ hobj) const {
  // The test's answer comes before the handle checks, so a script can answer even a call made with
  // a wrong handle.
  if (std::optional<Reply> r = scripted(call)) return r;
  if (hconn != kHconn) return Reply{MQCC_FAILED, MQRC_HCONN_ERROR, std::nullopt};
  if (hobj != kHobj) return Reply{MQCC_FAILED, MQRC_HOBJ_ERROR, std::nullopt};
  return std::nullopt;
}

void FakeMq::commitUnit() {
  gotInUnit.clear();
  for (Message& m : putInUnit) queue.push_back(std::move(m));
  putInUnit.clear();
}

void FakeMq::backOutUnit() {
  // Walking backwards while pushing to the front keeps their order: with A got before B, B goes
  // back first, then A, leaving A, B at the front.
  for (auto m = gotInUnit.rbegin(); m != gotInUnit.rend(); ++m) {
    ++m->md.BackoutCount;
    queue.push_front(std::move(*m));
  }
  gotInUnit.clear();
  putInUnit.clear();
}

void FakeMq::conn(MQCHAR* queueManager, MQHCONN* hconn, MQLONG* cc, MQLONG* reason) {
  const Call& c = record(MqCall::Conn, "CONN " + fixedText(queueManager, MQ_Q_MGR_NAME_LENGTH));
  // Connecting checks no handle, so only `answer` or a script can fail it; a failure hands back
  // the unusable handle.
  const Reply r = scripted(c).value_or(Reply());
  *hconn = r.cc == MQCC_FAILED ? MQHC_UNUSABLE_HCONN : kHconn;
  answerWith(r, cc, reason);
}

void FakeMq::open(MQHCONN hconn, MQOD* od, MQLONG options, MQHOBJ* hobj, MQLONG* cc, MQLONG* reason) {
  Call& c = record(MqCall::Open, "OPEN " + fixedText(od->ObjectName, sizeof od->ObjectName) + " " +
                                     std::to_string(options) + " v" + std::to_string(od->Version));
  c.od = *od;
  // Passing kHobj makes the object-handle check pass, since an open has no object handle yet.
  const Reply r = verdict(c, hconn, kHobj).value_or(Reply());
  *hobj = r.cc == MQCC_FAILED ? MQHO_UNUSABLE_HOBJ : kHobj;
  answerWith(r, cc, reason);
}

void FakeMq::get(MQHCONN hconn, MQHOBJ hobj, void* md, MQGMO* gmo, MQLONG bufferLength, void* buffer,
                 MQLONG* dataLength, MQLONG* cc, MQLONG* reason) {
  const std::size_t mdLength = descriptorLength(md);
  // Recorded first so nth is set before the answer is asked. The line is filled once c.md holds
  // the caller's descriptor within its Version, with zeros past it.
  Call& c = record(MqCall::Get, "");
  std::memcpy(&c.md, md, mdLength);
  c.gmo = *gmo;
  c.bufferLength = bufferLength;
  c.line = "GET " + std::to_string(bufferLength) + " opt " + std::to_string(gmo->Options) + " wait " +
           std::to_string(gmo->WaitInterval) + " md v" + std::to_string(versionOf(c.md));
  const std::size_t room = clip(bufferLength);
  *dataLength = 0;

  const std::optional<Reply> r = verdict(c, hconn, hobj);
  // A handed reply replaces the queue whatever its cc. The queue is not touched, and the bytes are
  // cut at mdLength and at the buffer's room.
  if (r && r->handed) {
    const Handed& h = *r->handed;
    *dataLength = h.dataLength;
    copyInto(md, mdLength, h.descriptor);
    copyInto(buffer, room, h.body);
    answerWith(*r, cc, reason);
    return;
  }
  if (r && r->cc == MQCC_FAILED) {
    answerWith(*r, cc, reason);
    return;
  }

  const bool browse = (gmo->Options & (MQGMO_BROWSE_FIRST | MQGMO_BROWSE_NEXT)) != 0;
  // BROWSE_FIRST resets the cursor before `at` is chosen, so that browse reads message 0.
  if (gmo->Options & MQGMO_BROWSE_FIRST) cursor_ = 0;
  // A get from under the cursor takes the message browsed last.
  const bool underCursor = (gmo->Options & MQGMO_MSG_UNDER_CURSOR) != 0 && cursor_ > 0;
  // Example: after two browses cursor_ is 2, so a browse reads index 2, a get under the cursor
  // reads index 1, and a plain get reads index 0.
  const std::size_t at = browse ? cursor_ : underCursor ? cursor_ - 1 : 0;
  if (at >= queue.size()) {
    answerWith({MQCC_FAILED, MQRC_NO_MSG_AVAILABLE, std::nullopt}, cc, reason);
    return;
  }
  const Message& m = queue[at];
  *dataLength = static_cast<MQLONG>(m.body.size());
  // dataLength already holds the full length, so the caller can retry with a larger buffer.
  if (m.body.size() > room) {
    // The message stays where it is; the caller learns how long it is.
    answerWith({MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED, std::nullopt}, cc, reason);
    return;
  }
  copyInto(buffer, room, m.body);
  // The message's descriptor, but for the caller's StrucId and Version.
  const std::size_t head = offsetof(MQMD, Version) + sizeof(MQLONG);
  // Copies from just after Version up to the caller's descriptor length, so a Version-1 caller
  // receives no Version-2 fields.
  std::memcpy(static_cast<char*>(md) + head, reinterpret_cast<const char*>(&m.md) + head, mdLength - head);
  if (browse) {
    cursor_ = at + 1;
  } else {
    // Only a syncpoint get keeps a copy for back-out; a plain get's message is gone for good.
    if (gmo->Options & MQGMO_SYNCPOINT) gotInUnit.push_back(m);
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(at));
    // The cursor stays on the message after it.
    if (at < cursor_) --cursor_;
  }
  // A scripted reply that is not a failure is answered here, after the message has moved.
  answerWith(r.value_or(Reply()), cc, reason);
}

void FakeMq::put(MQHCONN hconn, MQHOBJ hobj, void* md, MQPMO* pmo, MQLONG bufferLength, const void* buffer, MQLONG* cc,
                 MQLONG* reason) {
  const std::size_t mdLength = descriptorLength(md);
  Message m;
  std::memset(&m.md, 0, sizeof m.md);
  // Zeroed first, so the fields beyond a Version-1 descriptor stay zero in the stored message and
  // in the log.
  std::memcpy(&m.md, md, mdLength);
  m.body.assign(static_cast<const char*>(buffer), clip(bufferLength));
  Call& c = record(MqCall::Put, "PUT " + m.body + " opt " + std::to_string(pmo->Options) + " md v" +
                                    std::to_string(versionOf(m.md)));
  c.md = m.md;
  c.pmo = *pmo;
  c.bufferLength = bufferLength;

  const Reply reply = verdict(c, hconn, hobj).value_or(Reply());
  // A scripted failure stores nothing; a warning stores the message as a success would.
  if (reply.cc != MQCC_FAILED) {
    if (pmo->Options & MQPMO_SYNCPOINT)
      putInUnit.push_back(std::move(m));
    else
      queue.push_back(std::move(m));
  }
  answerWith(reply, cc, reason);
}

void FakeMq::cmit(MQHCONN hconn, MQLONG* cc, MQLONG* reason) {
  // The line counts the unit before it is settled.
  const Call& c = record(MqCall::Cmit, "CMIT " + std::to_string(unitSize()));
  const Reply r = verdict(c, hconn, kHobj).value_or(Reply());
  if (r.cc == MQCC_FAILED)
    backOutUnit();
  else
    commitUnit();
  answerWith(r, cc, reason);
}

void FakeMq::back(MQHCONN hconn, MQLONG* cc, MQLONG* reason) {
  const Call& c = record(MqCall::Back, "BACK " + std::to_string(unitSize()));
  const Reply r = verdict(c, hconn, kHobj).value_or(Reply());
  // A failed back-out leaves the unit as it was.
  if (r.cc != MQCC_FAILED) backOutUnit();
  answerWith(r, cc, reason);
}

void FakeMq::close(MQHCONN hconn, MQHOBJ* hobj, MQLONG options, MQLONG* cc, MQLONG* reason) {
  const Call& c = record(MqCall::Close, "CLOSE " + std::to_string(options));
  const Reply reply = verdict(c, hconn, *hobj).value_or(Reply());
  // Only a close that does not fail makes the caller's handle unusable.
  if (reply.cc != MQCC_FAILED) *hobj = MQHO_UNUSABLE_HOBJ;
  answerWith(reply, cc, reason);
}

void FakeMq::disc(MQHCONN* hconn, MQLONG* cc, MQLONG* reason) {
  const Call& c = record(MqCall::Disc, "DISC");
  const Reply r = verdict(c, *hconn, kHobj).value_or(Reply());
  if (r.cc != MQCC_FAILED) {
    // A disconnect ends the unit of work as MQ's does: committed.
    commitUnit();
    *hconn = MQHC_UNUSABLE_HCONN;
  }
  answerWith(r, cc, reason);
}

std::string FakeMq::hint(MQLONG reason, const std::string& queueManager, const std::string& queueName) const {
  return hints ? hints(reason, queueManager, queueName) : std::string();
}

}  // namespace cap::mqi
