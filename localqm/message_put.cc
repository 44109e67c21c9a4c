// MQPUT: the stored descriptor (the caller's fields and the queue
// manager's context), the message file, and its publication now or at
// MQCMIT.
#include <cstddef>
#include <optional>
#include <string>

#include "localqm/failure.h"
#include "localqm/ids.h"
#include "localqm/operations.h"
#include "localqm/queue_index.h"
#include "mq/mqmd.h"
#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/durable.h"
#include "platform/files.h"

namespace cap::localqm {
namespace {

namespace fs = cap::platform;

void fillText(Mqmd& d, const FieldRow& f, const std::string& text, char pad) {
  for (std::uint32_t i = 0; i < f.width; ++i)
    d[f.offset + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : pad);
}

std::string twoDigits(int v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) + static_cast<char>('0' + v % 10);
}

// A put on the queue whose last sync failed: a power cut might undo it,
// so it is taken back out and the put fails, unless a getter was first
// (the message is then delivered, and the put stands: OK, and the put is
// answered as any other).
mqi::CallResult withdrawPut(Connection& c, QueueState& q, const std::string& name) {
  fs::Status s = claim(q, c.owner, name);
  if (s.missing()) return {};
  if (s.ok()) s = fs::removeFileAt(workDirOf(q, c.owner), name);
  if (!s.ok()) noteSystemFailure("take back", q.path(name), s);
  return failed(MQRC_RESOURCE_PROBLEM);
}

// What the options of a put ask for, once checked.
struct PutRequest {
  MQLONG options = 0;
  MQLONG context = 0;  // the one context option given, or none
  bool keepAll = false;
  bool keepIdentity = false;
  bool aboveMaximum = false;  // a Priority above 9, queued as 9
  bool syncpoint = false;
};

// Checks the caller's buffer, descriptor and put options before anything
// is written.
mqi::CallResult checkPutOptions(const ObjectState& obj, const MQMD& md, const MQPMO& pmo, MQLONG length,
                                const void* buffer, PutRequest& r) {
  if (length < 0) return failed(MQRC_BUFFER_LENGTH_ERROR);
  if (length > 0 && !buffer) return failed(MQRC_BUFFER_ERROR);
  // What can be put can be got: no body longer than the longest message.
  if (static_cast<std::size_t>(length) > kMaxMessageLength) return failed(MQRC_MSG_TOO_BIG_FOR_Q);
  // Expiry counts tenths of a second (or MQEI_UNLIMITED); Priority 0 to
  // 9, or MQPRI_PRIORITY_AS_Q_DEF. A higher one is queued as 9 with a
  // warning, and the field keeps its value.
  if (md.Expiry == 0 || md.Expiry < MQEI_UNLIMITED) return failed(MQRC_EXPIRY_ERROR);
  if (md.Priority < MQPRI_PRIORITY_AS_Q_DEF) return failed(MQRC_PRIORITY_ERROR);
  r.aboveMaximum = md.Priority > 9;
  const MQLONG o = pmo.Options;
  r.options = o;
  if ((o & MQPMO_SYNCPOINT) && (o & MQPMO_NO_SYNCPOINT)) return failed(MQRC_OPTIONS_ERROR);
  const MQLONG contextOptions = o & (MQPMO_DEFAULT_CONTEXT | MQPMO_NO_CONTEXT | MQPMO_SET_IDENTITY_CONTEXT |
                                     MQPMO_SET_ALL_CONTEXT | MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT);
  if (contextOptions & (contextOptions - 1)) return failed(MQRC_OPTIONS_ERROR);
  if (contextOptions & (MQPMO_PASS_IDENTITY_CONTEXT | MQPMO_PASS_ALL_CONTEXT)) return failed(MQRC_OPTIONS_ERROR);
  r.context = contextOptions;
  r.keepAll = contextOptions == MQPMO_SET_ALL_CONTEXT;
  r.keepIdentity = contextOptions == MQPMO_SET_IDENTITY_CONTEXT;
  if (r.keepAll && !(obj.options & MQOO_SET_ALL_CONTEXT)) return failed(MQRC_OPTIONS_ERROR);
  if (r.keepIdentity && !(obj.options & (MQOO_SET_IDENTITY_CONTEXT | MQOO_SET_ALL_CONTEXT)))
    return failed(MQRC_OPTIONS_ERROR);
  r.syncpoint = (o & MQPMO_SYNCPOINT) != 0;
  return {};
}

// The context the queue manager sets, unless the caller set it all: the
// identity (unless the caller set that) and the origin. It is returned in
// the caller's MQMD.
void setContext(Mqmd& d, const PutRequest& r, void* mdp, std::size_t mdLength) {
  const bool none = r.context == MQPMO_NO_CONTEXT;
  if (!r.keepIdentity) {
    fillText(d, mdField("UserIdentifier"), none ? std::string() : userIdentifier(), ' ');
    fillText(d, mdField("AccountingToken"), std::string(), '\0');
    fillText(d, mdField("ApplIdentityData"), std::string(), ' ');
  }
  mdSetInt(d, md::PutApplType, none ? MQAT_NO_CONTEXT : MQAT_UNIX);
  fillText(d, mdField("PutApplName"), none ? std::string() : applicationName(), ' ');
  if (none) {
    fillText(d, mdField("PutDate"), std::string(), ' ');
    fillText(d, mdField("PutTime"), std::string(), ' ');
  } else {
    fs::UtcNow t = fs::utcNow();
    fillText(d, mdField("PutDate"), std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day), ' ');
    fillText(d, mdField("PutTime"),
             twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second) + twoDigits(t.hundredths), ' ');
  }
  fillText(d, mdField("ApplOriginData"), std::string(), ' ');
  const FieldRow& first = mdField("UserIdentifier");
  const FieldRow& last = mdField("ApplOriginData");
  writeField(mdp, mdLength, first.offset, d.data() + first.offset, last.offset + last.width - first.offset);
}

// The stored descriptor: the caller's fields, the queue manager's
// choices, always the full version 2 layout.
Mqmd storedDescriptor(const PutRequest& r, const MQMD& md, std::size_t mdLength, void* mdp) {
  Mqmd d = defaultDescriptor();
  const std::uint8_t* callerBytes = reinterpret_cast<const std::uint8_t*>(&md);
  ByteView(callerBytes, mdLength).copyTo(d.data(), mdLength);
  mdSetChars(d, md::StrucId, "MD  ");
  mdSetInt(d, md::Version, MQMD_VERSION_2);
  mdSetInt(d, mdField("BackoutCount"), 0);
  if (mdInt(d, md::Priority) == MQPRI_PRIORITY_AS_Q_DEF) mdSetInt(d, md::Priority, 0);
  if (mdInt(d, md::Persistence) == MQPER_PERSISTENCE_AS_Q_DEF) mdSetInt(d, md::Persistence, MQPER_NOT_PERSISTENT);
  if (mdInt(d, md::CodedCharSetId) == MQCCSI_Q_MGR) mdSetInt(d, md::CodedCharSetId, 1208);
  if ((r.options & MQPMO_NEW_MSG_ID) || allZero(mdBytes(d, md::MsgId))) {
    newId(d.data() + md::MsgId.offset);
    writeField(mdp, mdLength, md::MsgId.offset, d.data() + md::MsgId.offset, md::MsgId.width);
  }
  if (r.options & MQPMO_NEW_CORREL_ID) {
    newId(d.data() + md::CorrelId.offset);
    writeField(mdp, mdLength, md::CorrelId.offset, d.data() + md::CorrelId.offset, md::CorrelId.width);
  }
  if (!r.keepAll) setContext(d, r, mdp, mdLength);
  return d;
}

// MQPUT 1-3 of the crash contract (queue_store.cc): create the put file
// in the work directory, write descriptor and body, and sync it (a
// persistent put outside syncpoint; under syncpoint the commit syncs the
// whole unit at once). `created` tells
// whether there is a file to remove when a later step fails.
fs::Status writePutFile(const fs::Directory& work, const std::string& temp, const Mqmd& d, ByteView body, bool sync,
                        bool& created) {
  fs::FileHandle file;
  fs::Status s = fs::createFileAt(work, temp, 0600, file);
  if (!s.ok()) {
    noteSystemFailure("create", work.pathOf(temp), s);
    return s;
  }
  created = true;
  s = fs::writeAll(file, {mdView(d), body});
  if (s.ok() && sync) s = fs::syncFile(file);
  s = fs::firstFailure(s, file.close());
  if (!s.ok()) noteSystemFailure("write", work.pathOf(temp), s);
  return s;
}

// MQPUT 4-6 of the crash contract: rename the put file onto the queue
// under its next name, and sync the queue (persistent). A failed sync takes the message back out.
// `withdrawn` is set when the answer is the withdrawal's.
fs::Status publishPut(Connection& c, QueueState& q, const fs::Directory& work, const std::string& temp, const Mqmd& d,
                      bool durable, std::optional<mqi::CallResult>& withdrawn) {
  std::string given;
  fs::Status s = publish(q, work, temp, rankOfPriority(mdInt(d, md::Priority)), &given);
  if (!s.ok()) noteSystemFailure("rename a message into", q.dir, s);
  if (s.ok() && durable) {
    s = fs::syncDirectory(q.folder);
    if (!s.ok()) {
      noteSystemFailure("sync", q.dir, s);
      withdrawn = withdrawPut(c, q, given);
    }
  }
  return s;
}

// Returns the queue and queue manager the message was put to.
void answerPut(const Connection& c, const QueueState& q, void* pmop, std::size_t pmoLength) {
  MQCHAR resolved[kNameLength];
  blankName(resolved, q.name);
  writeField(pmop, pmoLength, offsetof(MQPMO, ResolvedQName), resolved, kNameLength);
  blankName(resolved, c.qmName);
  writeField(pmop, pmoLength, offsetof(MQPMO, ResolvedQMgrName), resolved, kNameLength);
}

}  // namespace

mqi::CallResult putMessage(Connection& c, ObjectState& obj, void* mdp, void* pmop, MQLONG length, void* buffer) {
  if (!(obj.options & MQOO_OUTPUT)) return failed(MQRC_NOT_OPEN_FOR_OUTPUT);
  auto mdIn = readStruct<MQMD>(mdp, MQMD_STRUC_ID, kMdLengths, 2);
  if (!mdIn) return failed(MQRC_MD_ERROR);
  auto pmo = readStruct<MQPMO>(pmop, MQPMO_STRUC_ID, kPmoLengths, 3);
  if (!pmo) return failed(MQRC_PMO_ERROR);
  PutRequest r;
  if (mqi::CallResult checked = checkPutOptions(obj, mdIn->value, pmo->value, length, buffer, r); !checked.ok())
    return checked;
  const Mqmd d = storedDescriptor(r, mdIn->value, mdIn->length, mdp);
  // A non-persistent message is stored as one (its name marked, so that a
  // restart of the machine removes it, and not synced) only when MQCONN
  // recorded the machine's boot id (restart.h); otherwise a sweep by a
  // later connection of this same boot would remove it, so it is named
  // and synced as a persistent one.
  const bool transient = mdInt(d, md::Persistence) != MQPER_PERSISTENT && c.restart == Restart::Recorded;
  const bool durable = !transient;

  QueueState& q = *obj.queue;
  // The counter is made now when missing, so that a .seq of the wrong kind
  // refuses the put before anything is written.
  fs::Status s = openSequence(q);
  if (wrongKind(s)) return failed(MQRC_OBJECT_DAMAGED);
  s = ensureWorkDir(q, c.owner);
  if (!s.ok()) return failed(putReason(s));
  const fs::Directory& work = workDirOf(q, c.owner);
  const std::string temp = hiddenName(transient ? 'n' : 'p');
  ByteView body(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(length));
  bool created = false;
  s = writePutFile(work, temp, d, body, durable && !r.syncpoint, created);
  if (!created) return failed(putReason(s));
  if (s.ok() && !r.syncpoint) {
    std::optional<mqi::CallResult> withdrawn;
    s = publishPut(c, q, work, temp, d, durable, withdrawn);
    if (withdrawn) {
      if (!withdrawn->ok()) return *withdrawn;
      s = fs::Status();  // a getter took the message first: the put stands
    }
  }
  if (!s.ok()) {
    fs::removeFileAt(work, temp).ignore();  // a put file left behind is removed by recovery
    return failed(putReason(s));
  }
  if (r.syncpoint) c.puts.push_back({obj.queue, temp, durable});
  answerPut(c, q, pmop, pmo->length);
  if (r.aboveMaximum) return warning(MQRC_PRIORITY_EXCEEDS_MAXIMUM);
  return {};
}

}  // namespace cap::localqm
