#include "siphon/move.h"

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "mq/envelope_headers.h"
#include "mq/reason_names.h"
#include "mqi/session.h"
#include "platform/signals.h"

namespace cap {
namespace {

constexpr MQLONG kReadOpenOptions = MQOO_INPUT_AS_Q_DEF | MQOO_BROWSE | MQOO_FAIL_IF_QUIESCING;  // 8201
constexpr MQLONG kBrowseOpenOptions = MQOO_BROWSE | MQOO_FAIL_IF_QUIESCING;                      // 8200
constexpr MQLONG kTargetOpenOptions = MQOO_OUTPUT | MQOO_SET_ALL_CONTEXT | MQOO_FAIL_IF_QUIESCING;
constexpr MQLONG kPutOptions = MQPMO_SYNCPOINT | MQPMO_SET_ALL_CONTEXT | MQPMO_FAIL_IF_QUIESCING;
constexpr MQLONG kWaitMilliseconds = 10;
constexpr std::size_t kFirstBufferSize = 4096;

using MsgId = std::array<std::uint8_t, 24>;

ByteView headerField(ByteView header, const FieldRow& f) { return header.sub(f.offset, f.width); }

// A field of a header and the descriptor's field of the same name, both
// found at compile time.
struct TakenField {
  const FieldRow& header;
  const FieldRow& md;
};
consteval TakenField taken(std::span<const FieldRow> table, std::string_view name) {
  return {rowNamed(table, name), mdField(name)};
}

// What a dead-letter header gives back to the descriptor, and what an
// MQMDE gives back.
constexpr TakenField kFromDlh[] = {
    taken(kDlhFields, "Format"),
    taken(kDlhFields, "Encoding"),
    taken(kDlhFields, "CodedCharSetId"),
};
constexpr TakenField kFromMde[] = {
    taken(kMdeFields, "Format"),   taken(kMdeFields, "Encoding"),       taken(kMdeFields, "CodedCharSetId"),
    taken(kMdeFields, "GroupId"),  taken(kMdeFields, "MsgSeqNumber"),   taken(kMdeFields, "Offset"),
    taken(kMdeFields, "MsgFlags"), taken(kMdeFields, "OriginalLength"),
};
constexpr const FieldRow& kXqhRemoteQName = rowNamed(kXqhFields, "RemoteQName");
constexpr const FieldRow& kXqhRemoteQMgrName = rowNamed(kXqhFields, "RemoteQMgrName");

// Copies fields of a header, whose integers are in `order`, into the
// descriptor's fields of the same names.
void takeFields(Mqmd& md, ByteView header, std::span<const TakenField> fields, ByteOrder order) {
  for (const TakenField& f : fields) {
    if (f.header.show == Show::Dec32)
      mdSetInt(md, f.md, header.i32(f.header.offset, order));
    else
      mdSetBytes(md, f.md, headerField(header, f.header));
  }
}

bool isNumber(Show show) { return show == Show::Dec32 || show == Show::Hex32w4 || show == Show::Hex32w8; }

std::string hexOf(ByteView bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) out += format("%02x", bytes.at(i));
  return out;
}

MsgId msgIdOf(const Mqmd& md) {
  MsgId id{};
  mdBytes(md, md::MsgId).copyTo(id.data(), id.size());
  return id;
}

// Where a selected message goes.
struct Destination {
  std::string queue, queueManager;
  bool operator<(const Destination& o) const {
    return std::tie(queue, queueManager) < std::tie(o.queue, o.queueManager);
  }
};

// A destination queue as its open left it.
struct OpenTarget {
  MQHOBJ hobj = MQHO_NONE;
  mqi::CallResult opened;
  std::string resolvedQueue, resolvedQueueManager;
};

class Mover {
 public:
  Mover(const MoveRequest& r, const mqi::MqApiSource& api, Sink& console, Sink& error)
      : r_(r), session_(api, {console, error}, r.queueManager, r.queue), console_(console), error_(error) {}

  int run() {
    start_ = nowHundredths();
    const int code = session_.run(
        mqi::QueueUse::Input, r_.dryRun ? kBrowseOpenOptions : kReadOpenOptions, [this] { work(); },
        [this] { console_.write(format("%ld Messages pulled from queue.\n", handled_)); });
    const bool selecting = r_.selection.any() || r_.msgId || r_.correlId;
    return selectionExitCode(code, left_, selecting, handled_);
  }

 private:
  void work();
  // Browses the next message (locked unless a dry run); false at the end.
  bool browseNext();
  // One selected message, browsed into md_ and buffer_.
  void handle(ByteView body);
  OpenTarget& targetFor(const Destination& d);
  // A selected message stays where it is: its line, and the reason's name
  // (from `call`) on standard error.
  void leave(const Mqmd& md, const Destination& d, const char* call, MQLONG reason);
  bool commitBatch();
  bool batchIsFull() const {
    if (batch_ >= r_.batchMessages) return true;
    return std::chrono::steady_clock::now() - batchStart_ >= std::chrono::milliseconds(r_.batchMilliseconds);
  }
  bool countReached() const { return r_.countLimit > 0 && handled_ + batch_ >= r_.countLimit; }

  const MoveRequest& r_;
  mqi::QueueSession session_;
  Sink& console_;
  Sink& error_;
  std::int64_t start_ = 0;

  Mqmd md_ = defaultDescriptor();
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(kFirstBufferSize);
  MQLONG length_ = 0;
  bool fromFirst_ = true;    // the next browse starts at the front
  bool retryUnder_ = false;  // the message under the cursor did not fit
  bool ended_ = false;

  std::map<Destination, OpenTarget> targets_;
  // Messages passed over from now on: left where they were (reported once),
  // or whose get failed after their put. A dry run's browse never comes
  // back to a message, so it passes none over for having reported it.
  std::set<MsgId> passedOver_;

  long batch_ = 0;
  std::chrono::steady_clock::time_point batchStart_;
  long handled_ = 0;  // moved, forwarded, or with --dry-run reported
  bool left_ = false;
};

void Mover::work() {
  if (r_.moveTo) {
    OpenTarget& t = targetFor({*r_.moveTo, ""});
    if (t.opened.cc == MQCC_FAILED) {
      session_.reportReason("MQOPEN", t.opened.reason);
      session_.failWith(t.opened.reason);
      ended_ = true;
    }
  }
  while (!ended_ && !countReached()) {
    // A request to end takes no further message: the open batch is
    // committed below.
    if (platform::terminationSignal() != 0) break;
    if (!browseNext()) break;
    const ByteView body(buffer_.data(), static_cast<std::size_t>(length_));
    if (passedOver_.count(msgIdOf(md_))) continue;
    if (!selects(r_.selection, md_, body, start_)) continue;
    handle(body);
    if (batch_ > 0 && batchIsFull() && !commitBatch()) break;
  }
  if (!ended_) commitBatch();
  for (auto& [d, t] : targets_)
    if (t.opened.cc != MQCC_FAILED) session_.closeQueue(t.hobj);
}

bool Mover::browseNext() {
  for (;;) {
    MQGMO gmo = mqi::defaultGmo();
    if (r_.msgId || r_.correlId) {
      gmo.Version = MQGMO_VERSION_2;
      gmo.MatchOptions = (r_.msgId ? MQMO_MATCH_MSG_ID : 0) | (r_.correlId ? MQMO_MATCH_CORREL_ID : 0);
    }
    MQLONG position = fromFirst_ ? MQGMO_BROWSE_FIRST : MQGMO_BROWSE_NEXT;
    if (retryUnder_) position = MQGMO_BROWSE_MSG_UNDER_CURSOR;
    gmo.Options = position | MQGMO_WAIT | MQGMO_FAIL_IF_QUIESCING | (r_.dryRun ? 0 : MQGMO_LOCK);
    gmo.WaitInterval = kWaitMilliseconds;
    md_ = defaultDescriptor();
    mdSetInt(md_, md::Version, MQMD_VERSION_2);
    if (r_.msgId) mdSetBytes(md_, md::MsgId, ByteView(r_.msgId->data(), r_.msgId->size()));
    if (r_.correlId) mdSetBytes(md_, md::CorrelId, ByteView(r_.correlId->data(), r_.correlId->size()));
    const MQLONG offered = static_cast<MQLONG>(buffer_.size());
    length_ = 0;
    const mqi::CallResult got = session_.get(md_.data(), gmo, offered, buffer_.data(), length_);
    retryUnder_ = false;
    if (got.reason == MQRC_NO_MSG_AVAILABLE) {
      console_.write("no more messages\n");
      return false;
    }
    if (got.reason == MQRC_TRUNCATED_MSG_FAILED && length_ > offered) {
      // It stays under the cursor: browsed again with room for it.
      buffer_.resize(static_cast<std::size_t>(length_));
      retryUnder_ = true;
      fromFirst_ = false;
      continue;
    }
    if (got.cc != MQCC_OK || got.reason != MQRC_NONE) {
      session_.reportReason("MQGET", got.reason);
      session_.failWith(got.reason);
      ended_ = true;
      return false;
    }
    fromFirst_ = false;
    if (length_ < 0) length_ = 0;
    if (length_ > offered) length_ = offered;
    return true;
  }
}

OpenTarget& Mover::targetFor(const Destination& d) {
  auto [it, fresh] = targets_.try_emplace(d);
  OpenTarget& t = it->second;
  if (!fresh) return t;
  MQOD od = mqi::defaultOd();
  od.Version = MQOD_VERSION_3;
  mqi::setName(od.ObjectName, sizeof od.ObjectName, d.queue);
  mqi::setName(od.ObjectQMgrName, sizeof od.ObjectQMgrName, d.queueManager);
  t.opened = session_.openQueue(od, kTargetOpenOptions, t.hobj);
  t.resolvedQueue = nameText(ByteView(reinterpret_cast<const std::uint8_t*>(od.ResolvedQName), 48));
  t.resolvedQueueManager = nameText(ByteView(reinterpret_cast<const std::uint8_t*>(od.ResolvedQMgrName), 48));
  return t;
}

void Mover::leave(const Mqmd& md, const Destination& d, const char* call, MQLONG reason) {
  console_.write(format("Message %s not forwarded to %s at %s: reason %ld\n", hexOf(mdBytes(md, md::MsgId)).c_str(),
                        d.queue.c_str(), d.queueManager.c_str(), static_cast<long>(reason)));
  if (reason != MQRC_NONE) {
    const char* name = reasonCodeName(reason);
    error_.write(format("%s reason code %ld: %s\n", call, static_cast<long>(reason), name ? name : kNoName));
  }
  if (!r_.dryRun) passedOver_.insert(msgIdOf(md));
  left_ = true;
}

void Mover::handle(ByteView body) {
  // What goes where.
  Mqmd outMd = md_;
  ByteView outBody = body;
  Destination d;
  std::optional<ForwardedMessage> forwarded;
  if (r_.forward) {
    forwarded = forwardedMessage(md_, body);
    if (!forwarded) return;  // no dead letter
    outMd = forwarded->md;
    outBody = ByteView(forwarded->body.data(), forwarded->body.size());
    d = {forwarded->queue, forwarded->queueManager};
    // Back onto the queue it came from, it would be a dead letter again.
    if (d.queue == r_.queue && (d.queueManager.empty() || d.queueManager == r_.queueManager)) {
      leave(md_, d, "", MQRC_NONE);
      return;
    }
  } else {
    d = {*r_.moveTo, ""};
  }
  OpenTarget& t = targetFor(d);
  if (r_.forward) {
    if (t.opened.cc == MQCC_FAILED) {
      leave(md_, d, "MQOPEN", t.opened.reason);
      return;
    }
    if (t.resolvedQueue == r_.queue && !d.queueManager.empty() && t.resolvedQueueManager == d.queueManager) {
      leave(md_, d, "", MQRC_NONE);
      return;
    }
  }
  const std::string at = d.queueManager.empty() ? t.resolvedQueueManager : d.queueManager;
  if (r_.dryRun) {
    console_.write(format("Message %s would go to %s at %s\n", hexOf(mdBytes(md_, md::MsgId)).c_str(), d.queue.c_str(),
                          at.c_str()));
    ++handled_;
    return;
  }
  if (batch_ == 0) batchStart_ = std::chrono::steady_clock::now();
  MQPMO pmo = mqi::defaultPmo();
  pmo.Options = kPutOptions;
  mdSetInt(outMd, md::Version, MQMD_VERSION_2);
  const mqi::CallResult put = session_.putTo(t.hobj, outMd.data(), pmo, static_cast<MQLONG>(outBody.size()),
                                             outBody.size() ? outBody.chars().data() : nullptr);
  if (put.cc == MQCC_FAILED) {
    if (r_.forward) {
      leave(md_, d, "MQPUT", put.reason);
    } else {
      session_.reportReason("MQPUT", put.reason);
      passedOver_.insert(msgIdOf(md_));
      left_ = true;
    }
    // The message stays as it was: unlocked, never got.
    MQGMO unlock = mqi::defaultGmo();
    unlock.Options = MQGMO_UNLOCK;
    Mqmd scratch = defaultDescriptor();
    MQLONG none = 0;
    // Its answer changes nothing: a lock the unlock leaves goes with the
    // next locked browse or the close, and a connection that is gone
    // answers that browse.
    static_cast<void>(session_.get(scratch.data(), unlock, 0, nullptr, none));
    return;
  }
  MQGMO gmo = mqi::defaultGmo();
  gmo.Options = MQGMO_MSG_UNDER_CURSOR | MQGMO_SYNCPOINT | MQGMO_FAIL_IF_QUIESCING;
  Mqmd gotMd = defaultDescriptor();
  mdSetInt(gotMd, md::Version, MQMD_VERSION_2);
  MQLONG gotLength = 0;
  const mqi::CallResult got =
      session_.get(gotMd.data(), gmo, static_cast<MQLONG>(buffer_.size()), buffer_.data(), gotLength);
  if (got.cc != MQCC_OK) {
    // Put but not got: the unit goes back, and its batch is done again
    // without this message. Unless another program took it first, the
    // message stays on the queue.
    if (got.reason != MQRC_NO_MSG_UNDER_CURSOR) {
      session_.reportReason("MQGET", got.reason);
      left_ = true;
    }
    MQLONG backReason = MQRC_NONE;
    if (!session_.backOut(&backReason)) {
      // The unit may still hold the put of a message that was not got:
      // nothing more is committed.
      session_.failWith(backReason);
      batch_ = 0;
      ended_ = true;
      return;
    }
    passedOver_.insert(msgIdOf(md_));
    batch_ = 0;
    fromFirst_ = true;
    return;
  }
  ++batch_;
}

bool Mover::commitBatch() {
  if (batch_ == 0) return true;
  const long done = batch_;
  batch_ = 0;
  if (!session_.commit()) {
    ended_ = true;
    return false;
  }
  handled_ += done;
  return true;
}

}  // namespace

int runMove(const MoveRequest& request, const mqi::MqApiSource& api, Sink& console, Sink& error) {
  Mover mover(request, api, console, error);
  return mover.run();
}

std::optional<ForwardedMessage> forwardedMessage(const Mqmd& md, ByteView body) {
  ByteView rest = body;
  const EnvelopeKind* kind = envelopeAt(rest);
  if (!kind || kind->strucId != "DLH ") return std::nullopt;
  const HeaderShape dlhShape = checkEnvelope(rest, *kind);
  if (dlhShape.length == 0) return std::nullopt;
  ForwardedMessage out;
  out.md = md;
  mdSetInt(out.md, md::Version, MQMD_VERSION_2);
  const ByteView dlh = rest.sub(0, dlhShape.length);
  takeFields(out.md, dlh, kFromDlh, dlhShape.order);
  out.queue = nameText(headerField(dlh, dlh::DestQName));
  out.queueManager = nameText(headerField(dlh, dlh::DestQMgrName));
  rest = rest.from(dlhShape.length);
  // An MQMDE gives back the version-2 fields; an MQXQH the descriptor and
  // the destination of a message on its way to another queue manager.
  while (const EnvelopeKind* next = envelopeAt(rest)) {
    if (next->strucId == "DLH ") break;
    const HeaderShape shape = checkEnvelope(rest, *next);
    if (shape.length == 0) break;
    const ByteView header = rest.sub(0, shape.length);
    if (next->msgDesc) {
      const ByteView desc = header.sub(kXqhMsgDescOffset, kMqmdV1Length);
      Mqmd inner = descriptorFrom(desc);
      // Its integers in this machine's byte order.
      for (const FieldRow& row : kMqmdV1.rows)
        if (isNumber(row.show)) mdSetInt(inner, row, desc.i32(row.offset, shape.order));
      mdView(inner).sub(0, kMqmdV1Length).copyTo(out.md.data(), kMqmdV1Length);
      const Mqmd fresh = defaultDescriptor();
      mdView(fresh).sub(kMqmdV1Length).copyTo(out.md.data() + kMqmdV1Length, kMqmdLength - kMqmdV1Length);
      mdSetInt(out.md, md::Version, MQMD_VERSION_2);
      out.queue = nameText(headerField(header, kXqhRemoteQName));
      out.queueManager = nameText(headerField(header, kXqhRemoteQMgrName));
    } else {
      takeFields(out.md, header, kFromMde, shape.order);
    }
    rest = rest.from(shape.length);
  }
  out.body.assign(rest.chars().begin(), rest.chars().end());
  return out;
}

}  // namespace cap
